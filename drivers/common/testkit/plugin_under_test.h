#pragma once

// What every driver plug-in's test checks before and after it drives the plug-in on an
// emulator: the plug-in file of the program folder registered by the registration program
// (kivo4regsvr), listed in the receiver category and created by its class id with its model
// names; at the end released, unregistered, and its class no longer created. Both steps make
// GoogleTest checks: call them inside ASSERT_NO_FATAL_FAILURE.

#include "receiver/K4Receiver90LIB_TLB.h"
#include "drivers/common/testkit/port_session.h"
#include "platform/com/com_ptr.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>

namespace kivo::drivers::testkit {

// Runs the build's registration program (kivo4regsvr) with `args`; its exit status.
int runRegistration(const QStringList& args);
// Registers the plug-in file `path` quietly; false when that failed.
bool registerPlugin(const QString& path);

class PluginUnderTest {
public:
    // `file`: the plug-in's file name in the program folder ("kivo_r8ab.so").
    PluginUnderTest(const QString& file, const QUuid& classId);

    // Registers the plug-in, finds its class in the receiver category and creates it
    // (`driver`); its model name and short name must be `modelName` and `shortName`.
    void registerAndCreate(const QString& modelName, const QString& shortName);
    // The created class on the emulator `program` (with `args`) through a real port, as the
    // radio window drives it: opened (instance "Plugged", with `options`), the first contact,
    // then `whileConnected`, then closed; the emulator ends with it.
    void driveOnEmulator(const QString& program, const QStringList& args, const QString& options,
                         const std::function<void(PortSession&)>& whileConnected);
    // Releases the driver and unregisters the plug-in: the class cannot be created any more.
    void unregister();

    com::ComPtr<IK4Receiver90> driver;

private:
    QString path_;
    QUuid classId_;
};

} // namespace kivo::drivers::testkit

#pragma once

// What the set-up wizard's tests share: the build's plug-ins registered as a user would, a
// settings store that stops writing part way, and the wizard driven through its widgets.

#include "platform/registry/registry.h"

#include <QByteArray>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace kivo::rxsetup {
class TfrmRxSetup;
}

namespace kivo::rxsetup::test {

// Registers a plug-in with the build's kivo4regsvr: a file name in the build's program folder
// ("kivo_r8ab.so") or a path; false when that failed.
bool registerBuiltPlugin(const QString& file);
// Registers the R8 driver and the test driver of the build; false when either failed.
bool registerR8AndTestDrivers();

// The build's registration program.
QString builtRegistrationTool();
// A stand-in registration program: notes its process id in `pidFile`, runs `wait` (shell
// lines), then hands its arguments to the build's registration program.
QString standInRegistrationTool(const QString& pidFile, const QByteArray& wait);
// The process id noted in `pidFile`, 0 while there is none.
qint64 pidIn(const QString& pidFile);

// The current user's store on the real settings file, failing every write from the
// `failFrom`-th on (0 = at once): nothing is written and the store reports the write as lost.
// A key replaced as a whole is one write, as the settings file makes it. Put back with
// Registry::setCurrentUserBackend(nullptr).
std::shared_ptr<registry::Backend> installFaultyStore(int failFrom);

// What a wizard told the user, in order.
struct Told {
    QList<QMessageBox::Icon> icons;
    QStringList texts;
};
// Lets `wizard` tell `told` instead of showing message boxes, and register drivers with the
// build's registration program.
void listen(TfrmRxSetup& wizard, Told& told);

// Runs `drive` with the set-up wizard as soon as it is shown modally (by a command under test);
// a wizard still open after `drive` is cancelled, so that a failed test does not hang.
void whenWizardShown(std::function<void(TfrmRxSetup&)> drive);

// Clicks the wizard's Next (or Finish on the last page) and lets the events run.
void clickNext(TfrmRxSetup& wizard);
void clickBack(TfrmRxSetup& wizard);

// The grid's editor of the cell (row, column) once it is selected.
QWidget* gridEditor(TfrmRxSetup& wizard, int row, int column);

// Saves a picture of `widget` as <name>.png in the folder KIVO_SCREENSHOT_RXSETUP names; nothing
// when it names none.
void screenshot(QWidget& widget, const QString& name);

} // namespace kivo::rxsetup::test

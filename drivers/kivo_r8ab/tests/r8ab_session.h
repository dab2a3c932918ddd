#pragma once

// The R8 driver's protocol tests: one driver on the fake host and clock, with the emulator's
// receiver model answering what the driver writes.

#include "drivers/common/testkit/model_session.h"
#include "drivers/kivo_r8ab/kivo_r8ab_class.h"
#include "tools/rxemu/drake_r8_model.h"

#include <QStringList>

namespace kivo::drivers::r8ab::r8test {

using kivo::drivers::testkit::EmulatedSession;
using kivo::drivers::testkit::ModelSession;
using kivo::rxemu::DrakeR8Model;

inline const char* optionsFor(Model m, bool vhf = false)
{
    switch (m) {
    case Model::R8A: return vhf ? "rg_R8A=Y,rg_R8B=N,rg_R8=N,ck_VHF=Y" : "rg_R8A=Y,rg_R8B=N,rg_R8=N,ck_VHF=N";
    case Model::R8: return "rg_R8A=N,rg_R8B=N,rg_R8=Y,ck_VHF=N";
    case Model::R8B: break;
    }
    return vhf ? "rg_R8A=N,rg_R8B=Y,rg_R8=N,ck_VHF=Y" : "rg_R8A=N,rg_R8B=Y,rg_R8=N,ck_VHF=N";
}

inline DrakeR8Model::Model emulated(Model m)
{
    return m == Model::R8A ? DrakeR8Model::Model::R8A : m == Model::R8 ? DrakeR8Model::Model::R8 : DrakeR8Model::Model::R8B;
}

// One R8 driver with an emulated receiver (ModelSession: the fake host, the fake clock and
// the host's call order).
class R8Session : public EmulatedSession<TKivoR8AB, DrakeR8Model> {
public:
    explicit R8Session(Model receiver = Model::R8B, bool vhf = false, bool silentReceiver = false,
                       const QString& idText = QString())
        : EmulatedSession(silentReceiver, emulated(receiver), vhf, idText)
    {
    }
    bool open(const QString& options, const QString& name = QStringLiteral("R8Test"))
    {
        return EmulatedSession::open(name, options); // and the connect's replies
    }
    // Writes since the last clear, each without its CRs.
    QStringList writes() const
    {
        QStringList out;
        for (const QByteArray& w : host->writes())
            out << QString::fromLatin1(w).remove(u'\r');
        return out;
    }
};

} // namespace kivo::drivers::r8ab::r8test

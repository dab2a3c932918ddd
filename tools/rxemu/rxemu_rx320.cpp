// rxemu_rx320: a Ten-Tec RX320 on a pseudo-terminal.

#include "tools/rxemu/emulator_main.h"
#include "tools/rxemu/tentec_rx320_model.h"

int main(int argc, char** argv)
{
    using kivo::rxemu::TenTecRX320Model;
    kivo::rxemu::EmulatorFamily family;
    family.program = QStringLiteral("rxemu_rx320");
    family.description = QStringLiteral("Emulates a Ten-Tec RX320 receiver on a pseudo-terminal.");
    family.models = {QStringLiteral("rx320")};
    family.addOptions = [](QCommandLineParser& p) {
        p.addOption({QStringLiteral("firmware"), QStringLiteral("Answer the firmware query with this text."),
                     QStringLiteral("text"), QStringLiteral("VER 1.03")});
        p.addOption({QStringLiteral("signal"), QStringLiteral("Signal reading 0..10000 (larger is stronger)."),
                     QStringLiteral("n"), QStringLiteral("5000")});
    };
    family.create = [](const QString&, const QCommandLineParser& p) -> std::unique_ptr<kivo::rxemu::ReceiverModel> {
        auto r = std::make_unique<TenTecRX320Model>(p.value(QStringLiteral("firmware")).toLatin1());
        const std::optional<int> signal = kivo::rxemu::numberSwitch(p, QStringLiteral("signal"), 0, 10000);
        if (!signal)
            return nullptr;
        r->state().signalRaw = *signal;
        return r;
    };
    return kivo::rxemu::runEmulator(argc, argv, family);
}

// rxemu_studio1: the Studio 1 SDR program's CAT port on a pseudo-terminal.

#include "tools/rxemu/emulator_main.h"
#include "tools/rxemu/studio1_model.h"

int main(int argc, char** argv)
{
    using kivo::rxemu::Studio1Model;
    kivo::rxemu::EmulatorFamily family;
    family.program = QStringLiteral("rxemu_studio1");
    family.description = QStringLiteral("Emulates the CAT port of the Studio 1 SDR program on a pseudo-terminal.");
    family.models = {QStringLiteral("studio1")};
    family.addOptions = [](QCommandLineParser& p) {
        p.addOption({QStringLiteral("signal"), QStringLiteral("Signal reading 0..30 that \"SM\" answers."), QStringLiteral("n"),
                     QStringLiteral("15")});
    };
    family.create = [](const QString&, const QCommandLineParser& p) -> std::unique_ptr<kivo::rxemu::ReceiverModel> {
        auto r = std::make_unique<Studio1Model>();
        const std::optional<int> signal = kivo::rxemu::numberSwitch(p, QStringLiteral("signal"), 0, 30);
        if (!signal)
            return nullptr;
        r->state().signal = *signal;
        return r;
    };
    return kivo::rxemu::runEmulator(argc, argv, family);
}

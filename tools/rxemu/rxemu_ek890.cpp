// rxemu_ek890: a Rohde & Schwarz EK890 on a pseudo-terminal.

#include "tools/rxemu/emulator_main.h"
#include "tools/rxemu/rs_ek890_model.h"

#include <cstdio>

int main(int argc, char** argv)
{
    using kivo::rxemu::RsEk890Model;
    kivo::rxemu::EmulatorFamily family;
    family.program = QStringLiteral("rxemu_ek890");
    family.description = QStringLiteral("Emulates a Rohde & Schwarz EK890 receiver on a pseudo-terminal.");
    family.models = {QStringLiteral("ek890")};
    family.addOptions = [](QCommandLineParser& p) {
        p.addOption({QStringLiteral("level"), QStringLiteral("Level reading that \"L?\" answers."), QStringLiteral("n"),
                     QStringLiteral("20")});
        p.addOption({QStringLiteral("bandwidths"), QStringLiteral("The receiver's bandwidth labels, comma separated."),
                     QStringLiteral("list"), QStringLiteral("06,31,60,80")});
        p.addOption({QStringLiteral("firmware"), QStringLiteral("Firmware text that \"V?\" answers."), QStringLiteral("text")});
    };
    family.create = [](const QString&, const QCommandLineParser& p) -> std::unique_ptr<kivo::rxemu::ReceiverModel> {
        auto r = std::make_unique<RsEk890Model>();
        const std::optional<int> level = kivo::rxemu::numberSwitch(p, QStringLiteral("level"), -999, 999);
        if (!level)
            return nullptr;
        const QStringList bandwidths = p.value(QStringLiteral("bandwidths")).split(QLatin1Char(','));
        if (bandwidths.isEmpty() || bandwidths.size() > 100) {
            std::fprintf(stderr, "rxemu_ek890: --bandwidths takes 1..100 labels\n");
            return nullptr;
        }
        r->state().level = *level;
        r->state().bandwidths = bandwidths;
        r->state().bandwidth = bandwidths.size() > 1 ? 1 : 0;
        r->state().firmware = p.value(QStringLiteral("firmware"));
        return r;
    };
    return kivo::rxemu::runEmulator(argc, argv, family);
}

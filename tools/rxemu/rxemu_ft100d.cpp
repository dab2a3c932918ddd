// rxemu_ft100d: a Yaesu FT-100D on a pseudo-terminal.

#include "tools/rxemu/emulator_main.h"
#include "tools/rxemu/yaesu_ft100d_model.h"

#include <cstdio>

int main(int argc, char** argv)
{
    using kivo::rxemu::YaesuFt100dModel;
    kivo::rxemu::EmulatorFamily family;
    family.program = QStringLiteral("rxemu_ft100d");
    family.description = QStringLiteral("Emulates a Yaesu FT-100D on a pseudo-terminal.");
    family.models = {QStringLiteral("ft100d")};
    family.addOptions = [](QCommandLineParser& p) {
        p.addOption({QStringLiteral("signal"), QStringLiteral("Raw S-meter reading 0..255."), QStringLiteral("n"),
                     QStringLiteral("100")});
        p.addOption({QStringLiteral("status-length"), QStringLiteral("Bytes of the status reply: 16 or 32."),
                     QStringLiteral("n"), QStringLiteral("16")});
        p.addOption({QStringLiteral("quarter-steps"),
                     QStringLiteral("The status frame counts the frequency in 1.25 Hz units instead of 10 Hz.")});
    };
    family.create = [](const QString&, const QCommandLineParser& p) -> std::unique_ptr<kivo::rxemu::ReceiverModel> {
        YaesuFt100dModel::Options options;
        bool ok = false;
        options.statusLength = p.value(QStringLiteral("status-length")).toInt(&ok);
        if (!ok || (options.statusLength != 16 && options.statusLength != 32)) {
            std::fprintf(stderr, "rxemu_ft100d: --status-length takes 16 or 32\n");
            return nullptr;
        }
        options.frequencyInQuarterSteps = p.isSet(QStringLiteral("quarter-steps"));
        auto r = std::make_unique<YaesuFt100dModel>(options);
        const std::optional<int> signal = kivo::rxemu::numberSwitch(p, QStringLiteral("signal"), 0, 255);
        if (!signal)
            return nullptr;
        r->state().smeter = *signal;
        return r;
    };
    return kivo::rxemu::runEmulator(argc, argv, family);
}

// rxemu_r8: a Drake R8A, R8B or R8 on a pseudo-terminal.

#include "tools/rxemu/drake_r8_model.h"
#include "tools/rxemu/emulator_main.h"

#include <cstdio>

int main(int argc, char** argv)
{
    using kivo::rxemu::DrakeR8Model;
    kivo::rxemu::EmulatorFamily family;
    family.program = QStringLiteral("rxemu_r8");
    family.description = QStringLiteral("Emulates a Drake R8A, R8B or R8 receiver on a pseudo-terminal.");
    family.models = {QStringLiteral("r8b"), QStringLiteral("r8a"), QStringLiteral("r8")};
    family.addOptions = [](QCommandLineParser& p) {
        p.addOption({QStringLiteral("vhf"), QStringLiteral("The VHF converter is installed.")});
        p.addOption({QStringLiteral("id"), QStringLiteral("Answer the identification with this text."), QStringLiteral("text")});
        p.addOption({QStringLiteral("signal"), QStringLiteral("Raw signal reading 0..255."), QStringLiteral("n"),
                     QStringLiteral("85")});
        p.addOption({QStringLiteral("fading"),
                     QStringLiteral("Each signal reading n raw units below the one before, the fourth back at the full reading."),
                     QStringLiteral("n"), QStringLiteral("0")});
        p.addOption({QStringLiteral("stations"),
                     QStringLiteral("Stations on the air as kHz:raw,... (heard within 3 kHz of each)."),
                     QStringLiteral("list")});
        p.addOption({QStringLiteral("channels"), QStringLiteral("Fill memory channels 0..n-1."), QStringLiteral("n"),
                     QStringLiteral("0")});
        p.addOption({QStringLiteral("silent-after-channels"),
                     QStringLiteral("Answer nothing after sending n channel lines (-1: never)."), QStringLiteral("n"),
                     QStringLiteral("-1")});
    };
    family.create = [](const QString& model, const QCommandLineParser& p) -> std::unique_ptr<kivo::rxemu::ReceiverModel> {
        const DrakeR8Model::Model m = model == QLatin1String("r8a") ? DrakeR8Model::Model::R8A
            : model == QLatin1String("r8")                          ? DrakeR8Model::Model::R8
                                                                    : DrakeR8Model::Model::R8B;
        auto r = std::make_unique<DrakeR8Model>(m, p.isSet(QStringLiteral("vhf")), p.value(QStringLiteral("id")));
        const std::optional<int> signal = kivo::rxemu::numberSwitch(p, QStringLiteral("signal"), 0, 255);
        if (!signal)
            return nullptr;
        r->state().signalRaw = *signal;
        const std::optional<int> fading = kivo::rxemu::numberSwitch(p, QStringLiteral("fading"), 0, 85);
        if (!fading)
            return nullptr;
        r->fading = *fading;
        const std::optional<QList<DrakeR8Model::Carrier>> stations
            = DrakeR8Model::parseCarriers(p.value(QStringLiteral("stations")));
        if (!stations) {
            std::fprintf(stderr, "rxemu_r8: --stations takes kHz:raw,... with raw 0..255\n");
            return nullptr;
        }
        r->carriers = *stations;
        const std::optional<int> channels = kivo::rxemu::numberSwitch(p, QStringLiteral("channels"), 0, 1000);
        const std::optional<int> silence
            = kivo::rxemu::numberSwitch(p, QStringLiteral("silent-after-channels"), -1, 100000);
        if (!channels || !silence)
            return nullptr;
        r->fillChannels(*channels);
        r->channelLinesBeforeSilence = *silence;
        return r;
    };
    return kivo::rxemu::runEmulator(argc, argv, family);
}

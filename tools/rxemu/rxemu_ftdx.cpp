// rxemu_ftdx: a Yaesu FT-950, FT-2000, FTDX3000, FTDX5000 or FTDX9000 on a pseudo-terminal.

#include "tools/rxemu/emulator_main.h"
#include "tools/rxemu/yaesu_ftdx_model.h"

int main(int argc, char** argv)
{
    using kivo::rxemu::YaesuFtdxModel;
    kivo::rxemu::EmulatorFamily family;
    family.program = QStringLiteral("rxemu_ftdx");
    family.description = QStringLiteral("Emulates a Yaesu FT-950, FT-2000, FTDX3000, FTDX5000 or FTDX9000 on a pseudo-terminal.");
    family.models = {QStringLiteral("ftdx5000"), QStringLiteral("ft950"), QStringLiteral("ft2000"), QStringLiteral("ftdx3000"),
                     QStringLiteral("ftdx9000")};
    family.addOptions = [](QCommandLineParser& p) {
        p.addOption({QStringLiteral("off"), QStringLiteral("The radio is off until it is switched on.")});
        p.addOption({QStringLiteral("signal"), QStringLiteral("Raw S-meter reading 0..255."), QStringLiteral("n"),
                     QStringLiteral("100")});
    };
    family.create = [](const QString& model, const QCommandLineParser& p) -> std::unique_ptr<kivo::rxemu::ReceiverModel> {
        const YaesuFtdxModel::Model m = model == QLatin1String("ft950") ? YaesuFtdxModel::Model::FT950
            : model == QLatin1String("ft2000")                         ? YaesuFtdxModel::Model::FT2000
            : model == QLatin1String("ftdx3000")                       ? YaesuFtdxModel::Model::FTDX3000
            : model == QLatin1String("ftdx9000")                       ? YaesuFtdxModel::Model::FTDX9000
                                                                       : YaesuFtdxModel::Model::FTDX5000;
        auto r = std::make_unique<YaesuFtdxModel>(m);
        r->state().powered = !p.isSet(QStringLiteral("off"));
        const std::optional<int> signal = kivo::rxemu::numberSwitch(p, QStringLiteral("signal"), 0, 255);
        if (!signal)
            return nullptr;
        r->state().smeter = *signal;
        return r;
    };
    return kivo::rxemu::runEmulator(argc, argv, family);
}

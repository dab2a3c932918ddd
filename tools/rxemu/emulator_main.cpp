#include "tools/rxemu/emulator_main.h"

#include "tools/rxemu/emulator_loop.h"
#include "tools/rxemu/pty_endpoint.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <atomic>
#include <csignal>
#include <cstdio>

namespace kivo::rxemu {

namespace {

std::atomic<bool> g_stop {false};

void onSignal(int)
{
    g_stop.store(true);
}

} // namespace

std::optional<int> numberSwitch(const QCommandLineParser& parser, const QString& name, int min, int max)
{
    bool ok = false;
    const int value = parser.value(name).toInt(&ok);
    if (ok && value >= min && value <= max)
        return value;
    std::fprintf(stderr, "%s: --%s takes %d..%d\n", qPrintable(QCoreApplication::applicationName()), qPrintable(name), min,
                 max);
    return std::nullopt;
}

int runEmulator(int argc, char** argv, const EmulatorFamily& family)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(family.program);

    QCommandLineParser parser;
    parser.setApplicationDescription(family.description);
    parser.addHelpOption();
    const QCommandLineOption model(QStringLiteral("model"),
                                   QStringLiteral("Receiver model: %1.").arg(family.models.join(QStringLiteral(", "))),
                                   QStringLiteral("name"), family.models.value(0));
    const QCommandLineOption silent(QStringLiteral("silent"), QStringLiteral("Answer nothing."));
    const QCommandLineOption garbage(QStringLiteral("garbage"), QStringLiteral("Answer with random bytes."));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the random answers."),
                                  QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption link(QStringLiteral("link"), QStringLiteral("Symbolic link to the device."),
                                  QStringLiteral("path"));
    const QCommandLineOption pathFile(QStringLiteral("path-file"),
                                      QStringLiteral("Write the device path to this file."), QStringLiteral("file"));
    const QCommandLineOption record(QStringLiteral("record"),
                                    QStringLiteral("Append every byte received to this file."), QStringLiteral("file"));
    parser.addOptions({model, silent, garbage, seed, link, pathFile, record});
    if (family.addOptions)
        family.addOptions(parser);
    parser.process(app);

    const QString modelName = parser.value(model).toLower();
    if (!family.models.contains(modelName)) {
        std::fprintf(stderr, "%s: unknown model \"%s\"\n", qPrintable(family.program), qPrintable(modelName));
        return 2;
    }
    if (parser.isSet(silent) && parser.isSet(garbage)) {
        std::fprintf(stderr, "%s: --silent and --garbage exclude each other\n", qPrintable(family.program));
        return 2;
    }
    std::unique_ptr<ReceiverModel> receiver = family.create(modelName, parser);
    if (!receiver)
        return 2;

    PtyEndpoint pty;
    if (!pty.open()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(family.program), qPrintable(pty.error()));
        return 1;
    }
    if (parser.isSet(link) && !pty.makeLink(parser.value(link))) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(family.program), qPrintable(pty.error()));
        return 1;
    }

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGPIPE, SIG_IGN);

    std::printf("%s\n", qPrintable(pty.slavePath()));
    std::fflush(stdout);
    if (parser.isSet(pathFile)) {
        // Written whole and renamed, so a waiting test never reads half a path.
        QSaveFile f(parser.value(pathFile));
        if (!f.open(QIODevice::WriteOnly) || f.write(pty.slavePath().toLocal8Bit() + '\n') < 0 || !f.commit()) {
            std::fprintf(stderr, "%s: cannot write %s\n", qPrintable(family.program), qPrintable(parser.value(pathFile)));
            return 1;
        }
    }
    std::fprintf(stderr, "%s: %s on %s\n", qPrintable(family.program), qPrintable(receiver->description()),
                 qPrintable(pty.slavePath()));

    const Behaviour behaviour = parser.isSet(silent) ? Behaviour::Silent
        : parser.isSet(garbage)                      ? Behaviour::Garbage
                                                     : Behaviour::Normal;
    EmulatorLoop loop(pty.masterFd(), *receiver, behaviour, parser.value(seed).toUInt(), parser.value(record));
    return loop.run(g_stop);
}

} // namespace kivo::rxemu

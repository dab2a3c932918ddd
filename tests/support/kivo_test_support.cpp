#include "tests/support/kivo_test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>

namespace kivo::test {

QString homeFolder()
{
    return qEnvironmentVariable("HOME");
}

QString programFolder()
{
    return qEnvironmentVariable("KIVO_PROGRAM_FOLDER");
}

QString sourceFolder()
{
    return qEnvironmentVariable("KIVO_SOURCE_DIR");
}

QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray b;
    b.reserve(static_cast<qsizetype>(values.size()));
    for (int v : values)
        b.append(static_cast<char>(v));
    return b;
}

bool waitUntil(const std::function<bool()>& pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired())
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(5);
    }
    return true;
}

int runBuiltProgram(const QString& name, const QStringList& arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(programFolder() + u'/' + name, arguments);
    if (!p.waitForFinished(60000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

void endProgram(QProcess& program)
{
    program.terminate();
    if (!program.waitForFinished(10000))
        program.kill();
    program.waitForFinished();
}

std::string caseName(std::size_t index, std::string_view text)
{
    std::string name = std::to_string(index) + '_';
    for (const char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (plain)
            name += c;
        else if (name.back() != '_')
            name += '_';
    }
    if (text.empty())
        name += "empty";
    return name;
}

} // namespace kivo::test

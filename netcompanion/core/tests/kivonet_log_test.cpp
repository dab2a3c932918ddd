/*
 * Tests for TKivoNetLog that check how a line is formatted from a kept time, that the list keeps
 * the newest line first and holds at most fifty, that Save and Load round-trip through kivonet.log
 * in the test home's user folder, and what Load and Save do with odd or failing input. The save
 * and load tests write the same file in that folder, and each case overwrites it before reading it
 * back.
 */
#include "netcompanion/core/kivonet_log.h"
#include "platform/rtl/kivo_exceptions.h"
#include "tests/support/kivo_test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using kivo::net::TKivoNetLog;

namespace {

// A fixed instant, so the expected lines never depend on the clock when the tests run.
const QDateTime kKept(QDate(2026, 3, 7), QTime(4, 5, 9), Qt::UTC);

QString logUserFolder()
{
    const QString folder = kivo::test::homeFolder() + QStringLiteral("/user");
    // The folder is made on each call, so Save and the raw file writes below always find it.
    QDir().mkpath(folder);
    return folder;
}

QByteArray readLog()
{
    QFile f(logUserFolder() + QStringLiteral("/kivonet.log"));
    // A file that cannot be opened reads as an empty array, so it fails any comparison with
    // expected content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(KivoNetLog, LinesCarryTheKeptUtcTime)
{
    struct Case {
        QDateTime kept;
        QString text;
        QString line;
    };
    // The expected format is the date with spaces, the time with colons, two spaces, then the
    // text. Empty text gives an empty line, not a bare timestamp.
    const Case cases[] = {
        {kKept, QStringLiteral("Program Started"), QStringLiteral("2026 03 07 04:05:09  Program Started")},
        // A kept time given in another zone is written as UTC.
        {kKept.toOffsetFromUtc(-5 * 3600), QStringLiteral("x"), QStringLiteral("2026 03 07 04:05:09  x")},
        {QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59), Qt::UTC), QStringLiteral("Upload Complete"),
         QStringLiteral("2026 12 31 23:59:59  Upload Complete")},
        {kKept, QString(), QString()},
    };
    // The second case shifts the same instant to UTC−5 (23:05:09 on 6 March locally), and the line
    // must still show 04:05:09.
    for (const Case& c : cases)
        EXPECT_EQ(TKivoNetLog::LogLine(c.kept, c.text), c.line) << c.text.toStdString();
}

TEST(KivoNetLog, NewestFirstAndAtMostFifty)
{
    TKivoNetLog log;
    for (int i = 1; i <= 50; ++i)
        log.AddLogLine(kKept, QStringLiteral("line %1").arg(i));
    ASSERT_EQ(log.lines().size(), 50);
    EXPECT_TRUE(log.lines().first().endsWith(QStringLiteral("line 50")));
    EXPECT_TRUE(log.lines().last().endsWith(QStringLiteral("line 1")));

    // The 51st line goes on top and the oldest goes.
    log.AddLogLine(kKept, QStringLiteral("line 51"));
    ASSERT_EQ(log.lines().size(), 50);
    EXPECT_TRUE(log.lines().first().endsWith(QStringLiteral("line 51")));
    EXPECT_TRUE(log.lines().last().endsWith(QStringLiteral("line 2")));

    // Empty text still takes the top place, as an empty line.
    log.AddLogLine(kKept, QString());
    EXPECT_EQ(log.lines().first(), QString());
    log.Clear();
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(KivoNetLog, SavedAndLoadedAgain)
{
    TKivoNetLog log;
    log.AddLogLine(kKept, QStringLiteral("Program Started"));
    log.AddLogLine(kKept, QString());
    log.AddLogLine(kKept, QStringLiteral("Time Synchronized from ntp.example  0.00.00.012"));
    log.Save(logUserFolder());
    // The file lists the newest line first, with one "\n" after each line, and the empty line
    // appears as a blank line.
    EXPECT_EQ(readLog(), "2026 03 07 04:05:09  Time Synchronized from ntp.example  0.00.00.012\n"
                         "\n"
                         "2026 03 07 04:05:09  Program Started\n");

    TKivoNetLog read;
    EXPECT_TRUE(read.Load(logUserFolder()));
    EXPECT_EQ(read.lines(), log.lines());
}

TEST(KivoNetLog, LoadReadsOtherLineEndsAndCutsLongFiles)
{
    struct Case {
        const char* what;
        QByteArray file;
        QStringList lines;
    };
    // The file has sixty CRLF lines "0" to "59". Load keeps the first fifty, "0" to "49", so the
    // top of the file survives.
    QByteArray sixty;
    QStringList firstFifty;
    for (int i = 0; i < 60; ++i) {
        sixty += QByteArray::number(i) + "\r\n";
        if (i < 50)
            firstFifty << QString::number(i);
    }
    const Case cases[] = {
        {"CRLF", "b\r\na\r\n", {"b", "a"}},
        {"no end on the last line", "b\na", {"b", "a"}},
        {"empty line kept", "b\n\na\n", {"b", "", "a"}},
        {"empty file", "", {}},
        {"sixty lines", sixty, firstFifty},
    };
    for (const Case& c : cases) {
        QFile f(logUserFolder() + QStringLiteral("/kivonet.log"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.file);
        f.close();
        TKivoNetLog log;
        EXPECT_TRUE(log.Load(logUserFolder())) << c.what;
        EXPECT_EQ(log.lines(), c.lines) << c.what;
    }
}

TEST(KivoNetLog, MissingFileKeepsTheLinesAndUnwritableFolderRaises)
{
    TKivoNetLog log;
    log.AddLogLine(kKept, QStringLiteral("kept"));
    // The test expects no log file here, so Load returns false and the line already added stays.
    EXPECT_FALSE(log.Load(logUserFolder()));
    EXPECT_EQ(log.lines().size(), 1);
    // A folder that does not exist and an empty path both throw InOutError rather than returning.
    EXPECT_THROW(log.Save(logUserFolder() + QStringLiteral("/no/such/folder")), kivo::InOutError);
    EXPECT_THROW(log.Save(QString()), kivo::InOutError);
}

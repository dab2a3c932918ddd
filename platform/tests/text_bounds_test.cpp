// What is kept of a text from outside: lines cut, blank runs bounded, the line count bounded,
// and a settings text cut; each bound at the last length kept whole and the first one cut.

#include "platform/app/text_bounds.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace kivo;

namespace {

QString repeated(QStringView piece, qsizetype times)
{
    QString text;
    text.reserve(piece.size() * times);
    for (qsizetype i = 0; i < times; ++i)
        text += piece;
    return text;
}

TEST(TextBounds, LinesKeptOfATextFromOutside)
{
    const QString full(kMaxKeptLineLength, u'x');
    const QString over = full + u'y';
    const struct {
        const char* name;
        QString text;
        qsizetype maxLines;
        QStringList expected;
    } cases[] = {
        {"line ends of either kind, no line after the last end", "a\r\nb\nc\n", 10, {"a", "b", "c"}},
        {"no last line end", "a\nb", 10, {"a", "b"}},
        {"empty text", "", 10, {}},
        {"the longest line kept whole", full, 10, {full}},
        {"one character more is cut", over + "\nb", 10, {full, "b"}},
        {"two blank lines in a row kept", "a\n\n\nb", 10, {"a", "", "", "b"}},
        {"the third blank line in a row goes", "a\n\n\n\nb", 10, {"a", "", "", "b"}},
        {"lines of blanks are blank lines", "a\n \n\t\n  \nb", 10, {"a", " ", "\t", "b"}},
        {"runs are counted anew after text", "\n\n\na\n\n\nb", 10, {"", "", "a", "", "", "b"}},
        {"the line count is the last kept", "1\n2\n3", 3, {"1", "2", "3"}},
        {"lines past it go", "1\n2\n3\n4", 3, {"1", "2", "3"}},
        {"dropped blank lines do not count", "1\n\n\n\n\n\n2\n3", 4, {"1", "", "", "2"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BoundedLines(c.text, TTextBounds{c.maxLines}), c.expected) << c.name;
}

TEST(TextBounds, AMegabyteOfEmptyLinesAndOneLineOfMegabytes)
{
    const QStringList empties = BoundedLines(repeated(u"\n", 1'000'000) + "end\n", kBulletinBounds);
    EXPECT_EQ(empties, (QStringList{"", "", "end"}));

    const QStringList huge = BoundedLines(QString(3 * 1024 * 1024, u'x'), kBulletinBounds);
    ASSERT_EQ(huge.size(), 1);
    EXPECT_EQ(huge.first().size(), kMaxKeptLineLength);

    const QStringList many = BoundedLines(repeated(u"line\n", 100'000), kReportBounds);
    EXPECT_EQ(many.size(), kMaxReportLines);

    // Lines already split are kept the same way.
    QStringList split(100'000, QString());
    split << QString(kMaxKeptLineLength + 1, u'x');
    EXPECT_EQ(BoundedLines(split, TTextBounds{kMaxReportLines}), (QStringList{"", "", QString(kMaxKeptLineLength, u'x')}));
}

TEST(TextBounds, SettingsTextCutAtItsBound)
{
    const struct {
        qsizetype length;
        qsizetype kept;
    } cases[] = {
        {0, 0},
        {kMaxSettingsTextLength, kMaxSettingsTextLength},
        {kMaxSettingsTextLength + 1, kMaxSettingsTextLength},
        {3 * 1024 * 1024, kMaxSettingsTextLength},
    };
    for (const auto& c : cases) {
        const QString text(c.length, u'h');
        EXPECT_EQ(BoundedSettingsText(text), text.left(c.kept)) << c.length;
    }
}

TEST(TextBounds, AFileIsReadOnlyAsFarAsItsBoundsReach)
{
    const QString folder = test::homeFolder();
    bool opened = true;
    EXPECT_EQ(ReadBoundedLines(QDir(folder).filePath("none.txt"), TTextBounds{10}, &opened), QStringList());
    EXPECT_FALSE(opened);

    // A report of an older version: millions of empty lines after its text.
    QFile old(QDir(folder).filePath("propagation.txt"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("KIVO Propagation Report\n\xc3\xa9t\xc3\xa9\n");
    old.write(QByteArray(5'000'000, '\n')); // past the bytes read
    old.write("after\n");
    old.close();
    EXPECT_EQ(ReadBoundedLines(old.fileName(), kBulletinBounds, &opened),
              (QStringList{"KIVO Propagation Report", QString::fromUtf8("\xc3\xa9t\xc3\xa9"), "", ""}));
    EXPECT_TRUE(opened);
    // The report keeps its empty lines, up to its line count.
    const QStringList report = ReadBoundedLines(old.fileName(), kReportBounds);
    ASSERT_EQ(report.size(), kMaxReportLines);
    EXPECT_EQ(report.mid(0, 3), (QStringList{"KIVO Propagation Report", QString::fromUtf8("\xc3\xa9t\xc3\xa9"), ""}));
    EXPECT_TRUE(opened);
}

} // namespace

// The rules for a name that becomes a file name: which names pass, and the first rule each of
// the others breaks.

#include "platform/app/file_name_rules.h"

#include <gtest/gtest.h>

#include <QString>

using kivo::FileNameFault;
using kivo::FileNameFaultOf;
using kivo::kMaxFileNameBytes;

namespace {

TEST(FileNameRules, NamesAndTheRuleTheyBreak)
{
    const QString longest(kMaxFileNameBytes, u'x');
    const QString longestWithSuffix(kMaxFileNameBytes - 4, u'x');
    // Two bytes each in UTF-8: half as many characters reach the bound.
    const QString wide(kMaxFileNameBytes / 2, QChar(0x00E4));
    const struct {
        const char* label;
        QString name;
        QString suffix;
        FileNameFault fault;
    } cases[] = {
        {"plain", "kivo4", {}, FileNameFault::None},
        {"blanks and quotes", "O'Brien \"x\" 2", {}, FileNameFault::None},
        {"hidden", ".hidden", {}, FileNameFault::None},
        {"dots inside", "a..b", {}, FileNameFault::None},
        {"three dots", "...", {}, FileNameFault::None},
        {"drive letter", "C:x", {}, FileNameFault::None},
        {"beyond ASCII", QString::fromUtf8("K\u00f6nig \u65e5\u672c"), {}, FileNameFault::None},
        {"longest", longest, {}, FileNameFault::None},
        {"longest with suffix", longestWithSuffix, ".k01", FileNameFault::None},
        {"wide at the bound", wide, {}, FileNameFault::None},
        {"empty", "", {}, FileNameFault::Empty},
        {"empty with suffix", "", ".ctr", FileNameFault::Empty},
        {"dot", ".", {}, FileNameFault::DotName},
        {"dot dot", "..", ".k01", FileNameFault::DotName},
        {"slash", "a/b", {}, FileNameFault::Separator},
        {"absolute", "/etc/passwd", {}, FileNameFault::Separator},
        {"up a folder", "../kivo4", {}, FileNameFault::Separator},
        {"backslash", "a\\b", {}, FileNameFault::Separator},
        {"backslash up", "..\\kivo4", {}, FileNameFault::Separator},
        {"NUL", QString("kivo") + QChar(0) + "4", {}, FileNameFault::ControlCharacter},
        {"line break", "kivo4\n", {}, FileNameFault::ControlCharacter},
        {"tab", "\t", {}, FileNameFault::ControlCharacter},
        {"DEL", QString("del") + QChar(0x7F), {}, FileNameFault::ControlCharacter},
        {"C1 control", QString("next") + QChar(0x85) + "line", {}, FileNameFault::ControlCharacter},
        {"control before separator", "a/\nb", {}, FileNameFault::ControlCharacter},
        {"one over", longest + u'x', {}, FileNameFault::TooLong},
        {"suffix makes it too long", longest, ".k01", FileNameFault::TooLong},
        {"wide over the bound", wide + QChar(0x00E4), {}, FileNameFault::TooLong},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileNameFaultOf(c.name, c.suffix), c.fault) << c.label;
}

} // namespace

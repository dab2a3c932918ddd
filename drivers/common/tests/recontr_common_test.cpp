#include "drivers/common/parse_input.h"
#include "drivers/common/recontr_common.h"

#include "platform/rtl/kivo_exceptions.h"
#include "platform/app/kivo_version.h"
#include "platform/registry/registry.h"
#include "tests/support/kivo_test_support.h"

#include <QLibraryInfo>

#include <gtest/gtest.h>

using namespace kivo::drivers;

TEST(ByteArrayTransport, NBytesTravelAsNPlusOneElements)
{
    const QByteArray arr = toVariantArray("abc");
    EXPECT_EQ(arr.size(), 4); // bounds 0..3
    EXPECT_EQ(arr.at(3), '\0');
    EXPECT_EQ(fromVariantArray(arr), QByteArray("abc"));
    EXPECT_EQ(fromVariantArray(toVariantArray(QByteArray())), QByteArray());
    EXPECT_FALSE(fromVariantArray(QByteArray()));
}

TEST(ByteArrayTransport, ControlTableHasUpperBound310014)
{
    TControlTable t;
    const QByteArray state = ControlTableToVariant(t);
    EXPECT_EQ(state.size(), 310014);
    EXPECT_EQ(toVariantArray(state).size() - 1, 310014);
    EXPECT_NO_THROW(VariantToControlTable(state));
    // A table from elsewhere that is too short or too long is refused, and says why.
    for (const QByteArray& wrong : {state.left(1000), state + '\0', QByteArray()}) {
        try {
            VariantToControlTable(wrong);
            ADD_FAILURE() << wrong.size() << " bytes were taken for a table";
        } catch (const kivo::OperationError& e) {
            EXPECT_TRUE(e.message().contains(QString::number(wrong.size()) + " bytes long instead of 310014")) << e.what();
        }
    }
}

TEST(FindLinkSlot, LastSlotHoldingTheControlElseOne)
{
    TControlBlock b;
    b.Links = {4, 7, 0, 7, 9, 0};
    EXPECT_EQ(FindLinkSlot(7, b), 4);
    EXPECT_EQ(FindLinkSlot(9, b), 5);
    EXPECT_EQ(FindLinkSlot(4, b), 1);
    EXPECT_EQ(FindLinkSlot(12, b), 1);
}

TEST(ByteRoutines, AddAndDelete)
{
    TDynByteArray a;
    AddBytes(a, "abcdef", 6);
    AddByte(a, 'g');
    EXPECT_EQ(a, "abcdefg");
    DeleteBytes(a, 5, 100); // count past the end stops at the end
    EXPECT_EQ(a, "abcde");
    DeleteBytes(a, -3, 2); // negative index counts as 0
    EXPECT_EQ(a, "cde");
    DeleteBytes(a, 3, 1); // beyond the last element: nothing
    EXPECT_EQ(a, "cde");
}

TEST(ByteRoutines, FindBytesLooksOnlyAtTheFirstMatchOfTheFirstByte)
{
    EXPECT_EQ(FindBytes("cd", "abcdef"), 2);
    EXPECT_EQ(FindBytes("x", "abc"), -1);
    EXPECT_EQ(FindBytes("ef", "abce"), -1); // too short after the first match
    EXPECT_EQ(FindBytes("ab", "axab"), -1); // the first 'a' does not start the pattern
    EXPECT_EQ(FindBytes("", "abc"), -1);
}

TEST(ByteRoutines, ByteArrayToText)
{
    EXPECT_EQ(ByteArrayToText(QByteArray("\r\n\xFF", 3)), "[13] [10] [255] ");
}

TEST(InstanceName, TheFilesAreNamedOnlyForANameTheRuleTakes)
{
    EXPECT_EQ(instanceFilePath("/u/", "My R8B", ".ctr"), "/u/My R8B.ctr");
    EXPECT_EQ(instanceFilePath("/u/", QString::fromUtf8("Ä-Empfänger"), ".usr"), QString::fromUtf8("/u/Ä-Empfänger.usr"));
    for (const char* name : {"", "../x", "a/b", "a\\b", "tab\there", "*None"}) {
        try {
            instanceFilePath("/u/", name, ".ctr");
            ADD_FAILURE() << name << " named a file";
        } catch (const kivo::OperationError& e) {
            // The rule's own reason follows.
            EXPECT_TRUE(e.message().endsWith(ReceiverNameProblem(name))) << e.what();
        }
    }
}

// ---- TParseInput --------------------------------------------------------------------------

namespace {
struct Collector {
    QList<QByteArray> frames;
    void attach(TParseInput& p)
    {
        p.setFrameCallback([this](const TDynByteArray& f) { frames << f; });
        p.start();
    }
};
} // namespace

TEST(ParseInput, CapacityIsAtLeast4096)
{
    EXPECT_EQ(TParseInput(0, 1, 100, 1, "\r").capacity(), 4096);
    EXPECT_EQ(TParseInput(0, 1, 8000, 1, "\r").bufferSize(), 8000);
}

TEST(ParseInput, FrameOfTheTerminatorAloneGivesNoCallback)
{
    TParseInput p(0, 0, 0, 1, "\r");
    Collector c;
    c.attach(p);
    p.AddBytes("\r");
    p.AddBytes("AB\r");
    EXPECT_EQ(c.frames, QList<QByteArray>{"AB"});
}

TEST(ParseInput, WithMinLengthOneALeadingCrIsData)
{
    TParseInput p(0, 1, 0, 1, "\r");
    Collector c;
    c.attach(p);
    p.AddBytes("\rX\r");
    ASSERT_EQ(c.frames.size(), 1);
    EXPECT_EQ(c.frames[0], QByteArray("\rX"));
}

TEST(ParseInput, TwoByteTerminatorComparedInOrder)
{
    TParseInput p(0, 0, 0, 2, "\r\n");
    Collector c;
    c.attach(p);
    p.AddBytes("ab\n\rcd\r\n");
    EXPECT_EQ(c.frames, QList<QByteArray>{"ab\n\rcd"});
    p.AddBytes("e\r");
    p.AddBytes("\nf");
    EXPECT_EQ(c.frames.size(), 2);
    EXPECT_EQ(c.frames[1], "e");
    EXPECT_EQ(p.length(), 1);
}

TEST(ParseInput, MinLengthHoldsBackShortFrames)
{
    TParseInput p(0, 3, 0, 1, "\r");
    Collector c;
    c.attach(p);
    p.AddBytes("A\r"); // the CR at index 1 is below the minimum length: data
    EXPECT_TRUE(c.frames.isEmpty());
    p.AddBytes("B\r");
    ASSERT_EQ(c.frames.size(), 1);
    EXPECT_EQ(c.frames[0], QByteArray("A\rB"));
}

TEST(ParseInput, ZeroTerminatorLengthMakesEveryByteAFrame)
{
    TParseInput p(0, 0, 0, 0, QByteArray());
    Collector c;
    c.attach(p);
    p.AddBytes("xyz");
    EXPECT_EQ(c.frames, (QList<QByteArray>{"x", "y", "z"}));
}

TEST(ParseInput, StoppedAccumulatorDeliversNothing)
{
    TParseInput p(0, 0, 0, 1, "\r");
    Collector c;
    c.attach(p);
    p.stop();
    p.AddBytes("AB\r");
    EXPECT_TRUE(c.frames.isEmpty());
}

TEST(ParseInput, BufferGrowsIn255StepsUpTo16384AndDropsLongerFrames)
{
    TParseInput p(0, 0, 0, 1, "\r");
    Collector c;
    c.attach(p);
    p.setMinLength(5000);
    EXPECT_EQ(p.bufferSize(), 4096 + 4 * 255);
    p.setMinLength(0);
    TParseInput q(0, 0, 0, 1, "\r");
    q.AddBytes(QByteArray(4096, 'a'));
    EXPECT_EQ(q.bufferSize(), 4096 + 255);
    p.AddBytes(QByteArray(20000, 'b'));
    EXPECT_LE(p.bufferSize(), 16384 + 255);
    EXPECT_GE(p.overflows(), 1);
    p.AddBytes("\rOK\r");
    ASSERT_FALSE(c.frames.isEmpty());
    EXPECT_EQ(c.frames.last(), "OK");
}

TEST(ParseInput, TextModeCutsLinesAtTheTextTerminator)
{
    TParseInput p(1, 0, 0, 0, QByteArray());
    QStringList lines;
    p.setLineCallback([&](const QString& l) { lines << l; });
    p.start();
    p.AddText("abc;de");
    EXPECT_TRUE(lines.isEmpty()); // no terminator set: text only collects
    p.setTextTerminator(";");
    p.AddText(";;f;");
    EXPECT_EQ(lines, (QStringList{"abc", "de", "f"}));
    EXPECT_TRUE(p.text().isEmpty());
}

TEST(ParseInput, TextModeCutsTheWholeTerminator)
{
    // A terminator of two characters leaves nothing of itself at the start of the next line.
    TParseInput p(1, 0, 0, 0, QByteArray());
    QStringList lines;
    p.setLineCallback([&](const QString& l) { lines << l; });
    p.setTextTerminator("\r\n");
    p.start();
    p.AddText("ab\r\ncd\r");
    p.AddBytes("\n\r\nef\r\n");
    EXPECT_EQ(lines, (QStringList{"ab", "cd", "ef"}));
    EXPECT_TRUE(p.text().isEmpty());
}

TEST(ParseInput, CallbackThatFreesTheAccumulatorEndsTheDelivery)
{
    // A frame makes the host disconnect, and the driver frees its accumulator meanwhile.
    for (std::uint8_t mode : {TParseInput::ByteFrames, TParseInput::TextLines}) {
        SCOPED_TRACE(int(mode));
        auto p = std::make_unique<TParseInput>(mode, 0, 0, 1, "\r");
        int deliveries = 0;
        p->setFrameCallback([&](const TDynByteArray&) {
            ++deliveries;
            p.reset();
        });
        p->setLineCallback([&](const QString&) {
            ++deliveries;
            p.reset();
        });
        p->setTextTerminator("\r");
        p->start();
        p->AddBytes("A\rB\rC\r");
        EXPECT_FALSE(p);
        EXPECT_EQ(deliveries, 1);
    }
}

TEST(VersionInfo, ItemsOfTheVersionBlock)
{
    EXPECT_EQ(versionKeyName(3), "FileVersion");
    EXPECT_EQ(versionKeyName(10), "Comments");
    EXPECT_TRUE(versionKeyName(0).isEmpty());
    // This test program carries the block of the driver code it links.
    const QString self = ownModuleFile();
    ASSERT_FALSE(self.isEmpty());
    EXPECT_EQ(GetFileVersionInfoItem(self, FileVersionIndex), KIVO_FILE_VERSION);
    EXPECT_EQ(GetFileVersionInfoItem(self, 8), KIVO_PRODUCT_NAME);
    EXPECT_TRUE(GetFileVersionInfoItem(self, 4).isEmpty()); // no InternalName item
    EXPECT_TRUE(GetFileVersionInfoItem(self, 11).isEmpty());
    EXPECT_TRUE(GetFileVersionInfoItem("/no/such/file", FileVersionIndex).isEmpty());
    EXPECT_TRUE(GetFileVersionInfoItem(QLibraryInfo::path(QLibraryInfo::LibrariesPath) + "/libQt6Core.so.6", FileVersionIndex).isEmpty());
}

TEST(UserFolder, ReadFromTheSettingsStore)
{
    EXPECT_TRUE(GetUserFolder().isEmpty());
    kivo::registry::Registry::currentUser().openKey("Software\\Halvex\\Kivo4\\Config", true)->writeString("User Folder", "/data/u/");
    EXPECT_EQ(GetUserFolder(), "/data/u/");
    kivo::registry::Registry::currentUser().openKey("Software\\Halvex\\Kivo4\\Config", true)->writeInteger("User Folder", 3);
    EXPECT_TRUE(GetUserFolder().isEmpty()); // a value of the wrong type reads as missing
}

/*
 * Checks TUpdateList over INI bytes. It covers reading every section under different line ends and
 * a leading mark, lookups that ignore case, and "ERROR" for a missing key or section. It also
 * covers the strict "True" for registration, hashes of exactly 64 hex digits, and the signed
 * 32-bit time of update. The last cases are lists that are garbled, empty or not text.
 */
#include "updater/core/update_list.h"

#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

using namespace kivo::update;

namespace {

// A list as a publisher writes it, with CRLF line ends.
QByteArray crlf(const char* text)
{
    QByteArray bytes(text);
    // Every LF becomes CRLF; the text has no CR of its own, so no line ends up with two.
    bytes.replace("\n", "\r\n");
    return bytes;
}

// Some [Files] keys hold a backslash, which must come back as written. The [SHA256] values differ
// in case, in digit count and in one non-hex letter, for FileHash to sort out.
const char kList[] =
    "[Ident]\n"
    "Time Of Update=20261214\n"
    "\n"
    "[Files]\n"
    "kivo4=4.0.1.0\n"
    "drivers\\kivo_r8ab.so=4.0.0.7\n"
    "kivo4update=4.0.1.0\n"
    "BEACONS1.CSV=1497849856\n"
    "[Cabs]\n"
    "kivo4=k4main.cab\n"
    "drivers\\kivo_r8ab.so=drivers.cab\n"
    "[Registration]\n"
    "kivo4=True\n"
    "kivo4update=true\n"
    "[SHA256]\n"
    "kivo4=BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD\n"
    "kivo4update=ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015a\n"
    "BEACONS1.CSV=ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ag\n"
    "[CAB SHA256]\n"
    "k4main.cab=e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n";

TEST(UpdateList, ReadsEverySectionWithKeysAsWritten)
{
    // The same list as LF, as CRLF and as CRLF behind a UTF-8 byte-order mark must read alike. The
    // trace shows the first bytes in hex so that a failure shows which form it came from.
    for (const QByteArray& bytes : {QByteArray(kList), crlf(kList), QByteArray("\xEF\xBB\xBF") + crlf(kList)}) {
        SCOPED_TRACE(bytes.left(12).toHex().toStdString());
        const TUpdateList list = TUpdateList::fromBytes(bytes);
        EXPECT_EQ(list.TimeOfUpdate(), 20261214);
        EXPECT_EQ(list.FileNames(), QStringList({"kivo4", "drivers\\kivo_r8ab.so", "kivo4update", "BEACONS1.CSV"}));
        EXPECT_EQ(list.FileValue("kivo4"), "4.0.1.0");
        EXPECT_EQ(list.CabOf("drivers\\kivo_r8ab.so"), "drivers.cab");
        EXPECT_EQ(list.FileValue("BEACONS1.CSV"), "1497849856");
    }
}

TEST(UpdateList, LooksUpWithoutRegardToCaseAndGivesErrorForWhatIsMissing)
{
    const TUpdateList list = TUpdateList::fromBytes(kList);
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    // Section and key both match without regard to case, and anything not found reads as the text
    // "ERROR".
    const Case cases[] = {
        {"files", "KIVO4", "4.0.1.0"},
        {"CABS", "Drivers\\KIVO_R8AB.SO", "drivers.cab"},
        {"ident", "time of update", "20261214"},
        {"Cabs", "kivo4update", "ERROR"},     // key missing
        {"Cabs", "BEACONS1.CSV", "ERROR"},
        {"Nowhere", "kivo4", "ERROR"},        // section missing
        {"Files", "kivo4=4.0.1.0", "ERROR"},  // a key never holds "="
    };
    for (const Case& c : cases)
        EXPECT_EQ(list.Value(c.section, c.key), c.value) << c.section << " / " << c.key;
}

TEST(UpdateList, RegistrationIsTrueOnlyAsWritten)
{
    const TUpdateList list = TUpdateList::fromBytes(kList);
    EXPECT_TRUE(list.IsRegistered("kivo4"));
    EXPECT_FALSE(list.IsRegistered("kivo4update")); // "true"
    EXPECT_FALSE(list.IsRegistered("BEACONS1.CSV")); // "ERROR"
    EXPECT_EQ(list.Registration("BEACONS1.CSV"), "ERROR");
}

TEST(UpdateList, GivesAHashOnlyWhenItIsSixtyFourHexDigits)
{
    const TUpdateList list = TUpdateList::fromBytes(kList);
    // Upper-case hex comes back in lower case.
    EXPECT_EQ(list.FileHash("kivo4"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(list.FileHash("kivo4update"), "");  // 63 digits
    EXPECT_EQ(list.FileHash("BEACONS1.CSV"), ""); // a "g"
    EXPECT_EQ(list.FileHash("drivers\\kivo_r8ab.so"), ""); // missing
    EXPECT_EQ(list.CabHash("K4MAIN.CAB"), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(list.CabHash("drivers.cab"), "");
}

TEST(UpdateList, TimeOfUpdateIsMinusOneWhenNotAnInteger)
{
    // The reader trims blanks around the value, so " -7 " gives -7. 2147483648 is one past the
    // signed 32-bit range and, like a fraction or empty text, yields -1.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"Time Of Update=42", 42},
        {"Time Of Update = -7 ", -7},
        {"Time Of Update=2147483647", 2147483647},
        {"Time Of Update=2147483648", -1},
        {"Time Of Update=12a", -1},
        {"Time Of Update=", -1},
        {"Time Of Update=1.5", -1},
        {"", -1},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(TUpdateList::fromBytes(QByteArray("[Ident]\n") + line + "\n").TimeOfUpdate(), expected) << line;
}

TEST(UpdateList, PassesOverGarbageAndKeepsTheFirstOfTwoKeys)
{
    const TUpdateList list = TUpdateList::fromBytes(
        "kivo4=before any section\n"
        "[Files\n"          // no closing bracket: not a section, and not an entry
        "garbage line\n"
        "[Files]\n"
        "; kivo4net=1.0\n"  // a comment
        "=no key\n"
        "  kivo4  =  1.2.3.4  \n"
        "KIVO4=9.9.9.9\n"   // the same key again
        "kivo4net\n"
        "\x01\x02\x03\n"
        "[Cabs]\n"
        "kivo4=main.cab\n"
        "[files]\n"         // the section again: it goes on
        "kivo4dsi=2.0\n"
        "kivo4=8.8.8.8\n");
    // "KIVO4" repeats "kivo4" and the reopened [files] appends kivo4dsi, so each name comes once,
    // in first order. "kivo4net" has no "=" and so never became an entry.
    EXPECT_EQ(list.FileNames(), QStringList({"kivo4", "kivo4dsi"}));
    // The first kivo4 value in [Files] wins, with its blanks trimmed. The entry before any section
    // and the later one in the reopened section are never seen.
    EXPECT_EQ(list.FileValue("kivo4"), "1.2.3.4");
    EXPECT_EQ(list.FileValue("kivo4dsi"), "2.0");
    EXPECT_EQ(list.FileValue("kivo4net"), "ERROR");
    EXPECT_EQ(list.CabOf("kivo4"), "main.cab");
}

TEST(UpdateList, AnEmptyOrUnreadableListHasNothing)
{
    // No bytes, a lone byte-order mark, a block of NUL bytes and a short run of non-text bytes all
    // give no files and a time of -1.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("\xEF\xBB\xBF"), QByteArray(4096, '\0'), QByteArray("\xff\xfe[\0F\0", 6)}) {
        const TUpdateList list = TUpdateList::fromBytes(bytes);
        EXPECT_TRUE(list.FileNames().isEmpty());
        EXPECT_EQ(list.TimeOfUpdate(), -1);
    }
}

TEST(UpdateList, AValueMayBeEmptyWhichIsNotMissing)
{
    const TUpdateList list = TUpdateList::fromBytes("[Cabs]\nkivo4=\n");
    // An empty value is found and returned as empty; only a missing key yields "ERROR".
    EXPECT_EQ(list.CabOf("kivo4"), "");
    EXPECT_EQ(list.CabOf("kivo4net"), "ERROR");
}

} // namespace

/*
 * Checks the plain-file-name rule, and checks VersionNumber's parsing, ordering and four-part text
 * against tables of cases.
 */
#include "updater/core/plain_file_name.h"
#include "updater/core/version_number.h"

#include <gtest/gtest.h>

using namespace kivo::update;

namespace {

TEST(PlainFileName, TakesOnlyANameInOneFolder)
{
    // Dots inside a name or at its start pass. Only "." and ".." alone, separators of either kind,
    // a colon and control characters such as newline, NUL, tab and DEL make a name fail.
    const std::pair<QString, bool> cases[] = {
        {"kivo4", true},
        {"Kivo4Net", true},        // case kept
        {"BEACONS1.CSV", true},
        {"kivo_r8ab.so", true},
        {"a..b", true},
        {".hidden", true},
        {"...", true},
        {"name with blanks", true},
        {QString::fromUtf8("k\u00f6nig.dat"), true},
        {"", false},
        {".", false},
        {"..", false},
        {"../kivo4", false},
        {"a/b", false},
        {"/abs", false},
        {"a\\b", false},
        {"..\\kivo4", false},
        {"C:x", false},
        {"C:", false},
        {"kivo4\n", false},
        {QString("kivo") + QChar(0) + "4", false},
        {"tab\there", false},
        {QString("del") + QChar(0x7F), false},
    };
    for (const auto& [name, plain] : cases)
        EXPECT_EQ(IsPlainFileName(name), plain) << name.toStdString();
}

TEST(VersionNumber, ComparesPartByPart)
{
    struct Case {
        const char* older;
        const char* newer;
    };
    const Case cases[] = {
        {"1.2.3.4", "1.2.3.10"},
        {"1.2.99.99", "1.3"},
        {"1.2.3.100", "1.2.4.0"},     // a weighted sum would make them equal
        {"1.2.99.150", "1.3.0.0"},    // ... or this one the newer
        {"2147.0.0.0", "2148.0.0.0"}, // ... or overflow 32 bits here
        {"4.0.0", "4.0.0.1"},
        {"0", "0.0.0.1"},
        {"9", "10"},
        {"18446744073709551614", "18446744073709551615"},
    };
    for (const Case& c : cases) {
        EXPECT_LT(VersionNumber(c.older), VersionNumber(c.newer)) << c.older << " < " << c.newer;
        EXPECT_GT(VersionNumber(c.newer), VersionNumber(c.older)) << c.newer << " > " << c.older;
    }
}

TEST(VersionNumber, CountsMissingPartsAsZero)
{
    const std::pair<const char*, const char*> cases[] = {
        {"1", "1.0.0.0"},
        {"1.2", "1.2.0.0"},
        {"1.2.3", "1.2.3.0"},
        {"01.002.0003.4", "1.2.3.4"},
    };
    for (const auto& [shortForm, full] : cases) {
        EXPECT_EQ(VersionNumber(shortForm), VersionNumber(full)) << shortForm;
        EXPECT_EQ(VersionNumber(shortForm).toString(), full);
    }
}

TEST(VersionNumber, RefusesWhatIsNotAVersion)
{
    // A part must be unsigned decimal digits within 64 bits. Signs, empty parts, surrounding
    // blanks, a comma or a fifth part each throw ConvertError.
    const char* cases[] = {
        "1.2.3.4.5", // five parts
        "1.x",
        "1.2.3.-4",
        "+1.2",
        "1..2",
        "1.2.",
        ".1",
        "",
        "ERROR",
        " 1.2",
        "1.2 ",
        "1,2",
        "18446744073709551616", // over 64 bits
    };
    for (const char* text : cases)
        EXPECT_THROW(VersionNumber(text), kivo::ConvertError) << '"' << text << '"';
}

} // namespace

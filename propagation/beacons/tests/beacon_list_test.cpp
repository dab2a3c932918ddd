/*
 * Tests ParseBeaconList and ReadBeaconList. The shipped file must give the 18 beacons in slot
 * order with all bands on. A table of small texts covers line ends, blank and short lines, the
 * 18-entry limit, band parsing, trimming, cutting and Latin-1. Bad values must raise ConvertError
 * naming the file, line and field, and files that cannot be read must raise InOutError.
 */
#include "propagation/beacons/beacon_list.h"

#include "platform/app/program_folders.h"
#include "platform/rtl/kivo_exceptions.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace kivo::propagation {
namespace {

// Fourteen fields: Call, Location, seven values and the five bands, the same layout as each data
// line below.
const QByteArray kHeader = "Call,Location,Slot,Lat,Lon,V4,V5,V6,V7,20m,17m,15m,12m,10m\n";

// Builds data line n with values {n, -2, 3, 0, 0, 0, 7}. The n shows which entry a line landed in,
// and the final 7 shows that all seven values were read.
QByteArray beaconLine(int n, const QByteArray& bands = "1,1,1,1,1")
{
    return "C" + QByteArray::number(n) + ",Place " + QByteArray::number(n) + "," + QByteArray::number(n)
        + ",-2,3,0,0,0,7," + bands + "\n";
}

// The row captions of the matrix dialog, in slot order: Location and Call.
const char* const kCaptions[kBeaconCount] = {"New York 4U1UN", "Nunavut VE8AT", "California W6WX", "Hawaii KH6WO",
    "New Zealand ZL6B", "Australia VK6RBP", "Japan JA2IGY", "Russia RR9O", "Hong Kong VR2B", "Sri Lanka 4S7B",
    "South Africa ZS6DN", "Kenya 5Z4B", "Israel 4X6TU", "Finland OH2B", "Madeira CS3B", "Argentina LU4AA",
    "Peru OA4B", "Venezuela YV5B"};

TEST(BeaconList, TheShippedListHoldsTheNetworkInSlotOrder)
{
    const TBeaconTable table = ReadBeaconList(shippedDataFolder());
    for (int i = 0; i < kBeaconCount; ++i) {
        SCOPED_TRACE(i);
        const TBeaconRec& b = table[i];
        EXPECT_EQ(b.Location + u' ' + b.Call, QString::fromLatin1(kCaptions[i]));
        EXPECT_EQ(b.Active, 1);
        EXPECT_EQ(b.Bands, (std::array<std::uint8_t, 5> {1, 1, 1, 1, 1}));
        // The first value must be the slot number i + 1, and the next two must lie in the ranges
        // of the header's Lat and Lon.
        EXPECT_EQ(b.Values[0], i + 1); // the slot number
        EXPECT_GE(b.Values[1], -90);
        EXPECT_LE(b.Values[1], 90);
        EXPECT_GE(b.Values[2], -180);
        EXPECT_LE(b.Values[2], 180);
    }
}

struct ParseCase {
    const char* name;
    QByteArray text;
    std::function<void(const TBeaconTable&)> check;
};

const ParseCase kParseCases[] = {
    {"a line of every kind", kHeader + "4U1UN,New York,1,41,-74,0,0,0,0,1,0,1,0,0\n",
        [](const TBeaconTable& t) {
            EXPECT_EQ(t[0].Call, "4U1UN");
            EXPECT_EQ(t[0].Location, "New York");
            EXPECT_EQ(t[0].Values, (std::array<std::int32_t, 7> {1, 41, -74, 0, 0, 0, 0}));
            EXPECT_EQ(t[0].Bands, (std::array<std::uint8_t, 5> {1, 0, 1, 0, 0}));
            EXPECT_EQ(t[0].Active, 1);
            // There is only one data line, so entry 1 stays all zero.
            EXPECT_EQ(t[1], TBeaconRec {});
        }},
    {"all bands off", kHeader + beaconLine(1, "0,0,0,0,0") + beaconLine(2, "0,0,1,0,0"),
        [](const TBeaconTable& t) {
            // Entry 0 has every band off and so is inactive; entry 1 has only 15 m on, which is
            // enough for Active.
            EXPECT_EQ(t[0].Active, 0);
            EXPECT_EQ(t[0].Bands, (std::array<std::uint8_t, 5> {}));
            EXPECT_EQ(t[1].Active, 1);
        }},
    {"only the text 1 is on", kHeader + beaconLine(1, "2,yes,01,-1,on"),
        [](const TBeaconTable& t) { EXPECT_EQ(t[0].Active, 0); }},
    {"the header alone", kHeader, [](const TBeaconTable& t) { EXPECT_EQ(t, TBeaconTable {}); }},
    {"an empty file", "", [](const TBeaconTable& t) { EXPECT_EQ(t, TBeaconTable {}); }},
    {"more than 18 lines",
        [] {
            QByteArray text = kHeader;
            // Twenty data lines: the last two go beyond the 18 entries and are dropped.
            for (int n = 1; n <= 20; ++n)
                text += beaconLine(n);
            return text;
        }(),
        [](const TBeaconTable& t) {
            EXPECT_EQ(t[0].Call, "C1");
            EXPECT_EQ(t[17].Call, "C18");
            // Values[0] of 18 shows that entry 17 holds line C18 itself, not a later line.
            EXPECT_EQ(t[17].Values[0], 18);
        }},
    {"short lines", kHeader + "A1,Somewhere,5,6\nA2\nA3,There,1,2,3,4,5,6,7,1,1\n",
        [](const TBeaconTable& t) {
            EXPECT_EQ(t[0].Call, "A1");
            // A1 has only two values, so 5 and 6 fill the first two and the rest stay zero; with
            // no band fields it is inactive.
            EXPECT_EQ(t[0].Values, (std::array<std::int32_t, 7> {5, 6}));
            EXPECT_EQ(t[0].Active, 0);
            EXPECT_EQ(t[1].Call, "A2");
            EXPECT_EQ(t[1].Location, "");
            // A3 has all seven values but only two band fields, so only 20 m and 17 m are on.
            EXPECT_EQ(t[2].Bands, (std::array<std::uint8_t, 5> {1, 1, 0, 0, 0}));
            EXPECT_EQ(t[2].Active, 1);
        }},
    {"CRLF line ends", kHeader.chopped(1) + "\r\n" + beaconLine(1).chopped(1) + "\r\n" + beaconLine(2, "0,0,0,0,1").chopped(1) + "\r\n",
        [](const TBeaconTable& t) {
            EXPECT_EQ(t[0].Call, "C1");
            EXPECT_EQ(t[0].Bands, (std::array<std::uint8_t, 5> {1, 1, 1, 1, 1}));
            // The last band is on only if no CR is left in the final field, since only the exact
            // text 1 turns a band on.
            EXPECT_EQ(t[1].Bands, (std::array<std::uint8_t, 5> {0, 0, 0, 0, 1}));
            EXPECT_EQ(t[1].Values[6], 7);
        }},
    {"no line end after the last line", kHeader + beaconLine(1, "0,1,0,0,1").chopped(1),
        [](const TBeaconTable& t) { EXPECT_EQ(t[0].Bands, (std::array<std::uint8_t, 5> {0, 1, 0, 0, 1})); }},
    {"blank lines hold no beacon", kHeader + "\n" + beaconLine(1) + "  \n\n" + beaconLine(2) + "\n\n",
        [](const TBeaconTable& t) {
            EXPECT_EQ(t[0].Call, "C1");
            EXPECT_EQ(t[1].Call, "C2");
            // The blank line after the header, the whitespace-only line and the trailing blank
            // lines are all skipped, so C2 lands in entry 1 and entry 2 stays zero.
            EXPECT_EQ(t[2], TBeaconRec {});
        }},
    {"long call and location are cut",
        kHeader + QByteArray(20, 'K') + "," + QByteArray(40, 'L') + ",0,0,0,0,0,0,0,1,1,1,1,1\n",
        [](const TBeaconTable& t) {
            // The 20 K's are cut to the 16-character Call limit and the 40 L's to the 32-character
            // Location limit.
            EXPECT_EQ(t[0].Call, QString(16, u'K'));
            EXPECT_EQ(t[0].Location, QString(32, u'L'));
        }},
    {"Latin-1 text and blanks around fields", kHeader + " X1 , S\xe3o Paulo , 12 ,-3, 0,0,0,0,0, 1 ,0,0,0,0\n",
        [](const TBeaconTable& t) {
            EXPECT_EQ(t[0].Call, "X1");
            // The byte E3 is read as Latin-1, and the blanks around " 12 " and " 1 " are trimmed
            // before conversion and the band test.
            EXPECT_EQ(t[0].Location, QStringLiteral("S\u00e3o Paulo"));
            EXPECT_EQ(t[0].Values[0], 12);
            EXPECT_EQ(t[0].Bands[0], 1);
        }},
};

TEST(BeaconList, LinesFillTheTableInOrder)
{
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(c.name);
        c.check(ParseBeaconList(c.text));
    }
}

// A value that is not a whole 32-bit number stops the reading; the message names the file, the
// line (the header is line 1) and the field.
TEST(BeaconList, ANonIntegerValueIsRefusedWithItsLineAndField)
{
    struct ErrorCase {
        const char* name;
        QByteArray text;
        const char* where;
    };
    const ErrorCase cases[] = {
        {"a word", kHeader + beaconLine(1) + "C2,P,1,2,x3,0,0,0,0,1,1,1,1,1\n", "line 3, field 5"},
        {"an empty value", kHeader + "C1,P,,2,3,0,0,0,0,1,1,1,1,1\n", "line 2, field 3"},
        {"a fraction", kHeader + "C1,P,1,2,3,0,0,0,1.5,1,1,1,1,1\n", "line 2, field 9"},
        {"beyond 32 bits", kHeader + "C1,P,1,2,3,0,4294967296,0,0,1,1,1,1,1\n", "line 2, field 7"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ParseBeaconList(c.text, QStringLiteral("/opt/BEACONS1.CSV"));
            ADD_FAILURE() << "no error";
        } catch (const ConvertError& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.where))) << e.what();
            EXPECT_TRUE(e.message().contains(QLatin1String("/opt/BEACONS1.CSV"))) << e.what();
        }
    }
}

TEST(BeaconList, AFileThatCannotBeReadIsAnError)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("none"));
    // A folder that does not exist holds no list file.
    EXPECT_THROW(ReadBeaconList(missing), InOutError);

    // A folder in the file's place.
    const QString withFolder = dir.filePath(QStringLiteral("folder"));
    // mkpath makes BEACONS1.CSV itself a directory, so the path exists but is not a regular file.
    ASSERT_TRUE(QDir().mkpath(withFolder + QStringLiteral("/BEACONS1.CSV")));
    EXPECT_THROW(ReadBeaconList(withFolder), InOutError);

    // A file the user may not read (root reads everything, so only where that holds).
    const QString locked = dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    QFile file(locked + QStringLiteral("/BEACONS1.CSV"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kHeader + beaconLine(1));
    file.close();
    // Clearing all permissions makes the file unreadable for an ordinary user.
    file.setPermissions(QFileDevice::Permissions());
    // Reopening shows whether the permissions actually hold; only then is an error required.
    if (!file.open(QIODevice::ReadOnly)) {
        EXPECT_THROW(ReadBeaconList(locked), InOutError);
    }
}

} // namespace
} // namespace kivo::propagation

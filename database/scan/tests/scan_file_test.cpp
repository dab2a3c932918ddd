/*
 * Checks the scan file encoding byte by byte, that decoding gives back what was encoded, and that
 * decoding damaged data fails with an error but keeps the channels read before the damage. In the
 * expected bytes, each value is a tag byte and then its payload. Tags 2, 3 and 4 carry one-, two-
 * and four-byte little-endian integers, 6 is a text with a one-byte length, 12 is a text with a
 * four-byte length, and 9 and 8 stand alone for true and false. The damage cases reuse the channel
 * offsets 42 and 57 worked out in the layout test.
 */
#include "database/scan/scan_file.h"

#include <gtest/gtest.h>

using namespace kivo::scan;

namespace {

// A scan list of two channels whose values need every integer width and both text forms.
ScanFileContents sampleList()
{
    // Count and StartFrequency of 0 still take two bytes each: a zero is written as a one-byte
    // integer, not left out.
    ScanFileContents c;
    c.settings.Description = "Evening";
    c.settings.Kind = 2;
    c.settings.Count = 0;
    c.settings.ProfileMode = 1;
    c.settings.StartFrequency = 0;
    c.settings.Step = 9000;
    c.settings.Repeat = true;
    c.settings.DeadTime = 3;
    c.settings.DwellTime = 5;
    c.settings.GazeTime = 1;
    c.settings.Interval = 500;
    c.settings.Threshold = 50;
    c.settings.Reserved1 = -1;
    // 70000 does not fit in two bytes, so it needs the four-byte form; -1 above it shows that the
    // one-byte form is signed.
    c.settings.Reserved2 = 70000;
    c.settings.Radar = false;
    c.channels.append({"BBC", 1, 9410000, true, 0});
    // A 300-character name is too long for a one-byte length, which forces the long text form;
    // -200 needs the two-byte integer.
    c.channels.append({QString(300, 'x'), 5, -200, false, 7});
    return c;
}

// Builds a byte array from int literals, so bytes above 127 can be written as plain hex.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

} // namespace

// The bytes of a small file, each value at the offset its tag and width give it.
TEST(ScanFile, LayoutOfEveryValue)
{
    const QByteArray file = encodeScanFile(sampleList());
    // Step 9000 is 0x2328, stored low byte first as 0x28, 0x23; the description takes 2 + 7 = 9
    // bytes, so Kind starts at offset 9.
    const QByteArray settings = bytes({6, 7, 'E', 'v', 'e', 'n', 'i', 'n', 'g', // 0 Description
                                       2, 2,                                   // 9 Kind
                                       2, 0,                                   // 11 Count
                                       2, 1,                                   // 13 ProfileMode
                                       2, 0,                                   // 15 StartFrequency
                                       3, 0x28, 0x23,                          // 17 Step 9000
                                       9,                                      // 20 Repeat
                                       2, 3, 2, 5, 2, 1,                       // 21 Dead, Dwell, Gaze
                                       3, 0xF4, 0x01,                          // 27 Interval 500
                                       2, 50,                                  // 30 Threshold
                                       2, char(0xFF),                          // 32 Reserved1 -1
                                       4, 0x70, 0x11, 0x01, 0x00,              // 34 Reserved2 70000
                                       8,                                      // 39 Radar
                                       2, 2});                                 // 40 channel count
    ASSERT_GE(file.size(), 42);
    EXPECT_EQ(file.left(42), settings);
    // The first channel is its name, the one-byte value 1, 9410000 (0x008F95D0) low byte first,
    // true, then 0: 15 bytes in all, which puts the second channel at 57.
    const QByteArray first = bytes({6, 3, 'B', 'B', 'C', 2, 1, 4, 0xD0, 0x95, 0x8F, 0x00, 9, 2, 0});
    EXPECT_EQ(file.mid(42, first.size()), first);
    const int second = 42 + first.size(); // 57
    EXPECT_EQ(second, 57);
    // The long text form: tag 12, then the length 300 (0x012C) in four bytes, then the 300
    // characters.
    EXPECT_EQ(file.mid(second, 5), bytes({12, 0x2C, 0x01, 0, 0})); // a 300-character name
    // After the name come 5, -200 as 0xFF38, false and 7, which end the file.
    EXPECT_EQ(file.mid(second + 5 + 300), bytes({2, 5, 3, 0x38, char(0xFF), 8, 2, 7}));
}

TEST(ScanFile, RoundTripKeepsEverything)
{
    // The default contents are included so that an empty list and untouched settings also survive
    // the round trip.
    for (const ScanFileContents& c : {sampleList(), ScanFileContents {}}) {
        const ScanFileRead read = decodeScanFile(encodeScanFile(c));
        ASSERT_TRUE(read.ok) << read.error.toStdString();
        EXPECT_EQ(read.contents.settings, c.settings);
        EXPECT_EQ(read.contents.channels, c.channels);
    }
}

TEST(ScanFile, DamagedFilesStopAtTheFirstBadValue)
{
    const QByteArray good = encodeScanFile(sampleList());
    const int firstChannel = 42, secondChannel = 57;
    struct Case {
        const char* what;
        QByteArray data;
        int channelsKept;
    };
    // Overwrites with.size() bytes at offset in a copy of the good file, so the copy keeps its
    // length.
    auto patched = [&](int offset, QByteArray with) { return QByteArray(good).replace(offset, with.size(), with); };
    // channelsKept is how many channels were finished before the damage: cuts inside the second
    // channel keep one. A count of 3 over two stored channels keeps both before the data runs out.
    // Widening the second channel's 5 to the two-byte 256 fails that channel and keeps the first.
    const Case cases[] = {
        {"empty file", QByteArray(), 0},
        {"cut inside the description", good.left(5), 0},
        {"cut before the channel count", good.left(40), 0},
        {"cut inside the first channel", good.left(firstChannel + 6), 0},
        {"cut inside the long name", good.left(secondChannel + 100), 1},
        {"cut before the last value", good.left(good.size() - 2), 1},
        {"text where the kind belongs", patched(9, bytes({6, 0})), 0},
        {"unknown kind", patched(9, bytes({2, 9})), 0},
        {"integer where Repeat belongs", patched(20, bytes({2})), 0},
        {"unknown tag", patched(firstChannel, bytes({0x55})), 0},
        {"negative channel count", patched(40, bytes({2, char(0xFF)})), 0},
        {"count larger than the file holds", patched(40, bytes({4, 0, 0, 0, 0x10})), 0},
        {"count one more than stored", patched(40, bytes({2, 3})), 2},
        {"long name longer than the file", patched(secondChannel + 1, bytes({char(0xFF), char(0xFF), 0, 0})), 1},
        {"mode outside a byte", QByteArray(good).replace(secondChannel + 305, 2, bytes({3, 0, 1})), 1},
    };
    // Every case must fail with a non-empty message, whatever channels it kept.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScanFileRead read = decodeScanFile(c.data);
        EXPECT_FALSE(read.ok);
        EXPECT_FALSE(read.error.isEmpty());
        EXPECT_EQ(read.contents.channels.size(), c.channelsKept);
    }
}

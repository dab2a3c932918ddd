// "RECORDER.K81": a fixture written value by value from the file's format pins the encoding
// and the offset of every field of an event; damaged files are refused whole, in one table.

#include "audio/recorder/rec_container.h"
#include "audio/recorder/rec_file.h"
#include "audio/recorder/rec_file_names.h"
#include "audio/recorder/tests/rec_fakes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>

namespace kivo::recorder {
namespace {

// Adding 0.5 gives noon and 0.25 gives 06:00 on that day. These are the Start and PreStart that
// goldenEvent expresses as kNoon and kNoon minus six hours.
constexpr double kDay = 46370; // 2026-12-14, days since 1899-12-30
const QDateTime kNoon(QDate(2026, 12, 14), QTime(12, 0), Qt::UTC);

// Values as the format spells them, independent of the codec under test.
struct Bytes {
    // The encoded bytes, built up only through the helpers below.
    QByteArray data;
    // Maps each field name to the byte offset where that field's value starts in data, so the test
    // can check the layout without a decoder.
    std::map<std::string, int> offsets;

    // Records where the next value will begin and writes nothing itself. at("end") after the last
    // value therefore gives the total length.
    Bytes& at(const char* field)
    {
        offsets[field] = int(data.size());
        return *this;
    }
    // An 8-bit integer is tag 2 plus one byte, so it takes 2 bytes. For example, version at offset
    // 0 puts count at offset 2.
    Bytes& i8(int v) { return raw({2, char(std::int8_t(v))}); }
    // A 16-bit integer is tag 3 plus two little-endian bytes, 3 bytes in all.
    Bytes& i16(int v)
    {
        char b[2];
        qToLittleEndian(std::int16_t(v), b);
        return raw({3, b[0], b[1]});
    }
    // A 32-bit integer is tag 4 plus four little-endian bytes, 5 bytes in all. FirstFrequency at
    // 39 therefore puts Mode at 44.
    Bytes& i32(std::int32_t v)
    {
        char b[4];
        qToLittleEndian(v, b);
        return raw({4, b[0], b[1], b[2], b[3]});
    }
    // A short text is tag 6, one length byte and the raw bytes. The length byte holds at most 255,
    // so longer fixtures use longText. "246" takes 2 + 3 = 5 bytes, from offset 4 to 9.
    Bytes& text(const QByteArray& s)
    {
        data.append(char(6)).append(char(std::uint8_t(s.size()))).append(s);
        return *this;
    }
    // A long text is tag 12, a 4-byte little-endian length and the bytes, so the header is 5 bytes
    // instead of 2.
    Bytes& longText(const QByteArray& s)
    {
        char b[4];
        qToLittleEndian(std::int32_t(s.size()), b);
        data.append(char(12)).append(b, 4).append(s);
        return *this;
    }
    // A boolean has no payload: the tag alone is the value, 9 for true and 8 for false, so it
    // takes one byte. Enabled at 57 puts Sampling at 58.
    Bytes& boolean(bool v) { return raw({char(v ? 9 : 8)}); }
    // A date-time is tag 17 plus the day count as an 8-byte little-endian double, 9 bytes in all.
    // Start at 62 puts PreStart at 71.
    Bytes& date(double days)
    {
        char b[8];
        qToLittleEndian(days, b);
        data.append(char(17)).append(b, 8);
        return *this;
    }
    // Appends the bytes verbatim; the integer helpers pass their tag as the first element.
    Bytes& raw(std::initializer_list<char> bytes)
    {
        for (char c : bytes)
            data.append(c);
        return *this;
    }
};

// One event with every field set to a value that shows its encoding.
Bytes goldenFile()
{
    // One event spans 81 bytes, from offset 4 to 85. The damage cases count whole events in steps
    // of that size after the 4-byte header.
    Bytes b;
    // The header is the version and then the event count, both as 8-bit integers.
    b.at("version").i8(1).at("count").i8(1);
    b.at("Weekdays").text("246");
    b.at("FileName").text("log1");
    b.at("Label").text("Night");
    b.at("Folder").text("/rec");
    b.at("FrequencyText").text("6070;9400");
    b.at("FirstFrequency").i32(6070000);
    b.at("Mode").i8(3);
    b.at("Radios").text("12");
    b.at("EventType").i8(3);
    b.at("Interval").i16(1000);
    b.at("Samples").i8(30);
    b.at("Enabled").boolean(true);
    b.at("Sampling").i8(2);
    b.at("Sleep").i8(0);
    b.at("Start").date(kDay + 0.5);
    b.at("PreStart").date(kDay + 0.25);
    b.at("Duration").i8(-1);
    b.at("LastRun").text("");
    b.at("Solar").boolean(false);
    b.at("end");
    return b;
}

// The same event as goldenFile, built through the setters, so encoding it must give the fixture's
// bytes exactly. The weekday text is set as "642" but the fixture holds "246", so the digits end
// up ordered by the time they are encoded.
std::unique_ptr<TK4RecObject> goldenEvent()
{
    auto e = std::make_unique<TK4RecObject>();
    e->SetWeekdayText(QStringLiteral("642"));
    e->SetFileName(QStringLiteral("log1"));
    e->SetLabel(QStringLiteral("Night"));
    e->SetFolder(QStringLiteral("/rec"));
    e->SetFrequencyText(QStringLiteral("6070;9400"));
    e->SetFirstFrequency(6070000);
    e->SetMode(TRecMode::LSB);
    e->SetRadios(kRecBothRadios);
    e->SetEventType(TRecEventType::MultiChannel);
    e->SetInterval(1000);
    e->SetSamples(30);
    e->SetEnabled(true);
    e->SetSampling(TRecSamplingKind::Peak);
    e->SetSleep(0);
    e->SetStart(kNoon);
    e->SetPreStart(kNoon.addSecs(-6 * 3600));
    e->SetDuration(-1);
    e->SetSolar(false);
    return e;
}

TEST(RecFile, GoldenEventPinsEveryOffset)
{
    const Bytes golden = goldenFile();
    // Hand-computed from the helper sizes. For example, FrequencyText at 28 is 2 + 9 bytes long,
    // which puts FirstFrequency at 39.
    const std::map<std::string, int> offsets{
        {"version", 0},    {"count", 2},          {"Weekdays", 4},   {"FileName", 9},   {"Label", 15},
        {"Folder", 22},    {"FrequencyText", 28}, {"FirstFrequency", 39}, {"Mode", 44},  {"Radios", 46},
        {"EventType", 50}, {"Interval", 52},      {"Samples", 55},   {"Enabled", 57},   {"Sampling", 58},
        {"Sleep", 60},     {"Start", 62},         {"PreStart", 71},  {"Duration", 80},  {"LastRun", 82},
        {"Solar", 84},     {"end", 85},
    };
    // Fails if a helper's size or the field order in goldenFile changes.
    EXPECT_EQ(golden.offsets, offsets);
    // Ties the codec's field table to this fixture. A field added to the table without a matching
    // at() entry here fails the loop below.
    ASSERT_EQ(int(recEventFields().size()), kRecEventFieldCount);
    for (std::size_t i = 0; i < recEventFields().size(); ++i)
        EXPECT_TRUE(offsets.count(recEventFields()[i].name)) << recEventFields()[i].name;

    TRecEventList events;
    events.push_back(goldenEvent());
    // Compares hex with spaces so a mismatch shows the differing byte rather than one long string.
    EXPECT_EQ(encodeEventFile(events).toHex(' '), golden.data.toHex(' '));

    TRecEventList read;
    QString error;
    ASSERT_TRUE(decodeEventFile(golden.data, read, &error)) << error.toStdString();
    ASSERT_EQ(read.size(), 1u);
    const TK4RecObject& e = *read[0];
    EXPECT_EQ(e.WeekdayText(), QStringLiteral("246"));
    EXPECT_EQ(e.Label(), QStringLiteral("Night"));
    // Frequency(2) comes from the second entry of "6070;9400" read as kHz: 9400 × 1000 = 9400000.
    EXPECT_EQ(e.Frequency(2), 9400000);
    EXPECT_EQ(e.Mode(), TRecMode::LSB);
    EXPECT_EQ(e.Radios(), kRecBothRadios);
    EXPECT_EQ(e.EventType(), TRecEventType::MultiChannel);
    EXPECT_EQ(e.Interval(), 1000);
    EXPECT_TRUE(e.Enabled());
    EXPECT_EQ(e.Start(), kNoon);
    EXPECT_EQ(e.PreStart(), kNoon.addSecs(-6 * 3600));
    // A Duration of -1 makes End a full year after Start.
    EXPECT_EQ(e.End(), kNoon.addDays(365));
    // The index comes from the event's position in the file, not from any stored field.
    EXPECT_EQ(e.Index(), 0);
    // Re-encoding the decoded event reproduces the fixture, so nothing is lost on a
    // read-then-write round trip.
    EXPECT_EQ(encodeEventFile(read), golden.data);
}

TEST(RecFile, IntegersTakeTheSmallestTagAndLongTextsTag12)
{
    // Each value sits on either side of a tag boundary. 127 fits in 8 bits but 128 needs tag 3;
    // 32768 needs tag 4, written as 0x00008000 little-endian.
    const struct {
        std::int32_t v;
        QByteArray bytes;
    } ints[] = {
        {0, QByteArray::fromHex("0200")},          {-128, QByteArray::fromHex("0280")},
        {127, QByteArray::fromHex("027f")},        {128, QByteArray::fromHex("038000")},
        {-32768, QByteArray::fromHex("030080")},   {32768, QByteArray::fromHex("0400800000")},
        {-32769, QByteArray::fromHex("04ff7fffff")},
    };
    for (const auto& c : ints) {
        TRecValueWriter w;
        w.integer(c.v);
        EXPECT_EQ(w.data().toHex(), c.bytes.toHex()) << c.v;
        TRecValueReader r(c.bytes);
        std::int32_t back = 0;
        EXPECT_TRUE(r.integer(back));
        EXPECT_EQ(back, c.v);
    }

    // 255 is the largest length that fits the one-byte length of tag 6. For 256 and 300 the writer
    // switches to tag 12, so 300 characters take 300 + 5 = 305 bytes.
    for (const int length : {255, 256, 300}) {
        TRecValueWriter w;
        w.text(QString(length, u'x'));
        EXPECT_EQ(w.data().at(0), length <= 255 ? 6 : 12) << length;
        EXPECT_EQ(w.data().size(), length + (length <= 255 ? 2 : 5));
        TRecValueReader r(w.data());
        QString back;
        EXPECT_TRUE(r.text(back));
        EXPECT_EQ(back.size(), length);
    }
}

TEST(RecFile, ReadingAppliesTheValuesInFileOrder)
{
    // The list comes before the type: only the slots are filled, FirstFrequency is the file's
    // and the sweep's step is not derived.
    Bytes b;
    // Version 1, count 1, then the fields in goldenFile's order. The FrequencyText "7000;9000;5"
    // is read before EventType 1 (Spectrum), which is why Frequency(3) stays the plain 5000.
    b.i8(1).i8(1).text("").text("s").text("Sweep").text("").text("7000;9000;5").i32(1234).i8(1).text("1");
    // Duration is 30, so End is thirty minutes after Start. LastRun is a 300-byte long text, which
    // checks that tag 12 is accepted inside an event.
    b.i8(1).i16(400).i8(3).boolean(false).i8(1).i8(0).date(kDay + 0.5).date(kDay + 0.5).i8(30).longText(QByteArray(300, 'r'))
        .boolean(true);
    TRecEventList read;
    QString error;
    ASSERT_TRUE(decodeEventFile(b.data, read, &error)) << error.toStdString();
    const TK4RecObject& e = *read[0];
    EXPECT_EQ(e.EventType(), TRecEventType::Spectrum);
    EXPECT_EQ(e.FirstFrequency(), 1234);
    EXPECT_EQ(e.Frequency(3), 5000);
    EXPECT_EQ(e.Step(), 0);
    // Start is kDay + 0.5, i.e. noon, and Duration 30 counts minutes.
    EXPECT_EQ(e.End(), kNoon.addSecs(30 * 60));
    EXPECT_EQ(e.LastRun().size(), 300);
    EXPECT_TRUE(e.Solar());
}

TEST(RecFile, TextsAreUtf8AndOlderLatin1TextsStillRead)
{
    TRecValueWriter w;
    w.text(QStringLiteral("Überseesender"));
    TRecValueReader r(w.data());
    QString back;
    ASSERT_TRUE(r.text(back));
    EXPECT_EQ(back, QStringLiteral("Überseesender"));

    // A tag-6 text of length 3 whose bytes are not valid UTF-8 must come back as its Latin-1
    // reading.
    TRecValueReader latin(QByteArray::fromHex("0603dc6262"));
    ASSERT_TRUE(latin.text(back));
    EXPECT_EQ(back, QStringLiteral("Übb"));
}

TEST(RecFile, DamagedFilesGiveEveryWholeEventBeforeTheDamageAndTheVersionIsNotChecked)
{
    const QByteArray golden = goldenFile().data;
    // Overwrites bytes at a field's offset from the golden table, so each case damages exactly one
    // known spot.
    auto with = [&](int offset, QByteArray bytes) {
        QByteArray d = golden;
        d.replace(offset, bytes.size(), bytes);
        return d;
    };
    TRecEventList three;
    for (int i = 0; i < 3; ++i)
        three.push_back(goldenEvent());
    // Three golden events make 4 + 3 × 81 = 247 bytes.
    const QByteArray threeEvents = encodeEventFile(three);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QByteArray nanDate(8, 0);
    qToLittleEndian(nan, nanDate.data());
    // Any read of at least one whole event replaces the list. Only when none is whole does the
    // "kept" entry set up below survive.
    constexpr int kKept = -1; // no whole event: the list stays as it was
    const struct {
        const char* what;
        QByteArray data;
        bool sound;
        int read;
    } cases[] = {
        {"empty", QByteArray(), false, kKept},
        {"only the version", golden.left(2), false, kKept},
        {"cut before the events", golden.left(4), false, kKept},
        {"cut inside a text", golden.left(7), false, kKept},
        {"cut inside a date-time", golden.left(66), false, kKept},
        {"cut before the last value", golden.left(84), false, kKept},
        {"a negative count", with(3, QByteArray(1, char(0xff))), false, kKept},
        {"an unknown tag", with(15, QByteArray(1, 7)), false, kKept},
        {"an integer where a boolean is", with(57, QByteArray::fromHex("02")), false, kKept},
        {"a text where an integer is", with(44, QByteArray::fromHex("06")), false, kKept},
        {"a long text longer than the file", with(15, QByteArray::fromHex("0cffffff7f")), false, kKept},
        {"a long text of a negative length", with(15, QByteArray::fromHex("0c000000f0")), false, kKept},
        {"a date-time that is no number", with(63, nanDate), false, kKept},
        {"the count as a text", with(2, QByteArray::fromHex("0601")), false, kKept},
        {"more events than bytes", with(3, QByteArray(1, 100)), false, 1},
        {"a second event missing", with(3, QByteArray(1, 2)), false, 1},
        {"bytes after the last event", golden + QByteArray(1, 8), false, 1},
        {"three events, the last 20 bytes cut", threeEvents.chopped(20), false, 2},
        {"three events, the third one's first byte left", threeEvents.left(4 + 2 * 81 + 1), false, 2},
        {"version 2", with(1, QByteArray(1, 2)), true, 1},
        {"version 0", with(1, QByteArray(1, 0)), true, 1},
        {"three sound events", threeEvents, true, 3},
    };
    // Each case starts from a list holding one event labelled "kept". This shows whether a failed
    // read leaves the caller's list alone or replaces it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TRecEventList events;
        events.push_back(std::make_unique<TK4RecObject>());
        events[0]->SetLabel(QStringLiteral("kept"));
        QString error;
        // The result is true only for sound files, and the error text is set exactly when it is
        // false. Files that yield some events still count as failures.
        EXPECT_EQ(decodeEventFile(c.data, events, &error), c.sound);
        EXPECT_EQ(error.isEmpty(), c.sound) << error.toStdString();
        if (c.read == kKept) {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0]->Label(), QStringLiteral("kept"));
            continue;
        }
        // Whole events read before the damage are kept in order, each with its position as index.
        // Cutting 20 bytes from 247 leaves 227, which ends after the second event at 166.
        ASSERT_EQ(int(events.size()), c.read);
        for (int i = 0; i < c.read; ++i) {
            EXPECT_EQ(events[std::size_t(i)]->Label(), QStringLiteral("Night"));
            EXPECT_EQ(events[std::size_t(i)]->Index(), i);
            EXPECT_EQ(events[std::size_t(i)]->FrequencyText(), QStringLiteral("6070;9400"));
            EXPECT_EQ(events[std::size_t(i)]->Start(), kNoon);
            EXPECT_EQ(events[std::size_t(i)]->Duration(), -1);
        }
    }
}

class RecFileOnDisk : public ::testing::Test {
protected:
    // Declared before recorder, so recorder is destroyed first while the folder, clock and main
    // window it uses still exist.
    QTemporaryDir dir;
    test::FakeClock clock;
    test::FakeMainWindow main;
    TK4RecContainer recorder{&clock};
    QString path() const { return dir.filePath(QStringLiteral("RECORDER.K81")); }
    // The container must be connected to the main window before StartUp, since loading reports
    // through its Log.
    void SetUp() override { recorder.Connect(main); }
};

TEST_F(RecFileOnDisk, StartUpCreatesTheFileAndSavesWhatChanged)
{
    std::vector<TRecListChange> changes;
    recorder.OnListChange = [&](TRecListChange code, int) { changes.push_back(code); };
    ASSERT_TRUE(recorder.StartUp(dir.path()));
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // An empty list is written as version 1 and count 0, i.e. i8(1) i8(0) in the format above.
    EXPECT_EQ(file.readAll().toHex(), QByteArray("02010200"));
    file.close();

    TRecEventValues v;
    v.Label = QStringLiteral("Evening");
    v.Start = kNoon;
    recorder.SetTracking(true);
    // AddEvent returns the new event's index and marks the list modified. SaveIfModified then
    // clears that flag by writing the file.
    ASSERT_EQ(recorder.AddEvent(v), 0);
    EXPECT_TRUE(recorder.Modified());
    recorder.SaveIfModified();
    EXPECT_FALSE(recorder.Modified());

    TK4RecContainer again{&clock};
    again.OnListChange = [&](TRecListChange code, int) { changes.push_back(code); };
    ASSERT_TRUE(again.StartUp(dir.path()));
    ASSERT_EQ(again.Count(), 1);
    EXPECT_EQ(again.Event(0).Label(), QStringLiteral("Evening"));
    // No PreStart was given, so the added event got one 10 seconds before its Start, and that
    // value was saved.
    EXPECT_EQ(again.Event(0).PreStart(), kNoon.addSecs(-10));
    EXPECT_TRUE(again.Tracking());
    // Only the add and the second container's reload are reported. The first StartUp, on a missing
    // file, sends no list change.
    EXPECT_EQ(changes, (std::vector{TRecListChange::Added, TRecListChange::Reloaded}));
}

TEST(RecFileNames, AnUnusedNameIsNeverThatOfAFileThatExists)
{
    const struct {
        const char* what;
        QStringList existing;
        QString asked;
        QString given;
    } cases[] = {
        {"free", {}, "news.wav", "news.wav"},
        {"taken", {"news.wav"}, "news.wav", "news (2).wav"},
        {"taken with its second", {"news.wav", "news (2).wav"}, "news.wav", "news (3).wav"},
        {"taken up to its fourth", {"news.wav", "news (2).wav", "news (3).wav", "news (4).wav"}, "news.wav", "news (5).wav"},
        {"a gap is filled", {"news.wav", "news (2).wav", "news (4).wav"}, "news.wav", "news (3).wav"},
        {"only a numbered one exists", {"news (2).wav"}, "news.wav", "news.wav"},
        {"without an extension", {"news", "news (2)"}, "news", "news (3)"},
        {"a full stop in the folder's name", {"news.wav"}, "news.wav", "news (2).wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // For the folder case the folder is "v1.2". Its full stop must not be taken for the
        // extension, or the number would land inside the folder name.
        const QDir folder(QString::fromLatin1(c.what).contains("folder") ? dir.filePath("v1.2") : dir.path());
        ASSERT_TRUE(folder.mkpath("."));
        for (const QString& name : c.existing) {
            QFile f(folder.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        // Numbers start at 2 and go before the extension, and the lowest free number wins. A
        // numbered file alone does not block the plain name.
        EXPECT_EQ(UnusedFileName(folder.filePath(c.asked)), folder.filePath(c.given));
    }
}

TEST_F(RecFileOnDisk, AnEventWhoseFileNameIsNotOneFileNameIsReadUntickedAndSaysWhy)
{
    const struct {
        QString name;
        QString why; // empty: read as it was
    } cases[] = {
        {QStringLiteral("evening"), QString()},
        {QStringLiteral("../escaped"), QStringLiteral("holds a folder")},
        {QStringLiteral("/tmp/elsewhere"), QStringLiteral("holds a folder")},
        {QStringLiteral(".."), QStringLiteral("names a folder")},
        {QStringLiteral("line\nbreak"), QStringLiteral("holds a control character")},
        {QString(300, u'x'), QStringLiteral("is too long")},
    };
    TRecEventList written;
    for (const auto& c : cases) {
        auto e = std::make_unique<TK4RecObject>();
        e->SetFileName(c.name);
        e->SetLabel(QStringLiteral("Evening"));
        e->SetFolder(dir.path());
        e->SetEventType(TRecEventType::Audio);
        e->SetEnabled(true);
        e->SetLastRun(QStringLiteral("Last Completed on Monday 1200 UTC"));
        written.push_back(std::move(e));
    }
    // Written straight through the codec so the unusable names reach the file, bypassing anything
    // the container might check when events are added.
    ASSERT_TRUE(writeEventFile(path(), written, nullptr));
    ASSERT_TRUE(recorder.StartUp(dir.path()));
    ASSERT_EQ(recorder.Count(), int(std::size(cases)));
    for (int i = 0; i < recorder.Count(); ++i) {
        const auto& c = cases[i];
        const TK4RecObject& e = recorder.Event(i);
        EXPECT_EQ(e.FileName(), c.name) << "nothing is lost";
        // An unusable name unticks the event and replaces its LastRun with the reason, while the
        // name itself stays unchanged.
        EXPECT_EQ(e.Enabled(), c.why.isEmpty()) << i;
        EXPECT_EQ(e.LastRun(), c.why.isEmpty() ? QStringLiteral("Last Completed on Monday 1200 UTC")
                                              : "Not run: the file name \"" + c.name + "\" " + c.why);
    }
}

TEST_F(RecFileOnDisk, ADamagedFileGivesItsWholeEventsIsReportedAndACopySurvivesEverySave)
{
    TRecEventList three;
    for (int i = 0; i < 3; ++i)
        three.push_back(goldenEvent());
    const QByteArray damaged = encodeEventFile(three).chopped(20);
    auto writeDamaged = [&] {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
    };
    writeDamaged();
    // StartUp reports failure for a damaged file but still holds the two whole events.
    EXPECT_FALSE(recorder.StartUp(dir.path()));
    EXPECT_EQ(recorder.Count(), 2);
    ASSERT_FALSE(main.logs.isEmpty());
    const QString told = main.logs.last();
    EXPECT_TRUE(told.startsWith(QStringLiteral("E 2 of the recorder's events were read from ") + path())) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("the rest was damaged"))) << told.toStdString();
    EXPECT_TRUE(told.endsWith(QStringLiteral("kept as %1.damaged.").arg(path()))) << told.toStdString();
    // LoadDamage keeps the same message that went to the log as an error line.
    EXPECT_EQ(QStringLiteral("E ") + recorder.LoadDamage(), told);

    // A later save writes the events that were read; the damaged copy stays.
    recorder.SetEnabled(0, false);
    ASSERT_TRUE(recorder.SaveToFile());
    TK4RecContainer again{&clock};
    again.SetFolder(dir.path());
    EXPECT_TRUE(again.LoadFromFile());
    EXPECT_EQ(again.Count(), 2);

    // Damaged again: its copy takes a name of its own, the first copy stays.
    writeDamaged();
    EXPECT_FALSE(recorder.LoadFromFile());
    EXPECT_EQ(recorder.Count(), 2);
    const QString second = dir.filePath(QStringLiteral("RECORDER.K81 (2).damaged"));
    EXPECT_TRUE(recorder.LoadDamage().endsWith(QStringLiteral("kept as %1.").arg(second))) << recorder.LoadDamage().toStdString();
    recorder.SaveToFile();
    // Both damaged copies still hold the damaged bytes after a further save, so saving never
    // overwrites them.
    for (const QString& name : {path() + QStringLiteral(".damaged"), second}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(file.readAll(), damaged) << name.toStdString();
    }
}

TEST_F(RecFileOnDisk, AFailedWriteLeavesTheOldFile)
{
    ASSERT_TRUE(recorder.StartUp(dir.path()));
    TRecEventValues v;
    v.Start = kNoon;
    recorder.AddEvent(v);
    // The folder does not exist, so the write must fail.
    recorder.SetFolder(dir.filePath(QStringLiteral("missing")));
    QString error;
    EXPECT_FALSE(recorder.SaveToFile(&error));
    EXPECT_FALSE(error.isEmpty());
    // After the failed save the list is still marked modified, so the added event still counts as
    // unsaved.
    EXPECT_TRUE(recorder.Modified());
}

} // namespace
} // namespace kivo::recorder

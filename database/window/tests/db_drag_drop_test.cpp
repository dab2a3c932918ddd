// A database row as a drag-drop record and back between a broadcast list (kHz, AM/USB names,
// "HH.MM", signed degrees) and a utility list (MHz, emission names, "HHMM", "52N00"): the
// conversions, values that are missing, and values the target's fields cannot take.

#include "database/window/db_drag_drop.h"
#include "database/window/tests/drag_drop_tables.h"
#include "core/kivo4_common.h"

#include <gtest/gtest.h>

using namespace kivo::database;
using namespace kivo::database::testing;
namespace kdb = kivo::kdb;
using kivo::TDragDropFieldStructure;
using kivo::TDragDropRecord;
using kivo::kDragFieldText;

namespace {

// The record of the broadcast list's row `key`.
TDragDropRecord recordOfBroadcastRow(int key)
{
    const QString path = MakeBroadcastList("Broadcast.db");
    TDBDefinition d;
    EXPECT_TRUE(ReadDefinition(SideFileName(path, kDefinitionExt), d));
    kdb::Table t;
    t.open(path, kdb::OpenMode::ReadOnly);
    EXPECT_TRUE(t.findKey({QVariant(qlonglong(key))}));
    return FillDragDropRecord(d, t.fieldDefs(), t.currentRow());
}

const TDragDropFieldStructure* entry(const TDragDropRecord& r, const QString& name)
{
    for (const TDragDropFieldStructure& e : r.Fields)
        if (e.Name == name)
            return &e;
    return nullptr;
}

} // namespace

TEST(DragDropConversion, ARowBecomesUnitFreeRoleValuesAndNamedFields)
{
    const TDragDropRecord r = recordOfBroadcastRow(1);
    EXPECT_EQ(r.Frequency, 9500000);
    EXPECT_EQ(r.Mode, 1); // AM
    EXPECT_EQ(r.Start, 930);
    EXPECT_EQ(r.Stop, 1045);
    EXPECT_EQ(r.Location, "Port Halvard");
    EXPECT_EQ(r.Lat, 52);
    EXPECT_EQ(r.Lon, -3);
    EXPECT_EQ(r.Days, "12345");
    // Roles the list has no field for are missing.
    EXPECT_EQ(r.Power, kivo::kMissing);
    EXPECT_EQ(r.Azimuth, kivo::kMissing);
    EXPECT_EQ(r.Date, 0);
    // The role set holds the table positions of the role fields (UNIQUE is position 0).
    const QList<int> positions = {1, 2, 5, 6, 7, 8, 9, 10};
    for (int p = 0; p < 32; ++p)
        EXPECT_EQ(r.hasRole(p), positions.contains(p)) << p;
    // The other fields travel by name and type, "UNIQUE" never.
    QStringList names;
    for (const TDragDropFieldStructure& e : r.Fields)
        if (!e.Name.isEmpty())
            names << e.Name;
    EXPECT_EQ(names, (QStringList{"STATION", "COUNTRY", "LANGUAGE", "REMARKS"}));
    EXPECT_EQ(entry(r, "STATION")->FieldType, kDragFieldText);
    EXPECT_EQ(entry(r, "STATION")->Text, "Radio Alpha");
}

TEST(DragDropConversion, EmptyFieldsTravelAsMissingNotAsZero)
{
    // Row 5 has no place, no coordinates, no start and an empty stop.
    const TDragDropRecord r = recordOfBroadcastRow(5);
    EXPECT_EQ(r.Frequency, 7300000);
    EXPECT_EQ(r.Mode, 11); // FM
    EXPECT_EQ(r.Start, kivo::kMissing);
    EXPECT_EQ(r.Stop, kivo::kMissing);
    EXPECT_EQ(r.Lat, kivo::kMissing);
    EXPECT_EQ(r.Lon, kivo::kMissing);
    EXPECT_TRUE(r.Location.isEmpty());
}

TEST(DragDropConversion, TheTargetGetsItsOwnUnitsFormsAndModeNames)
{
    struct Case {
        int key;
        const char* expected; // QRG|EMISSION|STATION|ON|OFF|SITE|LATITUDE|LONGITUDE|POWER|LANGUAGE|COUNTRY
    } cases[] = {
        {1, "9.5|A3E|Radio Alpha|0930|1045|Port Halvard|52N00|00300W|||"},
        {2, "15.12|DRM|Radio Beta|1800|1900|Kestrel Bay|48N00|01700E|||"},
        {3, "6.07|J3E|Radio Gamma|2215|2300|Tern Point|39S00|17600E|||"},
        // FM has no emission name in the target: the field stays empty; nothing invented for
        // the missing times and coordinates.
        {5, "7.3||Radio Delta||||||||"},
    };
    const QString target = MakeUtilityList("Utility.db");
    const TDBDefinition utility = UtilityDefinition();
    kdb::Table t;
    t.open(target);
    for (const Case& c : cases) {
        t.append();
        WriteDragDropRecord(recordOfBroadcastRow(c.key), utility, t);
        t.post();
    }
    t.close();
    const QString got = Sqlite(target, "SELECT QRG, EMISSION, STATION, \"ON\", OFF, SITE, LATITUDE, LONGITUDE, POWER,"
                                       " LANGUAGE, COUNTRY FROM data ORDER BY \"UNIQUE\"");
    QStringList expected;
    for (const Case& c : cases)
        expected << QString::fromLatin1(c.expected);
    // LANGUAGE (same name and type) arrives; COUNTRY (a text into a number) is skipped.
    expected[0].replace("|||", "||English|");
    expected[1].replace("|||", "||German|");
    expected[2].replace("|||", "||Maori|");
    EXPECT_EQ(got, expected.join(u'\n'));
}

TEST(DragDropConversion, AValueThatDoesNotFitIsRefusedNamingTheField)
{
    const QString target = MakeUtilityList("Utility.db");
    const TDBDefinition utility = UtilityDefinition();
    TDBDefinition floatLatitude = kivo::tools::GeneratedDefinition();
    floatLatitude.RoleFormat[frLatitude] = 2; // "52N00" into the float LAT
    const QString broadcast = kivo::tools::testing::GenerateTestTable("Empty.db", 0, 1);

    struct Case {
        const char* what;
        bool intoUtility;
        std::function<void(TDragDropRecord&)> change;
        const char* field;
    } cases[] = {
        {"a text longer than the field", true,
         [](TDragDropRecord& r) { r.Fields[0] = {"STATION", kDragFieldText, QString(21, u'x'), 0, 0}; }, "STATION"},
        {"a role text longer than the field", true, [](TDragDropRecord& r) { r.Location = QString(31, u'y'); }, "SITE"},
        {"a number beyond a small integer", true, [](TDragDropRecord& r) { r.Power = 50000; }, "POWER"},
        {"a text that is no number", false, [](TDragDropRecord& r) { r.Lat = 52; }, "LAT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDragDropRecord r = TDragDropRecord::Missing();
        c.change(r);
        kdb::Table t;
        t.open(c.intoUtility ? target : broadcast);
        t.append();
        try {
            WriteDragDropRecord(r, c.intoUtility ? utility : floatLatitude, t);
            ADD_FAILURE() << "accepted";
        } catch (const kivo::Error& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("'%1'").arg(QLatin1String(c.field)))) << e.message().toStdString();
        }
        t.cancel();
    }
    EXPECT_EQ(Sqlite(target, "SELECT count(*) FROM data"), "0");
}

TEST(DragDropConversion, LongitudeTextsReadBackInEveryForm)
{
    for (int form = 0; form < 4; ++form) {
        for (int degrees : {-180, -77, 0, 13, 176, 180}) {
            const auto text = FormatLongitude(degrees, form);
            ASSERT_TRUE(text.has_value());
            EXPECT_EQ(kivo::ParseLongitude(*text, form), degrees) << form << " " << text->toStdString();
        }
    }
    EXPECT_FALSE(FormatLongitude(13, 4).has_value());
}

TEST(DragDropConversion, RecordsSurviveTheirStreamAndBrokenStreamsAreRefused)
{
    const TDragDropRecord r = recordOfBroadcastRow(3);
    const QByteArray stream = DragDropRecordToStream(r);
    const auto back = DragDropRecordFromStream(stream);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->Frequency, r.Frequency);
    EXPECT_EQ(back->Fields, r.Fields);
    EXPECT_FALSE(DragDropRecordFromStream(stream.left(stream.size() - 3)).has_value());
    EXPECT_FALSE(DragDropRecordFromStream(QByteArray()).has_value());
}

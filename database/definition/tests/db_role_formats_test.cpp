// How a field is shown and typed from its role and stored form, and the edit masks made into
// what a line edit applies.

#include "database/definition/db_edit_mask.h"
#include "database/definition/db_role_formats.h"

#include <gtest/gtest.h>

using namespace kivo::database;

namespace {

TRoleLocale english()
{
    return {};
}

TRoleLocale german()
{
    TRoleLocale l;
    l.thousands = u'.';
    l.decimal = u',';
    l.shortMonday = QStringLiteral("Mo");
    l.shortDateFormat = QStringLiteral("dd.MM.yy");
    l.dateEditMask = QStringLiteral("!00/00/00;1;_");
    return l;
}

} // namespace

TEST(RoleFormats, EachRoleAndFormFromTheTable)
{
    struct Case {
        int role;
        int form;
        int type;
        bool german;
        const char* display;
        const char* edit;
        const char* mask;
        const char* suffix;
    };
    const Case cases[] = {
        {frFrequency, 0, kFieldTypeFloat, false, "#,###,###,##0", "#########0", "!99,999,990;0;*", " hz"},
        {frFrequency, 1, kFieldTypeFloat, false, "#,###,###.0", "#######.##0", "!99,999.990;0;*", " kHz"},
        {frFrequency, 1, kFieldTypeFloat, true, "#,###,###.0", "#######.##0", "!99.999,990;0;*", " kHz"},
        {frFrequency, 2, kFieldTypeFloat, false, "#,##0.000000", "###0.000000", "!9,990.000000;0;*", " MHz"},
        // Display and edit formats are for floats only; the mask and unit stay.
        {frFrequency, 1, kFieldTypeInteger, false, "", "", "!99,999.990;0;*", " kHz"},
        {frStart, 0, kFieldTypeText, false, "", "", "00.00;1;*", " UTC"},
        {frStop, 1, kFieldTypeText, false, "", "", "00.00;0;*", " UTC"},
        {frLatitude, 0, kFieldTypeFloat, false, "", "", "##0;0;*", " Degrees North +"},
        {frLatitude, 1, kFieldTypeText, false, "", "", "##0;0;*", " Degrees South +"},
        {frLatitude, 2, kFieldTypeText, false, "", "", ">90L99;0;*", " Degrees, N or S, Minutes (45N30)"},
        {frLatitude, 3, kFieldTypeText, false, "", "", ">90.99L;0;*", " Degrees.Minutes, N or S (45.30N)"},
        {frLongitude, 0, kFieldTypeText, false, "", "", "###0;0;*", " Degrees East +"},
        {frLongitude, 1, kFieldTypeText, false, "", "", "###0;0;*", " Degrees West +"},
        {frLongitude, 2, kFieldTypeText, false, "", "", ">990L99;0;*", " Degrees, E or W, Minutes (75W30)"},
        {frLongitude, 3, kFieldTypeText, false, "", "", ">990.99L;0;*", " Degrees.Minutes, E or W (75.30W)"},
        {frPower, 0, kFieldTypeText, true, "", "", "999.999.990;0;*", " watts"},
        {frPower, 1, kFieldTypeText, false, "", "", "999,990;0;*", " Kilowatts"},
        {frPower, 2, kFieldTypeText, false, "", "", "990;0;*", " Megawatts; "},
        {frAzimuth, 7, kFieldTypeText, false, "", "", "990;0;*", " Degrees"},
        {frDaysOfWeek, -1, kFieldTypeText, false, "", "", "CCCCCCC;0;*", "  Mon=1"},
        {frDaysOfWeek, 0, kFieldTypeText, true, "", "", "CCCCCCC;0;*", "  Mo=1"},
        // A date field: the locale's short date format and its mask, whatever its role.
        {frDate, 0, kFieldTypeDate, false, "M/d/yy", "", "!90/90/00;1;_", ""},
        {frNone, -1, kFieldTypeDate, true, "dd.MM.yy", "", "!00/00/00;1;_", ""},
        // Roles and forms the table does not know, and other types: nothing.
        {frFrequency, 3, kFieldTypeFloat, false, "", "", "", ""},
        {frMode, 0, kFieldTypeText, false, "", "", "", ""},
        {frNone, -1, kFieldTypeFloat, false, "", "", "", ""},
        {frDate, 0, kFieldTypeDateTime, false, "", "", "", ""},
    };
    for (const Case& c : cases) {
        const TFieldFormat f = RoleFieldFormat(c.role, c.form, c.type, c.german ? german() : english());
        const auto what = QStringLiteral("role %1 form %2 type %3").arg(c.role).arg(c.form).arg(c.type).toStdString();
        EXPECT_EQ(f.displayFormat, QLatin1String(c.display)) << what;
        EXPECT_EQ(f.editFormat, QLatin1String(c.edit)) << what;
        EXPECT_EQ(f.editMask, QLatin1String(c.mask)) << what;
        EXPECT_EQ(f.suffix, QLatin1String(c.suffix)) << what;
    }
}

TEST(RoleFormats, AFieldTakesTheFormatsOfItsRole)
{
    TDBDefinition d;
    d.Fields[0].Name = "FREQ";
    d.Fields[0].Selected = 1;
    d.Fields[0].FieldType = kFieldTypeFloat;
    d.Fields[1].Name = "LOGDATE";
    d.Fields[1].Selected = 1;
    d.Fields[1].FieldType = kFieldTypeDate;
    d.RoleField[frFrequency] = 0;
    d.RoleFormat[frFrequency] = 1;
    EXPECT_EQ(RoleOfField(d, "freq"), frFrequency);
    EXPECT_EQ(RoleOfField(d, "LOGDATE"), frNone);
    EXPECT_EQ(FieldFormatFor(d, "Freq", kFieldTypeFloat, english()).suffix, " kHz");
    EXPECT_EQ(FieldFormatFor(d, "LOGDATE", kFieldTypeDate, english()).displayFormat, "M/d/yy");

    // A database in kHz shows 9,505.0 for a stored 9505, with either locale's separators.
    const TFieldFormat f = FieldFormatFor(d, "FREQ", kFieldTypeFloat, english());
    EXPECT_EQ(FormatFieldFloat(f.displayFormat, 9505, english()), "9,505.0");
    EXPECT_EQ(FormatFieldFloat(f.displayFormat, 9505, german()), "9.505,0");
    EXPECT_EQ(FormatFieldFloat(f.editFormat, 9505.5, english()), "9505.500");
    EXPECT_EQ(FormatFieldFloat("#,###,###,##0", 14230000, english()), "14,230,000");
    EXPECT_EQ(FormatFieldFloat("#,##0.000000", 9.505, english()), "9.505000");
}

TEST(EditMasks, NumberMasksBecomeANumberCheck)
{
    const TMaskSeparators english;
    TMaskSeparators german;
    german.thousands = u'.';
    german.decimal = u',';
    struct Case {
        const char* mask;
        bool german;
        int integer;
        int fraction;
        bool sign;
        bool saveLiterals;
    };
    const Case cases[] = {
        {"!99,999.990;0;*", false, 5, 3, false, false},
        {"!99.999,990;0;*", true, 5, 3, false, false},
        {"!99,999,990;0;*", false, 8, 0, false, false},
        {"!9,990.000000;0;*", false, 4, 6, false, false},
        {"999,999,990;0;*", false, 9, 0, false, false},
        {"##0;0;*", false, 3, 0, true, false},
        {"###0;0;*", false, 4, 0, true, false},
        {"990;0;*", false, 3, 0, false, false},
    };
    for (const Case& c : cases) {
        const TEditMask m = TranslateEditMask(QLatin1String(c.mask), c.german ? german : english);
        ASSERT_EQ(m.kind, TEditMask::Kind::Number) << c.mask;
        EXPECT_EQ(m.integerDigits, c.integer) << c.mask;
        EXPECT_EQ(m.fractionDigits, c.fraction) << c.mask;
        EXPECT_EQ(m.signAllowed, c.sign) << c.mask;
        EXPECT_EQ(m.saveLiterals, c.saveLiterals) << c.mask;
        EXPECT_EQ(m.blank, u'*') << c.mask;
    }
}

TEST(EditMasks, TextTypedIntoANumberMask)
{
    const TEditMask khz = TranslateEditMask("!99,999.990;0;*", {});
    TMaskSeparators german;
    german.thousands = u'.';
    german.decimal = u',';
    const TEditMask khzGerman = TranslateEditMask("!99.999,990;0;*", german);
    const TEditMask lat = TranslateEditMask("##0;0;*", {});
    const TEditMask hz = TranslateEditMask("!99,999,990;0;*", {});
    struct Case {
        const TEditMask* mask;
        const char* text;
        TMaskCheck check;
        const char* stored;
    };
    const Case cases[] = {
        {&khz, "9505", TMaskCheck::Acceptable, "9505"},
        {&khz, "9,505.0", TMaskCheck::Acceptable, "9505.0"},
        {&khz, "  9505.125", TMaskCheck::Acceptable, "9505.125"},
        {&khz, "99999.999", TMaskCheck::Acceptable, "99999.999"},
        {&khz, "", TMaskCheck::Acceptable, ""},
        {&khz, ".", TMaskCheck::Intermediate, "."},
        {&khz, "123456", TMaskCheck::Invalid, "123456"},
        {&khz, "9505.1234", TMaskCheck::Invalid, "9505.1234"},
        {&khz, "9505,5", TMaskCheck::Acceptable, "95055"}, // the thousands separator, ignored
        {&khz, "-9505", TMaskCheck::Invalid, "-9505"},
        {&khz, "95a", TMaskCheck::Invalid, "95"},
        {&khzGerman, "9.505,5", TMaskCheck::Acceptable, "9505.5"},
        {&lat, "-45", TMaskCheck::Acceptable, "-45"},
        {&lat, "-", TMaskCheck::Intermediate, "-"},
        {&lat, "1234", TMaskCheck::Invalid, "1234"},
        {&lat, "4.5", TMaskCheck::Invalid, "45"},
        {&hz, "14,230,000", TMaskCheck::Acceptable, "14230000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckMaskedText(*c.mask, QString::fromUtf8(c.text)), c.check) << c.text;
        EXPECT_EQ(StoredText(*c.mask, QString::fromUtf8(c.text)), QString::fromUtf8(c.stored)) << c.text;
    }
}

TEST(EditMasks, FixedMasksBecomeInputMasks)
{
    TMaskSeparators dotted;
    dotted.date = u'.';
    struct Case {
        const char* mask;
        bool dotted;
        const char* input;
        bool saveLiterals;
        const char* shown;  // as a line edit shows it, blanks as the mask's blank
        const char* stored;
    };
    const Case cases[] = {
        // Times: the literal is stored in form 0 and left out in form 1.
        {"00.00;1;*", false, "99.99;*", true, "06.30", "06.30"},
        {"00.00;0;*", false, "99.99;*", false, "06.30", "0630"},
        // Coordinates with letters: upper case, 0 and 9 swapped, L a letter.
        {">90L99;0;*", false, ">09A00;*", false, "45N30", "45N30"},
        {">90L99;0;*", false, ">09A00;*", false, "*5N3*", "5N3"},
        {">90.99L;0;*", false, ">09.00A;*", false, "45.30N", "4530N"},
        {">990L99;0;*", false, ">009A00;*", false, "175W30", "175W30"},
        // The days: any seven characters.
        {"CCCCCCC;0;*", false, "XXXXXXX;*", false, "1.3...7", "1.3...7"},
        // Dates: the date separator of the locale; the literals are stored.
        {"!90/90/0000;1;_", false, "09/09/9999;_", true, "1/5/2026", "1/5/2026"},
        {"!00/00/00;1;_", true, "99.99.99;_", true, "05.01.26", "05.01.26"},
        {"!00/LLL/00;1;_", false, "99/AAA/99;_", true, "05/Jan/26", "05/Jan/26"},
        // Escapes, case off and characters the line edit would read as places.
        {"\\A<>l_X;0;*", false, "\\A!a \\X;*", false, "Ab X", "b"},
    };
    for (const Case& c : cases) {
        const TEditMask m = TranslateEditMask(QLatin1String(c.mask), c.dotted ? dotted : TMaskSeparators{});
        ASSERT_EQ(m.kind, TEditMask::Kind::Fixed) << c.mask;
        EXPECT_EQ(m.inputMask, QLatin1String(c.input)) << c.mask;
        EXPECT_EQ(m.saveLiterals, c.saveLiterals) << c.mask;
        EXPECT_EQ(StoredText(m, QLatin1String(c.shown)), QLatin1String(c.stored)) << c.mask;
    }
    EXPECT_EQ(TranslateEditMask("", {}).kind, TEditMask::Kind::None);
    EXPECT_EQ(StoredText(TranslateEditMask("", {}), " as typed "), " as typed ");
}

TEST(CoordinateText, WholeDegreesWithinTheRangeAreKeptAndTheRestRefusedWithTheReason)
{
    struct Case {
        int role;
        int form;
        const char* text;
        const char* refusal; // a part of the message, or "" when the text is kept
    };
    const Case cases[] = {
        {frLatitude, 0, "52", ""},
        {frLatitude, 0, "-90", ""},
        {frLatitude, 1, "90", ""},
        {frLatitude, 0, "", ""},
        {frLatitude, 0, "  ", ""},
        {frLatitude, 0, "52.3", "Degrees are kept whole"},
        {frLatitude, 0, "52,3", "Degrees are kept whole"},
        {frLatitude, 0, "523", "from -90 to 90"},
        {frLatitude, 0, "-91", "is not a latitude"},
        {frLatitude, 0, "-", "Whole degrees"},
        {frLongitude, 0, "-180", ""},
        {frLongitude, 1, "151", ""},
        {frLongitude, 0, "-27", ""},
        {frLongitude, 0, "-2.7", "is not a longitude. Degrees are kept whole"},
        {frLongitude, 0, "181", "from -180 to 180"},
        // Degrees, the letter and minutes (as stored, the mask's point left out).
        {frLatitude, 2, "45N30", ""},
        {frLatitude, 2, "90S00", ""},
        {frLatitude, 2, "91N00", "up to 90"},
        {frLatitude, 2, "90N30", "up to 90"},
        {frLatitude, 2, "45N60", "minutes from 00 to 59"},
        {frLatitude, 2, "45E30", "N or S"},
        {frLatitude, 3, "4530N", ""},
        {frLatitude, 2, "5N3", "is not a latitude"},
        {frLongitude, 3, "17530W", ""},
        {frLongitude, 2, "999E00", "up to 180"},
        // Other roles are not coordinates.
        {frAzimuth, 0, "523", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString error = CoordinateTextError(c.role, c.form, QLatin1String(c.text), QStringLiteral("Lat"));
        if (*c.refusal) {
            EXPECT_TRUE(error.contains(QLatin1String(c.refusal))) << error.toStdString();
            EXPECT_TRUE(error.startsWith(QStringLiteral("Lat: \"") + QLatin1String(c.text).trimmed() + u'"'))
                << error.toStdString();
        } else {
            EXPECT_EQ(error, QString());
        }
    }
    // The locale's decimal separator is a fraction too.
    EXPECT_TRUE(CoordinateTextError(frLatitude, 0, QStringLiteral("52,3"), QStringLiteral("Lat"), u',')
                    .contains(QStringLiteral("kept whole")));
}

// The filter dialog's choices as a filter text and back: the expression the table layer reads,
// the shown part the dialog is filled from, in the table's units and time forms.

#include "database/definition/db_filter_build.h"
#include "database/definition/db_filter_text.h"
#include "core/kivo4_common.h"

#include <gtest/gtest.h>

using namespace kivo::database;

namespace {

TFilterDialogSetup setup(int unit = 1, int startForm = 0, int stopForm = 0)
{
    TFilterDialogSetup s;
    s.FrequencyUnit = unit;
    s.StartForm = startForm;
    s.StopForm = stopForm;
    s.HasStart = true;
    s.HasStop = true;
    s.HasDate = true;
    s.DateFormat = QStringLiteral("dd/MM/yyyy");
    s.PickLists = {{"MODE", "Mode", {"AM", "DRM", "USB"}},
                   {"STATION", "Station", {"BBC", "Radio Nacional", "Voice of 'Free' Radio", "Say \"Hi\", FM"}}};
    s.Conversions.freqToHz = &kivo::FreqToHz;
    s.Conversions.parseTime = &kivo::ParseTimeHHMM;
    s.Conversions.formatTime = &kivo::FormatTimeHHMM;
    return s;
}

TFilterChoices none(const TFilterDialogSetup& s)
{
    return DefaultFilterChoices(s, QDate(2026, 12, 14));
}

QString expressionOf(const QString& text)
{
    return SplitFilterText(text).Expression;
}

struct BuildCase {
    const char* what;
    int unit;
    int startForm;
    std::function<void(TFilterChoices&)> choose;
    const char* expression;
    const char* shown;
};

} // namespace

TEST(FilterBuild, ChoicesMakeTheExpressionAndTheShownList)
{
    const BuildCase cases[] = {
        {"nothing chosen", 1, 0, [](TFilterChoices&) {}, "", ""},
        {"MHz database", 2, 0,
         [](TFilterChoices& c) {
             c.FreqLowOn = c.FreqHighOn = true;
             c.FreqLowKHz = 5000;
             c.FreqHighKHz = 10000;
         },
         "FREQGTE=5 AND FREQLT=10", "FREQGTE=5,FREQLT=10"},
        {"MHz limit between steps keeps its kHz", 2, 0,
         [](TFilterChoices& c) {
             c.FreqLowOn = true;
             c.FreqLowKHz = 5250;
         },
         "FREQGTE=5.25", "FREQGTE=5.25"},
        {"Hz database", 0, 0,
         [](TFilterChoices& c) {
             c.FreqHighOn = true;
             c.FreqHighKHz = 31000;
         },
         "FREQLT=31000000", "FREQLT=31000000"},
        {"lower limit 0", 1, 0,
         [](TFilterChoices& c) {
             c.FreqLowOn = true;
             c.FreqLowKHz = 0;
         },
         "FREQGTE=0", "FREQGTE=0"},
        {"a value with a quote is doubled in the expression only", 1, 0,
         [](TFilterChoices& c) { c.Picks[1] = "Voice of 'Free' Radio"; },
         "STATION='Voice of ''Free'' Radio'", "\"STATION=Voice of 'Free' Radio\""},
        {"double quotes and commas are the comma text's to quote", 1, 0,
         [](TFilterChoices& c) { c.Picks[1] = "Say \"Hi\", FM"; },
         "STATION='Say \"Hi\", FM'", "\"STATION=Say \"\"Hi\"\", FM\""},
        {"dates at the century's edge", 1, 0,
         [](TFilterChoices& c) {
             c.DateStartOn = c.DateStopOn = true;
             c.DateStart = QDate(1999, 12, 31);
             c.DateStop = QDate(2000, 1, 1);
         },
         "DATESTART='31/12/1999' AND DATESTOP='01/01/2000'", "DATESTART='31/12/1999',DATESTOP='01/01/2000'"},
        {"hours in both time forms", 1, 1,
         [](TFilterChoices& c) {
             c.StartOn = c.StopOn = true;
             c.StartHour = 6;
             c.StopHour = 24;
         },
         "STARTGTE=0600 AND ENDLT=24.00", "STARTGTE=0600,ENDLT=24.00"},
        {"everything, in the order of the dialog", 1, 0,
         [](TFilterChoices& c) {
             c.StopOn = true;
             c.StopHour = 18;
             c.FreqHighOn = true;
             c.Picks = {"USB", "Radio Nacional"};
             c.DateStopOn = true;
             c.DateStop = QDate(2026, 2, 28);
         },
         "MODE='USB' AND STATION='Radio Nacional' AND DATESTOP='28/02/2026' AND FREQLT=31000 AND ENDLT=18.00",
         "MODE=USB,\"STATION=Radio Nacional\",DATESTOP='28/02/2026',FREQLT=31000,ENDLT=18.00"},
    };
    for (const BuildCase& c : cases) {
        const TFilterDialogSetup s = setup(c.unit, c.startForm);
        TFilterChoices choices = none(s);
        c.choose(choices);
        const QString text = BuildFilterText(s, choices);
        if (*c.expression == 0) {
            EXPECT_EQ(text, "") << c.what;
            continue;
        }
        EXPECT_EQ(text, QString::fromUtf8(c.expression) + kFilterSeparator + QString::fromUtf8(c.shown)) << c.what;
        // The expression is one the strict reader takes, with the values as chosen.
        QString error;
        EXPECT_TRUE(ParseFilterExpression(expressionOf(text), &error)) << c.what << ": " << error.toStdString();
        // And the dialog is filled again with the same choices.
        EXPECT_EQ(ReadFilterChoices(s, text, none(s)), choices) << c.what;
    }
}

TEST(FilterBuild, ReadingBackSkipsWhatDoesNotRead)
{
    const TFilterDialogSetup s = setup(1);
    TFilterChoices base = none(s);
    base.FreqLowKHz = 4000;
    // Values that do not read, names the dialog lacks, items without a value, a damaged list.
    const char* texts[] = {
        "X\x11" "FREQGTE=abc,FREQLT=,STARTGTE=xx,ENDLT=9:7:5",
        "X\x11" "MODE=SSTV,NOSUCH=1,=AM,MODE",
        "X\x11" "DATESTART='32/13/2020',DATESTOP=yesterday",
        "no separator at all",
        "X\x11",
    };
    for (const char* t : texts)
        EXPECT_EQ(ReadFilterChoices(s, QString::fromUtf8(t), base), base) << t;

    // A kHz limit written for another unit is read in the table's unit.
    const TFilterChoices mhz = ReadFilterChoices(setup(2), QStringLiteral("x\x11" "FREQGTE=7.5,FREQLT=10"), none(setup(2)));
    EXPECT_TRUE(mhz.FreqLowOn && mhz.FreqHighOn);
    EXPECT_EQ(mhz.FreqLowKHz, 7500);
    EXPECT_EQ(mhz.FreqHighKHz, 10000);
}

TEST(FilterBuild, TheUpperFrequencyMustExceedTheLower)
{
    struct Case {
        bool lowOn, highOn;
        int low, high;
        bool refused;
    } cases[] = {
        {true, true, 10000, 10000, true},
        {true, true, 12000, 10000, true},
        {true, true, 9500, 10000, false},
        {true, false, 30000, 500, false},
        {false, true, 30000, 500, false},
    };
    for (const Case& c : cases) {
        TFilterChoices ch;
        ch.FreqLowOn = c.lowOn;
        ch.FreqHighOn = c.highOn;
        ch.FreqLowKHz = c.low;
        ch.FreqHighKHz = c.high;
        const auto error = FilterLimitError(ch);
        EXPECT_EQ(error.has_value(), c.refused) << c.low << " " << c.high;
        if (error) {
            EXPECT_EQ(*error, "Upper Frequency must exceed Lower Frequency for Filtering");
        }
    }
}

TEST(FilterBuild, DatesKeepTheirCentury)
{
    EXPECT_EQ(FilterDateFormat("M/d/yy"), "M/d/yyyy");
    EXPECT_EQ(FilterDateFormat("dd.MM.yyyy"), "dd.MM.yyyy");
    EXPECT_EQ(ReadFilterDate("2/29/2024", "M/d/yyyy"), QDate(2024, 2, 29));
    EXPECT_EQ(ReadFilterDate("2024-02-29", "M/d/yyyy"), QDate(2024, 2, 29));
    EXPECT_FALSE(ReadFilterDate("2/29/2023", "M/d/yyyy").isValid());
}

// The propagation window's texts: the chart title, the small display's label and the details
// report, written from a known prediction.

#include "propagation/forecast/prop_texts.h"

#include <gtest/gtest.h>

using namespace kivo::propagation;

namespace {

// Home at 0,0 and the target at 0,90 lie a quarter of the equator apart. 14:10 UTC makes 14 the
// title hour, and the frequency is in hertz.
TPropInputRec request()
{
    TPropInputRec in;
    in.Date = kivo::records::SystemTime::fromDateTime(QDateTime(QDate(2026, 12, 14), QTime(14, 10), Qt::UTC));
    in.HomeLat = 0;
    in.HomeLon = 0;
    in.TargetLat = 0;
    in.TargetLon = 90;
    in.Flux = 150;
    in.KIndex = 3;
    in.NoiseClass = ncRural;
    in.Frequency = 9500000;
    in.RxGain = 2;
    in.TxGain = -3;
    in.Power = 100000;
    in.Location = QStringLiteral("Tokyo");
    return in;
}

// Field strength rises by one each hour from 10, which reads S3 at hour 0. Hour 14 is raised to
// 35, which reads S8.
TPropOutputRec prediction()
{
    TPropOutputRec out;
    for (int h = 0; h < 24; ++h)
        out.Hours[h] = {12.34f, 10.49f, 3.2f, 10.0f + h, 40.5f};
    out.Hours[14].FieldStrength = 35; // S8 at the title hour
    return out;
}

} // namespace

TEST(PropTexts, TheChartTitleOfEachView)
{
    TPropInputRec in = request();
    const TPropOutputRec out = prediction();
    // The title holds the view's short name, the location, the S reading of the title hour, the
    // frequency in MHz and the two-digit hour with Z. The short path adds only two spaces after
    // the location.
    EXPECT_EQ(PropChartTitle(TPropView::Muf, in, out), "MUF Tokyo  S8 on 9.5 MHz at 14Z");
    EXPECT_EQ(PropChartTitle(TPropView::FieldStrength, in, out), "FS Tokyo  S8 on 9.5 MHz at 14Z");
    in.LongPath = 1;
    EXPECT_EQ(PropChartTitle(TPropView::Snr, in, out), "SNR Tokyo Long Path   S8 on 9.5 MHz at 14Z");
    // At 23:40 the title names hour 00, and the S-meter text is hour 0's.
    in.Date.hour = 23;
    in.Date.minute = 40;
    EXPECT_EQ(PropChartTitle(TPropView::Muf, in, out), "MUF Tokyo Long Path   S3 on 9.5 MHz at 00Z");
}

TEST(PropTexts, TheSmallLabel)
{
    TPropInputRec in = request();
    in.Location = QStringLiteral("Radio Station With A Very Long Name");
    // The label has three lines: the S reading with the frequency, the location cut to its first
    // 21 characters with the trailing space kept, and the hour with the path.
    EXPECT_EQ(PropSmallLabel(in, prediction()), "S8 on 9.5 MHz\nRadio Station With A \n14 UTC Short Path");
    in.LongPath = 1;
    in.Frequency = 15105000;
    EXPECT_EQ(PropSmallLabel(in, prediction()).section(QLatin1Char('\n'), 2), "14 UTC Long Path");
    // 15,105,000 Hz shows to one decimal as 15.1 MHz.
    EXPECT_TRUE(PropSmallLabel(in, prediction()).startsWith("S8 on 15.1 MHz\n"));
}

TEST(PropTexts, TheDetailsReport)
{
    const TPropInputRec in = request();
    const QStringList lines = PropDetailsLines(in, prediction(), {QStringLiteral("Home"), DistanceUnit::Kilometres, {}});
    // The report has five heading lines, a blank, one line per hour, a blank and four settings
    // lines.
    ASSERT_EQ(lines.size(), 5 + 1 + 24 + 1 + 4);
    EXPECT_EQ(lines[0], "To Home  From Tokyo");
    // A quarter of the way round the equator, due east.
    EXPECT_EQ(lines[1], QString::fromUtf8("10,001 Km at 90° Short Path"));
    EXPECT_EQ(lines[2], "Monday, 14 December 2026");
    EXPECT_EQ(lines[3], "Solar Flux 150  K Index 3");
    EXPECT_EQ(lines[4], "Signal Strength Calculated at 9.5 MHz");
    EXPECT_EQ(lines[5], "");
    // Hour lines pad the hour to two places and show each value to one decimal, so 12.34 gives
    // 12.3 and 10.49 gives 10.5.
    EXPECT_EQ(lines[6], " 0 UTC     S3  MUF 12.3   OWF 10.5   LUF  3.2 MHz     FS   10.0 dBuV   SNR   40.5 db");
    EXPECT_EQ(lines[6 + 14], "14 UTC     S8  MUF 12.3   OWF 10.5   LUF  3.2 MHz     FS   35.0 dBuV   SNR   40.5 db");
    EXPECT_EQ(lines[30], "");
    EXPECT_EQ(lines[31], "Rx Gain 2 dB");
    EXPECT_EQ(lines[32], "Tx Gain -3 dB");
    EXPECT_EQ(lines[33], "Transmit Power 100,000 watts");
    EXPECT_EQ(lines[34], "Ambient noise type: Rural");
}

TEST(PropTexts, DetailsOfTheLongPathInEachUnit)
{
    // The long path goes the other way round the circle: 10,001 + 30,004 = 40,005 Km, at the
    // reversed bearing of 270°.
    TPropInputRec in = request();
    in.LongPath = 1;
    in.KIndex = kKIndexUnknown;
    const struct {
        DistanceUnit unit;
        const char* line;
    } cases[] = {
        {DistanceUnit::Kilometres, "30,004 Km at 270° Long Path"},
        {DistanceUnit::Miles, "18,642 Mi at 270° Long Path"},
        {DistanceUnit::NauticalMiles, "16,200 NM at 270° Long Path"},
    };
    for (const auto& c : cases) {
        const QStringList lines = PropDetailsLines(in, prediction(), {QStringLiteral("Home"), c.unit, {}});
        EXPECT_EQ(lines[1], QString::fromUtf8(c.line));
        // A K index the companion could not read is said so.
        EXPECT_EQ(lines[3], "Solar Flux 150  K Index unknown");
    }
}

// The home name is cut to 35 characters and the place name so that the first line comes to 106
// characters.
TEST(PropTexts, LongNamesAreCut)
{
    TPropInputRec in = request();
    in.Location = QString(80, QLatin1Char('P'));
    const QString home(50, QLatin1Char('H'));
    const QString first = PropDetailsLines(in, prediction(), {home, DistanceUnit::Kilometres, {}}).first();
    EXPECT_EQ(first.size(), 106);
    EXPECT_TRUE(first.startsWith("To " + QString(35, QLatin1Char('H')) + "  From PPP"));
}

TEST(PropTexts, NoiseClassNames)
{
    EXPECT_EQ(NoiseClassName(ncUrban), "Urban");
    EXPECT_EQ(NoiseClassName(ncResidential), "Residential");
    EXPECT_EQ(NoiseClassName(ncRural), "Rural");
    EXPECT_EQ(NoiseClassName(ncQuiet), "Quiet");
    // A number outside the four classes gives an empty name.
    EXPECT_EQ(NoiseClassName(7), "");
}

/*
 * Builds the propagation window's texts for one prediction: the large chart's title, the small
 * display's three-line label and the details report as a list of lines. The title and the label
 * both take their hour from TitleHour of the input date. They write the field strength at that
 * hour as S-meter text through DBuVToSMeter. The report also computes the great-circle path from
 * home to the target, taking the long path when the input asks for it, and adds one formatted row
 * per UTC hour. None of the functions keeps any state.
 */
#include "propagation/forecast/prop_texts.h"

#include "platform/rtl/number_format.h"
#include "core/kivo4_common.h"

#include <cmath>

namespace kivo::propagation {

namespace {

// The first line names home with at most 35 characters and is at most 106 characters long.
constexpr int kHomeNameChars = 35;
// The whole first line is cut only after the home name has been cut, so a long place name is
// shortened as well.
constexpr int kFromToLineChars = 106;
// The small label's place line keeps at most this many characters.
constexpr int kSmallPlaceChars = 21;

QString hourText(int hour)
{
    // Two digits padded with zeros, so hour 7 reads "07".
    return QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0'));
}

QString sMeterAt(const TPropOutputRec& output, int hour)
{
    // Callers pass either TitleHour's 0 .. 23 or the report's loop index, and both are valid
    // indexes of the 24 hours.
    return DBuVToSMeter(output.Hours.at(static_cast<std::size_t>(hour)).FieldStrength);
}

QString distanceUnitText(DistanceUnit unit)
{
    switch (unit) {
    case DistanceUnit::Miles:
        return QStringLiteral(" Mi at ");
    case DistanceUnit::NauticalMiles:
        return QStringLiteral(" NM at ");
    default:
        return QStringLiteral(" Km at ");
    }
}

QString pathText(const TPropInputRec& input)
{
    return input.LongPath ? QStringLiteral(" Long Path") : QStringLiteral(" Short Path");
}

} // namespace

QString PropMHzText(float frequencyHz)
{
    // One decimal: 9500000 Hz gives "9.5" and 15000000 gives "15.0".
    return rtl::formatFloat(QStringLiteral("#0.0"), frequencyHz / 1e6);
}

QString NoiseClassName(int noiseClass)
{
    switch (noiseClass) {
    case ncUrban:
        return QStringLiteral("Urban");
    case ncResidential:
        return QStringLiteral("Residential");
    case ncRural:
        return QStringLiteral("Rural");
    case ncQuiet:
        return QStringLiteral("Quiet");
    // An unknown code gives an empty name, so the report's noise line ends after its colon.
    default:
        return QString();
    }
}

QString PropChartTitle(TPropView view, const TPropInputRec& input, const TPropOutputRec& output)
{
    const int hour = TitleHour(input.Date);
    QString title = PropSeriesTitle(view == TPropView::Muf ? psMuf : view == TPropView::FieldStrength ? psFs : psSnr);
    title += QLatin1Char(' ') + input.Location;
    // The inserted text has a space on each side and two more spaces follow it, so the S-meter
    // text comes three spaces after "Long Path".
    if (input.LongPath)
        title += QStringLiteral(" Long Path ");
    title += QStringLiteral("  ") + sMeterAt(output, hour) + QStringLiteral(" on ") + PropMHzText(input.Frequency)
        + QStringLiteral(" MHz at ") + hourText(hour) + QLatin1Char('Z');
    return title;
}

QString PropSmallLabel(const TPropInputRec& input, const TPropOutputRec& output)
{
    const int hour = TitleHour(input.Date);
    return sMeterAt(output, hour) + QStringLiteral(" on ") + PropMHzText(input.Frequency) + QStringLiteral(" MHz\n")
        + input.Location.left(kSmallPlaceChars) + QLatin1Char('\n') + hourText(hour) + QStringLiteral(" UTC")
        + pathText(input);
}

QStringList PropDetailsLines(const TPropInputRec& input, const TPropOutputRec& output,
                             const TPropDetailsContext& context)
{
    QStringList lines;
    lines << (QStringLiteral("To ") + context.HomeName.left(kHomeNameChars) + QStringLiteral("  From ") + input.Location)
                 .left(kFromToLineChars);

    // The long path is derived from the short one between the same two points.
    GreatCirclePath path = ShortPath({input.HomeLat, input.HomeLon}, {input.TargetLat, input.TargetLon});
    if (input.LongPath)
        path = LongPath(path);
    // Writes the distance with thousands separators in the chosen unit, then the bearing rounded
    // half-even to whole degrees with a degree sign.
    lines << rtl::formatFloat(QStringLiteral("##,###"), DistanceIn(path.distance, context.Unit))
                 + distanceUnitText(context.Unit) + QString::number(rtl::roundHalfEven(Degrees(path.bearing)))
                 + QChar(0x00B0) + pathText(input);

    lines << rtl::formatDateTime(QStringLiteral("dddddd"), input.Date.toDateTime(Qt::UTC), context.DateFormat);
    // A K index the companion could not read is not shown as a number.
    const QString kIndex = input.KIndex < 0 ? QStringLiteral("unknown") : QString::number(input.KIndex);
    lines << QStringLiteral("Solar Flux ") + rtl::formatFloat(QStringLiteral("##0"), input.Flux)
                 + QStringLiteral("  K Index ") + kIndex;
    lines << QStringLiteral("Signal Strength Calculated at ") + PropMHzText(input.Frequency) + QStringLiteral(" MHz");
    // Blank lines frame the hourly table: six header lines, 24 hours, a blank and four station
    // lines make 35 lines.
    lines << QString();
    for (int h = 0; h < TPropOutputRec::kHours; ++h) {
        const TPropHourRec& r = output.Hours.at(static_cast<std::size_t>(h));
        // Fixed-width columns keep the 24 rows aligned; the buffer behind qPrintable lives until
        // the call returns.
        lines << QString::asprintf("%2d UTC  %5s  MUF%5.1f   OWF%5.1f   LUF%5.1f MHz     FS%7.1f dBuV   SNR%7.1f db", h,
                                   qPrintable(sMeterAt(output, h)), static_cast<double>(r.MUF),
                                   static_cast<double>(r.OWF), static_cast<double>(r.LUF),
                                   static_cast<double>(r.FieldStrength), static_cast<double>(r.SNR));
    }
    lines << QString();
    lines << QStringLiteral("Rx Gain ") + rtl::formatFloat(QStringLiteral("##0"), input.RxGain) + QStringLiteral(" dB");
    lines << QStringLiteral("Tx Gain ") + rtl::formatFloat(QStringLiteral("##0"), input.TxGain) + QStringLiteral(" dB");
    lines << QStringLiteral("Transmit Power ") + rtl::formatFloat(QStringLiteral("###,###,##0"), input.Power)
                 + QStringLiteral(" watts");
    lines << QStringLiteral("Ambient noise type: ") + NoiseClassName(input.NoiseClass);
    return lines;
}

} // namespace kivo::propagation

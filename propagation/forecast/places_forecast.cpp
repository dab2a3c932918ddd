/*
 * Turns the places-forecast settings held in the main settings record into the window's line texts
 * and spin-editor values and back, and builds the country and location lists from the places
 * table. Values reach the settings through StorePlacesSpinValue, which clamps each to its line's
 * editor range from PlacesEditorSpec, so editors and storage share one set of limits. The
 * frequency is kept in Hz but edited and shown in kHz. TPlacesLists is built once from the table
 * and then answers which locations a country item shows and what to select for saved names.
 */
#include "propagation/forecast/places_forecast.h"

#include "propagation/forecast/prop_texts.h"
#include "platform/records/date_time.h"
#include "platform/rtl/number_format.h"
#include "core/kivo4_common.h"

#include <algorithm>
#include <array>

namespace kivo::propagation {

using kivo::shell::TMainConfigRec;

namespace {

// The lowest saved frequency in Hz that NormalisePlacesSettings keeps (100 kHz); anything below it
// becomes the default.
constexpr int kMinDisplayFrequency = 100000;
constexpr int kCountryChars = 40;
constexpr int kLocationChars = 30;

// Places sort by name without regard to case; names equal but for case keep their order.
bool lessByName(const QString& a, const QString& b)
{
    // Names that differ only in case compare equal, so the stable sorts that use this keep them in
    // table order.
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

} // namespace

QStringList PlacesInitialLines()
{
    return {QStringLiteral("Flux"),      QStringLiteral("K Index"), QStringLiteral("Date"),
            QStringLiteral("Time"),      QStringLiteral("Frequency"), QStringLiteral("Power"),
            QStringLiteral("Tx Gain"),   QStringLiteral("Noise")};
}

QString PlacesLineText(int line, const TMainConfigRec& c, const rtl::DateFormatSettings& dates)
{
    switch (line) {
    case plFlux:
        return QStringLiteral("Flux ") + QString::number(c.PlacesFlux);
    case plKIndex:
        return QStringLiteral("K Index ") + QString::number(c.PlacesKIndex);
    case plDate:
        // The stored day count becomes a date at midnight, formatted with the caller's date
        // settings.
        return QStringLiteral("Date ") + rtl::formatDateTime(QStringLiteral("ddddd"), QDateTime(PlacesDate(c), QTime(0, 0)), dates);
    case plTime:
        // The hour is padded to two digits: 7 gives "Time 07 Z".
        return QStringLiteral("Time %1 Z").arg(c.PlacesHour, 2, 10, QLatin1Char('0'));
    case plFrequency:
        // The frequency is stored in Hz and shown in kHz: 10000000 Hz gives 10000, shown as "Freq
        // 10,000 kHz".
        return QStringLiteral("Freq ") + rtl::formatFloat(QStringLiteral("##,##0"), c.PlacesFrequency / 1000.0)
            + QStringLiteral(" kHz");
    case plPower:
        return QStringLiteral("Power ") + rtl::formatFloat(QStringLiteral("#,###,##0"), c.PlacesPower)
            + QStringLiteral(" watts");
    case plTxGain:
        return QStringLiteral("TxGain ") + QString::number(c.PlacesTxGain) + QStringLiteral(" dB");
    case plNoise:
        return QStringLiteral("Noise ") + NoiseClassName(c.PlacesNoiseClass);
    default:
        return QString();
    }
}

void NormalisePlacesSettings(TMainConfigRec& c)
{
    // Only a power within range is rounded, down to a multiple of 100 W: 1250 becomes 1200. An
    // out-of-range power becomes the nearest limit instead.
    if (c.PlacesPower < kPlacesMinPower)
        c.PlacesPower = kPlacesMinPower;
    else if (c.PlacesPower > kPlacesMaxPower)
        c.PlacesPower = kPlacesMaxPower;
    else
        c.PlacesPower -= c.PlacesPower % 100;
    // The frequency is checked on its own, whatever happened to the power.
    if (c.PlacesFrequency < kMinDisplayFrequency || c.PlacesFrequency > 30000000)
        c.PlacesFrequency = kPlacesDefaultFrequency;
}

TPlacesEditorSpec PlacesEditorSpec(int line)
{
    using E = TPlacesEditor;
    // Columns are editor, min, max, step and large step, indexed by TPlacesLine. The frequency row
    // is in kHz because that is what the spin editor shows.
    static const std::array<TPlacesEditorSpec, kPlacesLineCount> specs{{
        {E::Spin, 0, 300, 1, 10},                  // flux
        {E::Spin, 0, 9, 1, 1},                     // K index
        {E::Date, 0, 0, 1, 1},                     // date
        {E::Spin, 0, 23, 1, 1},                    // UTC hour
        {E::Spin, 3000, 30000, 100, 1000},         // frequency, kHz
        {E::Spin, 100, 1000000, 100, 10000},       // power, W
        {E::Spin, -10, 20, 1, 1},                  // transmit gain, dB
        {E::Noise, 0, 3, 1, 1},                    // noise class
    }};
    // An out-of-range line takes the nearest row: -1 gives the flux spec, 9 the noise spec.
    return specs.at(static_cast<std::size_t>(std::clamp(line, 0, kPlacesLineCount - 1)));
}

int PlacesSpinValue(int line, const TMainConfigRec& c)
{
    switch (line) {
    case plFlux:
        return c.PlacesFlux;
    case plKIndex:
        return c.PlacesKIndex;
    case plTime:
        return c.PlacesHour;
    case plFrequency:
        // Integer division drops the Hz below a kHz: 10050500 Hz gives 10050.
        return c.PlacesFrequency / 1000;
    case plPower:
        return c.PlacesPower;
    case plTxGain:
        return c.PlacesTxGain;
    case plNoise:
        return c.PlacesNoiseClass;
    default:
        return 0;
    }
}

void StorePlacesSpinValue(int line, int value, TMainConfigRec& c)
{
    const TPlacesEditorSpec spec = PlacesEditorSpec(line);
    // For example, a K index of 12 is stored as 9. The date line's spec is 0..0 and its case falls
    // to default, so nothing is stored for it.
    value = std::clamp(value, spec.Min, spec.Max);
    switch (line) {
    case plFlux:
        c.PlacesFlux = value;
        // A new flux also sets the sunspot number derived from it, so the two saved values agree.
        c.PlacesSunspotNumber = SunspotNumberFromFlux(value);
        break;
    case plKIndex:
        c.PlacesKIndex = value;
        break;
    case plTime:
        c.PlacesHour = value;
        break;
    case plFrequency:
        // kHz back to Hz: 14100 is stored as 14100000.
        c.PlacesFrequency = value * 1000;
        break;
    case plPower:
        c.PlacesPower = value;
        break;
    case plTxGain:
        c.PlacesTxGain = value;
        break;
    case plNoise:
        // The clamp above already keeps the noise class within 0..3, so it fits the byte.
        c.PlacesNoiseClass = static_cast<std::uint8_t>(value);
        break;
    default:
        break;
    }
}

QDate PlacesDate(const TMainConfigRec& c)
{
    // The stored day count is read as a UTC date.
    return records::fromDayCount(c.PlacesDate, Qt::UTC).date();
}

void StorePlacesDate(const QDate& date, TMainConfigRec& c)
{
    // An invalid date leaves the saved date unchanged.
    if (date.isValid())
        c.PlacesDate = records::toDayCount(date);
}

QStringList PlacesNoiseNames()
{
    QStringList names;
    // One name for each code from ncUrban through ncQuiet, in that order.
    for (int n = ncUrban; n <= ncQuiet; ++n)
        names << NoiseClassName(n);
    return names;
}

void StorePlacesCountry(const QString& country, TMainConfigRec& c)
{
    // Longer names are cut to 40 characters; shorter ones are kept as they are.
    c.PlacesCountry = country.left(kCountryChars);
}

void StorePlacesLocation(const QString& location, TMainConfigRec& c)
{
    c.PlacesLocation = location.left(kLocationChars);
}

TPlacesLists::TPlacesLists(const kivo::shell::TPlacesTable& table)
{
    // Every row becomes a location, so a repeated name is listed again.
    for (const kivo::shell::TPlacesTable::Row& row : table.rows()) {
        locations_.append({row.Location, row.Country, row.Lat, row.Lon});
        // Rows without a country are skipped. Countries are matched ignoring case, so the first
        // spelling met is the one listed.
        if (!row.Country.isEmpty() && !countries_.contains(row.Country, Qt::CaseInsensitive))
            countries_.append(row.Country);
    }
    // The sort is stable, so locations whose names match ignoring case stay in table order.
    std::stable_sort(locations_.begin(), locations_.end(),
                     [](const auto& a, const auto& b) { return lessByName(a.Location, b.Location); });
    std::stable_sort(countries_.begin(), countries_.end(), lessByName);
}

QStringList TPlacesLists::countryItems() const
{
    return QStringList{kAllCountries} + countries_;
}

QList<int> TPlacesLists::locationsOf(const QString& country) const
{
    QList<int> shown;
    // Other countries are compared exactly, case included.
    const bool all = country == kAllCountries;
    for (int i = 0; i < locations_.size(); ++i)
        if (all || locations_[i].Country == country)
            shown.append(i);
    return shown;
}

QString TPlacesLists::countryToSelect(const QString& saved) const
{
    // The saved country must match a listed spelling exactly, case included.
    return !saved.isEmpty() && countries_.contains(saved) ? saved : kAllCountries;
}

int TPlacesLists::locationToSelect(const QList<int>& shown, const QString& saved) const
{
    if (shown.isEmpty())
        return -1;
    // Returns a position within `shown`, not an index into locations_. When a name repeats, the
    // first match wins.
    for (int i = 0; i < shown.size(); ++i)
        if (locations_[shown[i]].Location == saved)
            return i;
    return 0;
}

} // namespace kivo::propagation

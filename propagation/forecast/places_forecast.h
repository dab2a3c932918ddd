#pragma once

// The places forecast without a widget: the eight setting lines (flux, K index, date, hour,
// frequency, power, transmit gain, noise class) with their texts, editors and ranges, the
// normalising of saved values, and the country and location lists drawn from the places
// table. The settings live in the main settings record (TMainConfigRec); the window
// (kivo_places.h) shows and edits them.

#include "shell/config/k4_mainconfig.h"
#include "shell/config/k4_places.h"
#include "platform/rtl/date_format.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace kivo::propagation {

// The setting lines, in list order.
enum TPlacesLine { plFlux = 0, plKIndex, plDate, plTime, plFrequency, plPower, plTxGain, plNoise };
constexpr int kPlacesLineCount = 8;

// The texts the list shows before the settings are read.
QStringList PlacesInitialLines();
// Line `line` for the settings ("Flux 120", "Freq 10,000 kHz", "Noise Rural").
QString PlacesLineText(int line, const kivo::shell::TMainConfigRec& config,
                       const rtl::DateFormatSettings& dates = rtl::DateFormatSettings());

// The forecast offers 100 W to 1000 kW in steps of 100 W, and 3 to 30 MHz.
constexpr std::int32_t kPlacesMinPower = 100;
constexpr std::int32_t kPlacesMaxPower = 1000000;
constexpr std::int32_t kPlacesDefaultFrequency = 10000000;
// Saved power: below 100 W 100 W, above 1000 kW 1000 kW, otherwise down to a multiple of
// 100 W. Saved frequency below 100 kHz or above 30 MHz: 10 MHz.
void NormalisePlacesSettings(kivo::shell::TMainConfigRec& config);

// The editor of a line, with its range, step and large step (Page Up and Page Down).
enum class TPlacesEditor { Spin, Date, Noise };
struct TPlacesEditorSpec {
    TPlacesEditor Editor = TPlacesEditor::Spin;
    int Min = 0;
    int Max = 0;
    int Step = 1;
    int LargeStep = 1;
};
TPlacesEditorSpec PlacesEditorSpec(int line);
// The value a spin editor starts with (the frequency in kHz).
int PlacesSpinValue(int line, const kivo::shell::TMainConfigRec& config);
// A spin editor's value stored in the settings (the frequency as kHz * 1000 Hz).
void StorePlacesSpinValue(int line, int value, kivo::shell::TMainConfigRec& config);
// The forecast date, and a date stored as the forecast date.
QDate PlacesDate(const kivo::shell::TMainConfigRec& config);
void StorePlacesDate(const QDate& date, kivo::shell::TMainConfigRec& config);
// The noise class names of the noise editor, in code order.
QStringList PlacesNoiseNames();
// The country and location chosen (kept with 40 and 30 characters).
void StorePlacesCountry(const QString& country, kivo::shell::TMainConfigRec& config);
void StorePlacesLocation(const QString& location, kivo::shell::TMainConfigRec& config);

// The first item of the country list: no filter.
inline const QString kAllCountries = QStringLiteral("All Countries");

// The places of the table as the window lists them: every location sorted by name without
// regard to case (a name that occurs twice is listed twice), and the countries sorted with
// each listed once.
class TPlacesLists {
public:
    explicit TPlacesLists(const kivo::shell::TPlacesTable& table);

    int locationCount() const { return static_cast<int>(locations_.size()); }
    const kivo::shell::TLocations& location(int index) const { return locations_.at(index); }
    // "All Countries", then the countries.
    QStringList countryItems() const;
    // The indexes of the locations a country item shows, in list order: all for "All
    // Countries", else those whose country is exactly `country`.
    QList<int> locationsOf(const QString& country) const;
    // The country item to select for a saved country: itself when listed, else "All Countries".
    QString countryToSelect(const QString& saved) const;
    // The position in `shown` (locationsOf) to select for a saved location: the first of that
    // name, else 0; -1 when nothing is shown.
    int locationToSelect(const QList<int>& shown, const QString& saved) const;

private:
    QList<kivo::shell::TLocations> locations_;
    QStringList countries_;
};

} // namespace kivo::propagation

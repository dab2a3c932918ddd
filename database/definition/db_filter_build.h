#pragma once

// The filter dialog's choices and the filter text they make, both ways, without any widget.
//
// The text is "expression", the character 17, "shown" (db_filter_text.h reads the expression).
// The expression holds, joined by " AND ", in this order: FIELD='value' for every pick list
// with a choice (quotes in the value doubled), DATESTART='date' and DATESTOP='date' (the short
// date form with a four-digit year), FREQGTE=n and FREQLT=n (the kHz limit in the table's
// frequency unit, "." as decimal point), STARTGTE=hh.mm and ENDLT=hh.mm (the hour in the
// start or stop field's time form). The shown part lists the same conditions as name=value
// items of a comma text (the pick-list value without quotes, the dates with theirs); the
// dialog is filled again from it.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kivo::database {

// The shared conversions the text needs (FreqToHz, ParseTimeHHMM, FormatTimeHHMM of the
// suite's common routines; tests may give others).
struct TFilterConversions {
    int (*freqToHz)(int unit, float value) = nullptr;
    int (*parseTime)(const QString& text, int form) = nullptr;
    std::optional<QString> (*formatTime)(int value, int form, const QString& separator) = nullptr;
};

struct TFilterPickList {
    QString Field;       // the table field the list is made for
    QString Caption;     // its display name
    QStringList Values;  // sorted, as the list keeps them
};

// What the dialog is made with.
struct TFilterDialogSetup {
    int FrequencyUnit = 1; // 0 Hz, 1 kHz, 2 MHz
    int StartForm = 0;     // time forms of the start and stop fields (0 "HH.MM", 1 "HHMM")
    int StopForm = 0;
    bool HasStart = false;
    bool HasStop = false;
    bool HasDate = false;
    QList<TFilterPickList> PickLists;
    // The date form of DATESTART and DATESTOP (FilterDateFormat).
    QString DateFormat = QStringLiteral("dd/MM/yyyy");
    TFilterConversions Conversions;
};

// The dialog's state: a value per control, and whether its tick box is ticked.
struct TFilterChoices {
    QStringList Picks; // per pick list of the setup, "" for none
    bool DateStartOn = false;
    QDate DateStart;
    bool DateStopOn = false;
    QDate DateStop;
    bool FreqLowOn = false;
    int FreqLowKHz = 3000;   // 0 .. 30000
    bool FreqHighOn = false;
    int FreqHighKHz = 31000; // 500 .. 31000
    bool StartOn = false;
    int StartHour = 0;       // 0 .. 23
    bool StopOn = false;
    int StopHour = 24;       // 1 .. 24

    friend bool operator==(const TFilterChoices&, const TFilterChoices&) = default;
};

enum class TFilterDialogResult { Apply, Cancel, Clear };

// The locale's short date form with its year widened to four digits, so that a saved filter
// does not change century.
QString FilterDateFormat(const QString& localeShortFormat);
// A date as the filter text writes it, read back; the ISO form is also taken. Invalid when
// neither reads.
QDate ReadFilterDate(const QString& text, const QString& format);

// The choices of a dialog opened without a filter: no pick, today's date, nothing ticked.
TFilterChoices DefaultFilterChoices(const TFilterDialogSetup& setup, const QDate& today);

// The message Apply shows instead of closing, or nothing when the choices may be applied.
std::optional<QString> FilterLimitError(const TFilterChoices& choices);

// A kHz limit in the table's unit: x1000 for Hz, as is for kHz, /1000 for MHz.
QString FrequencyLimitText(int kHz, int unit);

// The filter text of `choices`; "" when nothing is chosen.
QString BuildFilterText(const TFilterDialogSetup& setup, const TFilterChoices& choices);

// `base` with the choices the shown part of `text` holds; items that do not read are skipped.
TFilterChoices ReadFilterChoices(const TFilterDialogSetup& setup, const QString& text, TFilterChoices base);

} // namespace kivo::database

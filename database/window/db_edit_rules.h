#pragma once

// The rules of the edit page that need no window: the days-of-week text and its checked days,
// the radio's frequency in the database's unit, and what happens to a row before it is posted
// (a date of day 0 is no date).

#include "platform/kdb/kdb_table.h"

#include <QString>

#include <array>

namespace kivo::database {

// Day d (1 Monday .. 7 Sunday) is checked when the digit d occurs in `text`.
std::array<bool, 7> DaysChecked(const QString& text);
// The text the days field holds for a set of checked days: the digit d for a checked day d,
// "." for the others (Monday, Wednesday and Sunday: "1.3...7").
QString DaysText(const std::array<bool, 7>& checked);

// A radio frequency in Hz as the value of a Frequency field in unit 0 (Hz), 1 (kHz) or 2 (MHz).
double FrequencyInUnit(int hz, int unit);

// Before a post: every date field whose value is day 0 (30 Dec 1899), or cannot be read as a
// date, is cleared to null. The table must be inserting or editing.
void ClearZeroDates(kdb::Table& table);

} // namespace kivo::database

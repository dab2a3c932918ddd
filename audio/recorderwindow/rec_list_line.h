#pragma once

// The line of an event in the recorder window's list and in the Record Now dialog's choice box.

#include "platform/rtl/date_format.h"

#include <QString>

namespace kivo::recorder {

class TK4RecObject;

// The type prefix: "SP: " Spectrum, "CH: " Channel, "MU: " MultiChannel, "AU: " Audio.
QString RecTypePrefix(const TK4RecObject& event);

// The recorder window's line: the prefix, the Label and, in brackets, the start time and its
// weekdays ("CH: Radio Nacional [0730 Mon,Wed]") or its date ("[0730 14/12/2026]").
QString RecListLine(const TK4RecObject& event,
                    const kivo::rtl::DateFormatSettings& settings = kivo::rtl::DateFormatSettings::system());

// The Record Now choice: the prefix, the Label and the frequency text in brackets.
QString RecChoiceLine(const TK4RecObject& event);

} // namespace kivo::recorder

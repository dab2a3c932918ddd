#pragma once

// The propagation window's texts, without a widget: the large chart's title, the small
// display's label and the details report of a prediction.

#include "propagation/forecast/prop_display.h"
#include "propagation/geo/great_circle.h"
#include "platform/rtl/date_format.h"

#include <QString>
#include <QStringList>

namespace kivo::propagation {

// "MHz" value of a frequency in Hz as the titles write it ("9.5").
QString PropMHzText(float frequencyHz);
// "Urban", "Residential", "Rural" or "Quiet"; "" for another code.
QString NoiseClassName(int noiseClass);

// The large chart's title: the view's name, the place, " Long Path " on the long path, the
// S-meter text of the field strength at the title hour, the frequency and the title hour
// ("MUF Tokyo  S7 on 9.5 MHz at 14Z").
QString PropChartTitle(TPropView view, const TPropInputRec& input, const TPropOutputRec& output);
// The small display's three lines: the S-meter text and frequency, the place (21 characters
// at most), the title hour in UTC with the path.
QString PropSmallLabel(const TPropInputRec& input, const TPropOutputRec& output);

// What the details report needs beyond the prediction.
struct TPropDetailsContext {
    QString HomeName;
    DistanceUnit Unit = DistanceUnit::Kilometres;
    rtl::DateFormatSettings DateFormat;
};
// The details report ("Propagation Evaluation Details"): from and to, distance and bearing,
// the date, the space weather, the frequency, one line per UTC hour with the S-meter text,
// MUF, OWF, LUF, field strength and SNR, then the station's and receiver's figures.
QStringList PropDetailsLines(const TPropInputRec& input, const TPropOutputRec& output,
                             const TPropDetailsContext& context);

} // namespace kivo::propagation

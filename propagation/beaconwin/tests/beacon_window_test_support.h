#pragma once

// What the beacon window tests share: a beacon list written into the test's home, the beacon
// settings as the store holds them, dialogs answered by the test, and screenshots.

#include "propagation/beaconwin/beacon_dialog.h"
#include "propagation/beacons/beacon_records.h"
#include "tests/support/kivo_test_support.h"

#include <QString>

#include <deque>
#include <functional>
#include <optional>

class QWidget;

namespace kivo::propagation::test {

// The row captions' places, and the bands each beacon of the fixture list is heard on: Kenya
// (beacon 11) only on 15 m, Peru (beacon 16) on none.
QString beaconListText();
// Writes "BEACONS1.CSV" into a new folder of the test's home; returns the folder.
QString writeBeaconList();
inline constexpr int kOnly15m = 11;
inline constexpr int kSilent = 16;

// The stored "Beacons Config", or nothing when there is none.
std::optional<TBeaconConfigRec> storedBeaconConfig();
void storeBeaconConfig(const TBeaconConfigRec& config);

// Answers the dialogs a window shows, in order: each answer acts on the dialog and returns its
// result. A dialog with no answer left is cancelled and counted.
class DialogAnswers {
public:
    using Answer = std::function<int(QDialog&)>;
    void add(Answer answer) { answers_.push_back(std::move(answer)); }
    TRunBeaconDialog runner();
    int shown() const { return shown_; }
    QStringList titles() const { return titles_; }

private:
    std::deque<Answer> answers_;
    int shown_ = 0;
    QStringList titles_;
};

// Saves a picture of a window when KIVO_SCREENSHOT_DIR names a folder.
using kivo::test::screenshot;

} // namespace kivo::propagation::test

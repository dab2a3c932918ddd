/*
 * Builds the beacon fixture the beacon window tests read and reaches into the settings store the
 * window uses. beaconListText produces a CSV in memory, and writeBeaconList saves it where the
 * window looks for it. storedBeaconConfig and storeBeaconConfig read and write the binary "Beacons
 * Config" value under the suite's Beacons key. DialogAnswers hands out a runner that answers the
 * window's dialogs one by one from a queue the test filled.
 */
#include "propagation/beaconwin/tests/beacon_window_test_support.h"

#include "platform/app/user_folder.h"
#include "platform/registry/registry.h"
#include "tests/support/kivo_test_support.h"

#include <QDir>
#include <QFile>
#include <QWidget>

namespace kivo::propagation::test {

namespace {

const registry::KeyPath kBeaconsKey(QStringLiteral("%1\\Beacons").arg(QLatin1String(kSuiteConfigKey)));

} // namespace

QString beaconListText()
{
    const char* lines[kBeaconCount] = {
        "4U1UN,New York",  "VE8AT,Nunavut",     "W6WX,California", "KH6WO,Hawaii",   "ZL6B,New Zealand",
        "VK6RBP,Australia", "JA2IGY,Japan",     "RR9O,Russia",     "VR2B,Hong Kong", "4S7B,Sri Lanka",
        "ZS6DN,South Africa", "5Z4B,Kenya",     "4X6TU,Israel",    "OH2B,Finland",   "CS3B,Madeira",
        "LU4AA,Argentina", "OA4B,Peru",         "YV5B,Venezuela",
    };
    QString text = QStringLiteral("Call,Location,V1,V2,V3,V4,V5,V6,V7,B20,B17,B15,B12,B10\r\n");
    for (int i = 0; i < kBeaconCount; ++i) {
        QString bands = QStringLiteral("1,1,1,1,1");
        if (i == kOnly15m)
            bands = QStringLiteral("0,0,1,0,0");
        else if (i == kSilent)
            bands = QStringLiteral("0,0,0,0,0");
        // Each row is the call and place, then V1 set to the row's index, six zero V columns and
        // the five band flags. Row 11 reads "5Z4B,Kenya,11,0,0,0,0,0,0,0,0,1,0,0", so it is heard
        // only in the B15 column.
        text += QStringLiteral("%1,%2,0,0,0,0,0,0,%3\r\n").arg(QLatin1String(lines[i])).arg(i).arg(bands);
    }
    return text;
}

QString writeBeaconList()
{
    const QString folder = kivo::test::homeFolder() + QStringLiteral("/BeaconList/");
    // mkpath succeeds on a folder that already exists, so repeated calls reuse it. A file that
    // cannot be opened is skipped silently, but the folder is still returned.
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("BEACONS1.CSV"));
    if (file.open(QIODevice::WriteOnly))
        file.write(beaconListText().toLatin1());
    return folder;
}

std::optional<TBeaconConfigRec> storedBeaconConfig()
{
    const auto key = registry::Registry::currentUser().openKeyReadOnly(kBeaconsKey);
    // A missing key and a key without the value both count as no config.
    if (!key || !key->valueExists(QStringLiteral("Beacons Config")))
        return std::nullopt;
    return TBeaconConfigRec::decode(key->readBinary(QStringLiteral("Beacons Config"), TBeaconConfigRec::kSize));
}

void storeBeaconConfig(const TBeaconConfigRec& config)
{
    auto key = registry::Registry::currentUser().openKey(kBeaconsKey, true);
    key->writeBinary(QStringLiteral("Beacons Config"), config.encode());
}

TRunBeaconDialog DialogAnswers::runner()
{
    // The lambda holds this, so the DialogAnswers must outlive every runner it returns.
    return [this](QDialog& dialog) {
        ++shown_;
        titles_ << dialog.windowTitle();
        // The dialog is still counted and its title recorded, but it is rejected without ever
        // being shown.
        if (answers_.empty())
            return int(QDialog::Rejected);
        Answer answer = std::move(answers_.front());
        answers_.pop_front();
        // Answers are used first in, first out. The dialog is visible only while its answer runs.
        dialog.show();
        const int result = answer(dialog);
        dialog.hide();
        return result;
    };
}

} // namespace kivo::propagation::test

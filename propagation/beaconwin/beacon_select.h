#pragma once

// TBeaconSelect: the dialog that picks the beacon bands or the beacon places to follow, from a
// drop-down list with check boxes; the memo beside it lists what is checked.

#include "propagation/beaconwin/beacon_select_items.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace kivo::propagation {

class TCheckedComboBox;

class TBeaconSelect : public QDialog {
    Q_OBJECT
public:
    TBeaconSelect(QWidget* owner, bool scheduled, TBeaconSelectKind kind, const TBeaconTable& beacons);

    TBeaconSelectKind kind() const { return kind_; }
    // Checks the items from the stored bytes (5 bands or 18 beacons).
    void SetFlags(std::span<const std::uint8_t> flags);
    // The bytes the checks give back.
    std::vector<std::uint8_t> Flags() const;
    QList<TBeaconSelectItem> Items() const;

    TCheckedComboBox* cbSelect = nullptr;
    QPlainTextEdit* mem = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void cbSelectChange();

    TBeaconSelectKind kind_;
    TBeaconTable beacons_;
};

} // namespace kivo::propagation

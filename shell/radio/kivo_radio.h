#pragma once

// TRadio: the radio window of the main program, one per radio slot, a dockable tool window.
// It connects to its receiver through a TRadioConnection (radio_connection.h), which holds the
// driver, the serial port, the control model and the host's reactions to the driver; the window
// shows what the connection reports and tells the main window through its TRadioMessages.
//
// The window closes only when the main window closes it (its Radio command sets Closing); any
// other close request becomes a close request to the main window. A close while the receiver
// is being connected or while the driver is in a call waits until that has returned.
//
// Its display so far: the frequency the receiver reports and the signal, in the small display's
// labels and bar and in the large display's meter, and a line saying how the connection
// stands.

#include "shell/main/DockForm.h"
#include "shell/radio/cat_common.h"
#include "shell/radio/radio_connection.h"

#include <QPointer>

class QLabel;
class QMainWindow;
class QProgressBar;
class TRadioMessages;

namespace kivo::radio {
class ThvKivoMeter;
struct TPropertiesTable;
}

class TRadio : public TDockableForm {
    Q_OBJECT
public:
    // The frequency steps: their captions, sizes in Hz and the frequency display patterns.
    static constexpr int kStepCount = 7;
    static const char* const kStepCaptions[kStepCount];
    static const int kStepHz[kStepCount];
    static const char* const kStepPatterns[kStepCount];

    // Creates the window for radio `slot` (1 or 2) with the receiver `entry` and connects to the
    // receiver; Ok() is false when that failed (the user was told). `messages` is the main
    // window's (null: nobody is told). `services` replaces what the window gives the connection
    // by default (the activity log, Delay, the options dialog, the class registry).
    TRadio(QMainWindow* owner, int slot, const kivo::radio::TReceiverEntry& entry, TRadioMessages* messages,
           kivo::radio::TRadioServices services = {});
    ~TRadio() override;

    bool Ok() const { return ok_; }
    int slot() const { return slot_; }
    // Reads the table and starts the receiver (TRadioConnection::Build); raises on failure.
    void BuildtheForm();

    kivo::radio::TRadioConnection& connection() { return *connection_; }
    // Read by the main window: the driver's frequency and generic mode (0 without a driver)
    // and the last signal level the driver reported.
    std::int32_t GetFrequency() { return connection_->GetFrequency(); }
    std::int32_t GetModeIndex() { return connection_->GetModeIndex(); }
    int LastSignalLevel() const { return connection_->lastSignalLevel(); }

    // Tunes to `hz` (when above 0; the frequency and mode before it go to the recall list when
    // `addToRecall`) and to generic mode `mode` (when not 0), then shows the frequency. False
    // when the driver refused (logged with "RADIO-021").
    bool Tune(std::int32_t hz, std::int32_t mode, bool addToRecall);
    // Shows `hz` in the pattern of the current step and tells the main window the driver's
    // frequency.
    void ShowFrequency(std::int32_t hz);
    // What the frequency display and the connection line show now.
    QString frequencyText() const;
    QString statusText() const;

    // The memory-channel window of this radio while one is open (it is closed with the radio).
    void setMemoryWindow(QWidget* window) { memoryWindow_ = window; }

    void SetDisplayLarge(bool value) override;

    // The receiver's properties: the step menus' "Properties" (offered only when the driver has
    // property controls) shows the Receiver Properties dialog modally, the model's selected
    // controls kept; the dialog reads and applies the properties table through the other two.
    void showProperties();
    void GetPropertiesTable(kivo::radio::TPropertiesTable& table);
    void ApplyPropertiesTable(const kivo::radio::TPropertiesTable& table);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildDisplay();
    void wireConnection();
    void FormClose();
    void setStatus(const QString& text);
    void showLevel(int level);
    void setBusy(bool busy);
    void setEntryText(const QString& text);
    void reportAndClose(const QString& text, const QString& where);
    void tell(const std::exception& e, const QString& where);

    const int slot_;
    TRadioMessages* messages_;
    kivo::radio::TRadioConnection* connection_ = nullptr;
    bool ok_ = false;
    bool busyCursor_ = false;
    bool formClosed_ = false;
    QPointer<QWidget> memoryWindow_;

    QLabel* lblFreq_ = nullptr;
    QLabel* lblS_ = nullptr;
    QLabel* lblFrequencyEnter_ = nullptr;
    QProgressBar* bar_ = nullptr;
    kivo::radio::ThvKivoMeter* meter_ = nullptr;
    QLabel* lblStatus_ = nullptr;
};

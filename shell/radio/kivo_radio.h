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
// It has two displays, built from the receiver's control table once it is read (again when the
// driver says the table changed): the small one for the main window's control bar (frequency,
// entry, S-meter, frequency and aux spin buttons, the step menu, a menu of the list controls and
// one of the range controls) and the large one elsewhere (LED, frequency buttons, step button,
// signal meter, a column of range-control buttons and a grid of list-control buttons, see
// radio_panel_layout.h). The frequency is typed from the keyboard and tuned with Enter; the
// keys (radio_keys.h) step the frequency and the selected range control, choose modes and
// steps. Every control change goes to the driver as Command(1, control, value).

#include "shell/bases/DockForm.h"
#include "shell/bases/k4_audio_link.h"
#include "shell/bases/k4_main_keys.h"
#include "drivers/host/cat_common.h"
#include "shell/radio/radio_connection.h"
#include "shell/radio/radio_keys.h"

#include <QColor>
#include <QHash>
#include <QPointer>

#include <optional>

class QAction;
class QActionGroup;
class QButtonGroup;
class QFrame;
class QLabel;
class QMainWindow;
class QMenu;
class QProgressBar;
class QToolButton;
class TRadioMessages;

namespace kivo::radio {
class ThvKivoMeter;
class TRemoteRadioAudio;
struct TPropertiesTable;
}

class TRadio : public TDockableForm, public kivo::shell::TRemoteAudioSource {
    Q_OBJECT
public:
    // Creates the window for radio `slot` (1 or 2) with the receiver `entry` and connects to the
    // receiver; Ok() is false when that failed (the user was told). `messages` is the main
    // window's (null: nobody is told). `services` replaces what the window gives the connection
    // by default (the activity log, the pauses, the options dialog, the class registry).
    TRadio(QMainWindow* owner, int slot, const kivo::radio::TReceiverEntry& entry, TRadioMessages* messages,
           kivo::radio::TRadioServices services = {});
    ~TRadio() override;

    bool Ok() const { return ok_; }
    int slot() const { return slot_; }
    // Starts reading the table and starting the receiver (TRadioConnection::Build); built()
    // tells when it is over (the status line shows it by then).
    void BuildtheForm();
    // Why the last build failed (empty when it did not).
    QString buildError() const;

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
    // A station entry of a published frequency list (text naming "Klingenfuss", as a Shift+click
    // on the frequency or the meter takes it from the clipboard): tunes to its frequency and
    // mode, the old ones going to the recall list. False for other text or when the driver
    // refused.
    bool PasteStationText(const QString& text);
    // Shows `hz` in the pattern of the current step and tells the main window the driver's
    // frequency.
    void ShowFrequency(std::int32_t hz);
    // What the frequency display and the connection line show now.
    QString frequencyText() const;
    QString statusText() const;

    // ---- Keys, steps and the entry
    // A key forwarded by the main window (or pressed in this window): `ch` the character typed
    // (empty for a key that types none), `key` the Qt key code, `keypad` whether it came from
    // the numeric keypad. Ignored until the receiver's first contact.
    void KeyCommand(QChar ch, int key, bool keypad = false);
    // The frequency one step up or down.
    void StepUp();
    void StepDown();
    // Step `index` 0..6 (others are ignored): the driver is told, the frequency shown again.
    void SelectStep(int index);
    // The decimal separator of the frequency entry (the main window hands its own).
    void SetDecimalSeparator(QChar separator);
    QString entryText() const { return entry_.text(); }
    // Why the last entry was refused (empty after one that was tuned).
    QString entryMessage() const { return entryMessage_; }
    void SetEntryText(const QString& text);

    // ---- The current radio, colours
    // This radio is the current one (the LED lights, the caption turns red); switching it on
    // tells the main window.
    void SetLed(bool on);
    bool Led() const { return led_; }
    // The recorder's lock: the frequency and step controls are disabled while it records.
    void Lock(bool locked) { showLock(locked, false); }
    bool locked() const { return locked_; }
    void SetTextColor(const QColor& color);
    void SetLineColor(const QColor& color);

    // ---- Commands of the step menus
    void ToggleAutoMode();
    // "Read Memories" (offered only when the receiver has memory channels): asks the driver to
    // read them (Command(0, 3)); raises when it refuses.
    void ReadMemories();
    void showAbout();

    // The memory-channel window of this radio while one is open (it is closed with the radio).
    void setMemoryWindow(QWidget* window) { memoryWindow_ = window; }
    QWidget* memoryWindow() const { return memoryWindow_; }

    void SetDisplayLarge(bool value) override;

    // The receiver's properties: the step menus' "Properties" (offered only when the driver has
    // property controls) shows the Receiver Properties dialog modally, the model's selected
    // controls kept; the dialog reads and applies the properties table through the other two.
    void showProperties();

    // ---- A receiver on another computer
    // Its audio played here (on, from the first contact) or no longer (off: an audio window
    // that had it is told).
    void SetRemoteAudio(bool on);
    kivo::radio::TRemoteRadioAudio* remoteAudio() const { return remoteAudio_.get(); }
    // TRemoteAudioSource: the audio window takes the audio over and gives it back.
    bool HasRemoteAudio() const override;
    void RouteRemoteAudio(Forward forward) override;

    void GetPropertiesTable(kivo::radio::TPropertiesTable& table);
    void ApplyPropertiesTable(const kivo::radio::TPropertiesTable& table);

signals:
    // The build BuildtheForm started is over: `ok` false when it failed or the window was
    // closed meanwhile.
    void built(bool ok);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onBuilt(bool ok);
    void buildDisplay();
    void buildSmallDisplay();
    void buildLargeDisplay();
    QMenu* buildStepMenu(QWidget* parent);
    // The menus and buttons of the controls, from the model (after each table load).
    void buildControls();
    void clearControls();
    QMenu* buildItemMenu(int control, QWidget* parent);
    // The members of a group, the one shown ticked; each entry, kept in `actions` by member,
    // makes its member the one shown (errors logged with `label`).
    QMenu* buildGroupMenu(int group, QWidget* parent, const char* label, QHash<int, QAction*>& actions);
    void placeLarge();
    void updateSmallItem(int control);
    void updateSmallRange(int control);
    void updateLargeItem(int control);
    void updateLargeRange(int control);
    void showStep();
    void showLock(bool locked, bool hideMeter);
    bool usable(int control) const;
    bool keyForTheRadio(QKeyEvent* event);
    void enterFrequency();
    void stepFrequency(int direction);
    void refuseEntry(const QString& message);
    // The user's control changes.
    void chooseItem(int control, int item);
    void stepAnalog(int direction);
    void chooseAnalog(int control);
    void chooseMember(int group, int member);
    void presetControl(int control);
    // Runs a handler of the user interface: an error goes to the activity log with `label`.
    template <class F>
    void handle(const char* label, F&& body);
    void wireConnection();
    void FormClose();
    void setStatus(const QString& text);
    void showLevel(int level);
    void setBusy(bool busy);
    void reportAndClose(const QString& text, const QString& where);
    void tell(const std::exception& e, const QString& where);

    const int slot_;
    TRadioMessages* messages_;
    kivo::radio::TRadioConnection* connection_ = nullptr;
    bool ok_ = false;
    bool busyCursor_ = false;
    std::int32_t shownHz_ = 0; // the frequency shown last, and told to the main window
    bool formClosed_ = false;
    QPointer<QWidget> memoryWindow_;

    kivo::radio::TFrequencyEntry entry_;
    QString entryMessage_;
    bool led_ = false;
    QColor textColor_ = Qt::yellow;
    kivo::shell::TWheelNotches wheel_;
    bool locked_ = false;

    // The small display.
    QLabel* lblFreq_ = nullptr;
    QLabel* lblS_ = nullptr;
    std::optional<int> shownSNumber_; // the S number lblS_ shows
    QLabel* lblFrequencyEnter_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QToolButton* spinSmallFreqUp_ = nullptr;
    QToolButton* spinSmallFreqDown_ = nullptr;
    QToolButton* spinSmallAuxUp_ = nullptr;
    QToolButton* spinSmallAuxDown_ = nullptr;
    QToolButton* btnStep_ = nullptr;
    QToolButton* btnControls_ = nullptr;
    QToolButton* btnControlsAnalog_ = nullptr;
    QMenu* controlsMenu_ = nullptr;
    QMenu* analogMenu_ = nullptr;
    QHash<int, QMenu*> itemSubmenus_;     // item control -> its submenu of btnControls
    QHash<int, QAction*> analogActions_;  // range control -> its entry of btnControlsAnalog
    QHash<int, QMenu*> groupSubmenus_;    // group -> its submenu of btnControlsAnalog
    QHash<int, QAction*> memberActions_;  // group member -> its entry in the group's submenu

    // The large display.
    QFrame* ledLarge_ = nullptr;
    QToolButton* btnUp_ = nullptr;
    QToolButton* btnDown_ = nullptr;
    QToolButton* btnLargeStep_ = nullptr;
    QToolButton* btnMinus_ = nullptr;
    QToolButton* btnPlus_ = nullptr;
    kivo::radio::ThvKivoMeter* meter_ = nullptr;
    QLabel* lblStatus_ = nullptr;
    QButtonGroup* rangeGroup_ = nullptr;
    QHash<int, QToolButton*> rangeButtons_; // range control (or group) -> its button
    QHash<int, QToolButton*> itemButtons_;  // item control -> its button
    QHash<int, QMenu*> itemMenusLarge_;     // item control -> its button's menu
    QHash<int, QHash<int, QAction*>> memberActionsLarge_; // group -> member -> entry

    // Both step menus: the step entries and "Auto Mode" of each.
    QList<QMenu*> stepMenus_;
    QList<QAction*> autoModeActions_;
    QList<QAction*> propertiesActions_;
    QList<QAction*> readMemoriesActions_;

    std::unique_ptr<kivo::radio::TRemoteRadioAudio> remoteAudio_;
};

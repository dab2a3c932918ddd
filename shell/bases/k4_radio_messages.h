#pragma once

// The messages the main window receives: from its radio windows a close request, a frequency
// to keep for recall, and notifications (memories read, a memory window to close, the radio's
// frequency, the current radio, the first recall entry, a status text); from the data support
// wizard the news that it closed (TDataWizardClient passes it on). The main window owns one
// TRadioMessages (TKIVO4MF::radioMessages()) and handles its signals; the senders call the Send
// and Post members. A sent message is handled before Send returns; a posted one once the
// sender's own handler has returned.
//
// Every notification is told twice: as radioNotified(code, argument), and by a signal of its
// own with its argument's meaning (memoriesRead, radioTuned ...). A code that is none of the
// list, and a status text number that names no text, reach radioNotified only.

#include <QObject>
#include <QString>

#include <optional>

class TRadioMessages : public QObject {
    Q_OBJECT
public:
    // The notifications' codes.
    enum RadioNotify {
        RN_MEMORIESREAD = 100, // argument: the slot whose memories were read
        RN_MEMCLOSE = 101,     // argument: the memory window (its id) to close; sent
        RN_FREQRADIO1 = 103,   // argument: radio 1's frequency, Hz
        RN_FREQRADIO2 = 104,   // argument: radio 2's frequency, Hz
        RN_RADIOACTIVE = 105,  // argument: the slot that becomes the current radio
        RN_RECALLFIRST = 106,  // recall the first entry of the recall list
        RN_STATUSTEXT = 107,   // argument: the number of a status text
    };
    // The status texts of RN_STATUSTEXT.
    enum StatusText {
        ST_OPENINGTCP = 800,    // "Opening TCP Connection"
        ST_TCPCONNECTING = 801, // "TCP Connecting"
        ST_OPENINGSERVER = 802, // "TCP Opening Server"
        ST_TCPFAILED = 803,     // "Create TCP Connection Failed"
        ST_CLEAR = 804,         // the empty text
    };

    explicit TRadioMessages(QObject* parent = nullptr);

    // The text of status text `number`, or nothing for a number that names none.
    static std::optional<QString> StatusTextOf(qint64 number);
    // The id by which a memory-channel window is named in RN_MEMCLOSE.
    static qint64 WindowId(const QObject* window);

    // The window of radio `slot` asks to be closed (it closes only when the main window's
    // Radio command closes it).
    void SendRadioClose(int slot);
    // Before a tuning change that can be recalled: the frequency and mode before it.
    void PostRecallAdd(int hz, int genericMode);
    void PostRadioNotify(int code, qint64 argument);
    void SendRadioNotify(int code, qint64 argument);
    // The data support wizard that the New command started has closed.
    void PostDatabaseCreated();

signals:
    void radioCloseRequested(int slot);
    void recallAddRequested(int hz, int genericMode);
    void radioNotified(int code, qint64 argument);
    // The notifications one by one.
    void memoriesRead(int slot);
    void memoryWindowCloseRequested(qint64 windowId);
    void radioTuned(int slot, qint64 hz);
    void radioActivated(int slot);
    void recallFirstRequested();
    void statusTextChanged(const QString& text);
    void databaseCreated();

private:
    void notify(int code, qint64 argument);
};

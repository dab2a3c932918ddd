#pragma once

// What the radio windows tell the main window: a close request, a frequency to keep for
// recall, and notifications (memories read, a memory window to close, the radio's frequency,
// the current radio, the first recall entry, a status text). The main window owns one
// TRadioMessages (TKIVO4MF::radioMessages()) and handles its signals; a radio window calls the
// Send and Post members. A sent message is handled before Send returns; a posted one once the
// sender's own handler has returned.

#include <QObject>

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

    explicit TRadioMessages(QObject* parent = nullptr);

    // The window of radio `slot` asks to be closed (it closes only when the main window's
    // Radio command closes it).
    void SendRadioClose(int slot);
    // Before a tuning change that can be recalled: the frequency and mode before it.
    void PostRecallAdd(int hz, int genericMode);
    void PostRadioNotify(int code, qint64 argument);
    void SendRadioNotify(int code, qint64 argument);

signals:
    void radioCloseRequested(int slot);
    void recallAddRequested(int hz, int genericMode);
    void radioNotified(int code, qint64 argument);
};

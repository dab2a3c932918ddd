#include "shell/radio/kivo_radio_command.h"

#include "platform/rtl/kivo_exceptions.h"
#include "shell/common/k4_errlog.h"
#include "shell/common/k4_handler_guard.h"
#include "core/kivo4_settings.h"
#include "shell/host/main_host.h"
#include "shell/bases/k4_radio_command_state.h"
#include "shell/bases/k4_main_docking.h"
#include "shell/config/k4_mainconfig.h"
#include "shell/radio/kivo_radio.h"
#include "shell/radio/kivo_radio_slots.h"

#include <QMainWindow>
#include <QAction>
#include <QApplication>
#include <QPointer>

#include <utility>

namespace kivo::radio {

namespace {

int toolSlotOf(int slot)
{
    return slot == 1 ? kivo::shell::TToolWindows::slotRadio1 : kivo::shell::TToolWindows::slotRadio2;
}

QAction* actionOf(const kivo::shell::TMainCommands& main, int slot)
{
    return slot == 1 ? main.acRadio1() : main.acRadio2();
}

// Radios whose opening is under way (the build goes on through the event loop): the command does
// not start a second one meanwhile.
bool& opening(int slot)
{
    static bool flags[2] = {false, false};
    return flags[slot == 1 ? 0 : 1];
}

// Which opening of the slot is the latest (a window of an earlier one may go later).
int& openingNumber(int slot)
{
    static int numbers[2] = {0, 0};
    return numbers[slot == 1 ? 0 : 1];
}

void closeRadio(kivo::shell::TMainHost& main, int slot, TRadio* radio)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    main.UndockBeforeClose(radio);
    radio->Closing = true;
    radio->close();
    actionOf(main, slot)->setChecked(false);
    main.setToolWindow(toolSlotOf(slot), nullptr);
    main.RadiosChanged();
    // Keys and recalls go to the other radio while it is open.
    const int other = slot == 1 ? 2 : 1;
    main.SetCurrentRadio(OpenRadio(main, other) ? other : 0);
    QApplication::restoreOverrideCursor();
}

// The caption of the radio: the receiver's name, or for a receiver on another computer "*" and
// the instance name the driver reports; at most 32 characters.
QString captionOf(TRadio& radio)
{
    const TReceiverEntry& entry = radio.connection().entry();
    const QString caption = radio.connection().kind() == TConnectionKind::Local
        ? entry.Name
        : QStringLiteral("*") + radio.connection().GetInstanceName();
    return caption.left(32);
}

// The end of an opening (once): the wait cursor goes and the command may open the radio again.
void endOpening(int slot)
{
    if (!std::exchange(opening(slot), false))
        return;
    QApplication::restoreOverrideCursor();
}

// An opening that failed: reported (unless the radio was closed while it connected) and the
// window closed.
void openingFailed(kivo::shell::TMainHost& main, int slot, TRadio* radio, const std::exception& e)
{
    const QString label = QStringLiteral("Radio %1").arg(slot);
    LogError(e, label + QStringLiteral(" Open Failed"));
    // A radio closed while it was connecting (by the user, by the program's end) needs no
    // message.
    if (radio && !radio->connection().abandoned())
        ReportCaughtError(OperationError(describeError(e).message + QStringLiteral(" - ") + label + QStringLiteral(" Open Failed")),
                          label + QStringLiteral(" Open Failed"), TErrorReport::Show);
    if (main.toolWindow(toolSlotOf(slot)) == radio)
        main.setToolWindow(toolSlotOf(slot), nullptr);
    if (radio) {
        radio->Closing = true;
        radio->close();
    }
    actionOf(main, slot)->setChecked(false);
}

// The rest of the opening once the receiver is connected: the caption, colours, the window shown
// and made the current radio.
void openingBuilt(kivo::shell::TMainHost& main, int slot, TRadio* radio, bool ok)
{
    const QString label = QStringLiteral("Radio %1").arg(slot);
    try {
        if (!ok)
            throw OperationError(radio->buildError());
        LogText(QStringLiteral("Completed Build on ") + label);
        radio->setWindowTitle(captionOf(*radio));
        const kivo::shell::TMainConfigRec& config = main.config();
        radio->SetLineColor(ColorToQColor(static_cast<TColor>(slot == 1 ? config.Radio1GraphColor : config.Radio2GraphColor)));
        radio->SetTextColor(ColorToQColor(static_cast<TColor>(slot == 1 ? config.Radio1DisplayColor : config.Radio2DisplayColor)));
        radio->show();
        actionOf(main, slot)->setChecked(true);
        main.SetCurrentRadio(slot);
        LogText(label + QStringLiteral(" Activated"));
        main.RadiosChanged();
    } catch (const std::exception& e) {
        openingFailed(main, slot, radio, e);
    }
    endOpening(slot);
}

void openRadio(kivo::shell::TMainHost& main, int slot)
{
    if (opening(slot))
        return;
    opening(slot) = true;
    const int number = ++openingNumber(slot);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QPointer<TRadio> radio;
    const QString label = QStringLiteral("Radio %1").arg(slot);
    try {
        radio = new TRadio(&main.frame(), slot, main.radio(slot).entry, main.radioMessages());
        if (!radio->Ok()) {
            // The message says why (an untrusted certificate, a refused password ...), not only
            // that the receiver could not be opened.
            const QString why = radio->connection().failureText();
            throw OperationError(why.isEmpty() ? QStringLiteral("Cannot Open Receiver")
                                               : QStringLiteral("Cannot Open Receiver: ") + why);
        }
        radio->SetDecimalSeparator(main.decimalSeparator());
        // A shutdown while the receiver is connected closes it with the other tool windows.
        main.setToolWindow(toolSlotOf(slot), radio);
        main.dockSites()->attach(radio);
        main.frame().addDockWidget(Qt::LeftDockWidgetArea, radio);
        radio->setFloating(true);
        LogText(QStringLiteral("Starting Build on ") + label);
        // The build goes on through the event loop; the opening ends when it is over, or when
        // the window goes first (with the main window).
        QObject::connect(radio, &QObject::destroyed, [slot, number] {
            if (openingNumber(slot) == number)
                endOpening(slot);
        });
        QObject::connect(
            radio, &TRadio::built, radio,
            [&main, slot, radio](bool ok) {
                if (radio)
                    openingBuilt(main, slot, radio, ok);
            },
            Qt::SingleShotConnection);
        radio->BuildtheForm();
    } catch (const std::exception& e) {
        openingFailed(main, slot, radio, e);
        endOpening(slot);
    }
}

} // namespace

TRadio* OpenRadio(const kivo::shell::TToolWindows& main, int slot)
{
    return qobject_cast<TRadio*>(main.toolWindow(toolSlotOf(slot)));
}

void RadioCommand(kivo::shell::TMainHost& main, int slot)
{
    if (TRadio* open = OpenRadio(main, slot)) {
        closeRadio(main, slot, open);
        return;
    }
    openRadio(main, slot);
}

void InstallRadioCommands(kivo::shell::TMainHost& main)
{
    main.setRadioSlots(MakeRadioSlots(main));
    for (int slot : {1, 2}) {
        actionOf(main, slot)->setCheckable(true);
        main.setToolWindowCommand(toolSlotOf(slot), [&main, slot] { RadioCommand(main, slot); });
    }
    // What the main window passes on: keys typed anywhere, wheel notches.
    main.setRadioKeyCommand([&main](int slot, const kivo::shell::TRadioKey& key) {
        TRadio* radio = OpenRadio(main, slot);
        if (radio)
            radio->KeyCommand(key.ch, key.key, key.keypad);
        return radio != nullptr;
    });
}

} // namespace kivo::radio

/*
 * Builds the status window's text, colours and widgets, and the main window's command that opens
 * and closes it. Pure helpers turn a propagation report into memo and HF text (SpaceWeatherText),
 * the time and values into three lines (StatusLines), a scheme number into colours, and text into
 * a wrapped line count. TfrmStatus shows the three lines in both a small and a large panel with
 * the memo below. It keeps the HF text in hf_ and the rotating display turn in one static shared
 * by every instance. openStatus wires a new window to the host's clock tick and to
 * spaceWeatherChanged, and the tool-slot command switches between openStatus and closeStatus.
 */
#include "shell/dialogs/k4_status.h"

#include "platform/app/text_bounds.h"
#include "platform/records/date_time.h"
#include "core/kivo4_common.h"
#include "core/kivo4_settings.h"
#include "shell/host/main_host.h"
#include "shell/bases/k4_main_docking.h"
#include "shell/propagation/k4_main_propagation.h"
#include "shell/config/k4_mainconfig.h"
#include "shell/propagation/k4_space_weather.h"

#include <QMainWindow>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextLayout>
#include <QVBoxLayout>

namespace kivo::shell {

namespace {

// Matched with contains, so other text may stand before or after these words on the heading line.
const QString kPastDayHeading = QStringLiteral("Space weather for the past 24");
const QString kNextDayHeading = QStringLiteral("Space weather for the next 24");
const QString kStatusActionName = QStringLiteral("acStatus");
constexpr int kMemoHeight = 145;
// The clock cycles through six turns; StatusLines shows the HF text on turns 3 to 5.
constexpr int kTurns = 6;

// The paragraph that starts at `from`: up to, not including, the next empty line.
QString paragraphFrom(const QStringList& lines, qsizetype from)
{
    QStringList parts;
    // Collects lines until the first empty one, then joins them with two spaces, so a paragraph
    // becomes one memo line; starting on an empty line yields an empty string.
    for (qsizetype i = from; i < lines.size() && !lines.at(i).isEmpty(); ++i)
        parts << lines.at(i);
    return parts.join(QStringLiteral("  "));
}

// Month and day names as the program writes them everywhere, whatever the user's language.
QString formatted(const QDateTime& dt, const QString& format)
{
    // The C locale gives English day and month names and AM/PM markers, whatever the system locale
    // is.
    return QLocale::c().toString(dt, format);
}

QString valueText(std::optional<int> value)
{
    // An empty optional is shown as "unknown".
    return value ? QString::number(*value) : QStringLiteral("unknown");
}

} // namespace

TSpaceWeatherText SpaceWeatherText(const QStringList& lines, double lastUpdate, const QString& globalHF,
                                   const QString& zone)
{
    TSpaceWeatherText text;
    // The headings count from the second line on: the report's first line is its title.
    qsizetype past = -1;
    qsizetype next = -1;
    // Starting at 1 skips the title line. The loop stops once both headings are found, and each
    // keeps its first match; a line holding both headings sets both to the same index.
    for (qsizetype i = 1; i < lines.size() && (past < 0 || next < 0); ++i) {
        if (past < 0 && lines.at(i).contains(kPastDayHeading))
            past = i;
        if (next < 0 && lines.at(i).contains(kNextDayHeading))
            next = i;
    }
    QStringList parts;
    if (past >= 0)
        parts << paragraphFrom(lines, past);
    if (next >= 0)
        parts << paragraphFrom(lines, next);
    // A lastUpdate of 0 adds no update line, and neither does a day count that gives an invalid
    // date.
    if (lastUpdate != 0) {
        const QDateTime when = kivo::records::fromDayCount(lastUpdate);
        if (when.isValid())
            parts << QStringLiteral("Updated ") + formatted(when, QStringLiteral("dddd  MMMM d 'at' h:mm ap")) + ' ' + zone;
    }
    QStringList memo;
    // Empty parts are skipped, and each kept part is preceded by an empty entry. Joined with
    // newlines, every paragraph follows a blank line, including the first.
    for (const QString& part : parts) {
        if (!part.isEmpty())
            memo << QString() << part;
    }
    text.memo = memo.join(QLatin1Char('\n'));
    // The HF text is everything after the first "IPS" (case-insensitive), trimmed: "Global IPS
    // good" gives "good". Without IPS, hf stays empty.
    const qsizetype ips = globalHF.indexOf(QStringLiteral("IPS"), 0, Qt::CaseInsensitive);
    if (ips >= 0)
        text.hf = globalHF.mid(ips + 3).trimmed();
    return text;
}

std::array<QString, 3> StatusLines(const kivo::TTimeRec& time, const QString& zone, const QString& hf, int flux,
                                   int kIndex, int turn)
{
    std::array<QString, 3> lines;
    lines[0] = formatted(time.Utc.toDateTime(Qt::UTC), QStringLiteral("hh:mm 'UTC'  dddd MMMM d yyyy"));
    lines[1] = formatted(time.Local.toDateTime(Qt::LocalTime), QStringLiteral("h:mm:ss AP ")) + zone;
    // Turns 3 to 5 show the HF text, but only when there is one; with empty HF text the flux and K
    // line shows on every turn.
    if (turn > 2 && !hf.isEmpty())
        lines[2] = hf;
    else
        lines[2] = QStringLiteral("Solar Flux ") + valueText(SolarFluxValue(flux)) + QStringLiteral("    K Index ")
            + valueText(KIndexValue(kIndex));
    return lines;
}

TStatusColours StatusColours(int scheme)
{
    const QColor navy(0, 0, 128);
    const QColor lime(0, 255, 0);
    switch (scheme) {
    case 1: return {Qt::black, Qt::yellow, false};
    case 2: return {Qt::black, Qt::yellow, true};
    case 3: return {navy, Qt::yellow, false};
    case 4: return {navy, Qt::yellow, true};
    case 5: return {Qt::black, lime, false};
    case 6: return {Qt::black, lime, true};
    // Any other number, 0 included, falls back to the application's button colour with black,
    // non-bold text.
    default: return {QApplication::palette().color(QPalette::Button), Qt::black, false};
    }
}

int WrappedLineCount(const QString& text, const QFont& font, int width)
{
    int count = 0;
    // Lays out each newline-separated line on its own. An empty line creates no QTextLine but
    // still counts once through qMax, so "ab\n\ncd" at a wide width gives 3.
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(line, font);
        layout.beginLayout();
        int inLine = 0;
        for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
            // A width of 0 or less is treated as 1 pixel.
            l.setLineWidth(qMax(width, 1));
            ++inLine;
        }
        layout.endLayout();
        count += qMax(inLine, 1);
    }
    return count;
}

int& TfrmStatus::displayTurn()
{
    // One counter for the whole program: with several status windows, every ShowClock call from
    // any of them moves the same turn by one.
    static int turn = 0;
    return turn;
}

TfrmStatus::TfrmStatus(QMainWindow* owner)
    : TDockableForm(owner)
{
    setObjectName(QStringLiteral("frmStatus"));
    setWindowTitle(QStringLiteral("Status"));
    DisplayType = TDockFormDisplayKinds(dfdSmall) | dfdLarge;
    SetDisplayCaption(true);
    setFont(QApplication::font("QMenu"));
    // Label1 stays hidden, though openStatus still sets its text.
    Label1->hide();

    auto* small = new QVBoxLayout(pnlSmall);
    small->setContentsMargins(2, 2, 2, 2);
    small->setSpacing(0);
    for (int i = 0; i < 3; ++i) {
        lblStatSmallTime[i] = new QLabel(pnlSmall);
        lblStatSmallTime[i]->setObjectName(QStringLiteral("lblStatSmallTime%1").arg(i + 1));
        lblStatSmallTime[i]->setAlignment(Qt::AlignCenter);
        small->addWidget(lblStatSmallTime[i]);
    }

    // The large display's layout holds a stretch and the corner label: the lines go on top.
    auto* large = qobject_cast<QVBoxLayout*>(pnlLarge->layout());
    // Inserting at 0 to 2 puts the lines before the layout's existing stretch and corner label;
    // the memo follows at index 3.
    for (int i = 0; i < 3; ++i) {
        lblStatLargeTime[i] = new QLabel(pnlLarge);
        lblStatLargeTime[i]->setObjectName(QStringLiteral("lblStatLargeTime%1").arg(i + 1));
        lblStatLargeTime[i]->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        large->insertWidget(i, lblStatLargeTime[i]);
    }
    mem = new QPlainTextEdit(pnlLarge);
    mem->setObjectName(QStringLiteral("mem"));
    mem->setReadOnly(true);
    mem->setFrameShape(QFrame::NoFrame);
    mem->setFocusPolicy(Qt::NoFocus);
    // Fixed height with the scroll bar off; updateMemoScrollBar switches the bar from the wrapped
    // line count. Both backgrounds are transparent so the panel's palette shows through.
    mem->setFixedHeight(kMemoHeight);
    mem->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mem->viewport()->setAutoFillBackground(false);
    mem->setAutoFillBackground(false);
    large->insertWidget(3, mem);
    // Wrapping depends on width, so each resize of the memo recounts its lines through
    // eventFilter.
    mem->installEventFilter(this);
    resize(420, 260);
}

void TfrmStatus::LoadPropagationReport(const QString& userFolder)
{
    // A report of an older companion may hold millions of lines: only what a report can
    // hold is read.
    ShowSpaceWeather(ReadBoundedLines(userFolder + QStringLiteral("propagation.txt"), kReportBounds));
}

void TfrmStatus::ShowSpaceWeather(const QStringList& lines)
{
    // An empty line list keeps the previous memo and HF text.
    if (lines.isEmpty())
        return;
    const TSpaceWeatherText text =
        SpaceWeatherText(lines, GetLastPropagationUpdateTime(), GetGlobalHF(), zoneAbbreviation);
    mem->setPlainText(text.memo);
    // The new HF text shows from the next ShowClock call on.
    hf_ = text.hf;
    updateMemoScrollBar();
}

void TfrmStatus::updateMemoScrollBar()
{
    // The memo's lines as it shows them, long paragraphs wrapped at its width (without a
    // scroll bar).
    const int margin = static_cast<int>(2 * mem->document()->documentMargin());
    const int shown = WrappedLineCount(mem->toPlainText(), mem->font(), mem->contentsRect().width() - margin);
    // More than kStatusMemoLines wrapped lines (for example 11) turns the bar on; 10 or fewer turn
    // it off.
    mem->setVerticalScrollBarPolicy(shown > kStatusMemoLines ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

bool TfrmStatus::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mem && event->type() == QEvent::Resize)
        updateMemoScrollBar();
    // Every event still goes on to the base filter; nothing is consumed here.
    return TDockableForm::eventFilter(watched, event);
}

void TfrmStatus::ShowClock(const kivo::TTimeRec& time)
{
    int& turn = displayTurn();
    // A turn outside 0 to 5, which anyone holding displayTurn's reference could set, restarts at
    // 0.
    if (turn < 0 || turn >= kTurns)
        turn = 0;
    const std::array<QString, 3> lines = StatusLines(time, zoneAbbreviation, hf_, flux, kIndex, turn);
    for (int i = 0; i < 3; ++i) {
        lblStatSmallTime[i]->setText(lines[i]);
        lblStatLargeTime[i]->setText(lines[i]);
    }
    // Advanced after display, so turns 0 to 2 show flux and K and turns 3 to 5 the HF text: with a
    // tick each second, each holds for three seconds.
    turn = (turn + 1) % kTurns;
}

void TfrmStatus::SetColorScheme(int scheme)
{
    colorScheme_ = scheme;
    const TStatusColours colours = StatusColours(scheme);
    // Both panels get the same palette and boldness. Window and Base colour the backgrounds;
    // WindowText and Text colour the labels and the memo text.
    for (QFrame* panel : {pnlSmall, pnlLarge}) {
        panel->setAutoFillBackground(true);
        QPalette pal = panel->palette();
        pal.setColor(QPalette::Window, colours.panel);
        pal.setColor(QPalette::Base, colours.panel);
        pal.setColor(QPalette::WindowText, colours.font);
        pal.setColor(QPalette::Text, colours.font);
        panel->setPalette(pal);
        QFont font = panel->font();
        font.setBold(colours.bold);
        panel->setFont(font);
    }
}

// ------------------------------------------------------------------ the main window's command

namespace {

QAction* statusAction(const kivo::shell::TToolWindows& main)
{
    // Found by object name, so this is null until InstallStatusCommand has added the action.
    return main.frame().findChild<QAction*>(kStatusActionName);
}

void refresh(kivo::shell::TMainHost& main, TfrmStatus* status, bool loadReport)
{
    // Flux and K index are copied from the host's record on every refresh, so a changed record
    // shows on the next tick.
    status->flux = main.config().Flux;
    status->kIndex = main.config().KIndex;
    if (loadReport)
        status->LoadPropagationReport(main.userFolder());
    status->ShowClock(main.currentTime());
}

void closeStatus(kivo::shell::TMainHost& main, TfrmStatus* status)
{
    // Undocks before closing, then empties the tool slot so OpenStatusWindow returns null and the
    // next command opens a new window.
    main.UndockBeforeClose(status);
    status->Closing = true;
    status->close();
    main.setToolWindow(kivo::shell::TToolWindows::slotStatus, nullptr);
    if (QAction* action = statusAction(main))
        action->setChecked(false);
}

void openStatus(kivo::shell::TMainHost& main)
{
    auto* status = new TfrmStatus(&main.frame());
    status->lblCaption->setText(status->windowTitle());
    status->Label1->setText(status->windowTitle());
    // The window's own close request goes through the tool command, so it is closed the same way
    // as from the menu.
    status->OnCloseRequest = [&main](TDockableForm*) { main.ToolCommand(kivo::shell::TToolWindows::slotStatus); };
    status->zoneAbbreviation = main.timeZoneAbbreviation();
    // The report and clock are filled in before the window is shown.
    refresh(main, status, true);
    status->SetColorScheme(GetStatusBarColor());
    // The clock every second, and each propagation update.
    main.whenClockTicked(status, [&main, status] {
        // The zone abbreviation is re-read on every tick, but the report is reloaded only on
        // propagation updates.
        status->zoneAbbreviation = main.timeZoneAbbreviation();
        refresh(main, status, false);
    });
    // A propagation update reloads the report from the user folder along with the flux and K
    // index.
    QObject::connect(&main.propagation(), &TMainPropagation::spaceWeatherChanged, status,
                     [&main, status] { refresh(main, status, true); });
    // Once in the slot, OpenStatusWindow and the toggle command treat the window as open.
    main.setToolWindow(kivo::shell::TToolWindows::slotStatus, status);
    main.dockSites()->attach(status);
    main.frame().addDockWidget(Qt::TopDockWidgetArea, status);
    // Added to the top dock area and then floated, so the window starts as a floating window.
    status->setFloating(true);
    status->show();
    if (QAction* action = statusAction(main))
        action->setChecked(true);
}

} // namespace

TfrmStatus* OpenStatusWindow(const kivo::shell::TToolWindows& main)
{
    // qobject_cast gives null both for an empty slot and for a widget in it that is not a
    // TfrmStatus.
    return qobject_cast<TfrmStatus*>(main.toolWindow(kivo::shell::TToolWindows::slotStatus));
}

void InstallStatusCommand(kivo::shell::TMainHost& main)
{
    auto* action = new QAction(QStringLiteral("Status"), &main.frame());
    action->setObjectName(kStatusActionName);
    action->setCheckable(true);
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F3));
    // Put first in the View menu when the frame has one; otherwise it is added to the frame, which
    // keeps its shortcut active.
    if (QMenu* view = main.frame().findChild<QMenu*>(QStringLiteral("mnuView")))
        view->insertAction(view->actions().value(0), action);
    else
        main.frame().addAction(action);
    QObject::connect(action, &QAction::triggered, &main.frame(), [&main, action] {
        // Triggering has already toggled the check mark; it is reset to the current state, and
        // closeStatus or openStatus then sets the new one.
        action->setChecked(OpenStatusWindow(main) != nullptr);
        main.ToolCommand(kivo::shell::TToolWindows::slotStatus);
    });
    main.setToolWindowCommand(kivo::shell::TToolWindows::slotStatus, [&main] {
        if (TfrmStatus* open = OpenStatusWindow(main))
            closeStatus(main, open);
        else
            openStatus(main);
    });
}

} // namespace kivo::shell

#include "moc_k4_status.cpp"

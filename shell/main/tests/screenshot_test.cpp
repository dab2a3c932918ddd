// A picture of the main window with a few docked test tool windows, for a look at the desktop
// as a listener sees it. Runs only when KIVO_SCREENSHOT names the picture file (on a real
// display, e.g. under xvfb-run with QT_QPA_PLATFORM=xcb and a window manager); skipped
// otherwise. With KIVO_SCREENSHOT_MENU naming a menu ("mnuHelp") that menu is open in the
// picture, with the activity-log commands enabled.
// Beside it go pictures of the menu bar before the radios left a frequency ("-menus-empty"),
// of the Recall menu open once they did ("-menus-recall"), and of the main window after it was
// raised and activated, the floating windows still above it ("-raised").

#include "shell/bases/DockForm.h"
#include "shell/bases/TabHost.h"
#include "shell/main/k4_main.h"
#include "shell/bases/k4_main_docking.h"
#include "core/kivo4_settings.h"
#include "drivers/host/cat_common.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

TDockableForm* testWindow(TKIVO4MF& w, const QString& name, const QString& caption, const QString& large,
                          const QString& small)
{
    auto* form = new TDockableForm(&w);
    form->setObjectName(name);
    form->setWindowTitle(caption);
    QFont display(QStringLiteral("DejaVu Sans Mono"));
    display.setPointSize(11);
    display.setBold(true);
    form->Label1->setText(large);
    form->Label1->setFont(display);
    auto* smallText = new QLabel(small, form->pnlSmall);
    smallText->setFont(display);
    QPalette pal = smallText->palette();
    pal.setColor(QPalette::WindowText, QColor(0xFF, 0xD7, 0x00));
    smallText->setPalette(pal);
    form->pnlSmall->setAutoFillBackground(true);
    QPalette dark = form->pnlSmall->palette();
    dark.setColor(QPalette::Window, QColor(0x10, 0x18, 0x20));
    form->pnlSmall->setPalette(dark);
    auto* layout = new QHBoxLayout(form->pnlSmall);
    layout->addWidget(smallText);
    w.dockSites()->attach(form);
    w.addDockWidget(Qt::LeftDockWidgetArea, form);
    form->setFloating(true);
    form->show();
    return form;
}

} // namespace

TEST(Screenshot, MainWindowWithDockedToolWindows)
{
    const QString target = qEnvironmentVariable("KIVO_SCREENSHOT");
    if (target.isEmpty())
        GTEST_SKIP() << "set KIVO_SCREENSHOT to take the picture";

    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/kivo4/kivo4.svg")));
    const QString openMenu = qEnvironmentVariable("KIVO_SCREENSHOT_MENU");
    if (!openMenu.isEmpty())
        kivo::SetErrorLogEnabled(true);
    // A receiver on Radio 1, as the set-up wizard leaves it.
    kivo::radio::WriteReceiverEntry(kivo::radio::AssignedRadioKey(1),
                                    {"R8", QUuid("{BEF0DC3B-7AD2-4BC9-91B3-9A138E2DF947}"), "", 1});
    TKIVO4MF w(QStringList{});
    ASSERT_TRUE(kivo::test::waitUntil([&] { return w.startupCompleted(); }));
    w.setGeometry(20, 20, 1240, 740);
    // Another picture beside the first: `suffix` before the extension.
    const auto beside = [&](const QString& suffix) {
        QString file = target;
        return file.insert(file.lastIndexOf(u'.'), suffix);
    };
    kivo::test::waitUntil([] { return false; }, 500);
    ASSERT_TRUE(w.menuBar()->grab(QRect(0, 0, 360, w.menuBar()->height())).save(beside(QStringLiteral("-menus-empty"))));

    TDockableForm* radio = testWindow(w, "frmRadio1", "Radio 1", "9 580.000 kHz   AM   S9+10", "9 580.000 kHz  AM");
    TDockableForm* status = testWindow(w, "frmStatus", "Status", "UTC 19:42:07\nLocal 13:42:07 MST", "19:42:07 UTC");
    TDockableForm* map = testWindow(w, "frmMap", "World Map", "Home: Calgary  51N 115W", "");
    TDockableForm* prop = testWindow(w, "frmProp", "Propagation", "MUF 17.3 MHz  Flux 100  K 1", "");
    TDockableForm* places = testWindow(w, "frmPlaces", "Places Forecast", "10 MHz forecast for 12 UTC", "");
    TDockableForm* audio = testWindow(w, "frmAudio", "Audio", "Monitor  11025 Hz  16 bit", "");
    w.dockSites()->dockIntoP1(radio);
    w.dockSites()->dockIntoP1(status);
    w.dockSites()->dockIntoPanel(map);
    map->dockClient(prop);
    w.dockSites()->dockIntoPanel(audio);
    places->move(860, 420);

    // A document window, as a database window would sit in the main window.
    auto* table = new QTableWidget(6, 4);
    table->setHorizontalHeaderLabels({"kHz", "Station", "Language", "Target"});
    const char* rows[][4] = {{"5025", "R. Rebelde", "Spanish", "Caribbean"}, {"6070", "CFRX Toronto", "English", "NAm"},
                             {"7490", "WBCQ", "English", "NAm"}, {"9580", "R. Australia", "English", "Pacific"},
                             {"11735", "Zanzibar BC", "Swahili", "EAf"}, {"15190", "R. Inconfidencia", "Portuguese", "SAm"}};
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 4; ++c)
            table->setItem(r, c, new QTableWidgetItem(rows[r][c]));
    table->setWindowTitle("SWBC.db");
    QMdiSubWindow* sub = w.mdiArea()->addSubWindow(table);
    sub->resize(470, 250);
    sub->move(20, 20);
    sub->show();
    w.SetStatusText(1, "LAN");
    w.SetStatusText(2, "Idle");
    // What the radios left, for the Recall menu.
    for (int hz : {15190000, 11735000, 6070000, 5025000, 9580000})
        w.AddRecall(hz, 1);
    // The Recall menu open, with the corner of the main window around it.
    auto* recall = w.menuBar()->findChild<QMenu*>(QStringLiteral("mnuMainRecall"));
    ASSERT_NE(recall, nullptr);
    kivo::test::waitUntil([] { return false; }, 500);
    w.menuBar()->setActiveAction(recall->menuAction());
    kivo::test::waitUntil([] { return false; }, 1000);
    const QRect corner(w.frameGeometry().topLeft(), QSize(420, 260));
    ASSERT_TRUE(QGuiApplication::primaryScreen()
                    ->grabWindow(0, corner.x(), corner.y(), corner.width(), corner.height())
                    .save(beside(QStringLiteral("-menus-recall"))));
    w.menuBar()->setActiveAction(nullptr);
    recall->hide();

    if (!openMenu.isEmpty()) {
        auto* menu = w.menuBar()->findChild<QMenu*>(openMenu);
        ASSERT_NE(menu, nullptr) << openMenu.toStdString();
        kivo::test::waitUntil([] { return false; }, 500);
        w.menuBar()->setActiveAction(menu->menuAction());
    }
    kivo::test::waitUntil([] { return false; }, 1500);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    ASSERT_TRUE(shot.save(target));

    // The main window clicked to the front: the floating windows stay above it.
    if (!openMenu.isEmpty())
        w.menuBar()->setActiveAction(nullptr);
    w.raise();
    w.activateWindow();
    kivo::test::waitUntil([] { return false; }, 1500);
    const QRect frame = w.frameGeometry();
    ASSERT_TRUE(QGuiApplication::primaryScreen()
                    ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                    .save(beside(QStringLiteral("-raised"))));
    w.close();
}

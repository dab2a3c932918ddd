// The memory-channel window over the radio window with the test plug-in on a pseudo-terminal:
// "Read Memories" asks the driver, the window shows what the driver read, edits go back with
// "Write to Receiver" and "Erase Memory", the grid is saved as a ".mem" file, and only the radio's
// close closes the window, asking first about edits not written.

#include "shell/radio/k4_memchild_2.h"

#include "drivers/common/tests/test_driver.h"
#include "drivers/kivo_r8ab/kivo_r8ab_class.h"
#include "platform/gui/kivo_application.h"
#include "platform/serial/serial_line.h"
#include "shell/bases/k4_radio_messages.h"
#include "shell/radio/kivo_radio.h"
#include "shell/radio/tests/radio_test_support.h"
#include "shell/radio/tests/rx_dialogs_test_support.h"
#include "tools/rxemu/testing/emulator_process.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QHeaderView>
#include <QImage>
#include <QToolBar>
#include <QToolButton>
#include <QMenu>

using namespace kivo::radio;
using namespace kivo::radio::test;
using kivo::drivers::TMemoryChannelRec;
using kivo::drivers::test::CLSID_KivoTestReceiver;
using kivo::test::waitUntil;

namespace {

class MemoryWindowOnPty : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(registerPlugin(testPluginFile()));
        kivo::serial::setDevicePathForPort(1, receiver.device());
        kivo::KivoApplication::instance()->setErrorPresenter(
            [this](const QString&, const QString& message) { told << message; });
        mdi = new QMdiArea(&owner);
        owner.setCentralWidget(mdi);
        owner.resize(700, 420);
        owner.show();
        // As the main window does on "close memory window".
        QObject::connect(&messages, &TRadioMessages::memoryWindowCloseRequested, &owner, [this](qint64 id) {
            for (QMdiSubWindow* sub : mdi->subWindowList())
                if (TRadioMessages::WindowId(sub->widget()) == id) {
                    sub->widget()->setProperty("kivoClosing", true);
                    sub->close();
                }
        });
    }
    void TearDown() override
    {
        closeRadio(radio);
        kivo::KivoApplication::instance()->setErrorPresenter({});
    }

    void open()
    {
        TRadioServices s;
        s.createDriver = recordingDrivers(driver);
        radio = new TRadio(&owner, 1, {"Test", CLSID_KivoTestReceiver, "", 1}, &messages, s);
        ASSERT_TRUE(radio->Ok());
        ASSERT_EQ(kivo::radio::test::buildRadio(*radio), QString());
        radio->show();
        ASSERT_TRUE(waitUntil([this] { return radio->connection().connected(); }));
    }
    // "Read Memories" from the radio's menu, and the window the main window then opens.
    void readMemories()
    {
        QSignalSpy read(&messages, &TRadioMessages::memoriesRead);
        const QList<QAction*> items = radio->findChildren<QAction*>(QStringLiteral("acReadMemories"));
        ASSERT_EQ(items.size(), 2); // both step menus
        ASSERT_TRUE(items.front()->isVisible());
        items.front()->trigger();
        ASSERT_TRUE(waitUntil([&] { return !read.isEmpty(); }));
        EXPECT_EQ(read.front().front().toInt(), 1);
        window = new TMemChild2(*radio);
        // No modal question in a test: edits not written are given up.
        window->setAsk([](const QString&, QMessageBox::StandardButtons) { return QMessageBox::No; });
        window->showIn(mdi);
        window->subWindow()->resize(640, 300);
    }
    QStringList gridRow(int r) const
    {
        QStringList cells;
        for (int c = 0; c < window->grid()->columnCount(); ++c)
            cells << window->grid()->item(r, c)->text();
        return cells;
    }
    // The channels the driver holds now.
    QList<TMemoryChannelRec> driverChannels()
    {
        return *kivo::drivers::decodeChannelArray(radio->connection().GetAllMemories());
    }
    void picture(const QString& name)
    {
        const QString dir = qEnvironmentVariable("KIVO_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        waitUntil([] { return false; }, 300);
        window->subWindow()->grab().save(QStringLiteral("%1/%2.png").arg(dir, name));
    }

    TestReceiver receiver;
    QMainWindow owner;
    QMdiArea* mdi = nullptr;
    TRadioMessages messages;
    QPointer<TRadio> radio;
    QPointer<TMemChild2> window;
    kivo::com::ComPtr<RecordingDriver> driver;
    QStringList told;
};

} // namespace

TEST_F(MemoryWindowOnPty, ReadMemoriesOpensTheGridOfTheDriversChannels)
{
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(readMemories());
    EXPECT_TRUE(driver->sequence().contains("Command(0,3,0)"));
    EXPECT_EQ(window->windowTitle(), "Test Current Memories");
    QTableWidget* grid = window->grid();
    ASSERT_EQ(grid->rowCount(), 5);
    ASSERT_EQ(grid->columnCount(), 5);
    QStringList captions;
    for (int c = 0; c < grid->columnCount(); ++c)
        captions << grid->horizontalHeaderItem(c)->text();
    EXPECT_EQ(captions, QStringList({" ", "Freq", "Label", "Mode", "Squelch"}));
    EXPECT_EQ(gridRow(0), QStringList({"1", "7,100.000", "Forty", "USB", "10"}));
    EXPECT_EQ(gridRow(1), QStringList({"2", "9,650.000", "Radio", "AM", "0"}));
    EXPECT_EQ(gridRow(2), QStringList({"3", "", "", "", ""}));
    // Viewing at first: the editing actions hidden, the grid not editable.
    EXPECT_TRUE(window->acGrid()->isChecked());
    EXPECT_FALSE(window->acErase()->isVisible());
    EXPECT_FALSE(window->acWrite()->isVisible());
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    // The header beyond the last column is not the document window's purple (shown only until
    // a window paints its own contents).
    const QColor purple(0x80, 0x00, 0x80);
    const QImage header = grid->horizontalHeader()->grab().toImage();
    EXPECT_NE(header.pixelColor(header.width() - 4, header.height() / 2), purple);
    picture("memories-view");
}

TEST_F(MemoryWindowOnPty, EditsAreWrittenToTheReceiverAndReadBackEqual)
{
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(readMemories());
    window->acEdit()->trigger();
    EXPECT_EQ(window->acEdit()->text(), "Edit");
    EXPECT_TRUE(window->acErase()->isVisible());
    window->acInPlace()->trigger();
    QTableWidget* grid = window->grid();

    // The frequency of the empty channel 3 typed in its cell.
    grid->setCurrentCell(2, 1);
    grid->edit(grid->model()->index(2, 1));
    auto* editor = grid->findChild<QLineEdit*>(QStringLiteral("memTextEditor"));
    ASSERT_TRUE(editor);
    editor->setText(QStringLiteral("15,770"));
    // The editor hands its text over as the grid does when it closes.
    emit grid->itemDelegate()->commitData(editor);
    emit grid->itemDelegate()->closeEditor(editor);
    EXPECT_EQ(gridRow(2), QStringList({"3", "15,770.000", "", "AM", "0"}));
    // A label and a mode changed in the model as the editors do.
    EXPECT_TRUE(window->channels().setText(0, 2, "Forty m").isEmpty());
    EXPECT_TRUE(window->channels().setValue(0, 3, 4).isEmpty());
    EXPECT_TRUE(window->channels().modified());
    picture("memories-edit");

    ASSERT_NO_THROW(window->WriteToReceiver());
    EXPECT_TRUE(driver->sequence().contains("SetAllMemories"));
    EXPECT_FALSE(window->channels().modified());
    // Read again, the receiver's channels are the window's.
    const QList<TMemoryChannelRec> back = driverChannels();
    ASSERT_EQ(back.size(), 7);
    EXPECT_EQ(back.at(3).Frequency, 15770000);
    EXPECT_EQ(back.at(1).Label, "Forty m");
    EXPECT_EQ(back.at(1).Values[0], 4);
    for (int c = 1; c <= 5; ++c)
        EXPECT_EQ(back.at(c), window->channels().channel(c)) << c;

    // Erase sends its one channel at once.
    grid->setCurrentCell(1, 0);
    window->acErase()->trigger();
    EXPECT_TRUE(driver->sequence().contains("SetMemory(2)"));
    EXPECT_EQ(driverChannels().at(2).Frequency, -1);
    EXPECT_EQ(gridRow(1), QStringList({"2", "", "", "", ""}));
    EXPECT_FALSE(window->channels().modified());
    EXPECT_TRUE(told.isEmpty()) << told.join(u'\n').toStdString();
}

TEST_F(MemoryWindowOnPty, SavesTheGridAsAMemFile)
{
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(readMemories());
    QTemporaryDir dir;
    const QString name = window->memFileName(dir.filePath(QStringLiteral("mine.txt")));
    EXPECT_EQ(name, dir.filePath(QStringLiteral("mine_TEST.mem")));
    ASSERT_NO_THROW(window->SaveToFile(name));
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto rows = TMemoryChannels::readMemFile(file.readAll());
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 6);
    EXPECT_EQ(rows->at(1), gridRow(0));
    EXPECT_EQ(rows->at(5), gridRow(4));
    // A folder that does not exist is an error, not a silent loss.
    EXPECT_THROW(window->SaveToFile(dir.filePath(QStringLiteral("no/such/x.mem"))), std::exception);
}

TEST_F(MemoryWindowOnPty, OnlyTheRadiosCloseClosesItAskingAboutEditsFirst)
{
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(readMemories());
    QStringList asked;
    window->setAsk([&](const QString& text, QMessageBox::StandardButtons) {
        asked << text;
        return QMessageBox::Yes;
    });
    // The user's close is refused while the radio is open.
    window->subWindow()->close();
    EXPECT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(asked.isEmpty());

    EXPECT_TRUE(window->channels().setText(1, 1, "9,700").isEmpty());
    // The radio's close closes the window; the edit is offered and written before the driver goes.
    const kivo::com::ComPtr<RecordingDriver> d = driver;
    closeRadio(radio);
    ASSERT_TRUE(waitUntil([&] { return !window; }));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.front().contains("1 edited memory channels"));
    // Detach follows the driver's notice that its closing commands went out.
    EXPECT_TRUE(waitUntil([&] { return d->sequence().contains("Detach"); }));
    const QStringList calls = d->sequence();
    ASSERT_TRUE(calls.contains("SetAllMemories"));
    EXPECT_LT(calls.indexOf("SetAllMemories"), calls.indexOf("Detach"));
}

TEST_F(MemoryWindowOnPty, ProgramEndOffersUnwrittenEditsAndMayBeCancelled)
{
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(readMemories());
    EXPECT_TRUE(window->CloseQuery()); // nothing edited: no question
    QMessageBox::StandardButton answer = QMessageBox::Cancel;
    int asked = 0;
    window->setAsk([&](const QString&, QMessageBox::StandardButtons buttons) {
        ++asked;
        EXPECT_TRUE(buttons.testFlag(QMessageBox::Cancel));
        return answer;
    });
    EXPECT_TRUE(window->channels().setText(0, 2, "Changed").isEmpty());
    EXPECT_FALSE(window->CloseQuery());
    EXPECT_TRUE(window->channels().modified());
    answer = QMessageBox::No;
    EXPECT_TRUE(window->CloseQuery());
    EXPECT_FALSE(window->channels().modified());
    EXPECT_FALSE(driver->sequence().contains("SetAllMemories"));
    EXPECT_EQ(asked, 2);
}

TEST_F(MemoryWindowOnPty, ReadMemoriesIsOfferedOnlyWithMemoryChannels)
{
    ASSERT_NO_FATAL_FAILURE(open());
    for (QAction* a : radio->findChildren<QAction*>(QStringLiteral("acReadMemories")))
        EXPECT_TRUE(a->isVisible());
    // The driver's table changes to one without channels.
    driver->onState = [](QByteArray& state) {
        auto t = kivo::drivers::TControlTable::decode(state);
        t->Layout[kivo::drivers::TControlTable::kMemoryCount] = 0;
        state = t->encode();
    };
    ASSERT_EQ(driver->events->Notify(0, kivo::drivers::snControlsChanged, 0), kivo::com::S_OK);
    for (QAction* a : radio->findChildren<QAction*>(QStringLiteral("acReadMemories")))
        EXPECT_FALSE(a->isVisible());
}

// Every tool bar command can be reached inside the window, viewing and editing, at the size the
// window opens with and at the smallest the user can make it: a button lies inside the window's
// width, or the button is hidden and its command is in the tool bar's extension menu, whose
// button lies inside the window.
TEST_F(MemoryWindowOnPty, EveryToolBarCommandIsReachableInsideTheWindow)
{
    ASSERT_NO_FATAL_FAILURE(open());
    owner.resize(1000, 600);
    QSignalSpy read(&messages, &TRadioMessages::memoriesRead);
    radio->findChildren<QAction*>(QStringLiteral("acReadMemories")).front()->trigger();
    ASSERT_TRUE(waitUntil([&] { return !read.isEmpty(); }));
    // Opened as the main window opens it, at its own size.
    window = new TMemChild2(*radio);
    window->setAsk([](const QString&, QMessageBox::StandardButtons) { return QMessageBox::No; });
    window->showIn(mdi);
    QMdiSubWindow* sub = window->subWindow();
    EXPECT_TRUE(waitUntil([&] { return window->size() == QSize(560, 360); }))
        << "opens at its own size, not shrunk to its contents: " << window->width() << " x " << window->height();
    auto* bar = window->findChild<QToolBar*>(QStringLiteral("tbar"));
    ASSERT_NE(bar, nullptr);

    struct Case {
        const char* what;
        bool editing;
        bool smallest;
    } const cases[] = {{"viewing, as opened", false, false},
                       {"editing, as opened", true, false},
                       {"editing, smallest", true, true},
                       {"viewing, smallest", false, true}};
    const QSize opened = sub->size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (window->acEdit()->isChecked() != c.editing)
            window->acEdit()->trigger();
        sub->resize(c.smallest ? sub->minimumSizeHint() : opened);
        EXPECT_LE(sub->width(), mdi->viewport()->width()) << "the window fits the main window's work area";
        QString why;
        EXPECT_TRUE(waitUntil([&] {
            QCoreApplication::processEvents();
            why.clear();
            const QRect inside = window->rect();
            auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
            const bool moreShown = more && more->isVisible()
                && inside.contains(QRect(more->mapTo(window, QPoint(0, 0)), more->size()));
            if (!inside.contains(QRect(bar->mapTo(window, QPoint(0, 0)), bar->size())))
                why += QStringLiteral("the tool bar runs past the window; ");
            for (QAction* a : bar->actions()) {
                if (!a->isVisible())
                    continue;
                QWidget* button = bar->widgetForAction(a);
                const bool shown = button && button->isVisible()
                    && inside.contains(QRect(button->mapTo(window, QPoint(0, 0)), button->size()));
                const bool inMenu = moreShown && more->menu() && more->menu()->actions().contains(a);
                if (!shown && !inMenu)
                    why += a->text() + QStringLiteral(" cannot be reached; ");
            }
            return why.isEmpty();
        })) << why.toStdString() << " window " << window->width() << " wide";
        picture(QStringLiteral("memories-toolbar-%1%2").arg(c.editing ? "edit" : "view", c.smallest ? "-smallest" : ""));
    }
}

// ---- The R8B's thousand memories on its emulator --------------------------------------------------

TEST(MemoryWindowOnR8Emulator, AnR8BsThousandMemoriesAreReadChangedAndWrittenBack)
{
    ASSERT_TRUE(registerPlugin(kivo::test::programFolder() + "/kivo_r8ab.so"));
    kivo::rxemu::testing::EmulatorProcess emu("rxemu_r8", {"--model", "r8b", "--channels", "12"});
    ASSERT_FALSE(emu.device().isEmpty());
    kivo::serial::setDevicePathForPort(1, emu.device());
    QMainWindow owner;
    auto* mdi = new QMdiArea(&owner);
    owner.setCentralWidget(mdi);
    owner.show();
    TRadioMessages messages;
    // The R8 offers its options on its first connect: taken as they come.
    OptionsAnswerer options(pressOk);
    QPointer<TRadio> radio = new TRadio(&owner, 1, {"R8B", kivo::drivers::r8ab::CLSID_KivoR8AB, "", 1}, &messages);
    ASSERT_TRUE(radio->Ok());
    ASSERT_EQ(kivo::radio::test::buildRadio(*radio), QString());
    radio->show();
    ASSERT_TRUE(waitUntil([&] { return radio->connection().connected(); }));

    // "Read Memories" from the radio's menu once the receiver's table offers memories.
    const auto readMemories = [&] {
        QSignalSpy read(&messages, &TRadioMessages::memoriesRead);
        QAction* item = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            const QList<QAction*> items = radio->findChildren<QAction*>(QStringLiteral("acReadMemories"));
            item = items.isEmpty() ? nullptr : items.front();
            return item && item->isVisible();
        }, 8000));
        if (!item)
            return false;
        item->trigger();
        return waitUntil([&] { return !read.isEmpty(); }, 30000);
    };
    ASSERT_TRUE(readMemories());
    QPointer<TMemChild2> window = new TMemChild2(*radio);
    window->setAsk([](const QString&, QMessageBox::StandardButtons) { return QMessageBox::No; });
    window->showIn(mdi);
    ASSERT_EQ(window->grid()->rowCount(), 1000);
    EXPECT_EQ(window->grid()->item(0, 1)->text(), "5,000.000");
    EXPECT_EQ(window->grid()->item(11, 1)->text(), "5,055.000");
    EXPECT_EQ(window->grid()->item(12, 1)->text(), "");

    // A few changed: one channel retuned, an empty one given a frequency.
    window->acEdit()->trigger();
    EXPECT_EQ(window->channels().setText(3, 1, QStringLiteral("6,100")), QString());
    EXPECT_EQ(window->channels().setText(500, 1, QStringLiteral("11,955")), QString());
    ASSERT_NO_THROW(window->WriteToReceiver());
    EXPECT_FALSE(window->channels().modified());

    // Read again from the receiver: what the window wrote.
    ASSERT_TRUE(readMemories());
    const QList<TMemoryChannelRec> back = *kivo::drivers::decodeChannelArray(radio->connection().GetAllMemories());
    ASSERT_EQ(back.size(), 1001);
    EXPECT_EQ(back.at(0).Frequency, 5'000'000);
    EXPECT_EQ(back.at(3).Frequency, 6'100'000);
    EXPECT_EQ(back.at(11).Frequency, 5'055'000);
    EXPECT_EQ(back.at(500).Frequency, 11'955'000);
    EXPECT_EQ(back.at(12).Frequency, -1);
    closeRadio(radio);
}

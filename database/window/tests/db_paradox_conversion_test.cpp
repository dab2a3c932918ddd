// The database window asked to open a database the older program left in the Paradox format:
// it offers to convert it, opens the converted table with its definition, view and columns,
// and leaves every file as it was when the listener says No, cancels, or the table cannot be
// read.

#include "database/convert/paradox_conversion.h"
#include "database/convert/tests/old_paradox_database.h"
#include "database/window/db_child.h"
#include "database/window/db_paradox_conversion.h"
#include "tests/support/kivo_test_support.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace kivo::database;
using namespace kivo::database::fixtures;

namespace {

// Each test writes an old table with WriteOldDatabase, then either opens it through
// TDBChild::OpenData with the confirm and error callbacks swapped for recorders, or calls
// OfferParadoxConversion directly with a TParadoxOffer. FolderSnapshot, taken before and compared
// after, checks that a refused, unreadable or cancelled conversion changes no file. The cancel
// test wraps ConvertParadoxTable so that its progress callback stalls, while a 20 ms timer finds
// the modal dialog, takes its picture and clicks Cancel.
QString paradoxHome()
{
    return kivo::test::homeFolder();
}

// The callbacks capture a raw pointer to this struct, so it lives on the heap and keeps the same
// address after openParadox returns it.
struct ParadoxOpened {
    std::unique_ptr<TDBChild> window;
    QStringList questions;
    QStringList errors;
    bool opened = false;
};

std::unique_ptr<ParadoxOpened> openParadox(const QString& file, bool answer)
{
    auto o = std::make_unique<ParadoxOpened>();
    o->window = std::make_unique<TDBChild>();
    // Kept off so that a close does not delete a window the unique_ptr still owns.
    o->window->setAttribute(Qt::WA_DeleteOnClose, false);
    o->window->setShowError([p = o.get()](const QString& text) { p->errors << text; });
    // Each offer is recorded and answered with the fixed answer, so a test can count the questions
    // asked.
    o->window->setAskConfirm([p = o.get(), answer](const QString& text) {
        p->questions << text;
        return answer;
    });
    o->opened = o->window->OpenData(paradoxHome() + u'/', file);
    // Only an opened window is sized and shown, ready for the screenshot.
    if (o->opened) {
        o->window->resize(900, 500);
        o->window->show();
    }
    return o;
}

} // namespace

TEST(DatabaseWindowParadox, OpensAnOldDatabaseOnceItIsConverted)
{
    WriteOldDatabase(paradoxHome(), 600);
    auto o = openParadox("Stations.db", true);
    ASSERT_TRUE(o->opened) << o->errors.join('\n').toStdString();
    // Exactly one question, the conversion offer, which names the converted file in quotes.
    ASSERT_EQ(o->questions.size(), 1);
    EXPECT_TRUE(o->questions[0].contains(QLatin1String("\"Stations.paradox.db\""))) << o->questions[0].toStdString();
    TDBChild& w = *o->window;
    ASSERT_TRUE(w.table().isOpen());
    EXPECT_EQ(w.model()->rowCount(), 600);
    // The definition's roles and labels, the view state's row and order.
    EXPECT_EQ(w.roleIndex(frFrequency), w.table().fieldIndex("FREQ"));
    EXPECT_TRUE(w.timeIndexEnabled());
    EXPECT_EQ(w.model()->headerData(w.model()->columnOfField("STATION"), Qt::Horizontal).toString(), "Label STATION");
    EXPECT_EQ(w.model()->keyOf(w.grid()->currentIndex().row()), OldUnique(300));
    EXPECT_EQ(w.table().indexName(), QStringLiteral("FREQ"));
    // The long memo came from the ".MB" (found by its number in the primary order).
    w.table().setIndexName(QString());
    ASSERT_TRUE(w.table().findKey({OldUnique(9)}));
    EXPECT_EQ(w.table().field(w.table().fieldIndex("NOTES")).asString(), QString::fromLatin1(OldNotes(9)));
    EXPECT_TRUE(QFile::exists(paradoxHome() + "/Stations.paradox.db"));
    EXPECT_TRUE(o->errors.isEmpty()) << o->errors.join('\n').toStdString();
    kivo::test::screenshot(w, "database-window-converted-paradox.png");
}

TEST(DatabaseWindowParadox, NoOrATableThatCannotBeReadLeavesEveryFileAsItWas)
{
    struct Case {
        const char* what;
        bool answer;
        bool encrypt;
        const char* error;  // shown; nullptr: nothing shown
    };
    // Two cases: a refused offer that shows nothing, and an accepted offer on a table with four
    // bytes overwritten at offset 0x25, whose error must mention a password.
    for (const Case& c : {Case{"No", false, false, nullptr}, Case{"encrypted", true, true, "password"}}) {
        SCOPED_TRACE(c.what);
        // Each case gets its own subfolder, so neither snapshot sees the other case's files.
        const QString folder = paradoxHome() + "/" + QString::fromLatin1(c.what);
        QDir().mkpath(folder);
        const QString table = WriteOldDatabase(folder, 40);
        if (c.encrypt) {
            QFile f(table);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.seek(0x25);
            f.write(QByteArray::fromHex("12345678"));
        }
        // Taken after the table is damaged, so only changes made by OpenData count.
        const auto before = FolderSnapshot(folder);
        auto o = std::make_unique<TDBChild>();
        o->setAttribute(Qt::WA_DeleteOnClose, false);
        QStringList errors;
        o->setShowError([&](const QString& text) { errors << text; });
        o->setAskConfirm([&](const QString&) { return c.answer; });
        EXPECT_FALSE(o->OpenData(folder + u'/', "Stations.db"));
        EXPECT_FALSE(o->table().isOpen());
        o->close();
        if (c.error) {
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors[0].contains(QLatin1String(c.error))) << errors[0].toStdString();
        } else {
            EXPECT_TRUE(errors.isEmpty());
        }
        EXPECT_EQ(FolderSnapshot(folder), before);
    }
}

TEST(DatabaseWindowParadox, TheProgressDialogFollowsTheConversionAndCancelStopsIt)
{
    const QString table = WriteOldDatabase(paradoxHome(), 30000);
    const auto before = FolderSnapshot(paradoxHome());
    int maximumSeen = 0;
    bool pictured = false;
    QTimer watch;
    // Started before OfferParadoxConversion, the timer fires while that call has not yet returned,
    // which is when the dialog is the active modal widget.
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        // Other modal widgets and a hidden dialog are ignored.
        if (!dialog || dialog->objectName() != "dlgParadoxConversion" || !dialog->isVisible())
            return;
        maximumSeen = std::max(maximumSeen, dialog->maximum());
        // Once rows are under way: a picture, then Cancel as the listener clicks it.
        if (dialog->value() > 0 && !pictured) {
            pictured = true;
            kivo::test::screenshot(*dialog, "paradox-conversion-progress.png");
            if (auto* cancel = dialog->findChild<QPushButton*>())
                QTest::mouseClick(cancel, Qt::LeftButton);
        }
    });
    watch.start();
    QStringList errors;
    TParadoxOffer offer{[](const QString&) { return true; }, [&](const QString& text) { errors << text; }, {}};
    // The conversion holds after its first rows until the cancel comes (30 s at most), so the
    // listener's click always lands while rows are still to be written.
    offer.convert = [](const QString& path, const TDBDefinition* definition, const TParadoxConversionProgress& progress) {
        // The copy forwards each position to the dialog, then waits in 5 ms steps while 0 < done <
        // total, until cancel is set or 30 s pass; done 0 and done == total pass straight through.
        TParadoxConversionProgress held = progress;
        held.position = [progress](qint64 done, qint64 total) {
            progress.position(done, total);
            const QDeadlineTimer deadline(30000);
            while (done > 0 && done < total && !progress.cancel->load() && !deadline.hasExpired())
                QThread::msleep(5);
        };
        return ConvertParadoxTable(path, definition, held);
    };
    // No parent widget; after the cancel the call returns false.
    const bool converted = OfferParadoxConversion(nullptr, table, OldDefinition(), offer);
    watch.stop();
    EXPECT_TRUE(pictured);
    EXPECT_FALSE(converted);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // The dialog's maximum is the row count, 30000.
    EXPECT_EQ(maximumSeen, 30000);
    // A cancelled conversion leaves the folder exactly as it was.
    EXPECT_EQ(FolderSnapshot(paradoxHome()), before);
}

TEST(DatabaseWindowParadox, TheProgressDialogClosesWhenTheConversionIsDone)
{
    const QString table = WriteOldDatabase(paradoxHome(), 500);
    QStringList errors;
    // Unlike the cancel test, the convert member is left empty.
    EXPECT_TRUE(OfferParadoxConversion(nullptr, table, OldDefinition(),
                                       {[](const QString&) { return true; },
                                        [&](const QString& text) { errors << text; }, {}}));
    // After success the file at the table's path no longer reads as Paradox.
    EXPECT_FALSE(IsParadoxTable(table));
    // No modal widget remains once the call returns, so the dialog has closed.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(errors.isEmpty());
}

// Rows dragged from one database window into another whose table describes stations
// differently, and station entries of a frequency list pasted from the clipboard. The drops go
// through the grid's drop handlers with the data a drag from the source window carries; what
// the target posted is read back with the sqlite3 tool.

#include "database/window/db_child.h"
#include "database/window/db_row_transfer.h"
#include "database/window/tests/drag_drop_tables.h"
#include "shell/common/station_rows_mime.h"
#include "tests/support/kivo_test_support.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QToolBar>

#include <gtest/gtest.h>

#include <memory>

using namespace kivo::database;
using namespace kivo::database::testing;
namespace kdb = kivo::kdb;
using kivo::TDragDropFieldStructure;
using kivo::TDragDropRecord;
using kivo::kDragFieldText;

namespace {

struct TransferWindow {
    std::unique_ptr<TDBChild> w;
    QStringList errors;

    TDBRowTransfer& transfer() { return *w->rowTransfer(); }
};

std::unique_ptr<TransferWindow> openTransferWindow(const QString& path)
{
    auto o = std::make_unique<TransferWindow>();
    o->w = std::make_unique<TDBChild>();
    // The unique_ptr owns the window, so closing it must not also delete it.
    o->w->setAttribute(Qt::WA_DeleteOnClose, false);
    // The lambda captures the raw TransferWindow pointer rather than `o`. This pointer stays valid
    // after `o` is returned, because the heap object does not move; that is why the helper returns
    // a unique_ptr and not a value.
    o->w->setShowError([p = o.get()](const QString& text) { p->errors << text; });
    const QFileInfo file(path);
    // OpenData takes the folder with a trailing slash and the bare file name separately. EXPECT
    // rather than ASSERT because the helper returns a value: a failed open is recorded and the
    // broken window is still returned.
    EXPECT_TRUE(o->w->OpenData(file.absolutePath() + u'/', file.fileName()));
    o->w->resize(900, 420);
    o->w->show();
    // The scan must end and pending events be handled before a test moves to a row or builds drag
    // data, so the grid holds its rows.
    o->w->waitForScan();
    QApplication::processEvents();
    return o;
}

// Makes model row `row` of the source current.
void moveTo(TDBChild& w, int row)
{
    w.grid()->setCurrentIndex(w.model()->index(row, 0));
}

// Selects the model rows `rows`, one click each, as the listener picks them with Ctrl.
void selectRows(TDBChild& w, const QList<int>& rows)
{
    // Multi execute makes the drag carry the selected rows. With it off, as in the second half of
    // the third test, the drag carries only the current row.
    w.acEnableMultiExecute(true);
    // Each row is added with its own Select call, so the list order is the selection order. The
    // second test relies on this when it expects {2, 0, 1} to be posted as Gamma, Alpha, Beta.
    for (int row : rows)
        w.grid()->selectionModel()->select(w.model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Drags from `source` and drops on `target` as the grid's drag events do.
bool dragAndDrop(TransferWindow& source, TransferWindow& target)
{
    // The unique_ptr takes the QMimeData that dragMimeData hands over and frees it after the drop.
    std::unique_ptr<QMimeData> mime(source.transfer().dragMimeData());
    // As a real drag does, the drop is only tried after drag-over has accepted. A refusal there
    // returns false without calling GridDragDrop.
    if (!target.transfer().GridDragOver(source.w->grid(), mime.get()))
        return false;
    return target.transfer().GridDragDrop(source.w->grid(), mime.get());
}

// ON and UNIQUE are quoted because they are SQL keywords. Ordering by UNIQUE lists rows in the
// order they were posted. The sqlite3 tool prints fields separated by '|', with an empty field
// leaving nothing between two bars.
const QString kUtilityColumns =
    "SELECT QRG, EMISSION, STATION, \"ON\", OFF, SITE, LATITUDE, LONGITUDE, LANGUAGE FROM data ORDER BY \"UNIQUE\"";

using kivo::test::screenshot;

} // namespace

TEST(RowTransfer, OneDroppedRowOpensTheEditPageOnANewRowInTheTargetsTerms)
{
    auto source = openTransferWindow(MakeBroadcastList("Broadcast.db"));
    const QString targetPath = MakeUtilityList("Utility.db");
    auto target = openTransferWindow(targetPath);
    // Hiding the tool bar first means the later toolbarShown check proves that the drop itself
    // showed it.
    target->w->setToolbarShown(false);
    moveTo(*source->w, 0);

    ASSERT_TRUE(dragAndDrop(*source, *target));
    // The new row waits on the edit page, unposted, with the tool bar shown to post it.
    EXPECT_EQ(target->w->table().state(), kdb::DataSetState::Insert);
    EXPECT_EQ(target->w->page(), TDBPage::Edit);
    EXPECT_TRUE(target->w->toolbarShown());
    // The editors are read by the target's field names: the source row's values land under
    // EMISSION and SITE.
    EXPECT_EQ(target->w->editPanel()->editorText("EMISSION"), "A3E");
    EXPECT_EQ(target->w->editPanel()->editorText("SITE"), "Port Halvard");
    // Nothing is written to the file until postEdit, so the table is still empty here.
    EXPECT_EQ(Sqlite(targetPath, "SELECT count(*) FROM data"), "0");
    screenshot(*target->w, "row-dropped-edit-page.png");

    ASSERT_TRUE(target->w->postEdit());
    EXPECT_EQ(Sqlite(targetPath, kUtilityColumns), "9.5|A3E|Radio Alpha|0930|1045|Port Halvard|52N00|00300W|English");
    EXPECT_TRUE(target->errors.isEmpty()) << target->errors.join(u'\n').toStdString();
}

TEST(RowTransfer, SelectedRowsArePostedInTheOrderTheyWereSelected)
{
    auto source = openTransferWindow(MakeBroadcastList("Broadcast.db"));
    const QString targetPath = MakeUtilityList("Utility.db");
    auto target = openTransferWindow(targetPath);
    // Clicking the STATION title sorts the target by that index. The later check shows that
    // posting the dropped rows leaves this order in place.
    target->w->gridTitleClick(target->w->model()->columnOfField("STATION"));
    ASSERT_EQ(target->w->table().indexName(), "STATION");
    moveTo(*source->w, 2);
    selectRows(*source->w, {2, 0, 1});

    ASSERT_TRUE(dragAndDrop(*source, *target));
    // UNIQUE order gives Gamma, Alpha, Beta. This matches the selection order 2, 0, 1, not the
    // source order and not the target's STATION order.
    EXPECT_EQ(Sqlite(targetPath, "SELECT STATION, QRG, EMISSION FROM data ORDER BY \"UNIQUE\""),
              "Radio Gamma|6.07|J3E\nRadio Alpha|9.5|A3E\nRadio Beta|15.12|DRM");
    // Posted, not waiting: the window browses its rows in its own order again.
    EXPECT_EQ(target->w->table().state(), kdb::DataSetState::Browse);
    EXPECT_EQ(target->w->table().indexName(), "STATION");
    EXPECT_EQ(target->w->model()->rowCount(), 3);
    EXPECT_TRUE(target->errors.isEmpty());
}

TEST(RowTransfer, TheFirstRowThatDoesNotFitEndsTheDropAndTheRowsBeforeItStay)
{
    auto source = openTransferWindow(MakeBroadcastList("Broadcast.db"));
    const QString targetPath = MakeUtilityList("Utility.db");
    auto target = openTransferWindow(targetPath);
    moveTo(*source->w, 0);
    // Row 4's station name is longer than the target's STATION field.
    selectRows(*source->w, {0, 3, 1});

    // The result is deliberately not checked, because this drop posts some rows and then stops.
    dragAndDrop(*source, *target);
    // Row 0 is posted; row 3 fails, and row 1, selected after it, is never tried.
    EXPECT_EQ(Sqlite(targetPath, "SELECT STATION FROM data"), "Radio Alpha");
    ASSERT_EQ(target->errors.size(), 1);
    EXPECT_TRUE(target->errors[0].contains("'STATION'")) << target->errors[0].toStdString();
    EXPECT_EQ(target->w->table().state(), kdb::DataSetState::Browse);

    // A single row that does not fit leaves no new row behind either.
    target->errors.clear();
    // With multi execute off, the drag carries only current row 3, so the drop itself reports
    // false.
    source->w->acEnableMultiExecute(false);
    moveTo(*source->w, 3);
    EXPECT_FALSE(dragAndDrop(*source, *target));
    ASSERT_EQ(target->errors.size(), 1);
    EXPECT_TRUE(target->errors[0].contains("'STATION'"));
    EXPECT_EQ(target->w->table().state(), kdb::DataSetState::Browse);
    EXPECT_NE(target->w->page(), TDBPage::Edit);
    // The one row from the first drop is still the only row.
    EXPECT_EQ(Sqlite(targetPath, "SELECT count(*) FROM data"), "1");
}

TEST(RowTransfer, DropsAreTakenOnlyFromAnotherDatabaseGridIntoAWritableWindow)
{
    auto source = openTransferWindow(MakeBroadcastList("Broadcast.db"));
    const QString readOnlyPath = MakeUtilityList("ReadOnly.db", true);
    auto readOnly = openTransferWindow(readOnlyPath);
    auto writable = openTransferWindow(MakeUtilityList("Utility.db"));
    auto inserting = openTransferWindow(MakeUtilityList("Inserting.db"));
    // The Insert button leaves this window holding an unposted new row, one of the cases that must
    // refuse drops.
    inserting->w->dbnavClick(TNavButton::Insert);
    moveTo(*source->w, 0);
    // One drag payload from source row 0 is shared by every case; only the target, the sender or
    // the data differs.
    std::unique_ptr<QMimeData> rows(source->transfer().dragMimeData());
    // Plain text with none of the station-rows format.
    QMimeData text;
    text.setText("9500 kHz");

    struct Case {
        const char* what;
        TransferWindow* target;
        QObject* from;
        const QMimeData* mime;
    } cases[] = {
        {"onto a read-only window", readOnly.get(), source->w->grid(), rows.get()},
        {"onto the grid the rows come from", source.get(), source->w->grid(), rows.get()},
        {"onto a window with an unposted new row", inserting.get(), source->w->grid(), rows.get()},
        {"from something that is not a database grid", writable.get(), source->w->toolBar(), rows.get()},
        {"from another program", writable.get(), nullptr, rows.get()},
        {"without rows", writable.get(), source->w->grid(), &text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const kdb::DataSetState state = c.target->w->table().state();
        // Each case is refused by both handlers, and the target's dataset state before and after
        // must match.
        EXPECT_FALSE(c.target->transfer().GridDragOver(c.from, c.mime));
        EXPECT_FALSE(c.target->transfer().GridDragDrop(c.from, c.mime));
        EXPECT_EQ(c.target->w->table().state(), state);
    }
    EXPECT_EQ(Sqlite(readOnlyPath, "SELECT count(*) FROM data"), "0");
    // The same payload and sender are accepted by a plain writable window, so each refusal above
    // comes from its case, not from the data.
    EXPECT_TRUE(writable->transfer().GridDragOver(source->w->grid(), rows.get()));
}

TEST(RowTransfer, DamagedRowDataIsRefusedWithAMessage)
{
    auto source = openTransferWindow(MakeBroadcastList("Broadcast.db"));
    const QString targetPath = MakeUtilityList("Utility.db");
    auto target = openTransferWindow(targetPath);
    moveTo(*source->w, 0);
    std::unique_ptr<QMimeData> good(source->transfer().dragMimeData());
    // These are the raw bytes the drag stores under the station-rows MIME type.
    const QByteArray payload = good->data(kivo::kStationRowsMimeType);
    // The token alone, followed by four raw bytes given in hex.
    QByteArray hugeCount = kivo::StationRowsToken();
    hugeCount += QByteArray::fromHex("ffffff7f");

    // Four damaged payloads: the good one without its last 5 bytes, only its first 18 bytes, the
    // token with those four bytes, and a well-formed envelope whose one entry is not a row.
    const QByteArray damaged[] = {payload.left(payload.size() - 5), payload.left(18), hugeCount,
                                  kivo::EncodeStationRows({QByteArray("not a row")})};
    for (const QByteArray& bytes : damaged) {
        QMimeData mime;
        mime.setData(kivo::kStationRowsMimeType, bytes);
        // The drop handler is called directly, without drag-over, so its own checks must refuse
        // the data.
        EXPECT_FALSE(target->transfer().GridDragDrop(source->w->grid(), &mime));
        EXPECT_EQ(target->w->table().state(), kdb::DataSetState::Browse);
    }
    // There is one message for each damaged payload.
    EXPECT_EQ(target->errors.size(), 4);
    EXPECT_EQ(Sqlite(targetPath, "SELECT count(*) FROM data"), "0");
}

TEST(RowTransfer, PastedStationEntriesBecomeNewRowsWithNothingInvented)
{
    struct Case {
        const char* what;
        const char* clipboard;
        bool offered;
        const char* posted; // kUtilityColumns; null: nothing happens
    } cases[] = {
        {"a full entry",
         "Frequency: 11790 [kHz]\n"
         "Station: Radio Meridian\n"
         "Tx-Site: Port Halvard\n"
         "Country: Norland\n"
         "Language: English\n"
         "Target area: Europe\n"
         "Time: 06.00-07.30\n"
         "Modulation: SSB\n"
         "Remarks: relay of the home service\n"
         "(C) 2026 Klingenfuss Publications\n"
         "Station: Not Part Of The Entry\n",
         true, "11.79|J3E|Radio Meridian|0600|0730|Port Halvard|||English"},
        {"an entry without station, times or place",
         "Frequency: 4625 [kHz]\r\nModulation: CW\r\nRemarks: buzzer\r\n(C) Klingenfuss\r\n", true, "4.625|A1A|||||||"},
        {"a call sign in front of the station",
         "Frequency: 8453 [kHz]\nStation: Nordby Radio\nCall: XYZ9\nModulation: FAX\n(C) Klingenfuss\n", true,
         "8.453||XYZ9 Nordby Radio||||||"},
        {"a list that is not that one", "Frequency: 9500 [kHz]\nStation: Radio Alpha\n", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh target list and closes it at the end, so no case sees another's
        // rows.
        const QString path = MakeUtilityList("Utility.db");
        auto target = openTransferWindow(path);
        QGuiApplication::clipboard()->setText(QString::fromLatin1(c.clipboard));
        // Popping the grid menu sets whether the paste action is visible, so this comes before the
        // isVisible check.
        target->transfer().popGridPopup();
        EXPECT_EQ(target->transfer().acPasteKlingenfuss()->isVisible(), c.offered);
        target->transfer().acPasteKlingenfussExecute();
        if (!c.posted) {
            EXPECT_EQ(target->w->table().state(), kdb::DataSetState::Browse);
            EXPECT_EQ(target->w->page(), TDBPage::Grid);
        } else {
            EXPECT_EQ(target->w->page(), TDBPage::Edit);
            ASSERT_TRUE(target->w->postEdit()) << target->errors.join(u'\n').toStdString();
            EXPECT_EQ(Sqlite(path, kUtilityColumns), QString::fromLatin1(c.posted));
        }
        target->w->CloseData();
    }
}

TEST(RowTransfer, TheGridMenuOffersPastingOnlyWhereItCanBeDone)
{
    auto readOnly = openTransferWindow(MakeUtilityList("ReadOnly.db", true));
    auto writable = openTransferWindow(MakeUtilityList("Utility.db"));
    QGuiApplication::clipboard()->setText("Frequency: 9500 [kHz]\nStation: Radio Alpha\n(C) Klingenfuss\n");
    readOnly->transfer().popGridPopup();
    EXPECT_FALSE(readOnly->transfer().acPasteKlingenfuss()->isVisible());
    // Running the hidden action on a read-only window must still leave it browsing.
    readOnly->transfer().acPasteKlingenfussExecute();
    EXPECT_EQ(readOnly->w->table().state(), kdb::DataSetState::Browse);

    writable->transfer().popGridPopup();
    EXPECT_TRUE(writable->transfer().acPasteKlingenfuss()->isVisible());
    QMenu* menu = writable->transfer().popGrid();
    // The menu opens at a point inside the grid's viewport, in global coordinates.
    menu->popup(writable->w->grid()->viewport()->mapToGlobal(QPoint(40, 30)));
    QApplication::processEvents();
    EXPECT_TRUE(menu->isVisible());
    // The window with its menu open, as the listener sees it.
    screenshot(*writable->w, "grid-paste-window.png");
    screenshot(*menu, "grid-paste-menu.png");
    menu->hide();
}

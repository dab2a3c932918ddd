/*
 * Asks whether a Paradox table should be converted and, on Yes, runs the conversion on a worker
 * thread while a local event loop keeps a modal progress dialog moving. The worker and the GUI
 * thread share only atomics (cancel, done, total, finished) and the result, which the GUI thread
 * reads only after the join. A 50 ms timer copies the worker's position into the dialog and quits
 * the loop once the worker has set finished. The Cancel button only sets the atomic flag that
 * reaches the conversion through TParadoxConversionProgress.
 */
#include "database/window/db_paradox_conversion.h"

#include "database/convert/paradox_conversion.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <thread>

namespace kivo::database {

QString ParadoxConversionQuestion(const QString& tablePath)
{
    // The question names only the file, and the kept name from ParadoxKeptName is cut to its file
    // name the same way.
    const QString name = QFileInfo(tablePath).fileName();
    return QCoreApplication::translate("TDBChild",
               "\"%1\" is a table of the older Paradox format, which this program does not open.\n\n"
               "Convert it to this program's format? Its rows go into a new table of the same name; "
               "the Paradox files are kept beside it, unchanged, as \"%2\" (and its .PX and .MB files "
               "the same way). The definition, view and columns stay with the new table.")
        .arg(name, QFileInfo(ParadoxKeptName(tablePath)).fileName());
}

bool OfferParadoxConversion(QWidget* parent, const QString& tablePath, const TDBDefinition& definition,
                            const TParadoxOffer& offer)
{
    // A window still being opened is not shown yet: its dialogs stand over the active window.
    if (parent && !parent->isVisible())
        parent = QApplication::activeWindow();
    const QString question = ParadoxConversionQuestion(tablePath);
    // A set offer.ask replaces the message box, so the answer can come without a dialog; Yes is
    // the box's default button.
    const bool yes = offer.ask ? offer.ask(question)
                               : QMessageBox::question(parent, QStringLiteral("KIVO 4"), question,
                                                       QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
                                     == QMessageBox::Yes;
    if (!yes)
        return false;

    QProgressDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("dlgParadoxConversion"));
    dialog.setWindowTitle(QStringLiteral("KIVO 4"));
    dialog.setLabelText(QCoreApplication::translate("TDBChild", "Converting %1 ...")
                            .arg(QDir::toNativeSeparators(tablePath)));
    dialog.setCancelButtonText(QCoreApplication::translate("TDBChild", "Cancel"));
    dialog.setWindowModality(Qt::ApplicationModal);
    // Auto close and auto reset are off so the dialog stays up when the value reaches the maximum;
    // the loop, not the value, decides when it goes.
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setMinimumDuration(0);
    // A 0..0 range keeps the bar busy until the worker reports a total.
    dialog.setRange(0, 0);

    std::atomic_bool cancel{false};
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
    std::atomic_bool finished{false};
    TParadoxConversionProgress progress;
    progress.cancel = &cancel;
    // Called on the worker thread, so it only stores into atomics.
    progress.position = [&](qint64 d, qint64 t) {
        total = t;
        done = d;
    };
    // Cancelling only asks the worker to stop; the dialog stays until the conversion returns.
    QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&] {
        cancel = true;
        dialog.setLabelText(QCoreApplication::translate("TDBChild", "Cancelling ..."));
    });

    // The rows are read and written on a worker thread; the dialog follows it here.
    TParadoxConversionResult result;
    // Everything captured by reference lives in this frame, which the join below keeps alive until
    // the worker is done.
    std::thread worker([&] {
        result = offer.convert ? offer.convert(tablePath, &definition, progress)
                               : ConvertParadoxTable(tablePath, &definition, progress);
        // Set after the result is written; the loop quits only on this flag, and the join then
        // orders that write before the result is read.
        finished = true;
    });
    QEventLoop loop;
    QTimer follow;
    follow.setInterval(50);
    QObject::connect(&follow, &QTimer::timeout, &loop, [&] {
        // The range follows the total once it is known, clamped to INT_MAX because the dialog
        // takes int; a total of 12000 gives 0..12000.
        if (const qint64 t = total; t > 0 && dialog.maximum() != int(t))
            dialog.setRange(0, int(std::min<qint64>(t, INT_MAX)));
        // While the maximum is still 0 the bar stays busy; a count past the maximum is held at it.
        if (dialog.maximum() > 0)
            dialog.setValue(int(std::min<qint64>(done, dialog.maximum())));
        if (finished)
            loop.quit();
    });
    dialog.show();
    follow.start();
    // Events, Cancel clicks and repaints included, run here until the timer sees finished.
    loop.exec();
    worker.join();
    dialog.hide();

    // A cancel returns its converted value without a message; only a failure that was not
    // cancelled reaches the error text.
    if (result.converted || result.cancelled)
        return result.converted;
    if (offer.showError)
        offer.showError(result.error);
    else
        QMessageBox::critical(parent, QStringLiteral("KIVO 4"), result.error);
    return false;
}

} // namespace kivo::database

/*
 * Runs reading or import work on a pool thread while the window's thread waits in a local event
 * loop. TQueuedProgress posts each progress call as a queued lambda to a context object.
 * RunSourceRead builds a progress box and a cancel flag, starts the work with QtConcurrent, and
 * returns when the work's future finishes or when a cancel releases it. A shared maximum and a
 * QPointer let late progress calls do nothing once the box is gone.
 */
#include "datawizard/wizard/dsi_source_read.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <limits>

namespace kivo::dsi {

namespace {

// How long a read may take before its box shows.
constexpr int kShowAfterMs = 400;

} // namespace

TQueuedProgress::TQueuedProgress(QObject* context, std::function<void(const QString&)> line,
                                 std::function<void(qint64, qint64)> range, std::function<void(qint64)> position,
                                 std::shared_ptr<std::atomic<bool>> cancel)
    : context_(context)
    , line_(std::move(line))
    , range_(std::move(range))
    , position_(std::move(position))
    , cancel_(std::move(cancel))
{
}

// The callback is copied into the posted lambda, so the call runs on the context's thread even
// after this object is destroyed.
void TQueuedProgress::line(const QString& text)
{
    QMetaObject::invokeMethod(context_, [f = line_, text] { f(text); }, Qt::QueuedConnection);
}

void TQueuedProgress::range(qint64 minimum, qint64 maximum)
{
    QMetaObject::invokeMethod(context_, [f = range_, minimum, maximum] { f(minimum, maximum); },
                              Qt::QueuedConnection);
}

void TQueuedProgress::position(qint64 value)
{
    QMetaObject::invokeMethod(context_, [f = position_, value] { f(value); }, Qt::QueuedConnection);
}

// If the maximum fits an int, the value passes through unchanged. Otherwise it is scaled to
// millionths: a maximum of 5,000,000,000 with a value of 2,500,000,000 gives 500000, and the
// maximum itself gives 1000000.
int BarValue(qint64 value, qint64 maximum)
{
    return maximum <= std::numeric_limits<int>::max() ? int(value)
                                                       : int(value * 1000000 / std::max<qint64>(maximum, 1));
}

bool RunSourceRead(QWidget* parent, const QString& label, std::function<void(TImportProgress&)> work,
                   TAfterCancel afterCancel, std::function<void(qint64, qint64)> alsoShow)
{
    // A range of 0 to 0 shows a busy bar until the work reports a range. Turning off autoReset and
    // autoClose keeps the box up at 100%.
    QProgressDialog box(label, QObject::tr("Cancel"), 0, 0, parent);
    box.setObjectName(QStringLiteral("dlgSourceRead"));
    box.setWindowTitle(QStringLiteral("KIVO 4 DSI"));
    box.setWindowModality(Qt::WindowModal);
    box.setAutoReset(false);
    box.setAutoClose(false);
    box.setMinimumDuration(kShowAfterMs);
    box.setValue(0);

    // The box is gone once this returns while a work that was left may still call: its calls
    // go to the application and find the box no more.
    auto maximum = std::make_shared<qint64>(0);
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    const QPointer<QProgressDialog> shown = &box;
    auto progress = std::make_shared<TQueuedProgress>(
        QCoreApplication::instance(), [](const QString&) {},
        [shown, maximum, alsoShow](qint64 minimum, qint64 max) {
            *maximum = max;
            if (!shown)
                return;
            // alsoShow receives (maximum, value), so the minimum is passed in the value's place.
            shown->setRange(BarValue(minimum, max), BarValue(max, max));
            if (alsoShow)
                alsoShow(max, minimum);
        },
        [shown, maximum, alsoShow](qint64 value) {
            // Positions are ignored until a positive maximum is known, which keeps the bar and
            // alsoShow from seeing a range they cannot scale.
            if (!shown || *maximum <= 0)
                return;
            if (alsoShow)
                alsoShow(*maximum, value);
            shown->setValue(BarValue(value, *maximum));
        },
        cancel);

    QEventLoop loop;
    bool cancelled = false;
    // cancelled stays true even if the work later runs to its end, so any cancel makes the
    // function return false.
    QObject::connect(&box, &QProgressDialog::canceled, &loop, [&] {
        cancelled = true;
        cancel->store(true);
        if (afterCancel == TAfterCancel::LeaveTheWork) {
            loop.quit();
            return;
        }
        // The box stays, without its button, until the work has stopped.
        box.setLabelText(QObject::tr("Cancelling ..."));
        if (auto* button = box.findChild<QPushButton*>())
            button->setEnabled(false);
        // Cancelling the dialog takes it down. show() brings it back so the user can see the wait
        // until the watcher ends the loop.
        box.show();
    });
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    // The work takes the progress object by shared_ptr, so a work left behind keeps it alive.
    watcher.setFuture(QtConcurrent::run([work = std::move(work), progress] { work(*progress); }));
    loop.exec();
    return !cancelled;
}

} // namespace kivo::dsi

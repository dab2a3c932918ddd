#pragma once

// Work of the wizard that reads a source (opening it, reading the modes of a field) or runs an
// import, kept off the window's thread: TQueuedProgress turns the work's progress calls into
// queued updates on the window's thread, and RunSourceRead shows a window-modal progress box
// with "Cancel" while the work runs, so that the window keeps painting and answering while a
// large or slow source is read.

#include "datawizard/imports/import_run.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QWidget;

namespace kivo::dsi {

// The progress of work on a worker thread as the window sees it: every call becomes a queued
// call on `context`'s thread; the cancel request is a flag the window sets.
class TQueuedProgress final : public TImportProgress {
public:
    TQueuedProgress(QObject* context, std::function<void(const QString&)> line,
                    std::function<void(qint64, qint64)> range, std::function<void(qint64)> position,
                    std::shared_ptr<std::atomic<bool>> cancel);

    void line(const QString& text) override;
    void range(qint64 minimum, qint64 maximum) override;
    void position(qint64 value) override;
    bool cancelled() const override { return cancel_->load(); }

private:
    QObject* context_;
    std::function<void(const QString&)> line_;
    std::function<void(qint64, qint64)> range_;
    std::function<void(qint64)> position_;
    std::shared_ptr<std::atomic<bool>> cancel_;
};

// Scales rows to a bar's int range.
int BarValue(qint64 value, qint64 maximum);

enum class TAfterCancel {
    WaitForTheWork,   // the work uses what the window owns: wait until it has stopped
    LeaveTheWork,     // the work owns all it uses: return at once, its result is dropped
};

// Runs `work` on a worker thread and waits for it with a progress box ("KIVO 4 DSI", `label`, a
// bar fed by the work's range and position, "Cancel") over `parent`, which takes no input
// meanwhile but keeps painting; the window's timers and queued calls go on. True when the
// work ran to its end, false when the user cancelled (the work is told through cancelled()).
// The box shows only when the work takes longer than a moment. `alsoShow` (maximum, value),
// when given, follows the bar on the window's own page.
bool RunSourceRead(QWidget* parent, const QString& label, std::function<void(TImportProgress&)> work,
                   TAfterCancel afterCancel = TAfterCancel::WaitForTheWork,
                   std::function<void(qint64, qint64)> alsoShow = {});

} // namespace kivo::dsi

#pragma once

// The main program's side of the program updater kivo4update, a program of its own in the
// program folder: the Program Update command starts it, and the updater swap puts in place
// the newer copy of itself that the updater leaves beside it ("new_kivo4update"), once at the
// start, while no updater runs. The updater verifies what it downloads before it writes it;
// the swap is one rename, so "kivo4update" is at every moment either the old or the new copy.

#include <QFutureWatcher>
#include <QObject>
#include <QString>

namespace kivo::shell {

inline constexpr char kUpdaterProgram[] = "kivo4update";
inline constexpr char kNewUpdaterProgram[] = "new_kivo4update";

// Whether an updater runs: it owns its name on the session bus while it does.
bool UpdaterRunning();

enum class TUpdaterSwap {
    UpdaterRunning, // nothing was touched
    NothingNew,     // no new copy waits
    Swapped,        // the new copy is the updater now
    Failed,         // the rename failed; both files are as they were (see `error`)
};

// Puts "new_kivo4update" of `programFolder` in place of "kivo4update" by one rename, unless
// `updaterRunning`. Only a regular file is taken.
TUpdaterSwap SwapNewUpdater(const QString& programFolder, bool updaterRunning, QString* error = nullptr);

enum class TUpdaterStart {
    Started,
    AlreadyRunning, // a second updater would work on the same files: none is started
    NotInstalled,   // no "kivo4update" in the program folder
    FailedToStart,
};

// Starts "kivo4update" of `programFolder` with "/RUN" on its own, unless an updater runs.
TUpdaterStart StartProgramUpdate(const QString& programFolder, bool updaterRunning, QString* error = nullptr);

// The swap on a worker thread, started once: asks whether an updater runs and swaps. A swap
// that failed is logged; the next start tries again.
class TCheckNewUpdateExe : public QObject {
    Q_OBJECT
public:
    explicit TCheckNewUpdateExe(QObject* parent = nullptr);
    ~TCheckNewUpdateExe() override;

    void start(const QString& programFolder);
    bool isRunning() const { return running_; }
    void waitForFinished();

signals:
    void done(kivo::shell::TUpdaterSwap result, const QString& error);

private:
    struct Result {
        TUpdaterSwap swap = TUpdaterSwap::NothingNew;
        QString error;
    };
    QFutureWatcher<Result> watcher_;
    bool running_ = false;
};

} // namespace kivo::shell

#pragma once

// What every import of the data support wizard shares: the files it reads and writes, how it
// reports its progress to the wizard's progress page (lines for the memo, a bar, a cancel
// request) and what it hands back (rows written, what it skipped and why).
//
// An import runs off the GUI thread; the progress page turns the calls below into queued
// updates of its widgets. An import checks cancelled() at least every few hundred rows; a
// cancelled or failed import removes the table it was creating (and its side files) so no
// table is ever left without its definition.

#include <QString>
#include <QStringList>

#include <atomic>

namespace kivo::dsi {

struct TImportRequest {
    QString sourcePath;   // the foreign file (source folder + source file of the first page)
    QString targetPath;   // the new table (target folder + target file)
};

class TImportProgress {
public:
    virtual ~TImportProgress() = default;

    virtual void line(const QString& text) = 0;        // a line for the progress memo
    virtual void range(qint64 minimum, qint64 maximum) = 0;
    virtual void position(qint64 value) = 0;
    virtual bool cancelled() const = 0;
};

// A progress sink that shows nothing: for tests, benchmarks and callers without a window.
class TSilentImportProgress : public TImportProgress {
public:
    void line(const QString& text) override { lines.append(text); }
    void range(qint64, qint64) override {}
    void position(qint64) override {}
    bool cancelled() const override { return cancel.load(); }

    QStringList lines;
    std::atomic<bool> cancel{false};
};

struct TImportResult {
    bool completed = false;   // the table and its definition were written
    bool cancelled = false;   // stopped by the user; nothing is left behind
    qint64 rowsWritten = 0;
    qint64 rowsSkipped = 0;
    QStringList skipped;      // one line per skipped row or value, for the user ("line 12: ...")
    QString error;            // why it failed, for the user; empty when completed or cancelled
};

} // namespace kivo::dsi

#pragma once

// One file out of a downloaded CAB archive. The update list names, for every file to install,
// the CAB that carries it; only that member is ever written, under its exact name, into the
// private temporary folder the run made. Everything else in the archive (members with folder
// parts or unsafe names, other files) is never written, and nothing but the one new file is
// ever opened for writing: the archive library reaches the disk only through our own file
// callbacks.

#include <QObject>
#include <QString>
#include <QThread>

namespace kivo::update {

struct TCabExtraction {
    bool ok = false;
    QString path;   // the file written (folder + member), when ok
    QString reason; // why nothing was written, when not ok
};

// Members larger than this are refused (the suite's largest file is a few MiB).
inline constexpr qint64 kCabMemberSizeCap = qint64(256) * 1024 * 1024;

// Writes the member `member` of the CAB `cabPath` as `folder` + `member`, created new (never
// over an existing entry, never through a symlink) with mode 0600. Refused with a reason: a
// member name that is not a plain file name, no member of that exact name, more than one,
// a member over `sizeCap`, a damaged archive, a file that cannot be created. A refused
// extraction leaves nothing behind. Blocks for as long as the decompression takes: call it
// off the GUI thread (TCabExtractor does).
TCabExtraction ExtractCabMember(const QString& cabPath, const QString& member, const QString& folder,
                                qint64 sizeCap = kCabMemberSizeCap);

// ExtractCabMember on a worker thread of its own, one extraction after another; each request
// ends with finished() on the thread that owns the extractor.
class TCabExtractor : public QObject {
    Q_OBJECT
public:
    explicit TCabExtractor(QObject* parent = nullptr);
    // Waits for an extraction under way to end.
    ~TCabExtractor() override;

    void setSizeCap(qint64 bytes) { sizeCap_ = bytes; }
    // Starts the extraction; finished() tells its result.
    void Extract(const QString& cabPath, const QString& member, const QString& folder);

signals:
    void finished(const kivo::update::TCabExtraction& result);

private:
    QThread thread_;
    QObject* worker_ = nullptr;
    qint64 sizeCap_ = kCabMemberSizeCap;
};

} // namespace kivo::update

Q_DECLARE_METATYPE(kivo::update::TCabExtraction)

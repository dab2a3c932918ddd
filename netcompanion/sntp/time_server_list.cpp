/*
 * Keeps an ordered list of time-server names and one selected position, filled from the first of
 * two files that can be opened, else from a single built-in name. Every change to the names or the
 * selection, including a load, emits changed(). The editing calls act on the selected position and
 * leave it inside the list or at -1.
 */
#include "netcompanion/sntp/time_server_list.h"

#include "platform/app/file_writer.h"

#include <QDir>
#include <QFile>

namespace kivo::net {

namespace {

// Returns nullopt only when the file is missing or cannot be opened. A file holding only blank
// lines gives an empty list, and Load still takes that over the fallbacks. Trimming each line also
// drops a trailing '\r'.
std::optional<QStringList> readNames(const QString& path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringList names;
    const QString text = QString::fromUtf8(file.readAll());
    for (const QString& line : text.split(u'\n')) {
        const QString name = line.trimmed();
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

} // namespace

TTimeServerList::TTimeServerList(QObject* parent)
    : QObject(parent)
{
}

TTimeServerList::Source TTimeServerList::Load(const QString& userFolder, const QString& programFolder)
{
    Source source = Source::Default;
    if (auto names = readNames(QDir(userFolder).filePath(kUserFileName))) {
        names_ = *names;
        source = Source::UserFile;
    } else if (auto shipped = readNames(QDir(programFolder).filePath(kProgramFileName))) {
        names_ = *shipped;
        source = Source::ProgramFile;
    } else {
        names_ = QStringList {QString::fromLatin1(kDefaultServer)};
    }
    // An empty list from a file ends with no selection.
    selected_ = names_.isEmpty() ? -1 : 0;
    emit changed();
    return source;
}

bool TTimeServerList::Save(const QString& userFolder, QString* error) const
{
    QByteArray text;
    for (const QString& name : names_)
        text += (name + u'\n').toUtf8();
    FileWriteError failure;
    const bool ok = writeFile(QDir(userFolder).filePath(kUserFileName), text, &failure, FileAccess::UserOnly);
    if (!ok && error)
        *error = failure.text;
    return ok;
}

void TTimeServerList::select(int index)
{
    // Any index outside 0..count()-1 becomes -1, so with three names select(5) clears the
    // selection. No signal is sent when the selection stays the same.
    const int wanted = index >= 0 && index < count() ? index : -1;
    if (wanted == selected_)
        return;
    selected_ = wanted;
    emit changed();
}

QString TTimeServerList::selectedName() const
{
    return hasSelection() ? names_.at(selected_) : QString();
}

QString TTimeServerList::testServer() const
{
    if (hasSelection())
        return names_.at(selected_);
    return names_.isEmpty() ? QString() : names_.first();
}

bool TTimeServerList::Add(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return false;
    // There is no duplicate check: a name already present is added again at the top.
    names_.prepend(trimmed);
    selected_ = 0;
    emit changed();
    return true;
}

bool TTimeServerList::Edit(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || !hasSelection() || names_.at(selected_) == trimmed)
        return false;
    names_[selected_] = trimmed;
    emit changed();
    return true;
}

bool TTimeServerList::Delete()
{
    if (!hasSelection())
        return false;
    names_.removeAt(selected_);
    // Example: with three names and index 2 selected, removal leaves two, so the selection moves
    // to 1. Removing the only name gives count()-1 = -1, meaning no selection.
    if (selected_ >= count())
        selected_ = count() - 1;
    emit changed();
    return true;
}

bool TTimeServerList::MoveUp()
{
    if (!canMoveUp())
        return false;
    // The selection follows the moved name.
    names_.swapItemsAt(selected_, selected_ - 1);
    --selected_;
    emit changed();
    return true;
}

bool TTimeServerList::MoveDown()
{
    if (!canMoveDown())
        return false;
    names_.swapItemsAt(selected_, selected_ + 1);
    ++selected_;
    emit changed();
    return true;
}

} // namespace kivo::net

#include "moc_time_server_list.cpp"

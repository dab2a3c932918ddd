#include "database/definition/db_view_state.h"

#include "platform/app/data_files.h"
#include "platform/rtl/kivo_exceptions.h"

namespace kivo::database {

namespace {

bool containsName(const QStringList& names, const QString& name)
{
    return names.contains(name, Qt::CaseInsensitive);
}

} // namespace

TDBViewState DefaultViewState(const QStringList& tableFields)
{
    TDBViewState state;
    state.CurrentUnique = 1;
    if (tableFields.size() > 1)
        state.SelectedColumn = tableFields[1];
    state.ToolbarShown = 1;
    return state;
}

QByteArray EncodeViewState(const TDBViewState& state)
{
    return records::encodeRecord(state);
}

std::optional<TDBViewState> DecodeViewState(const QByteArray& bytes)
{
    if (bytes.size() < TDBViewState::kSize)
        return std::nullopt;
    return records::decodeRecord<TDBViewState>(bytes.left(TDBViewState::kSize));
}

std::optional<TDBViewState> ReadViewState(const QString& path)
{
    QByteArray bytes;
    if (readDataFile(path, TDBViewState::kSize, bytes) != DataFileRead::Ok)
        return std::nullopt;
    return DecodeViewState(bytes);
}

void WriteViewState(const QString& path, const TDBViewState& state)
{
    QString error;
    if (!writeDataFile(path, EncodeViewState(state), &error, FileAccess::UserDocument))
        throw InOutError(QStringLiteral("Cannot write the view state %1: %2").arg(path, error));
}

QStringList ValidateViewState(TDBViewState& state, const TViewStateTable& table)
{
    QStringList cleared;
    if (!state.IndexName.isEmpty()
        && !(containsName(table.fields, state.IndexName) && containsName(table.indexes, state.IndexName))) {
        cleared << QStringLiteral("Index %1 no longer exists").arg(state.IndexName);
        state.IndexName.clear();
    }
    if (!state.SelectedColumn.isEmpty() && !containsName(table.fields, state.SelectedColumn.trimmed())) {
        cleared << QStringLiteral("Column %1 no longer exists").arg(state.SelectedColumn);
        state.SelectedColumn.clear();
    }
    if (state.WhatsOnNow != 0 && !table.timeIndexEnabled) {
        cleared << QStringLiteral("What's on Now needs start and stop fields");
        state.WhatsOnNow = 0;
    }
    return cleared;
}

} // namespace kivo::database

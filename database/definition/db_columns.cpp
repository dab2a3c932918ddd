#include "database/definition/db_columns.h"

#include "platform/app/data_files.h"
#include "platform/rtl/kivo_exceptions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

namespace kivo::database {

QByteArray EncodeGridColumns(const TGridColumns& columns)
{
    QJsonArray list;
    for (const TGridColumn& c : columns) {
        QJsonObject o;
        o[QStringLiteral("field")] = c.Field;
        o[QStringLiteral("width")] = c.Width;
        o[QStringLiteral("title")] = c.Title;
        if (!c.TitleColor.isEmpty())
            o[QStringLiteral("titleColor")] = c.TitleColor;
        list.append(o);
    }
    QJsonObject top;
    top[QStringLiteral("columns")] = list;
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

std::optional<TGridColumns> DecodeGridColumns(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonValue list = doc.object().value(QStringLiteral("columns"));
    if (!list.isArray())
        return std::nullopt;
    static const QRegularExpression colour(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    TGridColumns columns;
    for (const QJsonValue& v : list.toArray()) {
        const QJsonObject o = v.toObject();
        TGridColumn c;
        c.Field = o.value(QStringLiteral("field")).toString();
        if (c.Field.isEmpty())
            continue;
        c.Width = std::clamp(o.value(QStringLiteral("width")).toInt(), 0, kMaxColumnWidth);
        c.Title = o.value(QStringLiteral("title")).toString().left(kMaxTitleLength);
        const QString tc = o.value(QStringLiteral("titleColor")).toString();
        if (colour.match(tc).hasMatch())
            c.TitleColor = tc;
        columns << c;
    }
    return columns;
}

std::optional<TGridColumns> ReadGridColumns(const QString& path)
{
    QByteArray bytes;
    if (readDataFile(path, kMaxColumnsFileSize + 1, bytes) != DataFileRead::Ok || bytes.size() > kMaxColumnsFileSize)
        return std::nullopt;
    return DecodeGridColumns(bytes);
}

void WriteGridColumns(const QString& path, const TGridColumns& columns)
{
    QString error;
    if (!writeDataFile(path, EncodeGridColumns(columns), &error, FileAccess::UserDocument))
        throw InOutError(QStringLiteral("Cannot write the grid columns %1: %2").arg(path, error));
}

} // namespace kivo::database

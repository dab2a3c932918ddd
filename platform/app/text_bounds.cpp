#include "platform/app/text_bounds.h"

#include <QFile>

#include <utility>

namespace kivo {

namespace {

bool isBlank(QStringView line)
{
    return line.trimmed().isEmpty();
}

// Takes lines one by one and keeps what the bounds let through.
class LineKeeper {
public:
    explicit LineKeeper(const TTextBounds& bounds)
        : bounds_(bounds)
    {
    }
    bool full() const { return lines_.size() >= bounds_.MaxLines; }
    void add(QStringView line)
    {
        if (isBlank(line)) {
            if (++blankRun_ > bounds_.MaxBlankRun)
                return;
        } else {
            blankRun_ = 0;
        }
        lines_ << line.left(bounds_.MaxLineLength).toString();
    }
    QStringList take() { return std::move(lines_); }

private:
    const TTextBounds& bounds_;
    QStringList lines_;
    qsizetype blankRun_ = 0;
};

} // namespace

QStringList BoundedLines(QStringView text, const TTextBounds& bounds)
{
    LineKeeper keeper(bounds);
    qsizetype from = 0;
    while (from < text.size() && !keeper.full()) {
        qsizetype end = text.indexOf(u'\n', from);
        if (end < 0)
            end = text.size();
        QStringView line = text.mid(from, end - from);
        from = end + 1;
        if (line.endsWith(u'\r'))
            line.chop(1);
        keeper.add(line);
    }
    return keeper.take();
}

QStringList BoundedLines(const QStringList& lines, const TTextBounds& bounds)
{
    LineKeeper keeper(bounds);
    for (qsizetype i = 0; i < lines.size() && !keeper.full(); ++i)
        keeper.add(lines.at(i));
    return keeper.take();
}

QStringList ReadBoundedLines(const QString& path, const TTextBounds& bounds, bool* opened)
{
    QFile file(path);
    const bool ok = file.open(QIODevice::ReadOnly);
    if (opened)
        *opened = ok;
    if (!ok)
        return {};
    return BoundedLines(QString::fromUtf8(file.read(kMaxKeptTextFileBytes)), bounds);
}

QString BoundedSettingsText(const QString& text)
{
    return text.left(kMaxSettingsTextLength);
}

} // namespace kivo

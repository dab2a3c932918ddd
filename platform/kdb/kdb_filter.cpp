#include "platform/kdb/kdb_filter.h"

#include "platform/kdb/kdb_error.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

namespace kivo::kdb {

namespace {

struct OpSpelling {
    const char16_t* text;
    CompareOp op;
};
// Longest first, so that ">=" is not read as ">".
constexpr OpSpelling kOps[] = {
    {u">=", CompareOp::GreaterOrEqual},
    {u"<=", CompareOp::LessOrEqual},
    {u"=", CompareOp::Equal},
    {u"<", CompareOp::Less},
    {u">", CompareOp::Greater},
};

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

class TermReader {
public:
    explicit TermReader(const QString& text) : s_(text) {}

    std::optional<QList<FilterTerm>> read(QString* error)
    {
        QList<FilterTerm> terms;
        skipBlanks();
        if (atEnd())
            return terms;
        for (;;) {
            FilterTerm t;
            if (!term(t))
                return fail(error);
            terms << t;
            skipBlanks();
            if (atEnd())
                return terms;
            if (!andWord()) {
                why_ = QStringLiteral("AND expected at character %1").arg(pos_ + 1);
                return fail(error);
            }
        }
    }

private:
    std::nullopt_t fail(QString* error) const
    {
        if (error)
            *error = why_;
        return std::nullopt;
    }
    bool atEnd() const { return pos_ >= s_.size(); }
    QChar peek(qsizetype ahead = 0) const { return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : QChar(); }
    void skipBlanks()
    {
        while (!atEnd() && s_[pos_] == u' ')
            ++pos_;
    }

    // "AND" followed by a blank.
    bool andWord()
    {
        if (QStringView(s_).mid(pos_, 3).compare(u"AND", Qt::CaseInsensitive) != 0 || peek(3) != u' ')
            return false;
        pos_ += 3;
        skipBlanks();
        return true;
    }

    bool term(FilterTerm& t)
    {
        const qsizetype start = pos_;
        if (peek() == u'"') {
            const qsizetype close = s_.indexOf(u'"', pos_ + 1);
            if (close < 0) {
                why_ = QStringLiteral("unterminated field name at character %1").arg(start + 1);
                return false;
            }
            t.field = s_.mid(pos_ + 1, close - pos_ - 1);
            pos_ = close + 1;
        } else {
            while (!atEnd() && isNameChar(s_[pos_]))
                ++pos_;
            t.field = s_.mid(start, pos_ - start);
        }
        if (t.field.isEmpty()) {
            why_ = QStringLiteral("field name expected at character %1").arg(start + 1);
            return false;
        }
        skipBlanks();
        if (!comparison(t.op)) {
            why_ = QStringLiteral("comparison expected at character %1").arg(pos_ + 1);
            return false;
        }
        skipBlanks();
        return value(t);
    }

    bool comparison(CompareOp& op)
    {
        const QChar a = peek();
        const QChar b = peek(1);
        if ((a == u'>' || a == u'<') && b == u'=') {
            op = a == u'>' ? CompareOp::GreaterOrEqual : CompareOp::LessOrEqual;
            pos_ += 2;
        } else if (a == u'<' && b != u'>') {
            op = CompareOp::Less;
            ++pos_;
        } else if (a == u'>') {
            op = CompareOp::Greater;
            ++pos_;
        } else if (a == u'=') {
            op = CompareOp::Equal;
            ++pos_;
        } else {
            return false;
        }
        return true;
    }

    bool value(FilterTerm& t)
    {
        const qsizetype start = pos_;
        if (peek() == u'\'') {
            ++pos_;
            QString text;
            for (;;) {
                if (atEnd()) {
                    why_ = QStringLiteral("closing quote missing at character %1").arg(start + 1);
                    return false;
                }
                const QChar ch = s_[pos_++];
                if (ch != u'\'') {
                    text += ch;
                } else if (peek() == u'\'') {
                    text += ch;
                    ++pos_;
                } else {
                    break;
                }
            }
            t.value = text;
            t.quoted = true;
            return true;
        }
        // A number: an optional sign, digits, an optional fraction; a blank or the end after it.
        if (peek() == u'-' || peek() == u'+')
            ++pos_;
        int digits = 0;
        while (!atEnd() && s_[pos_].isDigit()) {
            ++pos_;
            ++digits;
        }
        if (peek() == u'.') {
            ++pos_;
            while (!atEnd() && s_[pos_].isDigit()) {
                ++pos_;
                ++digits;
            }
        }
        if (digits == 0 || (!atEnd() && s_[pos_] != u' ')) {
            why_ = QStringLiteral("quoted text or number expected at character %1").arg(start + 1);
            return false;
        }
        t.value = s_.mid(start, pos_ - start);
        t.quoted = false;
        return true;
    }

    const QString& s_;
    qsizetype pos_ = 0;
    QString why_;
};

QString fieldText(const QString& name)
{
    for (QChar c : name)
        if (!isNameChar(c))
            return u'"' + name + u'"';
    return name;
}

QString literalText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float:
        // Without an exponent, which the reader does not take.
        return QLocale::c().toString(value.toDouble(), 'f', QLocale::FloatingPointShortest);
    case QMetaType::QDate:
        return u'\'' + value.toDate().toString(Qt::ISODate) + u'\'';
    case QMetaType::QTime:
        return u'\'' + value.toTime().toString(Qt::ISODate) + u'\'';
    case QMetaType::QDateTime:
        return u'\'' + value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + u'\'';
    default:
        break;
    }
    QString text = value.toString();
    text.replace(u'\'', QStringLiteral("''"));
    return u'\'' + text + u'\'';
}

} // namespace

QString compareOpText(CompareOp op)
{
    for (const OpSpelling& spelling : kOps)
        if (spelling.op == op)
            return QString::fromUtf16(spelling.text);
    return {};
}

bool Condition::operator==(const Condition& other) const
{
    return field == other.field && op == other.op && value == other.value;
}

std::optional<QList<FilterTerm>> readFilterTerms(const QString& text, QString* error)
{
    return TermReader(text).read(error);
}

Filter parseFilter(const QString& text)
{
    QString error;
    const auto terms = readFilterTerms(text, &error);
    if (!terms)
        throw DatabaseError(DatabaseError::Kind::InvalidFilter, QStringLiteral("Invalid filter \"%1\": %2").arg(text, error));
    Filter filter;
    for (const FilterTerm& t : *terms)
        filter << Condition{t.field, t.op, t.value};
    return filter;
}

QString filterText(const Filter& filter)
{
    QStringList parts;
    for (const Condition& c : filter)
        parts << fieldText(c.field) + compareOpText(c.op) + literalText(c.value);
    return parts.join(QStringLiteral(" AND "));
}

} // namespace kivo::kdb

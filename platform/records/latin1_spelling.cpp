#include "platform/records/latin1_spelling.h"

#include <QList>

#include <utility>

namespace kivo::records {

namespace {

// Letters that have no Latin-1 form and do not decompose into one; the same table as the
// places list's (data/make_locations.py).
constexpr std::pair<char16_t, const char*> kSpelled[] = {
    {u'Ł', "L"}, {u'ł', "l"}, {u'Đ', "D"}, {u'đ', "d"}, {u'Ħ', "H"}, {u'ħ', "h"}, {u'ı', "i"},
    {u'Œ', "OE"}, {u'œ', "oe"}, {u'ŀ', "l"}, {u'Ŀ', "L"}, {u'ŉ', "n"}, {u'ĸ', "k"}, {u'ſ', "s"},
    {u'Ŧ', "T"}, {u'ŧ', "t"}, {u'ʻ', "'"}, {u'ʼ', "'"}, {u'’', "'"}, {u'‘', "'"}, {u'ə', "e"},
    {u'Ə', "E"}, {u'ǝ', "e"},
};

const char* spelledOf(char32_t c)
{
    for (const auto& [letter, spelling] : kSpelled)
        if (letter == c)
            return spelling;
    return nullptr;
}

bool isLatin1(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

} // namespace

QString Latin1Spelling(const QString& text)
{
    const QString composed = text.normalized(QString::NormalizationForm_C);
    if (isLatin1(composed))
        return composed;
    QString out;
    out.reserve(composed.size());
    for (const char32_t c : composed.toUcs4()) {
        if (c <= 0xFF) {
            out += QChar(char16_t(c));
            continue;
        }
        if (const char* spelling = spelledOf(c)) {
            out += QLatin1String(spelling);
            continue;
        }
        QString base;
        for (QChar part : QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KD))
            if (!part.isMark())
                base += part;
        if (!isLatin1(base))
            out += u'?';
        else
            out += base; // empty for a mark that stood alone
    }
    return out;
}

} // namespace kivo::records

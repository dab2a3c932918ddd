#include "platform/records/latin1_spelling.h"

#include <QList>

#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include <memory>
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

// The transliterator into ASCII letters, one per thread (an ICU transliterator is not to be
// used by two threads at once); null when ICU cannot make it (its data missing).
const icu::Transliterator* transliterator()
{
    thread_local const std::unique_ptr<icu::Transliterator> instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> t(
            icu::Transliterator::createInstance(icu::UnicodeString(u"Any-Latin; Latin-ASCII"), UTRANS_FORWARD, status));
        return U_SUCCESS(status) ? std::move(t) : nullptr;
    }();
    return instance.get();
}

// A run of characters of another script in Latin letters, and "?" for each character that
// still has no Latin-1 form.
QString transliterated(const QString& run)
{
    QString latin = run;
    if (const icu::Transliterator* t = transliterator()) {
        icu::UnicodeString text(reinterpret_cast<const UChar*>(run.utf16()), int32_t(run.size()));
        t->transliterate(text);
        latin = QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
    }
    QString out;
    out.reserve(latin.size());
    for (const char32_t c : latin.toUcs4())
        out += c <= 0xFF ? QChar(char16_t(c)) : QChar(u'?');
    return out;
}

} // namespace

QString Latin1Spelling(const QString& text)
{
    const QString composed = text.normalized(QString::NormalizationForm_C);
    if (isLatin1(composed))
        return composed;
    QString out;
    out.reserve(composed.size());
    // Characters that neither the table nor their marks spell wait here as one run, so that
    // the transliteration sees a whole word (its spelling may depend on the letters around).
    QString run;
    const auto endRun = [&] {
        if (!run.isEmpty())
            out += transliterated(std::exchange(run, QString()));
    };
    for (const char32_t c : composed.toUcs4()) {
        if (c <= 0xFF) {
            endRun();
            out += QChar(char16_t(c));
            continue;
        }
        if (const char* spelling = spelledOf(c)) {
            endRun();
            out += QLatin1String(spelling);
            continue;
        }
        QString base;
        for (QChar part : QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KD))
            if (!part.isMark())
                base += part;
        if (!isLatin1(base)) {
            run += QString::fromUcs4(&c, 1);
        } else {
            endRun();
            out += base; // empty for a mark that stood alone
        }
    }
    endRun();
    return out;
}

} // namespace kivo::records

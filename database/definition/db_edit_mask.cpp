/*
 * Turns a stored edit mask into a TEditMask a line edit can apply, then checks and converts text
 * typed under it. TranslateEditMask splits the mask into places, save-literals flag and blank
 * character, and tries the number form first; only when that fails does translateFixed build a
 * fixed-place input mask. CheckMaskedText acts on Number masks alone. StoredText reads the
 * literalPlaces list that translateFixed fills, so a Fixed TEditMask must come from
 * TranslateEditMask for its stored text to come out right.
 */
#include "database/definition/db_edit_mask.h"

namespace kivo::database {

namespace {

// The mask's three parts: places, save-literals flag, blank character. The last two ";"
// separate them; a ";" escaped by "\" belongs to the places.
struct MaskParts {
    QString places;
    bool saveLiterals = true;
    QChar blank = u'_';
};

// Only the last two unescaped semicolons count, so earlier ones stay in the places. For
// "00.00;1;*" they sit at 5 and 7, giving places "00.00", a flag of "1" that saves literals, and
// blank '*'. Any flag text other than "0", empty included, saves literals.
MaskParts splitMask(const QString& mask)
{
    MaskParts p;
    QList<int> semicolons;
    for (int i = 0; i < mask.size(); ++i) {
        if (mask[i] == u'\\') {
            // Skips the escaped character, so "\;" is never taken as a separator; a trailing "\"
            // just ends the loop.
            ++i;
            continue;
        }
        if (mask[i] == u';')
            semicolons << i;
    }
    if (semicolons.size() >= 2) {
        const int a = semicolons[semicolons.size() - 2];
        const int b = semicolons.last();
        p.places = mask.left(a);
        p.saveLiterals = mask.mid(a + 1, b - a - 1).trimmed() != QStringLiteral("0");
        // "00.00;0;" has nothing after the last ";" and keeps the '_' blank.
        if (b + 1 < mask.size())
            p.blank = mask[b + 1];
    } else if (semicolons.size() == 1) {
        p.places = mask.left(semicolons[0]);
        p.saveLiterals = mask.mid(semicolons[0] + 1).trimmed() != QStringLiteral("0");
    } else {
        p.places = mask;
    }
    return p;
}

bool isDigitPlace(QChar c)
{
    return c == u'0' || c == u'9' || c == u'#';
}

// The line edit's characters that would not stand for themselves.
bool isInputMaskMeta(QChar c)
{
    static const QString meta = QStringLiteral("AaNnXx90Dd#HhBb><!;[]{}\\");
    return meta.contains(c);
}

// Leaves `out` untouched when it returns false. "!99,999.990" counts 5 integer and 3 fraction
// places; thousands separators are not counted. A '#' anywhere allows a sign.
bool tryNumber(const QString& places, const TMaskSeparators& sep, TEditMask& out)
{
    QString body = places;
    const bool leadingBlanks = body.startsWith(u'!');
    if (leadingBlanks)
        body.remove(0, 1);
    if (body.isEmpty())
        return false;
    int integer = 0, fraction = 0;
    bool afterDecimal = false, sign = false;
    for (QChar c : body) {
        if (isDigitPlace(c)) {
            (afterDecimal ? fraction : integer) += 1;
            sign = sign || c == u'#';
        } else if (c == sep.decimal && !afterDecimal) {
            afterDecimal = true;
        } else if (c == sep.thousands && !afterDecimal) {
            continue;
        } else {
            return false;
        }
    }
    // Without a leading "!", a mask with a decimal such as "00.00" stays fixed.
    if (afterDecimal && !leadingBlanks)
        return false;
    out.kind = TEditMask::Kind::Number;
    out.integerDigits = integer;
    out.fractionDigits = fraction;
    out.signAllowed = sign;
    out.thousands = sep.thousands;
    out.decimal = sep.decimal;
    return true;
}

// Each place maps to the line edit's letter, with 0 and 9 swapped. ">90L99" becomes ">09A00", and
// "00.00" becomes "99.99" with literalPlaces false,false,true,false,false. Directives add no
// literalPlaces entry, so its index follows the shown text. out.blank must already be set.
void translateFixed(const QString& places, const TMaskSeparators& sep, TEditMask& out)
{
    QString qt;
    auto literal = [&](QChar c) {
        if (isInputMaskMeta(c))
            qt += u'\\';
        qt += c;
        out.literalPlaces << true;
    };
    auto place = [&](QChar c) {
        qt += c;
        out.literalPlaces << false;
    };
    for (int i = 0; i < places.size(); ++i) {
        const QChar c = places[i];
        switch (c.unicode()) {
        case '!':
            break; // leading blanks: the line edit places typed characters itself
        case '>':
            qt += u'>';
            break;
        case '<':
            // "<>" turns case conversion off, which the line edit writes as "!".
            if (i + 1 < places.size() && places[i + 1] == u'>') {
                qt += u'!';
                ++i;
            } else {
                qt += u'<';
            }
            break;
        case '\\':
            if (i + 1 < places.size())
                literal(places[++i]);
            break;
        case 'L': place(u'A'); break;
        case 'l': place(u'a'); break;
        case 'A': place(u'N'); break;
        case 'a': place(u'n'); break;
        case 'C': place(u'X'); break;
        case 'c': place(u'x'); break;
        case '0': place(u'9'); break;
        case '9': place(u'0'); break;
        case '#': place(u'#'); break;
        case ':': literal(sep.time); break;
        case '/': literal(sep.date); break;
        case '_': literal(u' '); break;
        default: literal(c); break;
        }
    }
    out.kind = TEditMask::Kind::Fixed;
    // The mask ends with ";" and the blank, for example ">09A00;*".
    out.inputMask = qt + u';' + out.blank;
}

} // namespace

// An empty mask, or one with empty places such as ";0;*", stays None; the latter still carries the
// flag and blank.
TEditMask TranslateEditMask(const QString& mask, const TMaskSeparators& separators)
{
    TEditMask out;
    if (mask.isEmpty())
        return out;
    const MaskParts parts = splitMask(mask);
    out.saveLiterals = parts.saveLiterals;
    out.blank = parts.blank;
    if (parts.places.isEmpty())
        return out;
    if (!tryNumber(parts.places, separators, out))
        translateFixed(parts.places, separators, out);
    return out;
}

// Blanks are removed anywhere in the text. With "!99,999.990", "9,505.5" is Acceptable, "123456"
// is Invalid at its sixth digit, and a lone "-" or "." is Intermediate. Where the thousands
// separators sit is not checked.
TMaskCheck CheckMaskedText(const TEditMask& mask, const QString& text)
{
    if (mask.kind != TEditMask::Kind::Number)
        return TMaskCheck::Acceptable;
    QString t = text.trimmed();
    t.remove(mask.blank);
    if (t.isEmpty())
        return TMaskCheck::Acceptable;
    int at = 0;
    if (t[0] == u'-' || t[0] == u'+') {
        if (!mask.signAllowed)
            return TMaskCheck::Invalid;
        ++at;
    }
    int integer = 0, fraction = 0;
    bool afterDecimal = false;
    for (; at < t.size(); ++at) {
        const QChar c = t[at];
        if (c.isDigit()) {
            if (++(afterDecimal ? fraction : integer) > (afterDecimal ? mask.fractionDigits : mask.integerDigits))
                return TMaskCheck::Invalid;
        } else if (c == mask.decimal && !afterDecimal && mask.fractionDigits > 0) {
            afterDecimal = true;
        } else if (c == mask.thousands && !afterDecimal && mask.thousands != mask.decimal) {
            continue;
        } else {
            return TMaskCheck::Invalid;
        }
    }
    return integer + fraction == 0 ? TMaskCheck::Intermediate : TMaskCheck::Acceptable;
}

// Number text keeps its digits and signs, turns the decimal into "."; everything else is dropped.
QString StoredText(const TEditMask& mask, const QString& shown)
{
    switch (mask.kind) {
    case TEditMask::Kind::None:
        return shown;
    case TEditMask::Kind::Number: {
        QString out;
        for (QChar c : shown) {
            if (c.isDigit() || c == u'-' || c == u'+')
                out += c;
            else if (c == mask.decimal && mask.fractionDigits > 0)
                out += u'.';
        }
        return out;
    }
    case TEditMask::Kind::Fixed:
        break;
    }
    QString out;
    for (int i = 0; i < shown.size(); ++i) {
        // Positions beyond literalPlaces count as places. For "00.00;0;*", "06.00" drops position
        // 2 and gives "0600".
        const bool literal = i < mask.literalPlaces.size() && mask.literalPlaces[i];
        if (literal ? mask.saveLiterals : shown[i] != mask.blank)
            out += shown[i];
    }
    // Trimming removes spaces at either end, such as '_' places that stand as literal spaces.
    return out.trimmed();
}

} // namespace kivo::database

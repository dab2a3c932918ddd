#pragma once

// The edit masks of the database definition's roles ("!99,999.990;0;*", "00.00;1;*",
// ">90L99;0;*" ...), written in the edit-mask language the stored definitions use, made into
// what a line edit can apply:
//
//   mask ; save literals (1) or not (0) ; blank character
//   0 digit required   9 digit optional   # digit or sign optional
//   L letter required  l letter optional  A letter or digit required  a ... optional
//   C any character required  c ... optional
//   > upper case  < lower case  <> case as typed  \x the literal x  _ a blank
//   : the time separator  / the date separator  ! optional places are leading blanks
//   any other character stands for itself (a literal)
//
// Masks of numbers (digits with thousands and decimal separators: the frequency, power,
// azimuth and plain-degree masks) become a number check instead of fixed places, so that
// "9505.5" can be typed as it is read; every other mask becomes a fixed-place input mask in
// the line edit's own language (where 0 and 9 are swapped, C is X, L is A ...). The literals of
// a ";0" mask are taken out of the text before it is stored.

#include <QChar>
#include <QList>
#include <QString>

namespace kivo::database {

struct TMaskSeparators {
    QChar thousands = u',';
    QChar decimal = u'.';
    QChar date = u'/';
    QChar time = u':';
};

struct TEditMask {
    enum class Kind {
        None,   // free text
        Number, // digits with separators, checked by CheckMaskedText
        Fixed,  // fixed places: inputMask
    };
    Kind kind = Kind::None;
    bool saveLiterals = false;
    QChar blank = u' ';

    // Fixed: the line edit's input mask (with ";" and the blank character), and per place of
    // the shown text whether it is a literal.
    QString inputMask;
    QList<bool> literalPlaces;

    // Number: places before and after the decimal separator, whether a sign may lead.
    int integerDigits = 0;
    int fractionDigits = 0;
    bool signAllowed = false;
    QChar thousands = u',';
    QChar decimal = u'.';
};

// The mask `mask` (empty: free text) made applicable. A number mask is one that holds only
// digit places and the thousands and decimal separators, and that begins with "!" or has no
// decimal separator (a time mask "00.00" keeps its fixed places).
TEditMask TranslateEditMask(const QString& mask, const TMaskSeparators& separators);

enum class TMaskCheck { Acceptable, Intermediate, Invalid };

// Whether `text` fits a Number mask: an empty text (the field is cleared), or at most
// integerDigits digits (thousands separators between them ignored), then optionally the
// decimal separator and at most fractionDigits digits, with a leading sign where the mask
// allows one. A lone sign or separator is Intermediate. Other kinds accept everything.
TMaskCheck CheckMaskedText(const TEditMask& mask, const QString& text);

// What is stored for the text a line edit shows (`shown`, blanks included): for a Number mask
// the digits with "." as decimal separator and no thousands separators ("9,505.5" ->
// "9505.5"); for a Fixed mask the text without blanks, and without the literal places unless
// the mask saves literals ("06.00" -> "0600" for "00.00;0;*"); for None the text itself.
QString StoredText(const TEditMask& mask, const QString& shown);

} // namespace kivo::database

#pragma once

// Texts for files that hold Latin-1 characters (scan lists, the places list): a letter outside
// Latin-1 is spelled without its marks ("Rādio Clube do Parā" is written "Radio Clube do
// Para"), as data/make_locations.py spells the shipped places list, and a name written in
// another script is transliterated into Latin letters ("Радио Маяк" is written "Radio Maak",
// "Ραδιόφωνο" "Radiophono"), instead of becoming "?". The transliteration is ICU's
// (Any-Latin, then Latin-ASCII), the ICU that Qt itself runs on.

#include <QString>

namespace kivo::records {

// `text` with every character Latin-1 can hold kept as it is (after composing a letter typed
// as letter and mark), every other letter spelled by its base letters without marks or by the
// places list's spelling table ("Ł" "L", "Œ" "OE", "’" "'"), a lone combining mark dropped, a
// run of characters of another script transliterated into ASCII letters, and "?" only for a
// character that has none of these spellings (as Latin-1 writing gives it). Safe to call from
// any thread.
QString Latin1Spelling(const QString& text);

} // namespace kivo::records

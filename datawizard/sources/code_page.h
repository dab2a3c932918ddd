#pragma once

// Text of a foreign table to Unicode: the code page named by a dBase language driver byte, a
// ".cpg" file beside the table or a Paradox header, and a decoder for it (iconv).

#include <QByteArray>
#include <QString>

#include <iconv.h>

namespace kivo::dsi {

// The code page of a dBase language driver ID ("CP850" for 0x02 ...); empty for 0 (none
// stated) and for an ID the table does not know.
QString CodePageOfLanguageDriver(int ldid);
// The code page named in a ".cpg" file ("1252" -> "CP1252", "88591" -> "ISO-8859-1", other
// names as they are, blanks trimmed).
QString CodePageOfCpgText(const QByteArray& text);

class TextDecoder {
public:
    // A decoder of codePage; invalid() when iconv does not know the name.
    explicit TextDecoder(const QString& codePage);
    ~TextDecoder();
    TextDecoder(const TextDecoder&) = delete;
    TextDecoder& operator=(const TextDecoder&) = delete;

    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    QString codePage() const { return codePage_; }
    // The text of bytes; a byte the code page does not define becomes U+FFFD and is counted.
    QString decode(const char* bytes, qsizetype size);
    qint64 undecodable() const { return undecodable_; }
    // A line for the user when bytes were replaced since the last call, else empty.
    QString takeUndecodableReport();

private:
    QString codePage_;
    iconv_t cd_;
    qint64 undecodable_ = 0;
    qint64 reported_ = 0;
};

} // namespace kivo::dsi

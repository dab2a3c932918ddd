/*
 * Finds the code page of a foreign table's text and decodes that text to Unicode with iconv.
 * CodePageOfLanguageDriver and CodePageOfCpgText turn a dBase driver ID or the text of a ".cpg"
 * file into a name such as "CP850" or "ISO-8859-1", which a TextDecoder is then built with. A
 * TextDecoder holds one iconv descriptor for its lifetime and converts each buffer to UTF-8,
 * writing U+FFFD for each byte it cannot convert. It keeps a running count of those bytes, which
 * callers compare before and after a decode or collect through takeUndecodableReport.
 */
#include "datawizard/sources/code_page.h"

#include <array>
#include <cerrno>
#include <utility>

namespace kivo::dsi {

namespace {

// dBase language driver IDs (header byte 29) and the DOS or Windows code page each stands for.
constexpr std::array<std::pair<int, int>, 67> kLanguageDrivers{{
    {0x01, 437},  {0x02, 850},  {0x03, 1252}, {0x04, 10000}, {0x08, 865},  {0x09, 437},
    {0x0A, 850},  {0x0B, 437},  {0x0D, 437},  {0x0E, 850},   {0x0F, 437},  {0x10, 850},
    {0x11, 437},  {0x12, 850},  {0x13, 932},  {0x14, 850},   {0x15, 437},  {0x16, 850},
    {0x17, 865},  {0x18, 437},  {0x19, 437},  {0x1A, 850},   {0x1B, 437},  {0x1C, 863},
    {0x1D, 850},  {0x1F, 852},  {0x22, 852},  {0x23, 852},   {0x24, 860},  {0x25, 850},
    {0x26, 866},  {0x37, 850},  {0x40, 852},  {0x4D, 936},   {0x4E, 949},  {0x4F, 950},
    {0x50, 874},  {0x57, 1252}, {0x58, 1252}, {0x59, 1252},  {0x64, 852},  {0x65, 866},
    {0x66, 865},  {0x67, 861},  {0x6A, 737},  {0x6B, 857},   {0x6C, 863},  {0x78, 950},
    {0x79, 949},  {0x7A, 936},  {0x7B, 932},  {0x7C, 874},   {0x7D, 1255}, {0x7E, 1256},
    {0x86, 737},  {0x87, 852},  {0x88, 857},  {0x96, 10007}, {0x97, 10029}, {0x98, 10006},
    {0xC8, 1250}, {0xC9, 1251}, {0xCA, 1254}, {0xCB, 1253},  {0xCC, 1257}, {0x1E, 850},
    {0x21, 850},
}};

} // namespace

QString CodePageOfLanguageDriver(int ldid)
{
    // This is a linear search, and an ID not in the table, 0 among them, gives an empty name.
    for (const auto& [id, codePage] : kLanguageDrivers) {
        if (id != ldid)
            continue;
        // The four Mac pages are returned by name. Every other page is returned as "CP" and its
        // number, so 0x02 gives "CP850".
        if (codePage == 10000)
            return QStringLiteral("MACINTOSH");
        if (codePage == 10006)
            return QStringLiteral("MACGREEK");
        if (codePage == 10007)
            return QStringLiteral("MACCYRILLIC");
        if (codePage == 10029)
            return QStringLiteral("MACCENTRALEUROPE");
        return QStringLiteral("CP%1").arg(codePage);
    }
    return {};
}

QString CodePageOfCpgText(const QByteArray& text)
{
    // The text is trimmed and uppercased, so " cp1252\n" is read as the number 1252.
    const QString name = QString::fromLatin1(text.trimmed()).toUpper();
    bool number = false;
    const int page = name.toInt(&number);
    if (number) {
        // Only 88591..88599 map to ISO names, so "88595" gives "ISO-8859-5", and any other number
        // gets "CP" in front.
        if (page >= 88591 && page <= 88599)
            return QStringLiteral("ISO-8859-%1").arg(page - 88590);
        return QStringLiteral("CP%1").arg(page);
    }
    return name;
}

// iconv_open returns (iconv_t)-1 for a name it does not know, which is what valid() tests. The
// conversion is always to UTF-8.
TextDecoder::TextDecoder(const QString& codePage)
    : codePage_(codePage)
    , cd_(iconv_open("UTF-8", codePage.toLatin1().constData()))
{
}

TextDecoder::~TextDecoder()
{
    if (valid())
        iconv_close(cd_);
}

QString TextDecoder::decode(const char* bytes, qsizetype size)
{
    // Without a descriptor, or for empty input, each byte becomes the character of the same value.
    if (!valid() || size <= 0)
        return QString::fromLatin1(bytes, size);
    // This resets the conversion state, so a cut sequence left from the last call does not carry
    // over.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    // UTF-8 needs at most four output bytes per input byte, and 4 more are added as a margin.
    QByteArray out(size * 4 + 4, Qt::Uninitialized);
    char* in = const_cast<char*>(bytes);
    size_t inLeft = static_cast<size_t>(size);
    char* to = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    // iconv stops at the first byte it cannot convert. The loop counts that byte, steps over it
    // alone, writes the UTF-8 bytes of U+FFFD and resumes. For "Montr", 0x81, "al" in CP1252, five
    // bytes convert, 0x81 is counted and replaced, and then "al" converts.
    while (inLeft > 0) {
        if (iconv(cd_, &in, &inLeft, &to, &outLeft) != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG)
            break;  // cannot happen: four bytes of UTF-8 per input byte at most
        // EILSEQ or EINVAL: a byte this code page does not define, or a cut multi-byte sequence.
        ++undecodable_;
        ++in;
        --inLeft;
        // The loop stops rather than write past the end of the buffer.
        if (outLeft < 3)
            break;
        *to++ = '\xEF';
        *to++ = '\xBF';
        *to++ = '\xBD';
        outLeft -= 3;
    }
    // Only the bytes actually written are decoded.
    return QString::fromUtf8(out.constData(), to - out.constData());
}

QString TextDecoder::takeUndecodableReport()
{
    // The result is empty when the count has not grown since the last report. Otherwise the count
    // is marked as reported, and the line names the running total and the code page.
    if (undecodable_ == reported_)
        return {};
    reported_ = undecodable_;
    return QStringLiteral("%1 characters are not defined in code page %2 and were replaced.")
        .arg(undecodable_).arg(codePage_);
}

} // namespace kivo::dsi

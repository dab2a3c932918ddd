// The Rich Text writer, for RTF and Word: one table, every cell 1400 twips wide with single
// borders, the header row bold, numbers right-aligned; the export date and the footer line are
// paragraphs before and after it. The text is 7-bit ASCII: "\", "{" and
// "}" are escaped, a line break is "\line", a tab "\tab", and every other character beyond
// ASCII is "\uN\'3f": N its signed 16-bit code, then the "?" a reader without Unicode shows,
// written as a hex escape so that no reader can take it for part of the next word (a character
// beyond 16 bits goes as its two surrogate halves).

#include "database/export/export_writer_base.h"

namespace kivo::database::detail {

namespace {

constexpr int kCellWidth = 1400; // twips

QByteArray Escaped(const QString& text)
{
    QByteArray out;
    out.reserve(text.size() + 8);
    for (int i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\\' || c == u'{' || c == u'}') {
            out += '\\';
            out += char(c);
        } else if (c == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                continue;
            out += "\\line ";
        } else if (c == u'\n') {
            out += "\\line ";
        } else if (c == u'\t') {
            out += "\\tab ";
        } else if (c < 0x20) {
            continue; // no other control character has a place in a cell
        } else if (c < 0x80) {
            out += char(c);
        } else {
            out += "\\u" + QByteArray::number(qint16(c)) + "\\'3f";
        }
    }
    return out;
}

class TRtfWriter final : public TWriterBase {
protected:
    void start(QIODevice& out, int) override
    {
        rowDefinition_ = "\\trowd\\trgaph60\\trleft0";
        for (int i = 0; i < columns().size(); ++i)
            rowDefinition_ += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10"
                              "\\clbrdrr\\brdrs\\brdrw10\\cellx"
                              + QByteArray::number((i + 1) * kCellWidth);
        rowDefinition_ += '\n';
        Put(out, QByteArray("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\n"
                            "\\f0\\fs20\n"));
    }

    void line(QIODevice& out, const QString& text, bool afterRows) override
    {
        Put(out, QByteArray(afterRows ? "\\pard\\par\n" : "") + "\\pard " + Escaped(text) + "\\par\n"
                     + QByteArray(afterRows ? "" : "\\pard\\par\n"));
    }

    void cells(QIODevice& out, const QStringList& values, bool header) override
    {
        QByteArray line = rowDefinition_;
        for (int i = 0; i < values.size(); ++i) {
            line += "\\pard\\intbl";
            if (!header && columns()[i].numeric)
                line += "\\qr";
            line += header ? " {\\b " + Escaped(values[i]) + "}" : ' ' + Escaped(values[i]);
            line += "\\cell\n";
        }
        line += "\\row\n";
        Put(out, line);
    }

    void finish(QIODevice& out) override { Put(out, QByteArray("\\pard\\par\n}\n")); }

private:
    QByteArray rowDefinition_;
};

} // namespace

std::unique_ptr<TExportWriter> MakeRtfWriter() { return std::make_unique<TRtfWriter>(); }

} // namespace kivo::database::detail

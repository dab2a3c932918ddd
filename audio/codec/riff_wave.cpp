/*
 * Writes and reads RIFF WAVE files. writeWaveFile puts down the RIFF, "fmt ", optional "fact" and
 * "data" headers with zero sizes. It then copies the data from a device through a 2048-byte
 * buffer, trims the data to whole blocks plus a pad byte, and seeks back to patch the three size
 * fields. openRegularFile opens a path only when fstat reports a regular file. readWaveFile walks
 * the chunks of such a file, checks each size against the RIFF end or the file size before
 * reading, and refuses formats that formatFieldsProblem reports.
 */
#include "audio/codec/riff_wave.h"

#include <QIODevice>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace kivo::audio::codec {

namespace {

// Size of the stack buffer the data copy goes through; each device read asks for at most this many
// bytes.
constexpr int kCopyBlock = 2048;

// Little-endian bytes, lowest first, as RIFF sizes are stored: 0x12345678 becomes 78 56 34 12.
QByteArray le32(std::uint32_t v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

// Each byte goes through uint8_t before widening, so a char with its high bit set does not
// sign-extend into the upper bits.
std::uint32_t readLe32(const char* p)
{
    return std::uint32_t(std::uint8_t(p[0])) | (std::uint32_t(std::uint8_t(p[1])) << 8)
        | (std::uint32_t(std::uint8_t(p[2])) << 16) | (std::uint32_t(std::uint8_t(p[3])) << 24);
}

// Reads exactly four bytes of `id`, with no terminator needed, followed by the size.
QByteArray chunkHeader(const char* id, std::uint32_t size)
{
    return QByteArray(id, 4) + le32(size);
}

// Writes until every byte is out or a write fails. A write cut short (the disk filled in the
// middle of it) is not an error to the file: only the next one fails, and then with its reason.
qint64 writeSome(QFile& f, const char* data, qint64 count)
{
    qint64 done = 0;
    while (done < count) {
        const qint64 n = f.write(data + done, count - done);
        // A zero or negative return ends the loop, so a failing file cannot make it spin; the
        // caller compares the count to what it asked.
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

// True only when every byte of `bytes` went out.
bool writeAll(QFile& f, const QByteArray& bytes)
{
    return writeSome(f, bytes.constData(), bytes.size()) == bytes.size();
}

} // namespace

WaveWriteResult writeWaveFile(const QString& path, const QByteArray& format, int blockAlign,
                              const std::function<std::uint32_t(std::int64_t)>& samplesFor, QIODevice& data,
                              std::int64_t dataSize, FileAccess access)
{
    WaveWriteResult result;
    // Records the code and message, appending the file's error text when a file is given, and
    // returns a copy of result for the caller to return at once.
    auto fail = [&](int code, const QString& what, QFile* f) {
        result.code = code;
        result.error = what + (f ? QStringLiteral(": ") + f->errorString() : QString());
        return result;
    };
    // Keeps the modulo operations below from dividing by zero.
    blockAlign = std::max(blockAlign, 1);
    // Caps the data at the largest multiple of blockAlign not above kMaxWaveDataBytes, so the
    // 32-bit sizes patched later can hold it.
    dataSize = std::min(dataSize, kMaxWaveDataBytes - kMaxWaveDataBytes % blockAlign);

    QFile f(path);
    // Unbuffered: a write that does not fit on the disk fails where it happens.
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered;
    // UserDocument takes the default permissions of a new file; every other access asks for owner
    // read and write only.
    if (!(access == FileAccess::UserDocument ? f.open(mode) : f.open(mode, QFileDevice::ReadOwner | QFileDevice::WriteOwner)))
        return fail(kWaveCannotCreate, QStringLiteral("cannot create %1").arg(path), &f);
    // The RIFF size is written as 0 and patched at offset 4 once the data's length is known.
    if (!writeAll(f, chunkHeader("RIFF", 0) + QByteArrayLiteral("WAVE")))
        return fail(kWaveRiffFailed, QStringLiteral("RIFF chunk"), &f);
    QByteArray fmt = chunkHeader("fmt ", std::uint32_t(format.size())) + format;
    // RIFF chunks are padded to an even length; the header keeps the format's own odd size, and
    // the pad byte follows it.
    if (format.size() % 2)
        fmt.append('\0');
    if (!writeAll(f, fmt))
        return fail(kWaveFormatFailed, QStringLiteral("fmt chunk"), &f);
    // Where the fact value will lie: 8 bytes past the start of the fact header.
    const qint64 factAt = f.pos() + 8;
    if (samplesFor && !writeAll(f, chunkHeader("fact", 4) + le32(0)))
        return fail(kWaveFactFailed, QStringLiteral("fact chunk"), &f);
    // The data header's position, so its size at +4 can be patched after the copy.
    const qint64 dataHeaderAt = f.pos();
    if (!writeAll(f, chunkHeader("data", 0)))
        return fail(kWaveDataFailed, QStringLiteral("data chunk"), &f);
    const qint64 dataAt = f.pos();

    // The data, until it is all there or a write or read fails.
    std::array<char, kCopyBlock> block {};
    std::int64_t written = 0;
    QString copyError;
    while (written < dataSize) {
        const qint64 want = std::min<std::int64_t>(kCopyBlock, dataSize - written);
        const qint64 got = data.read(block.data(), want);
        if (got <= 0) {
            copyError = QStringLiteral("reading the recorded data: ") + data.errorString();
            break;
        }
        const qint64 put = writeSome(f, block.data(), got);
        // Bytes from a partial write still count, so the trim below can keep the whole blocks
        // among them.
        if (put > 0)
            written += put;
        if (put != got) {
            copyError = QStringLiteral("writing the data: ") + f.errorString();
            break;
        }
    }

    // Whole blocks only, and the pad byte of an odd chunk; when even that does not fit, one
    // block less.
    std::int64_t kept = written - written % blockAlign;
    // A multiple of blockAlign can only be odd when blockAlign is odd, and then removing one block
    // makes it even again. With blockAlign 65 and 200 bytes written, kept is 195; the pad goes at
    // 195, or on failure kept drops to 130.
    if (kept % 2) {
        f.seek(dataAt + kept);
        if (writeSome(f, "\0", 1) != 1)
            kept -= blockAlign;
    }
    if (kept < 0)
        kept = 0;
    // Data end plus the pad byte. In the example with 195 kept, end is dataAt + 196, and resize
    // cuts the 4 bytes of the partial block after the pad.
    const std::int64_t end = dataAt + kept + (kept % 2);
    if (f.size() != end)
        f.resize(end);

    // The RIFF size counts everything after its own 8-byte header. The sizes are patched even
    // after a copy error, so the file describes what it holds.
    bool patched = f.seek(4) && writeAll(f, le32(std::uint32_t(end - 8)));
    if (samplesFor)
        patched = patched && f.seek(factAt) && writeAll(f, le32(samplesFor(kept)));
    patched = patched && f.seek(dataHeaderAt + 4) && writeAll(f, le32(std::uint32_t(kept)));
    // Set before the failure returns, so the caller learns what the file holds even when the copy
    // failed.
    result.dataWritten = kept;
    if (!copyError.isEmpty())
        return fail(kWaveDataFailed, copyError, nullptr);
    if (!patched)
        return fail(kWaveDataFailed, QStringLiteral("chunk sizes"), &f);
    f.close();
    return result;
}

// The descriptor is opened non-blocking, checked with fstat, made blocking again, then handed to
// `file`, which closes it when it closes.
bool openRegularFile(const QString& path, QFile& file, QString* why)
{
    // Without O_NONBLOCK opening a FIFO would wait for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (why)
            *why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat st {};
    // A failed fstat is refused the same way as a non-regular file.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (why)
            *why = QStringLiteral("not a regular file");
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The descriptor is closed here only when QFile did not take it.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (why)
            *why = file.errorString();
        return false;
    }
    return true;
}

// Checks run in order, and the first failure is returned. Only PCM gets the bit and block checks
// here: stereo 16-bit must have blockAlign 2 × 16 / 8 = 4.
QString formatFieldsProblem(const CodecFormat& f)
{
    if (f.channels < 1 || f.channels > 8)
        return QStringLiteral("%1 channels").arg(f.channels);
    if (f.rate < 1000 || f.rate > 192000)
        return QStringLiteral("%1 samples per second").arg(f.rate);
    if (f.blockAlign == 0)
        return QStringLiteral("no block alignment");
    if (f.avgBytesPerSec == 0)
        return QStringLiteral("no bytes per second");
    if (f.tag == kTagPcm) {
        if (f.bitsPerSample == 0 || f.bitsPerSample > 32 || f.bitsPerSample % 8 != 0)
            return QStringLiteral("%1 bits per sample").arg(f.bitsPerSample);
        if (f.blockAlign != f.channels * f.bitsPerSample / 8)
            return QStringLiteral("block alignment %1 for %2 channels of %3 bits")
                .arg(f.blockAlign)
                .arg(f.channels)
                .arg(f.bitsPerSample);
    }
    return QString();
}

int readWaveFile(QFile& file, WaveFileInfo& info, QString* why)
{
    auto fail = [&](int code, const QString& text) {
        if (why)
            *why = text;
        return code;
    };
    // Reset first, so a failure leaves no fields from an earlier file.
    info = WaveFileInfo();
    const std::int64_t fileSize = file.size();
    char head[12];
    if (!file.seek(0) || file.read(head, 12) != 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return fail(kWaveNotRiffWave, QStringLiteral("not a RIFF WAVE file"));
    // The chunks within the RIFF chunk, as far as the file goes.
    const std::int64_t riffEnd = std::min<std::int64_t>(8 + std::int64_t(readLe32(head + 4)), fileSize);

    // The next chunk from `at`: its id, size and where its bytes start; false at the end.
    std::int64_t at = 12;
    // Odd sizes skip their pad byte: a chunk of 21 bytes whose header is at 12 leaves `at` at 12 +
    // 8 + 21 + 1 = 42. The walk ends when a whole 8-byte header no longer fits before riffEnd.
    auto next = [&](QByteArray& id, std::int64_t& size, std::int64_t& start) {
        char h[8];
        if (at + 8 > riffEnd || !file.seek(at) || file.read(h, 8) != 8)
            return false;
        id = QByteArray(h, 4);
        size = readLe32(h + 4);
        start = at + 8;
        at = start + size + (size % 2);
        return true;
    };

    QByteArray id;
    std::int64_t size = 0;
    std::int64_t start = 0;
    bool found = false;
    while (next(id, size, start)) {
        if (id == "fmt ") {
            found = true;
            break;
        }
    }
    if (!found)
        return fail(kWaveNoFormat, QStringLiteral("no fmt chunk"));
    // The declared size is bounded before anything is read, so a huge value is never allocated.
    if (size > kMaxFormatSize || size < kPlainFormatSize)
        return fail(kWaveFormatSize, QStringLiteral("a fmt chunk of %1 bytes").arg(size));
    if (start + size > riffEnd || !file.seek(start))
        return fail(kWaveFormatSize, QStringLiteral("the fmt chunk is cut short"));
    info.format = file.read(size);
    if (info.format.size() != size)
        return fail(kWaveFormatSize, QStringLiteral("the fmt chunk is cut short"));
    // A chunk the parser cannot read is reported as a size problem.
    const std::optional<CodecFormat> fields = CodecFormat::fromBytes(info.format);
    if (!fields)
        return fail(kWaveFormatSize, QStringLiteral("a fmt chunk of %1 bytes").arg(size));
    info.fields = *fields;
    if (const QString p = formatFieldsProblem(info.fields); !p.isEmpty())
        return fail(kWaveBadFormat, p);

    found = false;
    // This loop continues from after the fmt chunk, so fact and data are found only after the
    // format. Each fact chunk with four readable bytes overwrites factSamples, so the last one
    // before data is kept.
    while (next(id, size, start)) {
        if (id == "fact" && size >= 4 && start + 4 <= riffEnd && file.seek(start)) {
            const QByteArray fact = file.read(4);
            if (fact.size() == 4)
                info.factSamples = readLe32(fact.constData());
        }
        if (id == "data") {
            found = true;
            break;
        }
    }
    if (!found)
        return fail(kWaveNoData, QStringLiteral("no data chunk"));
    if (size == 0)
        return fail(kWaveEmptyData, QStringLiteral("an empty data chunk"));
    // The data end is checked against the file size rather than riffEnd; the count it reports is
    // never negative.
    if (start + size > fileSize)
        return fail(kWaveDataPastEnd, QStringLiteral("a data chunk of %1 bytes where the file holds %2")
                                          .arg(size)
                                          .arg(std::max<std::int64_t>(fileSize - start, 0)));
    info.dataOffset = start;
    info.dataSize = size;
    return kWaveRead;
}

} // namespace kivo::audio::codec

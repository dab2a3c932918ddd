// RIFF WAVE files: the chunks the recorder writes and where they lie, a disk that fills up
// while writing, and odd and broken files read or refused with their codes.

#include "audio/codec/riff_wave.h"

#include "audio/codec/tests/codec_test_support.h"
#include "tests/support/kivo_test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace kivo::audio::codec;
using namespace kivo::audio::codec::testing;

namespace {

QString riffHomePath(const QString& name)
{
    return QDir(kivo::test::homeFolder()).filePath(name);
}

QString fixture(const QString& name)
{
    return QStringLiteral(KIVO_WAV_FIXTURES "/") + name;
}

std::uint32_t le32At(const QByteArray& b, int at)
{
    return std::uint32_t(std::uint8_t(b[at])) | (std::uint32_t(std::uint8_t(b[at + 1])) << 8)
        | (std::uint32_t(std::uint8_t(b[at + 2])) << 16) | (std::uint32_t(std::uint8_t(b[at + 3])) << 24);
}

// The format as the recorder writes it: the fields, zeros up to the largest format.
QByteArray recordedFormat(const CodecFormat& f)
{
    QByteArray b = f.bytes();
    return b + QByteArray(kMaxFormatSize - b.size(), '\0');
}

// Files may grow to `bytes` while it lives: a disk that is full beyond them.
class DiskFullAt {
public:
    explicit DiskFullAt(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit l = old_;
        l.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &l);
    }
    ~DiskFullAt() { setrlimit(RLIMIT_FSIZE, &old_); }

private:
    rlimit old_ {};
};

WaveWriteResult write(const QString& path, const CodecFormat& f, const QByteArray& data)
{
    QBuffer in;
    in.setData(data);
    in.open(QIODevice::ReadOnly);
    const int spb = std::max(f.samplesPerBlock(), 1);
    return writeWaveFile(path, recordedFormat(f), f.blockAlign,
                         [&](std::int64_t bytes) { return std::uint32_t(bytes / f.blockAlign * spb); }, in, data.size());
}

} // namespace

TEST(WaveFileWriting, TheChunksLieWhereTheFormatPutsThemWithThePadOfAnOddChunk)
{
    const CodecFormat f = pcmFormat(8000, 1, 8);
    const QString path = riffHomePath("odd.wav");
    const WaveWriteResult r = write(path, f, QByteArray("\x80\x90\xa0\xb0\xc0", 5));
    ASSERT_EQ(r.code, 0) << r.error.toStdString();
    EXPECT_EQ(r.dataWritten, 5);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray b = file.readAll();
    ASSERT_EQ(b.size(), 96);
    EXPECT_EQ(b.mid(0, 4), "RIFF");
    EXPECT_EQ(le32At(b, 4), 88u);
    EXPECT_EQ(b.mid(8, 4), "WAVE");
    EXPECT_EQ(b.mid(12, 4), "fmt ");
    EXPECT_EQ(le32At(b, 16), 50u) << "as long as the largest format";
    EXPECT_EQ(b.mid(20, 50), recordedFormat(f));
    EXPECT_EQ(b.mid(70, 4), "fact");
    EXPECT_EQ(le32At(b, 74), 4u);
    EXPECT_EQ(le32At(b, 78), 5u);
    EXPECT_EQ(b.mid(82, 4), "data");
    EXPECT_EQ(le32At(b, 86), 5u);
    EXPECT_EQ(b.mid(90, 5), "\x80\x90\xa0\xb0\xc0");
    EXPECT_EQ(b[95], '\0') << "the pad byte";

    QString info;
    ASSERT_TRUE(runSox("soxi", {"-s", path}, &info)) << info.toStdString();
    EXPECT_EQ(info.trimmed(), "5");
}

TEST(WaveFileWriting, AFullDiskLeavesAValidFileOfTheWholeBlocksWritten)
{
    const CodecFormat ima = makeFormat(kTagImaAdpcm, 11025, 1);
    const QByteArray data(40 * 256, '\x11');
    const QString path = riffHomePath("full.wav");
    WaveWriteResult r;
    {
        DiskFullAt limit(5000);
        r = write(path, ima, data);
    }
    EXPECT_EQ(r.code, kWaveDataFailed);
    EXPECT_TRUE(r.error.startsWith("writing the data: ")) << r.error.toStdString();
    // 5000 bytes hold the 90 of the chunks before the data and 19 blocks of 256.
    EXPECT_EQ(r.dataWritten, 19 * 256);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray b = file.readAll();
    EXPECT_EQ(b.size(), 90 + 19 * 256);
    EXPECT_EQ(le32At(b, 4), std::uint32_t(b.size() - 8));
    EXPECT_EQ(le32At(b, 78), 19u * 505) << "fact counts the samples kept";
    EXPECT_EQ(le32At(b, 86), 19u * 256);
    QString info;
    ASSERT_TRUE(runSox("soxi", {"-s", path}, &info)) << info.toStdString();
    EXPECT_EQ(info.trimmed(), QString::number(19 * 505));

    // Full before the format: the step that failed.
    {
        DiskFullAt limit(40);
        r = write(path, ima, data);
    }
    EXPECT_EQ(r.code, kWaveFormatFailed);
    EXPECT_EQ(write(riffHomePath("no/such/folder/x.wav"), ima, data).code, kWaveCannotCreate);
}

TEST(WaveFileReading, OddAndBrokenFilesAreReadOrRefusedWithTheirCodes)
{
    const struct {
        const char* file;
        int code;
        std::uint16_t tag;
    } cases[] = {
        {"pcm16-mono-11025.wav", kWaveRead, kTagPcm},
        {"pcm8-mono-8000.wav", kWaveRead, kTagPcm},
        {"pcm16-stereo-44100.wav", kWaveRead, kTagPcm},
        {"pcm24-mono-22050.wav", kWaveRead, 0xFFFE},
        {"float32-mono-11025.wav", kWaveRead, 3},
        {"alaw-mono-11025.wav", kWaveRead, kTagALaw},
        {"ulaw-mono-11025.wav", kWaveRead, kTagMuLaw},
        {"ima-mono-11025.wav", kWaveRead, kTagImaAdpcm},
        {"ima-stereo-22050.wav", kWaveRead, kTagImaAdpcm},
        {"msadpcm-mono-11025.wav", kWaveRead, kTagMsAdpcm},
        {"gsm-mono-8000.wav", kWaveRead, kTagGsm610},
        {"junk-before-data.wav", kWaveRead, kTagPcm},
        {"odd-data-8bit.wav", kWaveRead, kTagPcm},
        {"riff-size-beyond-file.wav", kWaveRead, kTagPcm},
        {"tag-0x42.wav", kWaveRead, 0x42},
        {"not-riff.wav", kWaveNotRiffWave, 0},
        {"rifx.wav", kWaveNotRiffWave, 0},
        {"no-fmt.wav", kWaveNoFormat, 0},
        {"fmt-too-large.wav", kWaveFormatSize, 0},
        {"fmt-too-short.wav", kWaveFormatSize, 0},
        {"no-data.wav", kWaveNoData, 0},
        {"empty-data.wav", kWaveEmptyData, 0},
        {"zero-block-align.wav", kWaveBadFormat, 0},
        {"zero-bytes-per-sec.wav", kWaveBadFormat, 0},
        {"zero-channels.wav", kWaveBadFormat, 0},
        {"rate-zero.wav", kWaveBadFormat, 0},
        {"rate-too-high.wav", kWaveBadFormat, 0},
        {"pcm-block-mismatch.wav", kWaveBadFormat, 0},
        {"data-past-end.wav", kWaveDataPastEnd, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        QFile f;
        QString why;
        ASSERT_TRUE(openRegularFile(fixture(c.file), f, &why)) << why.toStdString();
        WaveFileInfo info;
        why.clear();
        EXPECT_EQ(readWaveFile(f, info, &why), c.code) << why.toStdString();
        EXPECT_EQ(why.isEmpty(), c.code == kWaveRead) << why.toStdString();
        if (c.code != kWaveRead)
            continue;
        EXPECT_EQ(info.fields.tag, c.tag);
        EXPECT_EQ(info.dataOffset + info.dataSize <= f.size(), true);
        EXPECT_GT(info.dataSize, 0);
    }
}

// A data chunk that claims exactly what the file holds after its header is read; one byte
// more is refused.
TEST(WaveFileReading, ADataChunkMayClaimWhatTheFileHoldsAndNotOneByteMore)
{
    QFile good(fixture("pcm16-mono-11025.wav"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    QByteArray bytes = good.readAll();
    // The data chunk is the file's last: its own bytes run to the end.
    const qsizetype header = bytes.indexOf("data");
    ASSERT_GT(header, 0);
    const qint64 holds = bytes.size() - (header + 8);
    ASSERT_GT(holds, 0);
    const struct {
        qint64 claimed;
        int code;
    } cases[] = {
        {holds, kWaveRead},            // the last size accepted
        {holds + 1, kWaveDataPastEnd}, // the first refused
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.claimed);
        for (int i = 0; i < 4; ++i)
            bytes[header + 4 + i] = static_cast<char>((c.claimed >> (8 * i)) & 0xFF);
        const QString path = riffHomePath("claimed.wav");
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(out.write(bytes), bytes.size());
        out.close();
        QFile f;
        QString why;
        ASSERT_TRUE(openRegularFile(path, f, &why)) << why.toStdString();
        WaveFileInfo info;
        EXPECT_EQ(readWaveFile(f, info, &why), c.code) << why.toStdString();
        if (c.code == kWaveRead) {
            EXPECT_EQ(info.dataOffset, header + 8);
            EXPECT_EQ(info.dataSize, holds);
        } else {
            EXPECT_EQ(why, QStringLiteral("a data chunk of %1 bytes where the file holds %2").arg(c.claimed).arg(holds));
        }
    }
}

TEST(WaveFileReading, WhatTheDataChunkAndTheFactChunkSay)
{
    QFile f;
    ASSERT_TRUE(openRegularFile(fixture("junk-before-data.wav"), f, nullptr));
    WaveFileInfo info;
    ASSERT_EQ(readWaveFile(f, info, nullptr), 0);
    EXPECT_EQ(info.dataOffset, 36 + 12 + 8) << "after the JUNK chunk and its pad byte";
    EXPECT_EQ(info.dataSize, 5512 * 2);
    EXPECT_EQ(info.format.size(), 16);
    EXPECT_FALSE(info.factSamples);

    QFile g;
    ASSERT_TRUE(openRegularFile(fixture("gsm-mono-8000.wav"), g, nullptr));
    ASSERT_EQ(readWaveFile(g, info, nullptr), 0);
    ASSERT_TRUE(info.factSamples);
    EXPECT_EQ(*info.factSamples, 4000u);
}

TEST(WaveFileReading, OnlyRegularFilesOpenAndAFifoDoesNotBlock)
{
    const QString fifo = riffHomePath("fifo.wav");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QFile f;
    QString why;
    // An open that blocks on the fifo (waiting for a writer) is let go by a writer once the
    // deadline has passed, and fails the test.
    std::atomic<bool> opened{false};
    bool accepted = true;
    std::thread opener([&] {
        accepted = openRegularFile(fifo, f, &why);
        opened = true;
    });
    const bool returned = kivo::test::waitUntil([&] { return opened.load(); }, 30000);
    if (!returned) {
        const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        opener.join();
        if (writer >= 0)
            ::close(writer);
    } else {
        opener.join();
    }
    EXPECT_TRUE(returned) << "the open waited for a writer of the fifo";
    EXPECT_FALSE(accepted);
    EXPECT_EQ(why, "not a regular file");
    f.close();
    EXPECT_FALSE(openRegularFile(kivo::test::homeFolder(), f, &why));
    EXPECT_EQ(why, "not a regular file");
    EXPECT_FALSE(openRegularFile(riffHomePath("missing.wav"), f, &why));
    EXPECT_EQ(why, "No such file or directory");
    // A link to a regular file is that file.
    ASSERT_TRUE(QFile::link(fixture("pcm8-mono-8000.wav"), riffHomePath("link.wav")));
    EXPECT_TRUE(openRegularFile(riffHomePath("link.wav"), f, &why));
}

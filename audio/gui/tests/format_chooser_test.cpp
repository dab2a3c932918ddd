// The recording format chooser: what it lists, what it gives back, asking again after a format
// that fails the conversion test; and the paint box control showing what a display draws.

#include "audio/gui/format_chooser.h"
#include "audio/gui/paintbox_view.h"

#include "audio/codec/codec_format.h"
#include "audio/k4audio_format.h"
#include "audio/k4audio_paintbox.h"
#include "audio/k4audio_painter.h"
#include "audio/k4audioclasses_2.h"
#include "platform/app/signal_library.h"
#include "platform/wave/fake_wave.h"
#include "tests/support/kivo_test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace kivo;
using namespace kivo::audio;
namespace codec = kivo::audio::codec;

namespace {

const TWaveFormatRec kCapture = TWaveFormatRec::defaultFormat();

TWaveFormatRec format(std::uint16_t tag, int rate = 11025, int channels = 1, int bits = 16)
{
    return WaveFormatRecOf(codec::makeFormat(tag, rate, channels, bits));
}

QStringList items(QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Keeps a picture of a widget for a person to look at.
void keep(QWidget* w, const QString& name)
{
    kivo::test::screenshot(*w, name);
}

} // namespace

TEST(FormatChooser, ListsEveryCodecAndTheAttributesOfTheOneChosen)
{
    TAudioFormatDialog dialog("Select Recording Format", format(codec::kTagImaAdpcm), kCapture);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Select Recording Format");
    auto* tags = dialog.findChild<QComboBox*>("cbFormat");
    auto* attributes = dialog.findChild<QComboBox*>("cbAttributes");
    ASSERT_TRUE(tags && attributes);
    EXPECT_EQ(items(tags), QStringList({"PCM", "Microsoft ADPCM", "CCITT A-Law", "CCITT u-Law", "IMA ADPCM", "GSM 6.10"}));
    EXPECT_EQ(tags->currentText(), "IMA ADPCM");
    EXPECT_EQ(attributes->currentText(), "11.025 kHz, 4 Bit, Mono");
    EXPECT_EQ(dialog.findChild<QLabel*>("lblSize")->text(), "5588 bytes a second");
    EXPECT_EQ(dialog.Chosen(), format(codec::kTagImaAdpcm));
    keep(&dialog, "format-chooser-ima");

    tags->setCurrentText("PCM");
    EXPECT_EQ(attributes->count(), 28);
    EXPECT_TRUE(items(attributes).contains("11.025 kHz, 16 Bit, Mono"));
    attributes->setCurrentText("22.050 kHz, 8 Bit, Stereo");
    EXPECT_EQ(dialog.Chosen(), format(codec::kTagPcm, 22050, 2, 8));
    tags->setCurrentText("GSM 6.10");
    EXPECT_EQ(items(attributes), QStringList({"8.000 kHz, Mono", "11.025 kHz, Mono", "22.050 kHz, Mono", "44.100 kHz, Mono"}));
    keep(&dialog, "format-chooser-gsm");
}

TEST(FormatChooser, AFormatThatFailsTheTestIsAskedForAgainUntilOneConvertsOrTheUserCancels)
{
    QStringList titles;
    QList<std::optional<TWaveFormatRec>> answers;
    auto picker = [&](const QString& title, const TWaveFormatRec&, const TWaveFormatRec&, QWidget*) {
        titles << title;
        return answers.takeFirst();
    };
    TWaveFormatRec refused = format(codec::kTagPcm);
    refused.Format[0] = 0x42;
    TWaveFormatRec chosen = kCapture;
    QString description;

    answers = {refused, format(codec::kTagGsm610, 8000), format(codec::kTagImaAdpcm)};
    TWaveFormatRec broken = format(codec::kTagGsm610, 8000);
    broken.Format[12] = 64; // a block alignment GSM cannot have
    answers[1] = broken;
    EXPECT_TRUE(ChooseAudioFormat(chosen, kCapture, nullptr, description, picker));
    EXPECT_EQ(titles, QStringList({"Select Recording Format", "Selection Failed Conversion Test - Please Select Again",
                                   "Selection Failed Conversion Test - Please Select Again"}));
    EXPECT_EQ(chosen, format(codec::kTagImaAdpcm));
    EXPECT_EQ(description, "IMA ADPCM 11.025 kHz, 4 Bit, Mono");

    titles.clear();
    answers = {refused, std::nullopt};
    description = "kept";
    EXPECT_FALSE(ChooseAudioFormat(chosen, kCapture, nullptr, description, picker));
    EXPECT_EQ(titles.size(), 2);
    EXPECT_EQ(chosen, format(codec::kTagImaAdpcm)) << "a cancelled choice changes nothing";
    EXPECT_EQ(description, "kept");
}

TEST(FormatChooser, TheDialogGivesBackWhatTheUserPicked)
{
    TWaveFormatRec chosen = kCapture;
    QString description;
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TAudioFormatDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        dialog->findChild<QComboBox*>("cbFormat")->setCurrentText("CCITT u-Law");
        dialog->findChild<QComboBox*>("cbAttributes")->setCurrentText("8.000 kHz, 8 Bit, Mono");
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_TRUE(ChooseAudioFormat(chosen, kCapture, nullptr, description));
    EXPECT_EQ(chosen, format(codec::kTagMuLaw, 8000));
    EXPECT_EQ(description, "CCITT u-Law 8.000 kHz, 8 Bit, Mono");
    EXPECT_EQ(chosen.Size, 18);

    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_FALSE(ChooseAudioFormat(chosen, kCapture, nullptr, description));
}

TEST(PaintBoxView, ShowsWhatTheDisplayDrewAndGivesThePaintBoxItsSize)
{
    setSignalLibraryFolders(QStringList {kivo::test::programFolder()});
    auto devices = wave::FakeWaveSystem::install();
    TK4PaintBox box;
    TK4PaintBoxView view(&box);
    view.resize(249, 121);
    view.show();
    EXPECT_EQ(box.Size(), QSize(249, 121));

    TK4AudioContainer container(TAudioMode::Play, -1, -1, TAudioSource::Automatic);
    container.SetPaintBox(&box);
    TK4AudioPainter painter(&container);
    painter.SetBits(16);
    painter.SetSampleRate(11025);
    painter.Open();
    QByteArray samples(2048, Qt::Uninitialized);
    for (int i = 0; i < 1024; ++i) {
        const auto v = std::int16_t(std::lround(12000 * std::sin(2 * std::numbers::pi * 800 * i / 11025)));
        samples[2 * i] = char(v & 0xFF);
        samples[2 * i + 1] = char((v >> 8) & 0xFF);
    }
    painter.DrawScope(samples.constData(), 2048);
    const QImage shown = view.grab().toImage();
    EXPECT_EQ(shown.size(), QSize(249, 121));
    EXPECT_EQ(shown.pixelColor(0, 59), QColor(0, 255, 255)) << "the trace of the first sample, aqua while playing";
    keep(&view, "paintbox-scope-play");
    painter.DrawSpectrum(samples.constData(), 2048, false);
    keep(&view, "paintbox-spectrum-play");
    painter.Close();
    EXPECT_EQ(view.grab().toImage().pixelColor(100, 60), box.Colour()) << "its own colour again";
    wave::setWaveSystem(nullptr);
    setSignalLibraryFolders(std::nullopt);
}

#pragma once

// What the audio window's tests share: the ALSA devices backed by files that the window is set
// to (a tone to capture, what is played written raw), and pictures kept for a person to look at.

#include "audio/codec/tests/codec_test_support.h"
#include "platform/wave/testkit/sound_testkit.h"
#include "platform/wave/wave_devices.h"
#include "core/kivo4_settings.h"
#include "tests/support/kivo_test_support.h"

#include <QDir>
#include <QFile>
#include <QWidget>

#include <gtest/gtest.h>

namespace kivo::audio::window_testing {

// A file in the test's own HOME.
inline QString home(const QString& name)
{
    return QDir(kivo::test::homeFolder()).filePath(name);
}

// The capture device "kivo_in" gives two seconds of 1000 Hz (then silence); what the playback
// device "kivo_out" is given goes to "played.raw". Both become the window's devices. Call it
// before anything asks ALSA.
inline void useToneFileDevices()
{
    QFile capture(home("capture.raw"));
    ASSERT_TRUE(capture.open(QIODevice::WriteOnly));
    capture.write(codec::testing::bytesOf(codec::testing::tone(11025, 1000, 2.0, 0.5)));
    capture.close();
    kivo::test::writeAsoundrc({{"kivo_in", home("capture.raw")}, {"kivo_out", {}, home("played.raw"), false}});
    SetWaveInID(wave::waveDeviceNumber("kivo_in"));
    SetWaveOutID(wave::waveDeviceNumber("kivo_out"));
}

// Keeps a picture of the window when KIVO_SCREENSHOTS names a folder.
inline void keepScreenshot(QWidget* w, const QString& name)
{
    kivo::test::screenshot(*w, name);
}

} // namespace kivo::audio::window_testing

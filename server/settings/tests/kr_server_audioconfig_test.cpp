// The server's configuration dialog on sound devices and mixers the test describes: it shows
// what is stored, "Okay" writes what the controls hold, "Cancel" leaves every value as it was,
// the password is masked and kept as a verifier, and no microphone is chosen for the user.

#include "audio/codec/codec_format.h"
#include "audio/k4audio_format.h"
#include "platform/mixer/fake_mixer.h"
#include "platform/registry/registry.h"
#include "platform/wave/fake_wave.h"
#include "platform/wave/wave_devices.h"
#include "server/settings/kr_server_audioconfig.h"
#include "core/kivo4_settings.h"
#include "tests/support/fake_sound.h"
#include "tests/support/kivo_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::server;

namespace {

// The fewest iterations PasswordVerifier allows; passed to SetPassword and to the dialog so that
// each verifier these tests make needs the least hashing.
constexpr int kFewRounds = remote::PasswordVerifier::kMinIterations;

// A sound card with line, aux and microphone in, and a USB headset with only a microphone.
class ServerConfigDialog : public testing::Test, protected kivo::test::FakeCardAndHeadset {
protected:
    // Looks a control up by its object name. A missing control is recorded as a non-fatal failure
    // that carries the name, and null is returned.
    template <class W>
    W* find(QWidget& dialog, const char* name)
    {
        auto* w = dialog.findChild<W*>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }

    // Settings as a first run leaves them on the sound card.
    static TServerSettings stored(int waveIn)
    {
        // The same stable number serves as capture and playback device. Source 1 is line in, and
        // the 3 buffers and "Use Callbacks" true match what ApplyServerFirstRunDefaults fills in.
        TServerSettings s;
        s.WaveInId = waveIn;
        s.WaveOutId = waveIn;
        s.AudioSource = 1;
        s.Buffers = 3;
        s.UseCallbacks = true;
        return s;
    }

    // Changes every control of an open dialog.
    void changeEverything(TfrmServerAudioConfig& d)
    {
        // Switching the capture device to the headset reloads the source list from the headset's
        // mixer. The mixer offers only a microphone, so one entry remains.
        auto* in = find<QComboBox>(d, "cbWaveIn");
        in->setCurrentIndex(in->findText("USB Headset"));
        auto* sources = find<QComboBox>(d, "cbAudioSources");
        EXPECT_EQ(sources->count(), 1);
        // Picking the microphone by hand must be stored as 3: the dialog avoids the microphone
        // only when it chooses a source itself.
        sources->setCurrentIndex(sources->findText("Mic")); // the user's own choice
        find<QSpinBox>(d, "spinBuffers")->setValue(5);
        find<QCheckBox>(d, "ckMuteSpeakers")->setChecked(true);
        find<QCheckBox>(d, "ckStreamAudio")->setChecked(false);
        find<QCheckBox>(d, "ckUseAlternateSerial")->setChecked(true);
        find<QCheckBox>(d, "ckUsePassword")->setChecked(true);
        QTest::keyClicks(find<QLineEdit>(d, "edPassword"), "Funkturm 9");
    }

};

// Runs one full login against the stored text. Unreadable text makes fromText empty and the result
// false. Otherwise the answer is built from the password with the verifier's own salt and
// iterations over the same challenge that verify gets, so only the password decides.
bool accepts(const QString& verifierText, const QString& password)
{
    const auto v = remote::PasswordVerifier::fromText(verifierText);
    const QByteArray challenge("c,s");
    return v && v->verify(challenge, remote::PasswordVerifier::answer(password, v->salt(), v->iterations(), challenge).proof);
}

// Keeps a picture of a widget for a person to look at.
void keep(QWidget* w, const QString& name)
{
    // Saves a picture of the widget under the given name.
    kivo::test::screenshot(*w, name);
}

} // namespace

TEST_F(ServerConfigDialog, ShowsTheStoredSettings)
{
    // Mute and four buffers differ from the first-run values, so the controls must show what is
    // stored, not defaults.
    TServerSettings s = stored(card);
    s.MuteSpeakers = true;
    s.Buffers = 4;
    WriteServerSettings(s);
    TfrmServerAudioConfig d;
    d.show();
    keep(&d, "server_configuration");
    EXPECT_EQ(d.windowTitle(), "KIVO 4 Server Configuration");
    EXPECT_EQ(find<QComboBox>(d, "cbWaveIn")->currentText(), "Sound Card");
    EXPECT_EQ(find<QComboBox>(d, "cbWaveOut")->currentText(), "Sound Card");
    auto* sources = find<QComboBox>(d, "cbAudioSources");
    EXPECT_EQ(sources->currentText(), "Line");
    // The sound card's mixer offers line, aux and microphone, and all three are listed.
    EXPECT_EQ(sources->count(), 3);
    EXPECT_TRUE(sources->isEnabled());
    EXPECT_EQ(find<QLabel>(d, "lblAudioFormat")->text(), "PCM 11.025 kHz, 16 Bit, Mono");
    EXPECT_EQ(find<QSpinBox>(d, "spinBuffers")->value(), 4);
    EXPECT_TRUE(find<QCheckBox>(d, "ckMuteSpeakers")->isChecked());
    EXPECT_TRUE(find<QCheckBox>(d, "ckStreamAudio")->isChecked());
    // "Use Callbacks" belongs to the main program, so its box is neither shown nor usable here.
    EXPECT_FALSE(find<QCheckBox>(d, "ckUseCallbacks")->isVisible());
    EXPECT_FALSE(find<QCheckBox>(d, "ckUseCallbacks")->isEnabled());
    EXPECT_FALSE(find<QCheckBox>(d, "ckUsePassword")->isChecked());
    EXPECT_FALSE(find<QLineEdit>(d, "edPassword")->isVisible());
    // Reading the untouched controls back gives exactly the stored settings, the optional fields
    // included.
    EXPECT_EQ(d.Settings(), s) << "nothing changed yet";
}

TEST_F(ServerConfigDialog, CancelChangesNothingAndOkayWritesEveryControl)
{
    const TServerSettings before = stored(card);
    WriteServerSettings(before);
    {
        TfrmServerAudioConfig d;
        d.show();
        changeEverything(d);
        QTest::mouseClick(find<QPushButton>(d, "btnCancel"), Qt::LeftButton);
        EXPECT_EQ(d.result(), QDialog::Rejected);
    }
    EXPECT_EQ(ReadServerSettings(), before) << "Cancel writes nothing, not even the check boxes";
    {
        TfrmServerAudioConfig d;
        d.show();
        changeEverything(d);
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_EQ(d.result(), QDialog::Rejected);
    }
    EXPECT_EQ(ReadServerSettings(), before) << "Esc is Cancel";

    TfrmServerAudioConfig d;
    // Set before Okay, so the verifier written for the typed password uses few iterations.
    d.SetPasswordIterations(kFewRounds);
    d.show();
    changeEverything(d);
    QTest::mouseClick(find<QPushButton>(d, "btnOkay"), Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    const TServerSettings after = ReadServerSettings();
    EXPECT_EQ(after.WaveInId, usb);
    // changeEverything leaves cbWaveOut alone, so playback stays on the card while capture moves
    // to the headset.
    EXPECT_EQ(after.WaveOutId, card);
    EXPECT_EQ(after.AudioSource, 3);
    EXPECT_EQ(after.Buffers, 5);
    EXPECT_TRUE(after.MuteSpeakers);
    EXPECT_FALSE(after.StreamAudio);
    EXPECT_TRUE(after.UseAltSerial);
    EXPECT_TRUE(after.UsePassword);
    EXPECT_TRUE(accepts(after.PasswordVerifier, "Funkturm 9"));
    // A prefix of the password is refused, so the verifier checks the whole text.
    EXPECT_FALSE(accepts(after.PasswordVerifier, "Funkturm"));
}

TEST_F(ServerConfigDialog, ThePasswordIsMaskedNeverShownAndKeptWhenLeftEmpty)
{
    TServerSettings s = stored(card);
    s.UsePassword = true;
    // Writes a salted verifier. The dialog can only learn that a password exists, never what it
    // is.
    s.SetPassword("Alt-Passwort", kFewRounds);
    WriteServerSettings(s);

    TfrmServerAudioConfig d;
    d.SetPasswordIterations(kFewRounds);
    d.show();
    auto* edit = find<QLineEdit>(d, "edPassword");
    auto* use = find<QCheckBox>(d, "ckUsePassword");
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(edit->isVisible());
    EXPECT_TRUE(edit->text().isEmpty()) << "the stored password is not kept, so not shown";
    // The edit is shown and hidden with the check box while the dialog stays open.
    use->setChecked(false);
    EXPECT_FALSE(edit->isVisible());
    use->setChecked(true);
    EXPECT_TRUE(edit->isVisible());

    QTest::mouseClick(find<QPushButton>(d, "btnOkay"), Qt::LeftButton);
    // The verifier text is unchanged, not replaced by a fresh salt, because an empty edit means
    // keep the stored password.
    EXPECT_EQ(ReadServerSettings().PasswordVerifier, s.PasswordVerifier) << "left empty: the password stays";
}

TEST_F(ServerConfigDialog, APasswordAskedForAndNeverSetKeepsTheDialogOpen)
{
    WriteServerSettings(stored(card));
    TfrmServerAudioConfig d;
    d.SetPasswordIterations(kFewRounds);
    d.show();
    find<QCheckBox>(d, "ckUsePassword")->setChecked(true);
    // "Use Password" is on, but nothing is stored and nothing was typed. Okay is refused, the
    // dialog stays open with its note, and nothing is written.
    QTest::mouseClick(find<QPushButton>(d, "btnOkay"), Qt::LeftButton);
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(find<QLabel>(d, "lblPasswordNote")->isVisible());
    keep(&d, "server_configuration_password_needed");
    EXPECT_FALSE(ReadServerSettings().UsePassword) << "nothing was written";

    // A password typed while "Use Password" is off is kept all the same.
    find<QCheckBox>(d, "ckUsePassword")->setChecked(false);
    // Checking the box again shows the edit so keys reach it; unchecking afterwards must not
    // discard what was typed.
    find<QCheckBox>(d, "ckUsePassword")->setChecked(true);
    QTest::keyClicks(find<QLineEdit>(d, "edPassword"), "Gurke");
    find<QCheckBox>(d, "ckUsePassword")->setChecked(false);
    // Okay is accepted because no password is asked for, yet the typed password's verifier is
    // still written.
    QTest::mouseClick(find<QPushButton>(d, "btnOkay"), Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    const TServerSettings after = ReadServerSettings();
    EXPECT_FALSE(after.UsePassword);
    EXPECT_TRUE(accepts(after.PasswordVerifier, "Gurke"));
}

TEST_F(ServerConfigDialog, NoSourceStoredOffersLineOrAuxNeverTheMicrophone)
{
    struct Case {
        const char* device;
        const char* selected; // empty: none
    };
    // The card offers line in first. The headset has only a microphone, so nothing is selected for
    // it.
    for (const Case c : {Case{"hw:Card", "Line"}, Case{"hw:Headset", ""}}) {
        SCOPED_TRACE(c.device);
        TServerSettings s = stored(wave::waveDeviceNumber(c.device));
        // Clearing the field alone would not remove the value, because WriteServerSettings leaves
        // unset values as they are. The stored source is therefore deleted from the Audio key
        // directly.
        s.AudioSource.reset();
        WriteServerSettings(s);
        registry::Registry::currentUser().openKey(settings_keys::kAudio, true)->deleteValue("Server Audio Source");
        TfrmServerAudioConfig d;
        d.show();
        EXPECT_EQ(find<QComboBox>(d, "cbAudioSources")->currentText(), c.selected);
        QTest::mouseClick(find<QPushButton>(d, "btnOkay"), Qt::LeftButton);
        // Okay writes what the list shows: line (1) for the card. For the headset the source stays
        // unset, never 3.
        EXPECT_EQ(ReadServerSettings().AudioSource, *c.selected ? std::optional<int>(1) : std::nullopt);
    }
}

TEST_F(ServerConfigDialog, ADeviceNotConnectedStaysChosen)
{
    // A stable number for a device name the fake list does not hold.
    const int gone = wave::waveDeviceNumber("hw:Gone");
    WriteServerSettings(stored(gone));
    TfrmServerAudioConfig d;
    d.show();
    auto* in = find<QComboBox>(d, "cbWaveIn");
    // The missing device is kept as the choice and marked; the list holds the two present devices
    // plus this one.
    EXPECT_EQ(in->currentText(), "hw:Gone (not connected)");
    EXPECT_EQ(in->count(), 3);
    QTest::mouseClick(find<QPushButton>(d, "btnOkay"), Qt::LeftButton);
    // Okay writes the same number back, so the choice survives until the device returns.
    EXPECT_EQ(ReadServerSettings().WaveInId, gone);

    // With one device the lists cannot be changed.
    waves->list.removeLast();
    WriteServerSettings(stored(card));
    TfrmServerAudioConfig one;
    EXPECT_FALSE(find<QComboBox>(one, "cbWaveIn")->isEnabled());
    EXPECT_EQ(find<QComboBox>(one, "cbWaveIn")->currentText(), "Sound Card");
}

TEST_F(ServerConfigDialog, TheFormatChosenIsShownAndWrittenOnlyOnOkay)
{
    WriteServerSettings(stored(card));
    // Mu-law at 8000 Hz, one channel, 8 bits per sample: a format the codecs make from the
    // capture.
    const TWaveFormatRec muLaw = audio::WaveFormatRecOf(audio::codec::makeFormat(audio::codec::kTagMuLaw, 8000, 1, 8));
    std::optional<TWaveFormatRec> answer = muLaw;
    TWaveFormatRec offered;
    // Stands in for the format chooser. It records the format it was opened with, checks the
    // source is the capture format, and returns answer, where nothing means the chooser was
    // cancelled.
    auto pick = [&](const QString&, const TWaveFormatRec& initial, const TWaveFormatRec& source, QWidget*) {
        offered = initial;
        EXPECT_EQ(source, TWaveFormatRec::defaultFormat()) << "every choice converts from the capture format";
        return answer;
    };
    {
        TfrmServerAudioConfig d(nullptr, pick);
        d.show();
        QTest::mouseClick(find<QToolButton>(d, "btnAudioFormat"), Qt::LeftButton);
        EXPECT_EQ(offered, TWaveFormatRec::defaultFormat());
        // The label follows the choice at once, but the choice is written only on Okay.
        EXPECT_EQ(find<QLabel>(d, "lblAudioFormat")->text(), "CCITT u-Law 8.000 kHz, 8 Bit, Mono");
        QTest::mouseClick(find<QPushButton>(d, "btnCancel"), Qt::LeftButton);
    }
    EXPECT_EQ(ReadServerSettings().StreamFormat, TWaveFormatRec::defaultFormat());

    TfrmServerAudioConfig d(nullptr, pick);
    d.show();
    QTest::mouseClick(find<QToolButton>(d, "btnAudioFormat"), Qt::LeftButton);
    // The first click chose mu-law. The second opens the chooser on that choice and is cancelled,
    // so mu-law remains.
    answer.reset(); // the chooser cancelled: the choice before stays
    QTest::mouseClick(find<QToolButton>(d, "btnAudioFormat"), Qt::LeftButton);
    EXPECT_EQ(offered, muLaw);
    QTest::mouseClick(find<QPushButton>(d, "btnOkay"), Qt::LeftButton);
    const TServerSettings after = ReadServerSettings();
    EXPECT_EQ(after.StreamFormat, muLaw);
    // The description is written together with the format, in the same text the label showed.
    EXPECT_EQ(after.StreamFormatDesc, "CCITT u-Law 8.000 kHz, 8 Bit, Mono");
}

// Where the server listens and TLS: shown as stored (loopback unless chosen), written on Okay,
// and TLS only with a certificate and a key the server can read.
TEST_F(ServerConfigDialog, SetsWhereTheServerListensAndTlsWithItsCertificateAndKey)
{
    WriteServerSettings(stored(card));
    const QString home = QDir::homePath();
    const QString certificate = home + "/cert.pem";
    const QString key = home + "/key.pem";
    // Makes a self-signed certificate and an unencrypted key (-nodes), as RemoteServerSettingsOf
    // requires. ASSERT ends the test when openssl cannot run or fails.
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=server",
                              "-keyout", key, "-out", certificate});
    ASSERT_TRUE(openssl.waitForFinished(60000) && openssl.exitCode() == 0);
    {
        TfrmServerAudioConfig d;
        d.show();
        // Nothing stored under Servers: loopback, the default port, and TLS off with its file
        // fields disabled.
        EXPECT_TRUE(find<QRadioButton>(d, "rbThisComputer")->isChecked());
        EXPECT_EQ(find<QSpinBox>(d, "spinPort")->value(), remote::kDefaultServerPort);
        EXPECT_FALSE(find<QCheckBox>(d, "ckUseTls")->isChecked());
        EXPECT_FALSE(find<QLineEdit>(d, "edCertificate")->isEnabled()) << "TLS off";
    }
    struct Case {
        const char* what;
        bool network;
        bool tls;
        QString certificate;
        QString key;
        bool accepted;
        const char* address; // stored after Okay
    };
    // Refused cases: no files, a key file that does not exist, and the key file given as the
    // certificate, which holds no certificate. Leaving the network keeps TLS but stores loopback.
    const Case cases[] = {
        {"network, plain", true, false, QString(), QString(), true, "0.0.0.0"},
        {"TLS without files", true, true, QString(), QString(), false, "0.0.0.0"},
        {"TLS with a key that is not there", true, true, certificate, home + "/none.pem", false, "0.0.0.0"},
        {"TLS with the key as certificate", true, true, key, key, false, "0.0.0.0"},
        {"network with TLS", true, true, certificate, key, true, "0.0.0.0"},
        {"back to this computer", false, true, certificate, key, true, "127.0.0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TfrmServerAudioConfig d;
        d.show();
        find<QRadioButton>(d, c.network ? "rbNetwork" : "rbThisComputer")->setChecked(true);
        find<QSpinBox>(d, "spinPort")->setValue(47999);
        find<QCheckBox>(d, "ckUseTls")->setChecked(c.tls);
        find<QLineEdit>(d, "edCertificate")->setText(c.certificate);
        find<QLineEdit>(d, "edKey")->setText(c.key);
        // Read before Okay so that a refusal can be shown to have written nothing.
        const TListenSettings before = ReadListenValues();
        QTest::mouseClick(find<QPushButton>(d, "btnOkay"), Qt::LeftButton);
        EXPECT_EQ(d.result() == QDialog::Accepted, c.accepted);
        if (!c.accepted) {
            EXPECT_TRUE(d.isVisible());
            // A refusal is reported in the same note label that asks for a password.
            EXPECT_TRUE(find<QLabel>(d, "lblPasswordNote")->isVisible());
            keep(&d, "server_configuration_tls_refused");
            EXPECT_EQ(ReadListenValues(), before) << "nothing was written";
            continue;
        }
        const TListenSettings after = ReadListenValues();
        EXPECT_EQ(after.Address, c.address);
        EXPECT_EQ(after.OnNetwork(), c.network);
        EXPECT_EQ(after.Port, 47999);
        EXPECT_EQ(after.UseTls, c.tls);
        // Builds what the remote layer gets, reading the certificate and key from their files, so
        // an accepted TLS setup is shown to load a key.
        const remote::RemoteServerSettings settings = RemoteServerSettingsOf(after);
        EXPECT_EQ(settings.tls.enabled, c.tls);
        EXPECT_EQ(settings.address.isLoopback(), !c.network);
        if (c.tls) {
            EXPECT_FALSE(settings.tls.privateKey.isNull());
            keep(&d, "server_configuration_network_tls");
        }
    }
}

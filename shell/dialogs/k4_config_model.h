#pragma once

// What the Properties dialog (k4_config.h) decides without its widgets: the texts of the radio
// assignments, the erasing of the receiver drivers' files, the sound devices it offers and the
// recording sources their mixer has, the ten colours it edits and where each is kept, and the
// small texts of its controls.

#include "core/kivo4_settings.h"
#include "shell/config/k4_mainconfig.h"
#include "drivers/host/cat_common.h"
#include "platform/wave/wave_devices.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace kivo::shell {

// ---- Receivers

// "Radio 1 None", "Radio 1 R8B on Comm: 3", "Radio 2 *Remote Direct DCOM on shack-pc": the
// receiver assigned to slot 1 or 2 (nothing: none is).
QString ConfigRadioLabel(int slot, const std::optional<radio::TReceiverEntry>& entry);

// Whether an open radio on the receiver `name` talks to the radio server through the remote
// objects (callbacks and the server codec then cannot change under it).
bool IsRemoteDirectDcom(const QString& name);

// Deletes the drivers' ".ctr" and ".usr" files in the user folder and says what happened, one
// line each: "Erased." only when there were such files and every one went.
QString ResetReceiverFiles(const QString& userFolder);

// ---- Sound devices and sources

// One entry of a device list: the text shown and the device number the settings keep.
struct TConfigDevice {
    QString text;
    int number = -1;
    friend bool operator==(const TConfigDevice&, const TConfigDevice&) = default;
};

struct TConfigDeviceList {
    QList<TConfigDevice> items;
    int selected = -1;         // the entry of the stored device; -1 none
    bool enabled = false;      // a choice only with two devices or more
    bool writeFirst = false;   // nothing was stored: the first device is to be written
};

// The devices present with the one stored. A stored device that is not connected now stays
// chosen, as an entry of its own, so that a changed device list never puts another card in
// its place; nothing stored chooses the first device (and says it is to be written).
TConfigDeviceList ConfigDeviceList(const QList<wave::NumberedWaveDevice>& devices, std::optional<int> stored);

// The recording sources (1 Line, 2 Aux, 3 Mic) the mixer of the two devices offers, in this
// order; none without a mixer. A probe: the mixer is left as it was. Notes what it finds in the
// activity log.
QList<int> OfferedAudioSources(int waveIn, int waveOut);
// "Line", "Aux", "Mic"; empty for another number.
QString AudioSourceName(int source);
// 1, 2, 3 by the name; 0 for another text.
int AudioSourceNumber(const QString& name);

// ---- Colours

// The ten displays whose colours the Colors page edits, in the order of its choice.
enum class TColorDisplay {
    Radio1, Radio2, Radio1Graph, Radio2Graph, FieldStrength, Snr, DbNormal, DbHighlight, DbActive, DbBackground,
};
inline constexpr int kColorDisplayCount = 10;

// The caption of a display ("Radio 1 Display").
QString ColorDisplayCaption(TColorDisplay display);
// Whether the display's colour lives in the settings record (written as it changes) rather
// than in the registry (written when the dialog closes).
bool ColorInConfigRecord(TColorDisplay display);

using TConfigColors = std::array<TColor, kColorDisplayCount>;
// The colours as they are kept: the four radio colours from the record, the others from the
// registry.
TConfigColors ReadConfigColors(const TMainConfigRec& config);
// The four radio colours into the record.
void PutRecordColors(const TConfigColors& colors, TMainConfigRec& config);
// The six registry colours to the registry.
void WriteRegistryColors(const TConfigColors& colors);

// ---- Texts

// " North" / " South" by the sign of a latitude, " East" / " West" of a longitude.
QString LatitudeSuffix(int latitude);
QString LongitudeSuffix(int longitude);
// "Last Update On " and the date and time of a day count ("Never" for none).
QString LastUpdateText(double dayCount);

} // namespace kivo::shell

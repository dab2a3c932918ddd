#pragma once

// The receiver interfaces of the type library K4Receiver90LIB 1.0: what a host (the radio
// window, the radio server) and a receiver driver say to each other.
//
// Members are declared in slot order; every member returns a result code and never lets an
// error out. Byte arrays travel as QByteArray holding exactly the N bytes (the transport form
// with its extra element is toVariantArray / fromVariantArray in recontr_common.h), texts as
// QString.

#include "platform/com/com_base.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

namespace kivo::drivers {

using com::HRESULT;

// The type library and its version, as hosts look it up before they create a driver.
inline constexpr QUuid LIBID_K4Receiver90LIB{0xB15EF74E, 0x80D4, 0x11D4, 0xB1, 0x96, 0x00, 0x10, 0xA4, 0xF7, 0xC8, 0x98};
inline constexpr int K4Receiver90LIB_MajorVersion = 1;
inline constexpr int K4Receiver90LIB_MinorVersion = 0;
inline constexpr char K4Receiver90LIB_Name[] = "K4Receiver90LIB";

struct IK4Receiver90Events;
struct IK4Serial90Events;

// Implemented by the driver.
struct IK4Receiver90 : com::IUnknown {
    static constexpr QUuid IID{0xB15EF74F, 0x80D4, 0x11D4, 0xB1, 0x96, 0x00, 0x10, 0xA4, 0xF7, 0xC8, 0x98};

    virtual HRESULT Attach(IK4Receiver90Events* Events) = 0;
    virtual HRESULT Detach() = 0;
    virtual HRESULT Command(std::int32_t Kind, std::int32_t Id, std::int32_t Value) = 0;
    virtual HRESULT GetState(QByteArray* Value) = 0;
    virtual HRESULT Run(std::int32_t Value) = 0;
    virtual HRESULT GetModelName(QString* Value) = 0;
    virtual HRESULT GetFrequency(std::int32_t* Value) = 0;
    virtual HRESULT SetFrequency(std::int32_t Value) = 0;
    virtual HRESULT GetModeIndex(std::int32_t* Value) = 0;
    virtual HRESULT SetModeIndex(std::int32_t Value) = 0;
    virtual HRESULT GetInstanceName(QString* Value) = 0;
    virtual HRESULT SetInstanceName(const QString& Value) = 0;
    virtual HRESULT GetAllMemories(QByteArray* Value) = 0;
    virtual HRESULT SetAllMemories(const QByteArray& Value) = 0;
    virtual HRESULT GetMemory(std::int32_t Index, QByteArray* Value) = 0;
    virtual HRESULT SetMemory(std::int32_t Index, const QByteArray& Value) = 0;
    virtual HRESULT GetOptionsSpec(QString* Value) = 0;
    virtual HRESULT SetOptions(const QString& Value) = 0;
    virtual HRESULT GetModelShortName(QString* Value) = 0;
    virtual HRESULT GetAboutText(QString* Value) = 0;

protected:
    ~IK4Receiver90() = default;
};

// Implemented by the host's receiver sink.
struct IK4Receiver90Events : com::IUnknown {
    static constexpr QUuid IID{0xB15EF751, 0x80D4, 0x11D4, 0xB1, 0x96, 0x00, 0x10, 0xA4, 0xF7, 0xC8, 0x98};

    // Level 0..150: level / 10 is the S-meter step, the units digit interpolates.
    virtual HRESULT Signal(std::int32_t Level) = 0;
    virtual HRESULT Notify(std::int32_t Kind, std::int32_t Id, std::int32_t Value) = 0;
    // Status or protocol trace; drivers always send kind 0.
    virtual HRESULT Message(std::int32_t Kind, const QString& Text) = 0;

protected:
    ~IK4Receiver90Events() = default;
};

// Implemented by the driver: the data that the host's serial port received.
struct IK4Serial90 : com::IUnknown {
    static constexpr QUuid IID{0xB15EF753, 0x80D4, 0x11D4, 0xB1, 0x96, 0x00, 0x10, 0xA4, 0xF7, 0xC8, 0x98};

    // Mode 0: give me received data as text (ReceiveText); 1: as bytes (ReceiveBytes).
    virtual HRESULT AttachSerial(IK4Serial90Events* Events, std::int32_t* Mode) = 0;
    virtual HRESULT ReceiveText(const QString& Text) = 0;
    virtual HRESULT GetState(QByteArray* Value) = 0;
    virtual HRESULT DetachSerial() = 0;
    // Count 1: the byte is Value and Bytes is empty; otherwise the first Count bytes of Bytes.
    virtual HRESULT ReceiveBytes(std::int32_t Value, const QByteArray& Bytes, std::int32_t Count) = 0;

protected:
    ~IK4Serial90() = default;
};

// Implemented by the host's serial sink: what the driver wants written to the port.
struct IK4Serial90Events : com::IUnknown {
    static constexpr QUuid IID{0xB15EF755, 0x80D4, 0x11D4, 0xB1, 0x96, 0x00, 0x10, 0xA4, 0xF7, 0xC8, 0x98};

    // The first Count characters of Text, one byte per character.
    virtual HRESULT SendText(const QString& Text, std::int32_t Count) = 0;
    // Value alone when Count is 1, else the first Count bytes of Bytes.
    virtual HRESULT SendBytes(std::int32_t Value, const QByteArray& Bytes, std::int32_t Count) = 0;

protected:
    ~IK4Serial90Events() = default;
};

// Implemented by a host's serial sink whose port can hold what it receives (the radio
// window's local port): while it holds, the port does not wake the host's thread for the
// receiver's answers; they wait in the port until the driver takes them. A driver asks the sink
// for it with QueryInterface; with a host that lacks it, every byte is delivered as it comes.
struct IK4SerialHold : com::IUnknown {
    static constexpr QUuid IID{0xD9746FCB, 0x1CE8, 0x45D4, 0x8E, 0x40, 0xD9, 0xF4, 0xE7, 0x8D, 0xD0, 0x23};
    // Hold 1: hold what arrives from now on; 0: deliver every byte as it comes again (what
    // waits then follows from the host's event loop, not within this call).
    virtual HRESULT HoldReceived(std::int32_t Hold) = 0;
    // Delivers what the port holds (ReceiveText / ReceiveBytes) before it returns.
    virtual HRESULT DeliverHeld() = 0;

protected:
    ~IK4SerialHold() = default;
};

// The bytes that a ReceiveBytes / SendBytes call carries: Value alone when Count is 1, else
// the first Count bytes of Bytes. Nothing when Count is negative or larger than the array.
std::optional<QByteArray> serialBlock(std::int32_t Value, const QByteArray& Bytes, std::int32_t Count);

// ---- Mode codes ---------------------------------------------------------------------------

// The receiver-independent modes that database mode tables, tune records and every driver's
// mode map share.
enum TGenericMode : std::int32_t {
    gmNone = 0,
    gmAM = 1,
    gmAMSync = 2,
    gmAMSyncUpper = 3,
    gmAMSLower = 4,
    gmUSB = 5,
    gmLSB = 6,
    gmISB = 7,
    gmData = 8,
    gmFax = 9,
    gmCW = 10,
    gmFM = 11,
    gmWFM = 12,
};
inline constexpr int GenericModeCount = 13;

// The names hosts show ("None", "AM", ...); empty for a code outside 0..12.
QString genericModeName(int mode);
QStringList genericModeNames();

// ---- Command and Notify codes -------------------------------------------------------------

// Kind of a Command or Notify.
enum CommandKind : std::int32_t {
    ckSystem = 0,   // Id is one of the system codes below
    ckControl = 1,  // Id is a control number 1..50, Value its new value
    ckSettings = 2, // Id is a settings control number 1..50
};

// Command(0, Id, Value): host to driver.
enum SystemCommand : std::int32_t {
    scEcho = 0,            // echo of the first-contact notification, Value 1
    scSignalReports = 1,   // 1: report the signal (poll); other values: stop
    scReadMemories = 3,    // read the memory channels
    scReplaceChannel = 5,  // Value: channel number; accepted without effect
    scTuningStep = 6,      // Value: step index 0..6
    scAutoStep = 8,        // Value: 0 or 1
    scListeningPreset = 12, // 0: query, 1: save and set the preset, 2: restore
    scControlPreset = 13,  // Value: control number whose preset to apply
};

// Notify(0, Id, Value): driver to host.
enum SystemNotify : std::int32_t {
    snFirstContact = 0,  // Value 1: the receiver answered
    snFrequency = 2,     // Value: Hz reported by the receiver
    snMemoriesRead = 3,  // Value 3
    snMemoryProgress = 4, // Value: channel (every 10th)
    snTuningStep = 6,    // Value: step index to use
    snBusy = 7,          // Value 4: a long operation starts; 5: it ended
    snAutoStep = 8,      // Value 0 or 1
    snConnectFailed = 9, // Value 0: no answer to the connect
    snMuteMeter = 10,    // Value 0 or 1
    snMeterLatency = 11, // Value: ms
    snPresetAnswer = 12, // Value 300: answer to Command(0, 12, 0)
    snLockControls = 14, // Value ±(300 + n) lock, ±(400 + n) unlock
    snNoSignal = 15,     // Value 0: the receiver gives no signal readings
    // Value 0: the driver's table changed (its controls and items, mode map, memory layout or
    // line settings), for instance because the receiver named another model than the table was
    // built for; the host reads the table again with GetState and rebuilds its controls.
    // Hosts that do not know the code ignore it, as every unknown system code.
    snControlsChanged = 16,
    // Value 0: the closing commands that DetachSerial started have all been handed to the
    // serial sink (or dropped); the host may now close the port and Detach the driver.
    snSerialDetached = 17,
};

inline constexpr int BusyStarts = 4;
inline constexpr int BusyEnds = 5;
inline constexpr int PresetAnswerValue = 300;

// ---- Memory channels ----------------------------------------------------------------------

// One memory channel, 121 bytes packed.
struct TMemoryChannelRec {
    static constexpr int kSize = 121;
    static constexpr int kLabelCapacity = 32;
    static constexpr int kValueCount = 20;

    std::int32_t Channel = 0;
    QString Label;
    std::int32_t Frequency = -1; // -1 = empty channel
    std::array<std::int32_t, kValueCount> Values{};

    // The record's field list (platform/records/record_fields.h).
    template <class F, class R>
    static void fields(F& f, R& r);
    QByteArray encode() const;
    // Nothing unless `data` holds exactly one record.
    static std::optional<TMemoryChannelRec> decode(const QByteArray& data);

    friend bool operator==(const TMemoryChannelRec&, const TMemoryChannelRec&) = default;
};

// A channel array: record c at byte c * 121. Nothing unless the size is a whole number of
// records.
QByteArray encodeChannelArray(const QList<TMemoryChannelRec>& channels);
std::optional<QList<TMemoryChannelRec>> decodeChannelArray(const QByteArray& data);

} // namespace kivo::drivers

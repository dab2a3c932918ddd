#pragma once

// TControlTable: the one packed record through which a driver describes its receiver to a
// host (frequency, step, up to 50 controls, the serial line settings, the mode map and the
// memory-channel layout). It is what GetState returns and what the ".ctr" file holds.

#include "platform/serial/line_settings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace kivo::records {
class RecordWriter;
class RecordReader;
} // namespace kivo::records

namespace kivo::drivers {

// The serial line settings, one ordinal per byte, in this order.
struct TSerialSettings {
    static constexpr int kSize = 7;

    std::uint8_t Baud = 0;        // 0 110, 1 300, 2 600, 3 1200, 4 2400, 5 4800, 6 9600, 7 14400,
                                  // 8 19200, 9 38400, 10 56000, 11 57600, 12 115200, 13 128000, 14 256000
    std::uint8_t DataBits = 0;    // 0 four, 1 five, 2 six, 3 seven, 4 eight
    std::uint8_t StopBits = 0;    // 0 one, 1 one and a half, 2 two
    std::uint8_t Parity = 0;      // 0 none, 1 odd, 2 even, 3 mark, 4 space
    std::uint8_t DTRControl = 0;  // 0 disabled, 1 enabled, 2 handshake
    std::uint8_t FlowControl = 0; // 0 none, 1 XON/XOFF, 2 RTS/CTS, 3 DTR/DSR
    std::uint8_t RTSControl = 0;  // 0 disabled, 1 enabled, 2 handshake, 3 toggle

    static TSerialSettings fromBytes(std::array<std::uint8_t, kSize> bytes);
    std::array<std::uint8_t, kSize> toBytes() const;
    // Baud rate in bits per second of the Baud ordinal; 0 for an unknown ordinal.
    int baudRate() const;
    // The same seven ordinals as the serial layer opens a port with.
    serial::LineSettings lineSettings() const
    {
        return {Baud, DataBits, StopBits, Parity, DTRControl, FlowControl, RTSControl};
    }
    // Every ordinal within its list.
    bool valid() const;

    // The record's field list (platform/records/record_fields.h).
    template <class F, class R>
    static void fields(F& f, R& r);

    friend bool operator==(const TSerialSettings&, const TSerialSettings&) = default;
};

// The Kind byte of a control block.
enum TControlKind : std::uint8_t {
    ckRange = 0,            // integer Min..Max in steps of Step
    ckItemLabel = 1,        // item number, shown by ItemLabels
    ckItemValue = 2,        // item number, shown by ItemValues
    ckItemValueByLabel = 3, // item number, shown by label, ItemValues sent to the receiver
    ckNoKind = 4,           // reserved
    ckDateTime = 5,         // packed DOS date-time
};
inline constexpr int ControlKindCount = 6;

// The value of a range control as a host shows it, after the name and a blank: with `percent`
// the share of min..max in whole percent and "%" (0% when min and max are equal), else with a
// scale above 0 the value divided by 10^scale with `decimals` decimals (pattern "###0.00"),
// else the integer. Scale and decimals are taken as at most 9.
QString rangeValueText(std::int32_t value, std::int32_t min, std::int32_t max, bool percent, std::int32_t scale,
                       std::int32_t decimals);

// A list control: its value is an item number.
inline bool isListKind(std::uint8_t kind) { return kind == ckItemLabel || kind == ckItemValue || kind == ckItemValueByLabel; }

// One control, 6195 bytes.
struct TControlBlock {
    static constexpr int kSize = 6195;
    static constexpr int kNameCapacity = 16;
    static constexpr int kItemCount = 100;
    static constexpr int kLinkCount = 6;
    static constexpr int kDependencyColumns = 10;

    QString Name; // empty = the block is free
    std::uint8_t Kind = ckRange;
    std::int32_t HostButtonId = 0;
    std::int32_t HostMenuId = 0;
    std::uint8_t Multi = 0;
    std::uint8_t Enabled = 0;
    std::array<QString, kItemCount> ItemLabels; // item k at index k - 1
    std::array<std::int32_t, kItemCount> ItemValues{};
    std::int32_t Value = 0;
    std::int32_t PrevValue = 0;
    std::int32_t Step = 0;
    std::int32_t Min = 0;
    std::int32_t Max = 0;
    std::int32_t Scale = 0;
    std::int32_t Decimals = 0;
    std::uint8_t Percent = 0;
    std::int32_t ActiveLink = 0;
    std::int32_t LinkOwner = 0;
    std::array<std::int32_t, kLinkCount> Links{}; // slot s at index s - 1
    // Row r belongs to item r + 1 and lists the controls enabled while it is selected.
    std::array<std::array<std::int32_t, kDependencyColumns>, kItemCount> Dependencies{};
    std::uint8_t Settings = 0;
    std::int32_t Parent = 0;
    std::uint8_t Hidden = 0;

    // A list control on the panel that offers `labels` as its items 1..n (Kind ckItemLabel,
    // Min 1, Max n, Step 1), item 1 chosen; at most 100 labels.
    static TControlBlock itemList(const QString& name, const QStringList& labels);

    bool inUse() const { return !Name.isEmpty(); }
    // What a host shows for the control: the name, a blank and the value as the kind shows it.
    // A range: with Percent the share of Min..Max in whole percent ("Volume 50%", 0% when Min
    // and Max are equal), else with Scale > 0 the value divided by 10^Scale with Decimals
    // decimals, else the integer. Item label (and item value by label): the selected item's
    // label; item value: the selected item's value. Date-time and reserved kinds: the name.
    QString displayText() const;
    // Label and value of item k (1-based); throws RangeError outside 1..100.
    QString& itemLabel(int k);
    const QString& itemLabel(int k) const;
    std::int32_t& itemValue(int k);
    std::int32_t itemValue(int k) const;

    template <class F, class R>
    static void fields(F& f, R& r);
    void write(records::RecordWriter& w) const;
    static TControlBlock read(records::RecordReader& r);

    friend bool operator==(const TControlBlock&, const TControlBlock&) = default;
};

// Offsets of the fields in a block, for the tests that pin them.
namespace block_offset {
inline constexpr int Name = 0, Kind = 17, HostButtonId = 18, HostMenuId = 22, Multi = 26, Enabled = 27,
                     ItemLabels = 28, ItemValues = 1728, Value = 2128, PrevValue = 2132, Step = 2136,
                     Min = 2140, Max = 2144, Scale = 2148, Decimals = 2152, Percent = 2156,
                     ActiveLink = 2157, LinkOwner = 2161, Links = 2165, Dependencies = 2189,
                     Settings = 6189, Parent = 6190, Hidden = 6194;
}

// The whole table, 310014 bytes.
struct TControlTable {
    static constexpr int kSize = 310014;
    static constexpr int kBlockCount = 50;
    static constexpr int kBlocksOffset = 20;
    static constexpr int kSerialOffset = 309770;
    static constexpr int kLayoutOffset = 309777;
    static constexpr int kLayoutCount = 59;
    static constexpr int kDefaultFrequency = 10000000;
    static constexpr int kStepCount = 7; // step indexes 0..6
    static constexpr int kMaxColumns = 20;

    // Layout indexes.
    static constexpr int kModeMap = 1; // 1..12: item of control 1 for generic mode g
    static constexpr int kMemoryCount = 13;
    static constexpr int kFirstChannel = 14;
    static constexpr int kColumnCount = 15;
    static constexpr int kLabelLength = 16;
    static constexpr int kColumnControls = 18; // 18..37
    static constexpr int kColumnDefaults = 39; // 39..58

    std::int32_t Frequency = 0;
    std::int32_t StepIndex = 0;
    std::int32_t ButtonControl = 0;
    std::int32_t AuxControl = 0;
    std::int32_t ControlCount = 0;
    std::array<TControlBlock, kBlockCount> Blocks; // control n at index n - 1
    TSerialSettings SerialSettings;
    std::array<std::int32_t, kLayoutCount> Layout{};
    std::uint8_t Reserved = 0;

    // Control n (1..50); throws RangeError outside.
    TControlBlock& control(int n);
    const TControlBlock& control(int n) const;
    static bool isControlNumber(int n) { return n >= 1 && n <= kBlockCount; }

    // The item of the mode control that generic mode g (0..12) maps to; 0 = none.
    std::int32_t modeMap(int g) const;
    void setModeMap(int g, std::int32_t item);
    // The smallest generic mode whose map entry is `item`; 0 when none is.
    int genericModeOf(std::int32_t item) const;

    std::int32_t memoryCount() const { return Layout[kMemoryCount]; }
    std::int32_t firstChannel() const { return Layout[kFirstChannel]; }
    std::int32_t columnCount() const { return Layout[kColumnCount]; }
    std::int32_t labelLength() const { return Layout[kLabelLength]; }
    std::int32_t columnControl(int i) const { return Layout[kColumnControls + i]; }
    std::int32_t columnDefault(int i) const { return Layout[kColumnDefaults + i]; }

    // Which controls a host enables, entry n for control n (entry 0 unused): a control is
    // enabled by its Enabled byte, or always when a multi-function control links it; then every
    // list control p that other controls name as Parent enables those of them that the row of
    // its selected item in its Dependencies lists, and disables the others.
    std::array<bool, kBlockCount + 1> enabledControls() const;

    // The number of blocks with a name.
    int namedCount() const;
    // ControlCount := namedCount(), the last step of building a table.
    void recount() { ControlCount = namedCount(); }

    // What a host or driver may rely on, checked before the numbers are used as counts or
    // indexes: empty when the table holds, else the first problem found.
    QString problem() const;

    template <class F, class R>
    static void fields(F& f, R& r);
    QByteArray encode() const;
    // Nothing unless `data` is exactly one table. The values are not checked: see problem().
    static std::optional<TControlTable> decode(const QByteArray& data);

    friend bool operator==(const TControlTable&, const TControlTable&) = default;
};

// How `table` differs from `reference` (a driver's default table) in its controls: the first
// control whose name or kind is not the reference's, said for a message; empty when every
// control has the reference's name and kind. A table with other controls was built by another
// driver, and its values mean nothing to this one.
QString differentControls(const TControlTable& table, const TControlTable& reference);

// A control's preset: the value that the host's reset of control n (Command(0, 13, n), a
// right-click on the control's button) gives it.
struct TControlPreset {
    int control;
    std::int32_t value;
};

// The preset of `control` among `presets`; none when it has none.
std::optional<std::int32_t> presetOf(std::span<const TControlPreset> presets, int control);

} // namespace kivo::drivers

#pragma once

// TKivoR8AB: the class that the kivo_r8ab plug-in offers hosts, the Drake R8A/R8B/R8 receivers
// behind the receiver contract. The protocol lives in TR8AB (r8ab_base).

#include "drivers/common/driver_object.h"
#include "drivers/kivo_r8ab/r8ab_support.h"

namespace kivo::drivers::r8ab {

inline constexpr QUuid CLSID_KivoR8AB {0xBEF0DC3B, 0x7AD2, 0x4BC9, 0x91, 0xB3, 0x9A, 0x13, 0x8E, 0x2D, 0xF9, 0x47};
inline constexpr QUuid LIBID_kivo_r8ab {0x6D9FBD94, 0x571A, 0x4177, 0x95, 0xFB, 0x61, 0x7D, 0x4D, 0x1E, 0x97, 0x27};
inline constexpr char TypeLibraryHelpText[] = "Kivo R8AB Receiver Driver";
inline constexpr char ClassHelpText[] = "KivoR8AB Object";
inline constexpr char ModelName[] = "Drake  R8A R8B";
inline constexpr char ModelShortName[] = "R8AB";

class TKivoR8AB : public TDriverObject {
public:
    using TDriverObject::TDriverObject;
    static TKivoR8AB* make(DriverClock& clock = DriverClock::current()) { return new TKivoR8AB(clock); }

protected:
    std::shared_ptr<TDriverProtocol> createProtocol() override;
    QString modelName() const override { return QLatin1String(ModelName); }
    QString modelShortName() const override { return QLatin1String(ModelShortName); }
    // The option description while the instance has no ".ctr" yet; empty once it has one.
    QString optionsSpec() override;
    void storeOptions(const QString& text) override { options_ = text; }
    void applyOptions(TDriverProtocol& protocol) override;
    QByteArray allMemories() override;
    void setAllMemories(const QByteArray& channels) override;
    QByteArray memory(std::int32_t index) override;
    // The record's own channel number says where it goes; `index` is not used.
    void setMemory(std::int32_t index, const QByteArray& record) override;

private:
    QString options_;
    Model model_ = Model::R8B;
};

} // namespace kivo::drivers::r8ab

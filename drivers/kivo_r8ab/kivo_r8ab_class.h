#pragma once

// TKivoR8AB: the class that the kivo_r8ab plug-in offers hosts, the Drake R8A/R8B/R8 receivers
// behind the receiver contract. The protocol lives in TR8AB (r8ab_base), the model tables in
// r8ab_support; the options choose the model.

#include "drivers/common/driver_class.h"
#include "drivers/kivo_r8ab/r8ab_base.h"
#include "drivers/kivo_r8ab/r8ab_support.h"

namespace kivo::drivers::r8ab {

inline constexpr QUuid CLSID_KivoR8AB {0xBEF0DC3B, 0x7AD2, 0x4BC9, 0x91, 0xB3, 0x9A, 0x13, 0x8E, 0x2D, 0xF9, 0x47};

class TKivoR8AB final : public TDriverClass<TKivoR8AB, TR8AB> {
public:
    using TDriverClass::TDriverClass;

    static constexpr DriverClassInfo info {
        .clsid = CLSID_KivoR8AB,
        .libid = {0x6D9FBD94, 0x571A, 0x4177, 0x95, 0xFB, 0x61, 0x7D, 0x4D, 0x1E, 0x97, 0x27},
        .library = "kivo_r8ab",
        .coclass = "KivoR8AB",
        .typeLibraryText = "Kivo R8AB Receiver Driver",
        .classText = "KivoR8AB Object",
        .modelName = "Drake  R8A R8B",
        .modelShortName = "R8AB",
    };

protected:
    // The option description while the instance has no ".ctr" yet; empty once it has one.
    QString optionsSpec() override;
    void storeOptions(const QString& text) override { options_ = text; }
    void applyOptions(TDriverProtocol& protocol) override;
    QByteArray allMemories() override { return ownProtocol().allMemories(); }
    void setAllMemories(const QByteArray& channels) override { ownProtocol().setAllMemories(channels); }
    QByteArray memory(std::int32_t index) override { return ownProtocol().memory(index); }
    // The record's own channel number says where it goes; `index` is not used.
    void setMemory(std::int32_t, const QByteArray& record) override { ownProtocol().setMemory(record); }

private:
    QString options_;
    Model model_ = Model::R8B;
};

} // namespace kivo::drivers::r8ab

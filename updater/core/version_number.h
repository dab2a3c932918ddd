#pragma once

// File versions "a.b.c.d" as the update lists and the installed-version manifest write them,
// compared part by part: 1.2.3.10 is newer than 1.2.3.4, 1.3 newer than 1.2.99.99, and
// 1.2.3.100 older than 1.2.4.0. Missing parts count 0.

#include "platform/rtl/kivo_exceptions.h"

#include <QString>

#include <array>
#include <compare>
#include <cstdint>

namespace kivo::update {

struct TVersionNumber {
    std::array<std::uint64_t, 4> parts{};

    friend auto operator<=>(const TVersionNumber&, const TVersionNumber&) = default;
    friend bool operator==(const TVersionNumber&, const TVersionNumber&) = default;

    // "a.b.c.d" with the parts as given (missing ones as 0).
    QString toString() const;
};

// The version of a text of up to four parts separated by "."; raises kivo::ConvertError when
// a part is not a non-negative integer of 64 bits (empty included) or there are more than
// four parts, which ends the update run through its general failure path.
TVersionNumber VersionNumber(const QString& text);

} // namespace kivo::update

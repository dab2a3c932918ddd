#pragma once

// What a radio slot's command shows after the assigned receivers were read.

#include "drivers/host/cat_common.h"

#include <QString>

#include <optional>

// Whether a receiver entry's name selects a connection through another computer.
bool IsRemoteRadioName(const QString& name);

// The state of a radio slot's command after the assigned receivers were read.
struct TRadioCommandState {
    bool visible = false;
    bool enabled = false;
    bool remote = false;
    QString caption;
    kivo::radio::TReceiverEntry entry; // the receiver assigned to the slot, when visible
};
// `entry` is the receiver assigned to the slot, or nothing when none is.
TRadioCommandState RadioCommandState(const std::optional<kivo::radio::TReceiverEntry>& entry, bool online);

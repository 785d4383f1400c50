// SPDX-License-Identifier: GPL-3.0-or-later
// Shared pieces of the link tests: a fresh link on the in-memory bus, identify replies. No
// window code: the core's tests use it.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "core/link/LinkBytes.h"
#include "core/link/midiMethodClass.h"
#include "midi/Clock.h"
#include "midi/ManufacturerId.h"
#include "midi/VirtualMidiBus.h"

namespace spine {

using Bytes = std::vector<std::uint8_t>;

inline Bytes identifyReply(std::uint8_t subId, std::uint8_t modelByte) {
    Bytes r = {0xF0, 0x7E, 0x00, 0x08, subId};
    r.insert(r.end(), tovrel::ManufacturerId.begin(), tovrel::ManufacturerId.end());
    r.insert(r.end(), {modelByte, 0x01, 0x02, 0x03, 0x04, 0x05, 0xF7});
    return r;
}

// A link of its own on an in-memory bus with virtual time. Destroyed link first, then bus.
struct BusRig {
    tovrel::midi::VirtualClock clock;
    tovrel::midi::VirtualMidiBus bus{clock};
    midiMethodClass link{bus, clock};
};

}  // namespace spine

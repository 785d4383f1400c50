// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/link/LinkBytes.h"

#include <cstring>

#include "midi/ManufacturerId.h"

namespace tovrel {

// Builds the identify request and recognises its reply by comparing bytes with the model table,
// then sorts received pieces with that same reply test. The ring stores raw bytes and takes no
// part in the sorting.
std::array<std::uint8_t, 6> identifyRequest(const char* modelText) {
    const models::Descriptor* row = models::byText(modelText);
    return {0xF0, 0x7E, 0x00, 0x08, row ? row->subId : std::uint8_t(0x02), 0xF7};
}

int identifyCode(const std::uint8_t* d, std::size_t len) {
    if (!d || len != kIdentifyReplyBytes) return 0;
    if (d[0] != 0xF0 || d[1] != 0x7E || d[3] != 0x08 || d[14] != 0xF7) return 0;
    if (d[5] != ManufacturerId[0] || d[6] != ManufacturerId[1] || d[7] != ManufacturerId[2])
        return 0;
    // Both bytes must fit the same row: a known model byte beside another model's identify byte
    // gives 0.
    for (const models::Descriptor* row : models::all())
        if (d[4] == row->subId && d[8] == row->modelByte) return row->deviceCode;
    return 0;
}

SysExKind classifyBytes(const std::uint8_t* data, std::size_t len) {
    if (!data || len == 0 || data[0] != 0xF0) return SysExKind::NotSysEx;
    return identifyCode(data, len) != 0 ? SysExKind::IdentifyReply : SysExKind::Other;
}

std::size_t SysExRing::collect(const std::uint8_t* data, std::size_t len) {
    std::size_t n = 0;
    if (!data) return 0;
    // The n > 0 test lets a piece begin with F7; F0 01 F7 appends two bytes.
    while (n < len && !(n > 0 && data[n] == 0xF7)) {
        bytes_[writeIndex_ % kRingBytes] = data[n];
        ++writeIndex_;
        ++n;
    }
    return n;
}

}  // namespace tovrel

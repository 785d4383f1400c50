// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/preset/PresetMessages.h"

#include <algorithm>

#include "midi/ManufacturerId.h"

namespace tovrel::preset {

namespace {
// Builds preset request and write messages and copies received bytes into fixed-size dumps. frame
// needs a buffer already at its final length, since it puts F7 in the last byte.
void frame(Bytes& m, const models::Descriptor& mb) {
    m[0] = 0xF0;
    std::copy(ManufacturerId.begin(), ManufacturerId.end(), m.begin() + 1);
    m[4] = 0x00;
    m[5] = mb.modelByte;
    m.back() = 0xF7;
}
}  // namespace

Bytes presetRequest(Model model, int number) {
    const models::Descriptor& mb = models::describe(model);
    // Models without numbered writes have one preset, so any number asked for becomes 0.
    if (!mb.writeNumbered) number = 0;
    if (number < mb.firstRead || number > mb.lastRead) return {};
    Bytes m(kRequestLength, 0x00);
    frame(m, mb);
    m[6] = mb.requestCode;
    m[7] = 0x00;
    m[8] = 0x01;
    m[9] = std::uint8_t(number);
    return m;
}

Bytes presetWriteFrame(Model model, int number) {
    const models::Descriptor& mb = models::describe(model);
    if (mb.writeNumbered && (number < mb.firstWrite || number > mb.lastWrite)) return {};
    Bytes m(mb.writeLength, 0x00);
    frame(m, mb);
    std::copy(mb.header, mb.header + 3, m.begin() + 6);
    // Follows the three header bytes at 6 to 8; otherwise byte 9 stays 00 here.
    if (mb.writeNumbered) m[9] = std::uint8_t(number);
    return m;
}

Dump dumpFrom(const std::uint8_t* data, std::size_t size) {
    Dump d{};
    // Longer input is cut at kDumpSize; shorter or null input leaves the rest 00.
    if (data) std::copy(data, data + std::min(size, kDumpSize), d.begin());
    return d;
}

}  // namespace tovrel::preset

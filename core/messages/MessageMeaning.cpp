// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/messages/MessageMeaning.h"

#include <algorithm>
#include <cctype>

#include "core/flash/FlashProtocol.h"
#include "core/link/LinkBytes.h"
#include "core/models/ModelDescriptor.h"
#include "midi/ManufacturerId.h"
#include "midi/MessageText.h"

namespace tovrel {

namespace {

bool ours(const std::uint8_t* b, std::size_t size) {
    return size >= 7 && b[0] == 0xF0 &&
           std::equal(ManufacturerId.begin(), ManufacturerId.end(), b + 1);
}

const models::Descriptor* modelOfByte(std::uint8_t modelByte) {
    for (const models::Descriptor* d : models::all())
        if (d->modelByte == modelByte) return d;
    return nullptr;
}

std::string presetMessage(const std::uint8_t* b, std::size_t size,
                          std::optional<midi::Direction> direction) {
    // F0 id(3) 00 model ...
    if (!ours(b, size) || b[4] != 0x00 || b[size - 1] != 0xF7) return {};
    const models::Descriptor* d = modelOfByte(b[5]);
    if (!d) return {};
    const std::string model = d->text;
    if (size == 11 && b[6] == d->requestCode && b[7] == 0x00 && b[8] == 0x01)
        return presetRequestWords(b[9]) + " of the " + model;
    if (size == d->writeLength && std::equal(d->header, d->header + 3, b + 6)) {
        const int preset = d->writeNumbered ? b[9] : 0;
        if (direction == midi::Direction::Out)
            return "write of preset " + std::to_string(preset) + " to the " + model;
        return presetDumpWords(preset) + " of the " + model;
    }
    return {};
}

std::string loaderMessage(const std::uint8_t* b, std::size_t size) {
    if (size < 9 || b[0] != 0xF0 || b[size - 1] != 0xF7) return {};
    auto printable = [&](std::size_t from, std::size_t n) {
        std::string s;
        for (std::size_t i = from; i < from + n; ++i) s += std::isprint(b[i]) ? char(b[i]) : '?';
        return s;
    };
    auto count = [&](std::size_t at) { return (b[at] << 14) | (b[at + 1] << 7) | b[at + 2]; };
    // F0 51 54 18 c c c 29 F7
    if (size == 9 && b[1] == 0x51 && b[2] == 0x54 && b[3] == 0x18 && b[7] == 0x29)
        return "loader start: " + std::to_string(count(4)) + " packets follow";
    // F0 cs cs 51 54 18 r r r <data> F7
    if (size > 10 && b[3] == 0x51 && b[4] == 0x54 && b[5] == 0x18)
        return "loader packet, " + std::to_string(count(6)) + " to go with this one";
    // F0 <header of five> 00 00 F7, and its answer with version and mode.
    if (size == 9 && b[6] == 0x00 && b[7] == 0x00) return "loader discovery for " + printable(1, 5);
    if (size == 10 && (b[8] == 1 || b[8] == 2)) {
        const unsigned version = unsigned(b[6]) * 128 + b[7];
        const auto v = flash::deviceVersionText(version);
        return "loader " + printable(1, 5) + " answers: version " + (v ? *v : std::string("1.00")) +
               ", mode " + std::to_string(b[8]);
    }
    return {};
}

}  // namespace

std::string presetRequestWords(int preset) {
    return "request for preset " + std::to_string(preset);
}

std::string presetDumpWords(int preset) {
    return "dump of preset " + std::to_string(preset);
}

std::string describeToolSetMessage(const std::uint8_t* b, std::size_t size,
                                   std::optional<midi::Direction> direction) {
    if (!b || size == 0) return {};
    if (size == 3) {
        const std::uint32_t packed = midi::packShort(b[0], b[1], b[2]);
        if (flash::classify(packed) == flash::Answer::Ack)
            return "ACK: the loader took the packet (" + std::string("Note On ") +
                   midi::noteText(b[1]) + " velocity " + std::to_string(b[2]) + " channel 1)";
        if (flash::classify(packed) == flash::Answer::Nak)
            return "NAK: the loader asks for the packet again";
    }
    if (b[0] != 0xF0) return {};
    // F0 7E <device> 08 02|03 F7: the identify request; the 15-byte reply names the model.
    if (size == 6 && b[1] == 0x7E && b[3] == 0x08 && (b[4] == 0x02 || b[4] == 0x03) && b[5] == 0xF7)
        return "identify request";
    if (const int code = identifyCode(b, size)) {
        const models::Descriptor* d = models::byCode(code);
        return std::string("identify reply: ") + (d ? d->text : "unknown model");
    }
    std::string text = presetMessage(b, size, direction);
    if (text.empty()) text = loaderMessage(b, size);
    return text;
}

void useToolSetWords() {
    midi::setProtocolDescriber(&describeToolSetMessage);
}

}  // namespace tovrel

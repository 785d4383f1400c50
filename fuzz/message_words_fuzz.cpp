// SPDX-License-Identifier: GPL-3.0-or-later
// The words of the trace and the MIDI monitor for arbitrary bytes of any length, either way:
// every message gets a description, and none is read past its end. The first byte picks the
// direction.
#include <cstddef>
#include <cstdint>

#include "core/messages/MessageMeaning.h"
#include "core/preset/ControlMessages.h"
#include "midi/MessageText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovrel::useToolSetWords();
    if (size == 0) return 0;
    const auto direction = data[0] & 1 ? tovrel::midi::Direction::In : tovrel::midi::Direction::Out;
    const std::string words = tovrel::midi::describeMessage(data + 1, size - 1, direction);
    if (size > 1 && words.empty()) __builtin_trap();
    tovrel::midi::messageKind(data + 1, size - 1);
    tovrel::preset::Touched touched{};
    tovrel::preset::touchOf(data + 1, size - 1, touched);
    return 0;
}

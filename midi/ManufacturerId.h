// SPDX-License-Identifier: GPL-3.0-or-later
// The three manufacturer bytes that follow F0 in the controllers' identify reply and in every
// preset message, in the standard three-byte form (00 followed by two data bytes).
#pragma once

#include <array>
#include <cstdint>

namespace tovrel {

constexpr std::array<std::uint8_t, 3> ManufacturerId = {0x00, 0x21, 0x5C};

}  // namespace tovrel

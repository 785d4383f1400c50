// SPDX-License-Identifier: GPL-3.0-or-later
// The preset messages the editor exchanges with a controller: the request for one stored preset,
// the framed write buffer of each model, and the dump buffer the answer lands in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/models/Model.h"
#include "core/models/ModelDescriptor.h"

namespace tovrel::preset {

using tovrel::Model;

using Bytes = std::vector<std::uint8_t>;

// The last received SysEx message that is not an identify reply, from its F0 on. The layouts
// read body bytes by their index in the message.
constexpr std::size_t kDumpSize = 300;
using Dump = std::array<std::uint8_t, kDumpSize>;


constexpr std::size_t kRequestLength = 11;

// The 11-byte request for stored preset `number`. The Orlek has one preset and always asks
// for 00 (as does every model with one unnumbered preset). Empty when the model has no preset of
// that number.
Bytes presetRequest(Model model, int number);

// The write buffer of the model, 00-filled, with frame, header bytes and the final F7; the
// layout then fills the body. The Orlek write carries no number (`number` is not used).
// Empty when the model cannot store a preset of that number.
Bytes presetWriteFrame(Model model, int number);

// A dump as the layouts read it: the first 300 bytes of `data`, the rest 00.
Dump dumpFrom(const std::uint8_t* data, std::size_t size);

}  // namespace tovrel::preset

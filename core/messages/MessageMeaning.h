// SPDX-License-Identifier: GPL-3.0-or-later
// The tool set's own messages in words: the identify exchange, preset requests, dumps and
// writes of each model, and the loader's exchange (discovery, start, packets, ACK and NAK).
// The trace and the editor's MIDI monitor use these words (midi/MessageText hands every message
// here first), and so do the steps the transfers write into the trace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "midi/Trace.h"

namespace tovrel {

// The words for one of the tool set's messages, or an empty text for any other message.
std::string describeToolSetMessage(const std::uint8_t* data, std::size_t size,
                                   std::optional<midi::Direction> direction);

// Makes describeToolSetMessage the protocol's words of midi::describeMessage (each program
// calls it once at its start).
void useToolSetWords();

// "request for preset 2", "dump of preset 2": presets counted from 0, as the controller counts.
std::string presetRequestWords(int preset);
std::string presetDumpWords(int preset);

}  // namespace tovrel

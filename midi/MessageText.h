// SPDX-License-Identifier: GPL-3.0-or-later
// MIDI messages in words, for the trace and the editor's MIDI monitor: "Note On C 4 velocity
// 100 channel 1", "Control 74 = 64 channel 1", "Program change 5 channel 1", the universal
// SysEx messages. What only the tool set's own protocol knows (its identify exchange, its
// presets, the loader's packets) is put into words above this layer and handed in with
// setProtocolDescriber: it is asked first, so that one vocabulary serves every program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "midi/Trace.h"

namespace tovrel::midi {

// The kinds the monitor filters by.
enum class MessageKind { Note, Controller, Program, OtherChannel, SysEx, System };
MessageKind messageKind(const std::uint8_t* data, std::size_t size);
const char* kindName(MessageKind kind);

// "C 4" for 60, "C#-1" for 1: the names of the editor's note list.
std::string noteText(int note);

// The words for one message (any bytes: an unknown or broken message gets a plain
// description, never a read past `size`). `direction`, when known, tells a preset sent to a
// controller from one it sent.
std::string describeMessage(const std::uint8_t* data, std::size_t size,
                            std::optional<Direction> direction = std::nullopt);

// The protocol's own words for a message, or an empty text for a message it does not know.
using ProtocolDescriber = std::string (*)(const std::uint8_t* data, std::size_t size,
                                          std::optional<Direction> direction);
void setProtocolDescriber(ProtocolDescriber describer);

}  // namespace tovrel::midi

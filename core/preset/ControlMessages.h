// SPDX-License-Identifier: GPL-3.0-or-later
// What a control of a preset sends as a MIDI message (a note, a controller or a program
// change, its number and channel), and which controls of a preset send a given message: the
// editor finds the control a user touches on the controller with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/models/Layout.h"
#include "core/models/PresetValues.h"
#include "core/preset/PresetMessages.h"

namespace tovrel::preset {

struct ControlMessage {
    enum class Kind {
        Note,        // Note On / Off of `number`
        Controller,  // Control Change `number`
        Program,     // Program Change `number` (a Quibo CC pad in "program change" mode)
        Other,       // a transport function or the master volume: no channel message
    };
    Kind kind = Kind::Other;
    int number = 0;
    int channel = 0;  // 0-15; 16 ("--") is the channel the controller plays on as a whole
    bool anyChannel() const { return channel > 15; }
};

// What the control of `record` sends, as its rows hold it.
ControlMessage messageOf(const models::Record& record);

// The channel message a received short message is (status byte and first data byte): a Note
// On with velocity above 0, a Control Change or a Program Change; nothing else is a touch.
struct Touched {
    ControlMessage::Kind kind;
    int number;
    int channel;  // 0-15
};
bool touchOf(const std::uint8_t* bytes, std::size_t size, Touched& out);

// The positions, in layout order, of the controls of `model` in `values` that send `touched`
// (kind, number and channel as the rows hold them; a control on "--" matches any channel).
std::vector<std::size_t> controlsSending(Model model, PresetValues& values, const Touched& touched);

}  // namespace tovrel::preset

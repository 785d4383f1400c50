// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/preset/ControlMessages.h"

#include "core/preset/PresetLayouts.h"
#include "core/preset/PresetText.h"

namespace tovrel::preset {

using Kind = ControlMessage::Kind;

// Works out what MIDI message a control sends and finds the controls that match a received one.
// touchOf reduces raw bytes to kind, number and channel; controlsSending compares these with
// messageOf for each record of the layout.
ControlMessage messageOf(const models::Record& r) {
    ControlMessage m;
    const ControlValue& row = *r.row;
    // A record tied to a strip takes its channel from the shared strip row, others from their own
    // row.
    m.channel = (r.channelRow ? *r.channelRow : row).getChannel();
    if (sendsNote(r)) {
        m.kind = Kind::Note;
        m.number = row.getNote();
        return m;
    }
    m.number = row.getCC();
    // Controller numbers from 128 on are the transport functions and the master volume.
    if (m.number > 127) return m;
    // A Quibo CC pad in its program change mode sends its number as a program change.
    m.kind = r.format->programMode >= 0 && row.getMode() == r.format->programMode
                 ? Kind::Program
                 : Kind::Controller;
    return m;
}

// `out` is written only when the result is true. 93 3C 40 becomes note 60 on channel 3.
bool touchOf(const std::uint8_t* b, std::size_t size, Touched& out) {
    if (!b || size < 2 || b[1] > 0x7F) return false;
    const int status = b[0] & 0xF0, channel = b[0] & 0x0F;
    switch (status) {
        case 0x90:
            if (size < 3 || b[2] == 0 || b[2] > 0x7F) return false;  // velocity 0 is a release
            out = {Kind::Note, b[1], channel};
            return true;
        case 0xB0:
            if (size < 3 || b[2] > 0x7F) return false;
            out = {Kind::Controller, b[1], channel};
            return true;
        // A program change has a single data byte, so two bytes are enough here.
        case 0xC0:
            out = {Kind::Program, b[1], channel};
            return true;
        default:
            return false;
    }
}

std::vector<std::size_t> controlsSending(Model model, PresetValues& values, const Touched& t) {
    std::vector<std::size_t> found;
    const auto records = layout(model, values);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const ControlMessage m = messageOf(records[i]);
        // Kind Other never matches a result of touchOf, which yields only the other three kinds.
        // Several controls may match.
        if (m.kind == t.kind && m.number == t.number && (m.anyChannel() || m.channel == t.channel))
            found.push_back(i);
    }
    return found;
}

}  // namespace tovrel::preset

// SPDX-License-Identifier: GPL-3.0-or-later
// What one physical control sends, as plain data: type, controller number, note, channel and
// button mode, one byte each. The preset codec reads and writes these; the editor's `item` rows
// show them in combo boxes.
#pragma once

#include <cstdint>

namespace tovrel {

struct ControlValue {
    // Highest value each setter accepts.
    static constexpr std::uint8_t kMaxType = 1;  // 0 note, 1 controller
    static constexpr std::uint8_t kMaxCC = 171;  // 128-132 functions, 133 master volume
    static constexpr std::uint8_t kMaxNote = 127;
    static constexpr std::uint8_t kMaxChannel = 16;  // 16 is "--"
    static constexpr std::uint8_t kMaxMode = 1;      // 2 "program change" only comes from a box

    std::uint8_t type = 0, cc = 0, note = 0, channel = 0, mode = 0;

    // A value above the field's range changes nothing.
    void setType(std::uint8_t v) { set(type, kMaxType, v); }
    void setCC(std::uint8_t v) { set(cc, kMaxCC, v); }
    void setNote(std::uint8_t v) { set(note, kMaxNote, v); }
    void setChannel(std::uint8_t v) { set(channel, kMaxChannel, v); }
    void setMode(std::uint8_t v) { set(mode, kMaxMode, v); }

    std::uint8_t getType() const { return type; }
    std::uint8_t getCC() const { return cc; }
    std::uint8_t getNote() const { return note; }
    std::uint8_t getChannel() const { return channel; }
    std::uint8_t getMode() const { return mode; }

    bool operator==(const ControlValue& o) const {
        return type == o.type && cc == o.cc && note == o.note && channel == o.channel &&
               mode == o.mode;
    }
    bool operator!=(const ControlValue& o) const { return !(*this == o); }

private:
    static void set(std::uint8_t& field, std::uint8_t max, std::uint8_t v) {
        if (v <= max) field = v;
    }
};

}  // namespace tovrel

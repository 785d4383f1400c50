// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/Player.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace tovrel::sim {

namespace {

// Turns a typed command line into the MIDI messages the controller would send. run splits the line
// into words and picks the command; move and press go on to play, which finds the control in the
// active preset and builds its messages by kind. The active preset, the chosen bank and the state
// of toggles last between calls, so the same line can play differently later. The result carries
// the messages and a text that names what was done or why it failed.
std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool number(const std::string& s, int lo, int hi, int& out) {
    // Signs and spaces are refused, and six digits at most keep stoi from overflowing. Out is
    // written even when the value then proves out of range.
    if (s.empty() || s.size() > 6 ||
        !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    out = std::stoi(s);
    return out >= lo && out <= hi;
}

std::string hex(const Bytes& b) {
    std::string s;
    // Room for a space, two digits and the closing zero.
    char buf[4];
    for (std::uint8_t v : b) {
        std::snprintf(buf, sizeof buf, "%s%02X", s.empty() ? "" : " ", v);
        s += buf;
    }
    return s;
}

// The part of a name in parentheses: "Note A" of "Pad 2 (Note A)".
std::string bankOf(const std::string& name) {
    // In "Pad 2 (Note A)" open is 5 and close 13, so six characters are taken from position 7.
    const auto open = name.find(" ("), close = name.rfind(')');
    return open == std::string::npos || close == std::string::npos || close < open
               ? std::string()
               : name.substr(open + 2, close - open - 2);
}

// MIDI Machine Control commands of the transport functions 0-4 (Rewind, Fast Forward, Stop,
// Play, Record).
const std::uint8_t kMmc[5] = {0x05, 0x04, 0x01, 0x02, 0x06};

}  // namespace

// Quotes keep spaces inside a word: move "Pad 1" 64 gives three words. inWord is kept apart from
// the text so that "" counts as an empty word. A quote left open runs to the end of the line.
std::vector<std::string> commandWords(const std::string& line) {
    std::vector<std::string> words;
    std::string w;
    bool quoted = false, inWord = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
            if (inWord) words.push_back(w);
            w.clear();
            inWord = false;
        } else {
            w += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(w);
    return words;
}

// The store must have at least one preset, since front needs one.
Player::Player(const PresetStore& store) : store_(store), preset_(store.presetNumbers().front()) {}

Played Player::run(const std::string& line) {
    const std::vector<std::string> w = commandWords(line);
    Played p;
    if (w.empty()) return p;
    const std::string cmd = lower(w[0]);
    int v = 0;
    if (cmd == "move" && w.size() == 3) {
        if (!number(w[2], 0, 127, v)) {
            p.text = "move needs a value from 0 to 127";
            return p;
        }
        return play(w[1], false, v);
    }
    // The 127 matters just for the master volume; pressed notes and controllers send fixed values.
    if (cmd == "press" && w.size() == 2) return play(w[1], true, 127);
    if (cmd == "preset" && w.size() == 2) {
        const auto n = store_.presetNumbers();
        if (!number(w[1], n.front(), n.back(), v)) {
            p.text = "preset needs a number from " + std::to_string(n.front()) + " to " +
                     std::to_string(n.back());
            return p;
        }
        preset_ = v;
        p.ok = true;
        p.text = "preset " + std::to_string(v) + " active";
        return p;
    }
    if (cmd == "bank" && w.size() >= 2) {
        std::string wanted = w[1];
        // Joined again, so that bank note a works without quotes; move and press need quotes
        // around a name with spaces.
        for (std::size_t i = 2; i < w.size(); ++i) wanted += " " + w[i];
        for (const NamedControl& c : store_.controls(preset_)) {
            const std::string b = bankOf(c.name);
            // A prefix is enough, in either case: "note" picks the first bank that begins so. The
            // full name is stored, because play compares it exactly.
            if (!b.empty() && lower(b).rfind(lower(wanted), 0) == 0) {
                bank_ = b;
                p.ok = true;
                p.text = "bank " + b + " active";
                return p;
            }
        }
        p.text = "no pad bank or layer \"" + wanted + "\"";
        return p;
    }
    if (cmd == "controls" && w.size() == 1) {
        for (const NamedControl& c : store_.controls(preset_))
            p.text += (p.text.empty() ? "" : ", ") + c.name;
        p.ok = true;
        return p;
    }
    p.text = "unknown command \"" + line +
             "\" (move NAME VALUE, press NAME, preset N, bank NAME, controls)";
    return p;
}

Played Player::play(const std::string& wanted, bool press, int value) {
    Played p;
    // Held in a local because found points into it until the end.
    const auto controls = store_.controls(preset_);
    const NamedControl* found = nullptr;
    // A full name such as "Pad 2 (Note B)" is tried first and works whatever bank is chosen.
    for (const NamedControl& c : controls)
        if (lower(c.name) == lower(wanted)) found = &c;
    // A pad named without its bank: the pad of the chosen bank, or of the first.
    if (!found)
        for (const NamedControl& c : controls)
            if (lower(c.name).rfind(lower(wanted) + " (", 0) == 0 &&
                (bank_.empty() || bankOf(c.name) == bank_)) {
                // The " (" after the wanted name keeps "pad 1" from matching "Pad 10 (Note A)".
                found = &c;
                break;
            }
    if (!found) {
        p.text = "no control \"" + wanted + "\" in preset " + std::to_string(preset_);
        return p;
    }
    if (!found->value) {
        p.text = found->name + " holds a setting this controller cannot play";
        return p;
    }
    const Control& c = *found->value;
    // "--" plays on the controller's own channel, the first.
    const std::uint8_t ch = std::uint8_t(c.channel > 15 ? 0 : c.channel);
    // A toggle pad or button alternates between on and off with each press; any other sends
    // both, pressed and let go.
    bool sendOn = true, sendOff = true;
    if (press && c.mode == 0) {
        // A name not pressed before counts as off, so the first press sends on and the second off.
        // The state is kept by name and is not reset when the preset changes.
        const bool now = !toggled_[found->name];
        toggled_[found->name] = now;
        sendOn = now;
        sendOff = !now;
    }
    switch (c.kind) {
        case Control::Kind::Note:
            // A move uses the value as velocity: channel 2, note 36 and value 90 give 92 24 5A.
            // Value 0 is sent as a note off.
            if (!press) {
                p.messages.push_back(
                    value > 0 ? Bytes{std::uint8_t(0x90 | ch), c.number, std::uint8_t(value)}
                              : Bytes{std::uint8_t(0x80 | ch), c.number, 0x00});
                break;
            }
            if (sendOn) p.messages.push_back({std::uint8_t(0x90 | ch), c.number, 0x64});
            if (sendOff) p.messages.push_back({std::uint8_t(0x80 | ch), c.number, 0x00});
            break;
        case Control::Kind::Controller:
            // Tested before press and move part, so both send the same two bytes and the value is
            // not used.
            if (c.mode == 2) {  // a pad in "program change" mode
                p.messages.push_back({std::uint8_t(0xC0 | ch), c.number});
                break;
            }
            if (!press) {
                p.messages.push_back({std::uint8_t(0xB0 | ch), c.number, std::uint8_t(value)});
                break;
            }
            if (sendOn) p.messages.push_back({std::uint8_t(0xB0 | ch), c.number, 0x7F});
            if (sendOff) p.messages.push_back({std::uint8_t(0xB0 | ch), c.number, 0x00});
            break;
        case Control::Kind::Function:
            // The test keeps the index inside kMmc: function 3 sends F0 7F 7F 06 02 F7. Press and
            // move do the same here.
            if (c.number < 5)
                p.messages.push_back({0xF0, 0x7F, 0x7F, 0x06, kMmc[c.number], 0xF7});
            else  // the master volume
                p.messages.push_back(
                    {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, std::uint8_t(value), 0xF7});
            break;
    }
    p.ok = true;
    p.text = "played " + found->name + ":";
    // m must be a reference: its address tells the last message, which gets no comma. A pressed
    // pad may read "90 24 64, 80 24 00".
    for (const Bytes& m : p.messages)
        p.text += " " + hex(m) + (&m == &p.messages.back() ? "" : ",");
    return p;
}

}  // namespace tovrel::sim

// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/MessageText.h"

#include <atomic>
#include <cstdio>

namespace tovrel::midi {

namespace {
// Turns raw MIDI bytes into short texts and filter kinds. A describer installed by the program is
// asked first; an empty answer from it leads on to the built-in words, chosen by the status byte,
// with universal SysEx handled apart. Lengths are checked before bytes are read, so cut-off
// messages also get a text. The describer's pointer is atomic, so it may be set while another
// thread describes messages.
std::atomic<ProtocolDescriber> protocolDescriber{nullptr};

std::string num(int v) {
    return std::to_string(v);
}
std::string channelOf(std::uint8_t status) {
    // Channels are numbered from 0 in the low four bits but shown from 1: 0x90 is channel 1, 0x9F
    // channel 16.
    return " channel " + num((status & 0x0F) + 1);
}
// Data bytes are 7 bits; anything else marks a broken message.
bool data(const std::uint8_t* b, std::size_t size, std::size_t from, std::size_t count) {
    // The length is tested first, so the loop stays inside the message. Bytes beyond the wanted
    // ones are not looked at.
    if (size < from + count) return false;
    for (std::size_t i = from; i < from + count; ++i)
        if (b[i] > 0x7F) return false;
    return true;
}

// Returns an empty text for whatever it does not recognise, other makers' SysEx included, and the
// caller then picks a more general description.
std::string universalSysEx(const std::uint8_t* b, std::size_t size) {
    // F0 7E|7F <device> <sub-id 1> <sub-id 2> ... F7
    if (size < 6 || b[size - 1] != 0xF7) return {};
    const bool realTime = b[1] == 0x7F;
    if (b[1] == 0x7E && b[3] == 0x06 && b[4] == 0x01 && size == 6) return "identity request";
    if (b[1] == 0x7E && b[3] == 0x06 && b[4] == 0x02) return "identity reply";
    if (realTime && b[3] == 0x06) {
        static const char* const mmc[] = {
            nullptr,  "Stop",          "Play",        "Deferred play", "Fast Forward",
            "Rewind", "Record strobe", "Record exit", "Record pause",  "Pause"};
        const std::uint8_t c = b[4];
        // Entry 0 is null and the table ends at 9, so 0 and anything from 10 up are shown by
        // number: F0 7F 7F 06 02 F7 gives "MMC Play", a 0 in place of the 02 gives "MMC command
        // 0".
        return "MMC " + std::string(c < 10 && mmc[c] ? mmc[c] : "command " + num(c));
    }
    if (realTime && b[3] == 0x04 && b[4] == 0x01 && size == 8 && data(b, size, 5, 2))
        return "master volume " + num(b[5] | (b[6] << 7));
    return {};
}
}  // namespace

// Passing null leaves only the built-in words.
void setProtocolDescriber(ProtocolDescriber describer) {
    protocolDescriber.store(describer);
}

MessageKind messageKind(const std::uint8_t* b, std::size_t size) {
    if (!b || size == 0) return MessageKind::System;
    switch (b[0] & 0xF0) {
        case 0x80:
        case 0x90:
            return MessageKind::Note;
        case 0xB0:
            return MessageKind::Controller;
        case 0xC0:
            return MessageKind::Program;
        case 0xA0:
        case 0xD0:
        case 0xE0:
            return MessageKind::OtherChannel;
        default:
            // Lands here for F0 to FF and also for a first byte below 0x80, which counts as a
            // system message.
            return b[0] == 0xF0 ? MessageKind::SysEx : MessageKind::System;
    }
}

const char* kindName(MessageKind kind) {
    switch (kind) {
        case MessageKind::Note:
            return "notes";
        case MessageKind::Controller:
            return "controllers";
        case MessageKind::Program:
            return "program changes";
        case MessageKind::OtherChannel:
            return "other channel messages";
        case MessageKind::SysEx:
            return "SysEx";
        case MessageKind::System:
            return "system messages";
    }
    return "";
}

std::string noteText(int note) {
    static const char* const names[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                        "F#", "G",  "G#", "A",  "A#", "B"};
    if (note < 0 || note > 127) return "?";
    // One-letter names get a space, so the octave starts in the same column. 60 is names[0] with
    // 60 / 12 - 1 = 4, "C 4"; 1 gives "C#-1".
    return std::string(names[note % 12]) + (std::string(names[note % 12]).size() == 1 ? " " : "") +
           num(note / 12 - 1);
}

std::string describeMessage(const std::uint8_t* b, std::size_t size,
                            std::optional<Direction> direction) {
    if (!b || size == 0) return "empty message";
    // Loaded once, so the pointer tested is the one called even if another is set meanwhile.
    if (const ProtocolDescriber own = protocolDescriber.load()) {
        std::string text = own(b, size, direction);
        if (!text.empty()) return text;
    }
    const std::uint8_t s = b[0];
    const int kind = s & 0xF0;
    if (s < 0x80) return "data bytes without a status byte";
    if (kind == 0x80 || kind == 0x90) {
        if (!data(b, size, 1, 2)) return "broken note message";
        // In MIDI a Note On with velocity 0 ends the note, so 90 3C 00 reads as Note Off.
        const bool on = kind == 0x90 && b[2] > 0;
        return std::string(on ? "Note On " : "Note Off ") + noteText(b[1]) + " velocity " +
               num(b[2]) + channelOf(s);
    }
    if (kind == 0xA0)
        return data(b, size, 1, 2)
                   ? "Key pressure " + noteText(b[1]) + " = " + num(b[2]) + channelOf(s)
                   : "broken key pressure";
    if (kind == 0xB0)
        return data(b, size, 1, 2) ? "Control " + num(b[1]) + " = " + num(b[2]) + channelOf(s)
                                   : "broken control change";
    if (kind == 0xC0)
        return data(b, size, 1, 1) ? "Program change " + num(b[1]) + channelOf(s)
                                   : "broken program change";
    if (kind == 0xD0)
        return data(b, size, 1, 1) ? "Channel pressure " + num(b[1]) + channelOf(s)
                                   : "broken channel pressure";
    if (kind == 0xE0)
        return data(b, size, 1, 2) ? "Pitch bend " + num((b[1] | (b[2] << 7)) - 8192) + channelOf(s)
                                   : "broken pitch bend";
    if (s == 0xF0) {
        // Also catches a lone F0, so b[1] exists from here on.
        if (size < 2 || b[size - 1] != 0xF7)
            return "SysEx, " + num(int(size)) + " bytes, unfinished";
        std::string text = universalSysEx(b, size);
        if (!text.empty()) return text;
        if (b[1] == 0x7E || b[1] == 0x7F)
            return std::string("universal ") + (b[1] == 0x7F ? "real-time" : "non-real-time") +
                   " SysEx, " + num(int(size)) + " bytes";
        char id[16];
        // A leading 00 announces a three-byte id: F0 00 01 02 F7 gives "00 01 02". With fewer than
        // four bytes b[3] would lie outside the message.
        if (b[1] == 0x00 && size >= 4)
            std::snprintf(id, sizeof id, "00 %02X %02X", b[2], b[3]);
        else
            std::snprintf(id, sizeof id, "%02X", b[1]);
        return "SysEx of maker " + std::string(id) + ", " + num(int(size)) + " bytes";
    }
    switch (s) {
        case 0xF1:
            return "MIDI time code quarter frame";
        case 0xF2:
            return "Song position";
        case 0xF3:
            return "Song select";
        case 0xF6:
            return "Tune request";
        case 0xF8:
            return "Clock";
        case 0xFA:
            return "Start";
        case 0xFB:
            return "Continue";
        case 0xFC:
            return "Stop";
        case 0xFE:
            return "Active sensing";
        case 0xFF:
            return "Reset";
        default:
            return "undefined status " + num(s);
    }
}

}  // namespace tovrel::midi

// SPDX-License-Identifier: GPL-3.0-or-later
// The MIDI trace: what went over the ports and what the programs made of it, for a bug report.
// Asked for with `--trace FILE` (the editor and the updater also take TOVREL_TRACE=FILE), it
// appends to FILE one JSON object per line, each line written whole and at once, so that a
// crash or a pulled cable leaves every line before it readable, and the editor and the updater
// it starts can append to one file side by side.
//
// Every line begins with the same three fields:
//   "t"        UTC wall-clock time, ISO 8601 with milliseconds: "2026-03-01T14:02:07.118Z"
//   "ms"       milliseconds since the program started, on a steady clock (an integer)
//   "program"  the program that wrote the line: "TovrelMiniEditor", "Skelda", "tovrelctl" or
//              "tovrel-sim"
// and is then one of two kinds.
//   A MIDI message, one line per message in or out:
//   "direction"  "in" (received) or "out" (sent)
//   "port"       the name of the port it went over
//   "length"     its number of bytes
//   "bytes"      its bytes in hex: "F0 7E 00 06 01 F7"; a short message with the bytes it has
//                ("90 51 54")
//   "meaning"    what it is, in words ("Note On C 4 velocity 100 channel 1", "request for
//                preset 2 of the Tovrel Quibo"): the words of the editor's MIDI monitor
//   A step of an exchange:
//   "step"  what runs: "detection" (finding the controller or its loader), "transfer" (presets
//           read and written), "flash" (a firmware update) or "port" (a send the port refused)
//   "text"  what happened, in words ("request for preset 2", "packet 17 of 293", "ACK"); presets
//           are counted from 0, as the controller counts them, packets from 1
// For example:
//   {"t":"2026-03-01T14:02:07.118Z","ms":212,"program":"tovrelctl","step":"detection",
//    "text":"asking output 0 \"Tovrel Quibo\""}
//   {"t":"2026-03-01T14:02:07.131Z","ms":225,"program":"tovrelctl","direction":"out",
//    "port":"Tovrel Quibo","length":6,"bytes":"F0 7E 00 06 01 F7"}
// (each on one line). A trace holds nothing but MIDI bytes, port names and step texts.
//
// With no trace open every call costs one relaxed atomic load and nothing else: the texts of
// the steps are made only when a trace is open (pass a function that makes the text).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "midi/MidiPorts.h"

namespace tovrel::midi {

enum class Direction { In, Out };

class TraceSink {
public:
    TraceSink() = default;
    ~TraceSink();
    TraceSink(const TraceSink&) = delete;
    TraceSink& operator=(const TraceSink&) = delete;

    // Opens `path` for appending (creating it) and names the lines' program; a trace open
    // before is closed first. Returns an empty string when it worked, else why it did not
    // ("Permission denied").
    std::string open(const std::string& path, std::string program);
    void close();
    bool enabled() const { return enabled_.load(std::memory_order_relaxed); }

    // One message: `data` and `size` as sent or received (SysEx or a short message).
    void message(Direction direction, std::string_view port, const std::uint8_t* data,
                 std::size_t size) {
        if (enabled()) writeMessage(direction, port, data, size);
    }
    // One message as the input callback delivers it (a short message packed).
    void message(Direction direction, std::string_view port, const MidiMessage& m) {
        if (enabled()) writeMessage(direction, port, m);
    }

    // One step of `what` ("detection", ...). `text` is the text, or a function that makes it
    // (called only when a trace is open).
    template <class Text>
    void step(const char* what, Text&& text) {
        if (!enabled()) return;
        if constexpr (std::is_invocable_v<Text>)
            writeStep(what, std::string(std::forward<Text>(text)()));
        else
            writeStep(what, std::string_view(text));
    }

private:
    void writeMessage(Direction direction, std::string_view port, const std::uint8_t* data,
                      std::size_t size);
    void writeMessage(Direction direction, std::string_view port, const MidiMessage& m);
    void writeStep(const char* what, std::string_view text);
    // Writes one line: the common fields, then `fields` (the rest of the object, with its
    // closing brace).
    void writeLine(const std::string& fields);

    std::atomic<bool> enabled_{false};
    mutable std::mutex mutex_;  // guards fd_ and program_; taken only to write a line
    int fd_ = -1;
    std::string program_;
};

// The process-wide trace that the programs open and every step writes to.
extern TraceSink processTraceSink;
inline TraceSink& processTrace() {
    return processTraceSink;
}

// One step into the process-wide trace: `traceStep("flash", [&] { return ...; })`.
template <class Text>
void traceStep(const char* what, Text&& text) {
    processTraceSink.step(what, std::forward<Text>(text));
}

// The bytes of a packed short message: as many as its status byte calls for (1 to 3).
std::size_t shortMessageLength(std::uint32_t packed);
// "F0 7E 00 F7"
std::string hexBytes(const std::uint8_t* data, std::size_t size);
// `text` as a JSON string with its quotes; bytes that are not UTF-8 become U+FFFD.
std::string jsonString(std::string_view text);

}  // namespace tovrel::midi

// SPDX-License-Identifier: GPL-3.0-or-later
// Every message that goes over a set of ports, kept for a monitor to show: a bounded ring of
// the newest messages, filled from any thread (the delivery thread, the sending thread) and
// emptied by the monitor at its own pace. A flood never makes it grow past its bound: the
// oldest messages go, and are counted.
//
// LoggingPorts put it around the ports a program talks over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "midi/ForwardingPorts.h"
#include "midi/Trace.h"

namespace tovrel::midi {

struct LoggedMessage {
    std::int64_t wallMs = 0;  // milliseconds since 1970 (UTC)
    Direction direction = Direction::In;
    std::string port;
    std::size_t length = 0;           // of the whole message
    std::vector<std::uint8_t> bytes;  // its first kMaxBytesKept bytes
};

class MessageLog {
public:
    static constexpr std::size_t kDefaultCapacity = 10000;
    // A message's bytes past this many are not kept (its length is).
    static constexpr std::size_t kMaxBytesKept = 1024;

    explicit MessageLog(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

    void add(Direction direction, std::string_view port, const std::uint8_t* data,
             std::size_t size);
    // While off, nothing is added (no cost but one check).
    void setEnabled(bool on);
    bool enabled() const;

    // The messages added since the last take, oldest first, and how many went unseen because
    // the ring was full.
    struct Taken {
        std::vector<LoggedMessage> messages;
        std::size_t dropped = 0;
    };
    Taken take();
    void clear();
    std::size_t size() const;
    std::size_t capacity() const { return capacity_; }

private:
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::deque<LoggedMessage> ring_;
    std::size_t dropped_ = 0;
    bool enabled_ = true;
};

// Ports that log every message they carry: what is sent on the output and what arrives on
// each open input, under the port's name.
class LoggingPorts : public ForwardingPorts {
public:
    LoggingPorts(MidiPorts& inner, MessageLog& log) : ForwardingPorts(inner), log_(log) {}
    bool openInput(unsigned device, InputCallback callback) override;
    bool openOutput(unsigned device) override;
    void closeOutput() override;
    int sendSysEx(const std::uint8_t* data, std::size_t size) override;

private:
    MessageLog& log_;
    std::mutex mutex_;
    std::string outputName_;
};

}  // namespace tovrel::midi

// SPDX-License-Identifier: GPL-3.0-or-later
// The device's side of a MIDI connection on RtMidi: a pair of virtual ports that others find
// and talk to (tovrel-sim, the benches' stand-ins).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "midi/RtMidiApi.h"

class RtMidiIn;
class RtMidiOut;

namespace tovrel::midi {

// A pair of virtual ports (one input, one output) under one name, as a device offers them:
// what others send arrives at `onReceive`, on a thread of its own (never the platform's
// callback thread), and `send` answers.
class RtMidiEndpoint {
public:
    using Receive = std::function<void(std::vector<std::uint8_t>)>;
    RtMidiEndpoint(std::string name, Receive onReceive);
    ~RtMidiEndpoint();
    RtMidiEndpoint(const RtMidiEndpoint&) = delete;
    RtMidiEndpoint& operator=(const RtMidiEndpoint&) = delete;

    // Opens both virtual ports; false (with `error()` set) when that failed.
    bool open();
    // Sends a SysEx or short message; 0 when handed over, -1 when not.
    int send(const std::vector<std::uint8_t>& bytes);
    // Stops passing received messages on; waits for `onReceive` in progress to return.
    void stopReceiving();
    std::string error() const { return error_; }

private:
    void pump();

    std::string name_;
    Receive onReceive_;
    std::string error_;
    std::unique_ptr<RtMidiIn> in_;
    std::unique_ptr<RtMidiOut> out_;
    detail::MidiFailure inFailure_, outFailure_;
    std::mutex mutex_;
    std::mutex sendMutex_;
    std::condition_variable cv_;
    std::deque<std::vector<std::uint8_t>> queue_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace tovrel::midi

// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/MessageLog.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace tovrel::midi {

// Collects messages in a bounded queue and wraps a set of ports so that their traffic lands there.
// Input is logged in the delivery callback before the program's own callback runs, output just
// before it is passed on. The log's mutex guards the queue, the drop count and the switch; the
// wrapper has a separate one for the name of the open output.
void MessageLog::add(Direction direction, std::string_view port, const std::uint8_t* data,
                     std::size_t size) {
    LoggedMessage m;
    m.wallMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
    m.direction = direction;
    m.length = data ? size : 0;
    if (data) m.bytes.assign(data, data + std::min(size, kMaxBytesKept));
    std::lock_guard<std::mutex> g(mutex_);
    if (!enabled_ || capacity_ == 0) return;
    m.port.assign(port);
    // With a capacity of 3, five messages leave the last three here and a drop count of 2.
    if (ring_.size() >= capacity_) {
        ring_.pop_front();
        ++dropped_;
    }
    ring_.push_back(std::move(m));
}

void MessageLog::setEnabled(bool on) {
    std::lock_guard<std::mutex> g(mutex_);
    enabled_ = on;
}

bool MessageLog::enabled() const {
    std::lock_guard<std::mutex> g(mutex_);
    return enabled_;
}

MessageLog::Taken MessageLog::take() {
    Taken t;
    std::lock_guard<std::mutex> g(mutex_);
    // Moves the texts and bytes out instead of copying them while the lock is held; the clear then
    // removes the emptied entries.
    t.messages.assign(std::make_move_iterator(ring_.begin()), std::make_move_iterator(ring_.end()));
    ring_.clear();
    t.dropped = dropped_;
    dropped_ = 0;
    return t;
}

void MessageLog::clear() {
    std::lock_guard<std::mutex> g(mutex_);
    ring_.clear();
    dropped_ = 0;
}

std::size_t MessageLog::size() const {
    std::lock_guard<std::mutex> g(mutex_);
    return ring_.size();
}

bool LoggingPorts::openInput(unsigned device, InputCallback callback) {
    // The name is read once, at opening, and stays with this callback. The log is held by
    // reference and must outlive the open input.
    auto logged = [&log = log_, name = inner_.inputName(device),
                   callback = std::move(callback)](const MidiMessage& m) {
        if (m.isSysEx) {
            log.add(Direction::In, name, m.data, m.size);
        } else {
            // The status byte is lowest in the packed value: 0x643C90 becomes 90 3C 64. Only the
            // message's real length is logged.
            const std::uint8_t b[3] = {std::uint8_t(m.packed), std::uint8_t(m.packed >> 8),
                                       std::uint8_t(m.packed >> 16)};
            log.add(Direction::In, name, b, shortMessageLength(m.packed));
        }
        if (callback) callback(m);
    };
    return inner_.openInput(device, std::move(logged));
}

bool LoggingPorts::openOutput(unsigned device) {
    const bool opened = inner_.openOutput(device);
    // After a failed opening the name is empty, so no stale name is logged.
    std::string name = opened ? inner_.outputName(device) : std::string();
    std::lock_guard<std::mutex> g(mutex_);
    outputName_ = std::move(name);
    return opened;
}

void LoggingPorts::closeOutput() {
    inner_.closeOutput();
    std::lock_guard<std::mutex> g(mutex_);
    outputName_.clear();
}

int LoggingPorts::sendSysEx(const std::uint8_t* data, std::size_t size) {
    std::string name;
    {
        // The name is copied so that the lock is not held during the send.
        std::lock_guard<std::mutex> g(mutex_);
        name = outputName_;
    }
    // Logged before it goes out, so that an answer never comes ahead of its request.
    log_.add(Direction::Out, name, data, size);
    return inner_.sendSysEx(data, size);
}

}  // namespace tovrel::midi

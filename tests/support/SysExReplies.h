// SPDX-License-Identifier: GPL-3.0-or-later
// Asks over real ports and takes the SysEx reply, for tests that talk to tovrel-sim directly.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "midi/MidiPorts.h"

namespace tovrel::testsupport {

class SysExReplies {
public:
    // Opens input `input` of `ports`; the destructor closes it again.
    SysExReplies(midi::MidiPorts& ports, unsigned input);
    ~SysExReplies();
    SysExReplies(const SysExReplies&) = delete;
    SysExReplies& operator=(const SysExReplies&) = delete;

    bool isOpen() const { return open_; }
    // Sends `message` on the open output and waits up to `waitMs` for a SysEx message after it;
    // sends again up to `attempts` times in all. Empty when nothing came.
    std::vector<std::uint8_t> ask(const std::vector<std::uint8_t>& message, int waitMs,
                                  int attempts = 1);

private:
    midi::MidiPorts& ports_;
    unsigned input_;
    bool open_ = false;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::uint8_t> reply_;
};

}  // namespace tovrel::testsupport

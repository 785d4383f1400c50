// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/SysExReplies.h"

#include "midi/Clock.h"

namespace tovrel::testsupport {

// Keeps the latest SysEx message that the input's callback delivers, and lets ask() send a request
// and sleep until that callback fills reply_, with mutex_ guarding it between them.
SysExReplies::SysExReplies(midi::MidiPorts& ports, unsigned input) : ports_(ports), input_(input) {
    open_ = ports_.openInput(input_, [this](const midi::MidiMessage& m) {
        if (!m.isSysEx) return;
        std::lock_guard<std::mutex> g(mutex_);
        reply_.assign(m.data, m.data + m.size);
        cv_.notify_all();
    });
}

SysExReplies::~SysExReplies() {
    if (open_) ports_.closeInput(input_);
}

std::vector<std::uint8_t> SysExReplies::ask(const std::vector<std::uint8_t>& message, int waitMs,
                                            int attempts) {
    midi::SystemClock clock;
    for (int a = 0; a < attempts; ++a) {
        {
            std::lock_guard<std::mutex> g(mutex_);
            // An answer left from an earlier request must not pass for this one's.
            reply_.clear();
        }
        if (ports_.sendSysEx(message.data(), message.size()) != 0) return {};
        std::unique_lock<std::mutex> lock(mutex_);
        // The condition is tested under the lock, so a reply that came before the wait began is
        // still seen.
        if (clock.waitFor(lock, cv_, waitMs, [this] { return !reply_.empty(); })) return reply_;
    }
    return {};
}

}  // namespace tovrel::testsupport

// SPDX-License-Identifier: GPL-3.0-or-later
// Over ALSA: a sequencer client of our own that listens to the sequencer's announcements of
// clients and ports coming and going, so that port lists are read again only after a change, and
// a port that went and came back (a controller unplugged and plugged in again, often under the
// very same client number) is told apart from the one that was there before.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tovrel::midi {

class AlsaSeqWatch {
public:
    // Null when the sequencer cannot be reached (or ALSA is not built in).
    static std::unique_ptr<AlsaSeqWatch> start(const std::string& clientName);
    ~AlsaSeqWatch();
    AlsaSeqWatch(const AlsaSeqWatch&) = delete;
    AlsaSeqWatch& operator=(const AlsaSeqWatch&) = delete;

    // Grows with every client or port that starts, ends or changes; never 0.
    std::uint64_t changes() const;
    // The identity of the port whose name ends in its address (" CLIENT:PORT", as RtMidi names
    // ALSA ports) while that port exists: it differs for every time a port appeared at that
    // address. 0 when the port is gone or the name carries no address.
    std::uint64_t identity(const std::string& portName);

    struct State;

private:
    AlsaSeqWatch() = default;
    std::unique_ptr<State> state_;
};

}  // namespace tovrel::midi

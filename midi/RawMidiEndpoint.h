// SPDX-License-Identifier: GPL-3.0-or-later
// The far side of an ALSA card's raw MIDI device: what the computer's MIDI programs send to the
// card's sequencer port arrives here, and what is written here comes out of that port, as a USB
// controller's data does. With the kernel's snd-virmidi card this makes a controller behind a
// card port, with its sequencer client and port numbers given by the kernel.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tovrel::midi {

class RawMidiEndpoint {
public:
    using Receive = std::function<void(std::vector<std::uint8_t>)>;
    // `device` as ALSA names it ("hw:1,0"). Every whole message read (a SysEx from F0 to F7, or
    // a channel message) reaches `onReceive` on a thread of its own.
    RawMidiEndpoint(std::string device, Receive onReceive);
    ~RawMidiEndpoint();
    RawMidiEndpoint(const RawMidiEndpoint&) = delete;
    RawMidiEndpoint& operator=(const RawMidiEndpoint&) = delete;

    // Opens the device both ways; false (with `error()` set) when that failed.
    bool open();
    // Writes a message whole; 0 when written, -1 when not.
    int send(const std::vector<std::uint8_t>& bytes);
    // Stops passing received messages on; waits for `onReceive` in progress to return.
    void stopReceiving();
    std::string error() const { return error_; }

private:
    void read();

    std::string device_;
    Receive onReceive_;
    std::string error_;
    void* in_ = nullptr;   // snd_rawmidi_t
    void* out_ = nullptr;  // snd_rawmidi_t
    int stopFd_ = -1;
    std::mutex sendMutex_;
    std::thread thread_;
};

}  // namespace tovrel::midi

// SPDX-License-Identifier: GPL-3.0-or-later
// The MIDI ports as the tools see them: numbered input and output devices, an input callback
// per open input, and one output port that sends complete SysEx messages synchronously.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tovrel::midi {

// Largest SysEx message a port accepts in one send; larger ones are refused with -1
// (JACK drops them silently otherwise).
constexpr std::size_t kMaxSysExBytes = 16379;
// Over ALSA the sequencer hands each message to the receiving program as one event, and a
// program's queue (200 cells of 28 bytes unless it asks for more, which RtMidi does not) drops
// an event that does not fit, without a word to the sender. 4096 bytes leave room for what is
// still queued; the tool set's own messages are at most a few hundred bytes.
constexpr std::size_t kMaxAlsaSysExBytes = 4096;

// One received event. A short message is packed as the platform packs it: status byte in
// bits 0-7, first data byte in bits 8-15, second data byte in bits 16-23. A SysEx message is
// delivered whole; `data` is valid only during the callback.
struct MidiMessage {
    bool isSysEx = false;
    std::uint32_t packed = 0;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// Runs on the platform's delivery thread. It must only copy what it needs and hand it over:
// no sending, no blocking.
using InputCallback = std::function<void(const MidiMessage&)>;

// Packs up to three bytes of a short message the way the callback delivers them.
constexpr std::uint32_t packShort(std::uint8_t status, std::uint8_t d1 = 0, std::uint8_t d2 = 0) {
    return std::uint32_t(status) | (std::uint32_t(d1) << 8) | (std::uint32_t(d2) << 16);
}

class MidiPorts {
public:
    virtual ~MidiPorts() = default;

    virtual unsigned inputCount() = 0;
    virtual unsigned outputCount() = 0;
    virtual std::string inputName(unsigned device) = 0;
    virtual std::string outputName(unsigned device) = 0;

    // Opens input device `device`; `callback` then receives its events until closeInput
    // returns. Returns false when the device does not exist, is open already, or fails.
    virtual bool openInput(unsigned device, InputCallback callback) = 0;
    // Stops delivery and closes the port. After it returns the callback is not called again.
    // Closing a port that is not open does nothing.
    virtual void closeInput(unsigned device) = 0;
    // False (and the input closed) once the port it was opened on is gone, even when a new
    // port of the same name has come meanwhile, where the MIDI system can tell them apart.
    virtual bool isInputOpen(unsigned device) = 0;

    // Opens output device `device` as the one output port (closing a previous one).
    virtual bool openOutput(unsigned device) = 0;
    virtual void closeOutput() = 0;
    // False once the port it was opened on is gone (as isInputOpen).
    virtual bool isOutputOpen() = 0;

    // Sends one complete SysEx message (F0 ... F7). Returns 0 once the bytes were handed to
    // the port (the caller may reuse its buffer at once) and -1 when nothing was sent: no
    // output open, an empty or oversized message, or the port refused it.
    virtual int sendSysEx(const std::uint8_t* data, std::size_t size) = 0;

    // Sends one complete SysEx message on each of `outputs` in one round: each is opened and
    // sent the message without waiting for any other to answer, all of them together where the
    // MIDI system allows. The one output port is closed first and none is open afterwards.
    // Returns the outputs the message went out on, in the order given.
    virtual std::vector<unsigned> sendSysExToEach(const std::vector<unsigned>& outputs,
                                                  const std::uint8_t* data, std::size_t size) {
        closeOutput();
        std::vector<unsigned> sent;
        for (unsigned o : outputs) {
            if (!openOutput(o)) continue;
            if (sendSysEx(data, size) == 0) sent.push_back(o);
            closeOutput();
        }
        return sent;
    }
};

}  // namespace tovrel::midi

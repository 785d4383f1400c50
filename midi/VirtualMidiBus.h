// SPDX-License-Identifier: GPL-3.0-or-later
// An in-memory MIDI system for tests: numbered input and output devices, simulated peers
// attached to them, and delivery on a thread of its own, like a platform callback thread.
// With a VirtualClock every delivery happens at an exact point of virtual time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "midi/Clock.h"
#include "midi/MidiPorts.h"

namespace tovrel::midi {

// What a peer uses to answer: the bytes reach the host's input device the peer is attached
// to, `delayMs` after now. Bytes that begin with F0 are SysEx; others a short message.
class PeerOutput {
public:
    virtual ~PeerOutput() = default;
    virtual void send(std::vector<std::uint8_t> bytes, int delayMs = 0) = 0;
};

// A simulated device. `receive` runs on the bus thread, one message at a time.
class MidiPeer {
public:
    virtual ~MidiPeer() = default;
    virtual void receive(const std::vector<std::uint8_t>& message, PeerOutput& out) = 0;
};

class VirtualMidiBus : public MidiPorts, private TimedSource {
public:
    struct Sent {
        std::int64_t timeMs;
        unsigned output;
        std::vector<std::uint8_t> bytes;
    };

    explicit VirtualMidiBus(Clock& clock);
    ~VirtualMidiBus() override;
    VirtualMidiBus(const VirtualMidiBus&) = delete;
    VirtualMidiBus& operator=(const VirtualMidiBus&) = delete;

    // Devices are numbered from 0 in the order they are added; a device unplugged leaves the
    // lists, and those after it move down one number, as a real MIDI system numbers them. An
    // input open when its device goes stays open (and hears nothing) until it is closed; the
    // output open to a device that goes takes no more messages.
    unsigned addInput(std::string name);
    unsigned addOutput(std::string name);
    void removeInput(unsigned input);
    void removeOutput(unsigned output);

    // Host sends on output `output` reach `peer`; its answers arrive on host input `input`.
    void attach(unsigned output, std::optional<unsigned> input, std::shared_ptr<MidiPeer> peer);
    // Unplugs the peer of `output`: later sends to it go nowhere.
    void detach(unsigned output);
    // Delivers `bytes` to host input `input` after `delayMs`, as if a device had sent them.
    void inject(unsigned input, std::vector<std::uint8_t> bytes, int delayMs = 0);

    // Failure knobs.
    void setInputOpenFails(unsigned input, bool fails);
    void setOutputOpenFails(unsigned output, bool fails);
    void setSendFails(bool fails);

    // Every message handed to an output port, with the time it was sent.
    std::vector<Sent> sent() const;
    void clearSent();
    // Times the host read the device counts.
    std::vector<std::int64_t> countReads() const;
    // Waits (in real time) until nothing is due or in delivery at the current clock time.
    void flush();

    // MidiPorts
    unsigned inputCount() override;
    unsigned outputCount() override;
    std::string inputName(unsigned device) override;
    std::string outputName(unsigned device) override;
    bool openInput(unsigned device, InputCallback callback) override;
    void closeInput(unsigned device) override;
    bool isInputOpen(unsigned device) override;
    bool openOutput(unsigned device) override;
    void closeOutput() override;
    bool isOutputOpen() override;
    int sendSysEx(const std::uint8_t* data, std::size_t size) override;

private:
    struct Event {
        std::int64_t due;
        std::uint64_t seq;
        bool toHost;  // true: to host input `device`; false: to the peer of output `device`
        unsigned device;
        std::vector<std::uint8_t> bytes;
        bool operator>(const Event& o) const { return due != o.due ? due > o.due : seq > o.seq; }
    };
    struct Peer {
        std::shared_ptr<MidiPeer> peer;
        std::optional<unsigned> input;
    };
    class Reply;

    void schedule(bool toHost, unsigned device, std::vector<std::uint8_t> bytes, int delayMs);
    void run();
    void deliver(Event& ev);

    // TimedSource
    std::int64_t nextEventMs() override;
    void settle(std::int64_t nowMs) override;
    void timeMoved() override;

    Clock& clock_;
    VirtualClock* virtualClock_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::priority_queue<Event, std::vector<Event>, std::greater<Event>> queue_;
    std::uint64_t seq_ = 0;
    bool busy_ = false;
    int deliveringInput_ = -1;
    bool stop_ = false;

    // Devices by the number they were added under, for good; gone ones stay with `gone` set.
    struct Device {
        std::string name;
        bool gone = false;
    };
    // The device that now has number `visible`, as its index in `devices`.
    static std::optional<unsigned> present(const std::vector<Device>& devices, unsigned visible);
    struct OpenInput {
        unsigned device;  // index in inputs_
        std::shared_ptr<InputCallback> callback;
    };

    std::vector<Device> inputs_, outputs_;
    std::map<unsigned, OpenInput> open_;  // by the number the input was opened under
    std::set<unsigned> inputFails_, outputFails_;
    std::map<unsigned, Peer> peers_;
    std::optional<unsigned> output_;
    bool sendFails_ = false;
    std::vector<Sent> sent_;
    std::vector<std::int64_t> countReads_;
    std::thread thread_;
};

}  // namespace tovrel::midi

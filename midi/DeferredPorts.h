// SPDX-License-Identifier: GPL-3.0-or-later
// Ports made when they are first needed, or ahead of that on a thread of their own: a program
// shows its window first and reaches the MIDI system (which takes a while with JACK) after.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "midi/MidiPorts.h"

namespace tovrel::midi {

class DeferredPorts : public MidiPorts {
public:
    using Maker = std::function<std::unique_ptr<MidiPorts>()>;
    explicit DeferredPorts(Maker make);
    // Waits for prepare's thread; the ports made are destroyed with it.
    ~DeferredPorts() override;
    DeferredPorts(const DeferredPorts&) = delete;
    DeferredPorts& operator=(const DeferredPorts&) = delete;

    // Starts making the ports on a thread of its own, unless they are made or being made.
    void prepare();
    // The ports, made now if need be (a caller waits for a making under way).
    MidiPorts& ports();
    bool made() const;

    unsigned inputCount() override { return ports().inputCount(); }
    unsigned outputCount() override { return ports().outputCount(); }
    std::string inputName(unsigned d) override { return ports().inputName(d); }
    std::string outputName(unsigned d) override { return ports().outputName(d); }
    bool openInput(unsigned d, InputCallback callback) override {
        return ports().openInput(d, std::move(callback));
    }
    void closeInput(unsigned d) override { ports().closeInput(d); }
    bool isInputOpen(unsigned d) override { return ports().isInputOpen(d); }
    bool openOutput(unsigned d) override { return ports().openOutput(d); }
    void closeOutput() override { ports().closeOutput(); }
    bool isOutputOpen() override { return ports().isOutputOpen(); }
    int sendSysEx(const std::uint8_t* data, std::size_t size) override {
        return ports().sendSysEx(data, size);
    }
    std::vector<unsigned> sendSysExToEach(const std::vector<unsigned>& outputs,
                                          const std::uint8_t* data, std::size_t size) override {
        return ports().sendSysExToEach(outputs, data, size);
    }

private:
    Maker make_;
    std::once_flag once_;
    std::unique_ptr<MidiPorts> ports_;
    mutable std::mutex mutex_;  // guards thread_ and made_
    std::thread thread_;
    bool made_ = false;
};

}  // namespace tovrel::midi

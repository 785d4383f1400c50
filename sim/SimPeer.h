// SPDX-License-Identifier: GPL-3.0-or-later
// Puts a simulated controller on the in-memory bus.
#pragma once

#include <memory>

#include "midi/VirtualMidiBus.h"
#include "sim/SimController.h"

namespace tovrel::sim {

class SimPeer : public midi::MidiPeer {
public:
    explicit SimPeer(std::shared_ptr<SimController> controller)
        : controller_(std::move(controller)) {}
    void receive(const std::vector<std::uint8_t>& message, midi::PeerOutput& out) override {
        for (auto& r : controller_->receive(message)) out.send(std::move(r.bytes), r.delayMs);
    }
    SimController& controller() { return *controller_; }

private:
    std::shared_ptr<SimController> controller_;
};

// Adds an input and an output device named after the model to `bus` and attaches a
// controller to them. Returns the controller.
inline std::shared_ptr<SimController> plugIn(midi::VirtualMidiBus& bus, Model model,
                                             SimFaults faults = {}) {
    auto controller = std::make_shared<SimController>(model, faults);
    unsigned in = bus.addInput(modelInfo(model).portName);
    unsigned out = bus.addOutput(modelInfo(model).portName);
    bus.attach(out, in, std::make_shared<SimPeer>(controller));
    return controller;
}

}  // namespace tovrel::sim

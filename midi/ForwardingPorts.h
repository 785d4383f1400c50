// SPDX-License-Identifier: GPL-3.0-or-later
// Ports that hand every call to other ports: the base of views and spies that change or watch
// a few calls and pass on the rest.
#pragma once

#include <utility>

#include "midi/MidiPorts.h"

namespace tovrel::midi {

class ForwardingPorts : public MidiPorts {
public:
    explicit ForwardingPorts(MidiPorts& inner) : inner_(inner) {}

    unsigned inputCount() override { return inner_.inputCount(); }
    unsigned outputCount() override { return inner_.outputCount(); }
    std::string inputName(unsigned d) override { return inner_.inputName(d); }
    std::string outputName(unsigned d) override { return inner_.outputName(d); }
    bool openInput(unsigned d, InputCallback callback) override {
        return inner_.openInput(d, std::move(callback));
    }
    void closeInput(unsigned d) override { inner_.closeInput(d); }
    bool isInputOpen(unsigned d) override { return inner_.isInputOpen(d); }
    bool openOutput(unsigned d) override { return inner_.openOutput(d); }
    void closeOutput() override { inner_.closeOutput(); }
    bool isOutputOpen() override { return inner_.isOutputOpen(); }
    int sendSysEx(const std::uint8_t* data, std::size_t size) override {
        return inner_.sendSysEx(data, size);
    }
    // sendSysExToEach is the base's: it goes through this view's own openOutput and sendSysEx,
    // so a view that numbers the outputs its own way, or watches what is sent, sees each one.

protected:
    MidiPorts& inner_;
};

}  // namespace tovrel::midi

// A view of the MIDI ports that shows one chosen input and one chosen output, each as device 0.
// With it, detection and the flash talk to exactly the ports the user named and try no other.
#pragma once

#include "ForwardingPorts.h"

namespace tovrel::ctl {

class PortSubset : public midi::ForwardingPorts {
public:
    PortSubset(midi::MidiPorts& ports, unsigned input, unsigned output)
        : ForwardingPorts(ports), input_(input), output_(output) {}

    unsigned inputCount() override { return input_ < inner_.inputCount() ? 1 : 0; }
    unsigned outputCount() override { return output_ < inner_.outputCount() ? 1 : 0; }
    std::string inputName(unsigned d) override { return d == 0 ? inner_.inputName(input_) : ""; }
    std::string outputName(unsigned d) override { return d == 0 ? inner_.outputName(output_) : ""; }
    bool openInput(unsigned d, midi::InputCallback callback) override {
        return d == 0 && inner_.openInput(input_, std::move(callback));
    }
    void closeInput(unsigned d) override {
        if (d == 0) inner_.closeInput(input_);
    }
    bool isInputOpen(unsigned d) override { return d == 0 && inner_.isInputOpen(input_); }
    bool openOutput(unsigned d) override { return d == 0 && inner_.openOutput(output_); }

private:
    unsigned input_, output_;
};

}  // namespace tovrel::ctl

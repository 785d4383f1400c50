// A view of the MIDI ports that shows one chosen input and one chosen output, each as device 0.
// With it, detection and the flash talk to exactly the ports the user named and try no other.
#pragma once

#include "MidiPorts.h"

namespace tovrel::ctl {

class PortSubset : public midi::MidiPorts {
public:
    PortSubset(midi::MidiPorts& ports, unsigned input, unsigned output)
        : ports_(ports), input_(input), output_(output) {}

    unsigned inputCount() override { return input_ < ports_.inputCount() ? 1 : 0; }
    unsigned outputCount() override { return output_ < ports_.outputCount() ? 1 : 0; }
    std::string inputName(unsigned d) override { return d == 0 ? ports_.inputName(input_) : ""; }
    std::string outputName(unsigned d) override { return d == 0 ? ports_.outputName(output_) : ""; }
    bool openInput(unsigned d, midi::InputCallback callback) override {
        return d == 0 && ports_.openInput(input_, std::move(callback));
    }
    void closeInput(unsigned d) override {
        if (d == 0) ports_.closeInput(input_);
    }
    bool isInputOpen(unsigned d) override { return d == 0 && ports_.isInputOpen(input_); }
    bool openOutput(unsigned d) override { return d == 0 && ports_.openOutput(output_); }
    void closeOutput() override { ports_.closeOutput(); }
    bool isOutputOpen() override { return ports_.isOutputOpen(); }
    int sendSysEx(const std::uint8_t* data, std::size_t size) override {
        return ports_.sendSysEx(data, size);
    }

private:
    midi::MidiPorts& ports_;
    unsigned input_, output_;
};

}  // namespace tovrel::ctl

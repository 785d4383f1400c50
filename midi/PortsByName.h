// SPDX-License-Identifier: GPL-3.0-or-later
// Ports by what they are, not by their number: device numbers follow the order in which the
// MIDI system lists its ports and change between boots and with every device plugged in, while
// a port's name stays.
#pragma once

#include <optional>
#include <string>

#include "midi/ForwardingPorts.h"
#include "midi/MidiPorts.h"

namespace tovrel::midi {

enum class NameMatch {
    Contains,  // the port's name contains the text
    Exact,     // the port's name is the text, but for the ALSA address at its end
};

// ALSA ends a port's name with its client and port numbers ("Tovrel Quibo:Tovrel Quibo 128:0"),
// and the client's number is given anew every time it appears: the name without them is what
// stays the same between runs and boots.
std::string withoutAddress(const std::string& name);
// Whether two port names name the same port: the same but for the client's number.
bool samePort(const std::string& a, const std::string& b);

// The first input (output) whose name matches `text`, or nothing. An empty text matches no
// port.
std::optional<unsigned> findInput(MidiPorts& ports, const std::string& text,
                                  NameMatch match = NameMatch::Contains);
std::optional<unsigned> findOutput(MidiPorts& ports, const std::string& text,
                                   NameMatch match = NameMatch::Contains);

// What a port's name says of the device behind it, with what only tells one direction or one
// run apart taken out: the sequencer's client and port numbers ("... 128:0"), the number the
// MIDI system adds to a second client of the same name ("Tovrel Quibo-01:..."), and direction
// words ("in", "out", "input", "output", "capture", "playback"). An input and an output of one
// device give the same text.
std::string deviceKey(const std::string& portName);

// The output that belongs to the same device as the input named `inputName`: the one output
// whose device key is the input's. Nothing when no output has it, or more than one (two devices
// of one name cannot be told apart by their names).
std::optional<unsigned> pairedOutput(MidiPorts& ports, const std::string& inputName);

// A view of the ports that shows one input and one output, each as device 0, found by name at
// every use: whatever the numbering is by then, the view opens the ports it was made for, and
// shows none where such a port is gone.
class NamedPortPair : public ForwardingPorts {
public:
    NamedPortPair(MidiPorts& ports, std::string inputName, std::string outputName);

    const std::string& inputName() const { return inputName_; }
    const std::string& outputName() const { return outputName_; }

    unsigned inputCount() override;
    unsigned outputCount() override;
    std::string inputName(unsigned device) override;
    std::string outputName(unsigned device) override;
    bool openInput(unsigned device, InputCallback callback) override;
    void closeInput(unsigned device) override;
    bool isInputOpen(unsigned device) override;
    bool openOutput(unsigned device) override;

private:
    std::optional<unsigned> input();
    std::optional<unsigned> output();

    std::string inputName_, outputName_;
    std::optional<unsigned> openedInput_;  // the device number it was opened under
};

}  // namespace tovrel::midi

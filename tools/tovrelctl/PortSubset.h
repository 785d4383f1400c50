// SPDX-License-Identifier: GPL-3.0-or-later
// A view of the MIDI ports that shows one chosen input and one chosen output, each as device 0.
// With it, detection and the flash talk to exactly the ports the user named and try no other.
// The user names them by number; the view keeps what those ports are (their names) and finds
// them by that at every use, so a port plugged in or out meanwhile does not shift it.
#pragma once

#include "midi/PortsByName.h"

namespace tovrel::ctl {

class PortSubset : public midi::NamedPortPair {
public:
    PortSubset(midi::MidiPorts& ports, unsigned input, unsigned output)
        : NamedPortPair(ports, ports.inputName(input), ports.outputName(output)) {}
};

}  // namespace tovrel::ctl

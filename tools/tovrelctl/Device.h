// SPDX-License-Identifier: GPL-3.0-or-later
// The ports and the controller the commands talk to: the ports chosen by the options, the
// controller found as the editor finds it, and the preset exchanges every command makes with it.
#pragma once

#include <memory>
#include <string>

#include "core/link/midiMethodClass.h"
#include "core/models/PresetValues.h"
#include "core/preset/PresetLayouts.h"
#include "core/preset/PresetTransfer.h"
#include "midi/Clock.h"
#include "midi/PortsByName.h"
#include "midi/RtMidiPorts.h"
#include "midi/TracingPorts.h"
#include "tools/tovrelctl/Cli.h"

namespace tovrel::ctl {

// The ports: all of them, or the two the user named; traced when a trace is open.
struct Ports {
    midi::RtMidiPorts all{clientName()};
    std::unique_ptr<midi::NamedPortPair> subset;
    std::unique_ptr<midi::TracingPorts> traced;
    midi::MidiPorts& use() {
        if (traced) return *traced;
        return subset ? *subset : static_cast<midi::MidiPorts&>(all);
    }
};

// The input and output ports by number, as `ports` lists them.
std::string portList(midi::MidiPorts& p);

// The ports the options name (all of them without --port, --port-in or --port-out), traced
// when a trace is open; or why there are none.
int choosePorts(const Options& o, Ports& p);

// A controller found as the editor finds it, with its link open.
struct Device {
    Ports ports;
    midi::SystemClock clock;
    std::unique_ptr<midiMethodClass> link;
    std::unique_ptr<preset::PresetTransfer> transfer;
    Model model = Model::Quibo;
    std::unique_ptr<StopHook> stop;  // goes first
};

// The ports, the link and the transfer service, with a signal stopping either.
int openLink(const Options& o, Device& d);

// The controller, ready: found as the editor finds it and of the model --model names (any
// model without it); else the exit status, having said why.
int connect(const Options& o, Device& d);

// Says why a transfer failed; returns the exit status.
int transferError(Status s, int presetItem, const char* doing);

// Reads preset `presetItem` of the controller into `rows`.
int readDevicePreset(Device& d, int presetItem, PresetValues& rows);

// Ok when every control of `write` can be sent; else says which cannot.
int sendable(const preset::EncodedPreset& write, Model m, int presetItem);

// Writes the rows into preset `presetItem` and reads it back: the preset counts as written
// only when what the controller then holds encodes to the same message.
int writeAndCheck(Device& d, int presetItem, const PresetValues& rows);

// Whether the model has preset `presetItem` (as the lists number them) to write, or to read.
bool writable(Model m, int presetItem);
bool readable(Model m, int presetItem);
// Says which presets the model has to write or read; returns the usage status.
int presetRangeError(Model m, bool write);

}  // namespace tovrel::ctl

// SPDX-License-Identifier: GPL-3.0-or-later
// Which MIDI system the RtMidi back end uses, and what its calls report; shared by the port set
// (RtMidiPorts) and the device-side endpoint (RtMidiEndpoint).
#pragma once

#include <string>

namespace tovrel::midi {

namespace detail {
// What the last RtMidi call on one object reported (warnings are dropped).
struct MidiFailure {
    bool failed = false;
    std::string text;
    void reset() {
        failed = false;
        text.clear();
    }
};
}  // namespace detail

// Which RtMidi API to use: TOVREL_MIDI_API ("alsa", "jack", ...) when set, otherwise the
// platform default, falling back to JACK where the default cannot start (no ALSA sequencer).
// Returns the RtMidi::Api value as an int.
int chooseMidiApi();
std::string midiApiName(int api);
// The MIDI system as the user knows it: "ALSA", "JACK", ...
std::string midiSystemName(int api);

}  // namespace tovrel::midi

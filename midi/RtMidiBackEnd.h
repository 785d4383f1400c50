// SPDX-License-Identifier: GPL-3.0-or-later
// What the RtMidi port set and endpoint share underneath: RtMidi's error reports, its start-up
// complaints, and the pause a JACK client needs before it goes. Only midi/'s own sources
// include this (it brings in RtMidi's header).
#pragma once

#include <RtMidi.h>

#include <sstream>
#include <string>

#include "midi/RtMidiApi.h"

namespace tovrel::midi::detail {

using ErrorFlag = MidiFailure;

// RtMidi reports through a callback once one is set (and then never throws): record errors
// into the ErrorFlag `user`, drop warnings.
void recordError(RtMidiError::Type type, const std::string& text, void* user);

// For output clients: a warning from a send (the ALSA sequencer refusing the event) means the
// message did not go out, so warnings are recorded too (but RtMidi's debug notes).
void recordSendError(RtMidiError::Type type, const std::string& text, void* user);

// The longest SysEx message `api` delivers whole.
std::size_t maxSysExBytes(int api);

// Lets a JACK client's closed ports settle before the client is destroyed.
void settleBeforeDestroy();

// RtMidi's constructors report before an error callback can be set, on std::cerr; this takes
// what they say while it lives (the programs write nothing to std::cerr themselves).
class CaptureWarnings {
public:
    CaptureWarnings() : old_(std::cerr.rdbuf(text_.rdbuf())) {}
    ~CaptureWarnings() { std::cerr.rdbuf(old_); }
    CaptureWarnings(const CaptureWarnings&) = delete;
    CaptureWarnings& operator=(const CaptureWarnings&) = delete;
    std::string text() const { return text_.str(); }

private:
    std::ostringstream text_;
    std::streambuf* old_;
};

// What the user is told when the chosen MIDI system did not answer at start.
std::string problemText(int api, const std::string& said);

}  // namespace tovrel::midi::detail

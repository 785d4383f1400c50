// SPDX-License-Identifier: GPL-3.0-or-later
#include <RtMidi.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>

#ifdef TOVREL_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif
#ifdef TOVREL_HAVE_JACK
#include <jack/jack.h>
#endif

#include "midi/RtMidiApi.h"
#include "midi/MidiPorts.h"
#include "midi/RtMidiBackEnd.h"

namespace tovrel::midi {

namespace {

#ifdef TOVREL_HAVE_ALSA
// Picks the MIDI system for the whole process and turns what RtMidi and the libraries below it
// report into flags and user texts. chooseMidiApi silences ALSA and JACK before it probes
// anything, then keeps its answer for later calls. The two record functions are RtMidi error
// callbacks that write into the ErrorFlag passed as `user`, which keeps a failure until its owner
// resets it.
extern "C" void quietAlsa(const char*, int, const char*, int, const char*, ...) {}
#endif
#ifdef TOVREL_HAVE_JACK
extern "C" void quietJack(const char*) {}
#endif

// The ALSA and JACK libraries print their own complaints to standard error (a machine without
// an ALSA sequencer gets several lines from every program). What matters of them reaches us
// through RtMidi's error callback, and the user hears it from us.
void quietBackEnds() {
    static std::once_flag once;
    std::call_once(once, [] {
#ifdef TOVREL_HAVE_ALSA
        snd_lib_error_set_handler(&quietAlsa);
#endif
#ifdef TOVREL_HAVE_JACK
        jack_set_error_function(&quietJack);
        jack_set_info_function(&quietJack);
#endif
    });
}

#ifdef TOVREL_HAVE_ALSA
// Opens the sequencer just to learn whether it can be opened, and closes it again at once.
bool alsaSequencerPresent() {
    snd_seq_t* seq = nullptr;
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) return false;
    snd_seq_close(seq);
    return true;
}
#endif

}  // namespace

namespace detail {

// `user` must point to an ErrorFlag that outlives the callback's use.
void recordError(RtMidiError::Type type, const std::string& text, void* user) {
    if (type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING) return;
    auto* flag = static_cast<ErrorFlag*>(user);
    flag->failed = true;
    flag->text = text;
}

void recordSendError(RtMidiError::Type type, const std::string& text, void* user) {
    if (type == RtMidiError::DEBUG_WARNING) return;
    auto* flag = static_cast<ErrorFlag*>(user);
    flag->failed = true;
    flag->text = text;
}

std::size_t maxSysExBytes(int api) {
    return api == RtMidi::LINUX_ALSA ? kMaxAlsaSysExBytes : kMaxSysExBytes;
}

void settleBeforeDestroy() {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

std::string problemText(int api, const std::string& said) {
    // Nothing said at start-up means no problem, and callers take the empty text that way.
    if (said.empty()) return {};
    if (api == RtMidi::UNIX_JACK) {
#ifdef TOVREL_HAVE_ALSA
        // Without the variable, JACK was chosen because the sequencer probe failed, so both
        // systems are known to be missing. With it set, only JACK can be spoken of.
        if (!std::getenv("TOVREL_MIDI_API"))
            return "no MIDI system is running: this machine has no ALSA sequencer, and no JACK "
                   "server answers";
#endif
        return "no JACK server answers";
    }
    return midiSystemName(api) + " does not answer";
}

}  // namespace detail

using detail::CaptureWarnings;

int chooseMidiApi() {
    // Worked out on the first call; changing the environment variable later has no effect.
    static const int api = [] {
        quietBackEnds();
        if (const char* forced = std::getenv("TOVREL_MIDI_API")) {
            RtMidi::Api a = RtMidi::getCompiledApiByName(forced);
            // A name RtMidi does not know or was not built with gives UNSPECIFIED, and the choice
            // goes on as if none had been forced.
            if (a != RtMidi::UNSPECIFIED) return int(a);
        }
#ifdef TOVREL_HAVE_ALSA
        // RtMidi would try ALSA first and not fall back: without a sequencer, JACK.
        return int(alsaSequencerPresent() ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK);
#else
        try {
            // Declared before the probe, so it is destroyed after it and also takes what the probe
            // says while closing.
            CaptureWarnings quiet;
            RtMidiIn probe(RtMidi::UNSPECIFIED, "tovrel-probe");
            return int(probe.getCurrentApi());
        } catch (const RtMidiError&) {
            return int(RtMidi::UNIX_JACK);
        }
#endif
    }();
    return api;
}

std::string midiApiName(int api) {
    return RtMidi::getApiName(RtMidi::Api(api));
}

std::string midiSystemName(int api) {
    switch (api) {
        case RtMidi::LINUX_ALSA:
            return "ALSA";
        case RtMidi::UNIX_JACK:
            return "JACK";
        default:
            return RtMidi::getApiDisplayName(RtMidi::Api(api));
    }
}

}  // namespace tovrel::midi

// SPDX-License-Identifier: GPL-3.0-or-later
// Runs `tovrel-sim` (or another program of the tool set) as a separate process for tests on
// real MIDI ports.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "midi/MidiPorts.h"

namespace tovrel::testsupport {

// Full path of a program built beside the tests (tovrel-sim, TovrelMiniEditor, ...).
std::string programPath(const std::string& name);

// What a program run to its end printed and how it ended.
struct Outcome {
    int status = -1;     // exit status; -1 when it could not be run or was killed by a signal
    std::string output;  // standard output and error together
};

// Runs `command` through the shell with standard error joined to standard output.
Outcome runCommand(const std::string& command);

// Whether the tests run over ALSA (TOVREL_MIDI_API=alsa, as tools/with-alsa-vm.sh sets it).
bool overAlsa();

// Empty when the MIDI system for the tests is reachable (the test JACK server, or the ALSA
// sequencer when the tests run over ALSA); otherwise what is missing.
std::string jackProblem();

class SimProcess {
public:
    // Starts tovrel-sim with `args` and waits for its "ready" line (up to a minute).
    explicit SimProcess(std::vector<std::string> args);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool ready() const { return ready_; }
    const std::string& output() const { return output_; }
    // Writes one line to its standard input (a command that plays a control, say).
    bool say(const std::string& line);
    // Reads its output until `text` appears after what was read before this call (up to
    // `timeoutMs`); true when it did.
    bool waitForOutput(const std::string& text, int timeoutMs = 60000);
    // SIGTERM, then waits until it has ended (SIGKILL after a minute); returns the exit status
    // (or -1).
    int stop();

private:
    pid_t pid_ = -1;
    int outFd_ = -1;
    int inFd_ = -1;  // the writing end of its standard input
    bool ready_ = false;
    std::string output_;
};

// Waits until ports named `name` appear (up to `timeoutMs`); returns {input, output} device
// numbers or {-1, -1}.
std::pair<int, int> findPorts(midi::MidiPorts& ports, const std::string& name,
                              int timeoutMs = 60000);

}  // namespace tovrel::testsupport

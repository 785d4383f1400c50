// Runs `tovrel-sim` (or another program of the tool set) as a separate process for tests on
// real MIDI ports.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "MidiPorts.h"

namespace tovrel::testsupport {

// Full path of a program built beside the tests (tovrel-sim, TovrelMiniEditor, ...).
std::string programPath(const std::string& name);

// Empty when a JACK server for the tests is reachable; otherwise what is missing.
std::string jackProblem();

class SimProcess {
public:
    // Starts tovrel-sim with `args` and waits (up to 10 s) for its "ready" line.
    explicit SimProcess(std::vector<std::string> args);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool ready() const { return ready_; }
    const std::string& output() const { return output_; }
    // SIGTERM, then wait; returns the exit status (or -1).
    int stop();

private:
    pid_t pid_ = -1;
    int outFd_ = -1;
    bool ready_ = false;
    std::string output_;
};

// Waits up to `timeoutMs` for ports named `name` to appear; returns {input, output} device
// numbers or {-1, -1}.
std::pair<int, int> findPorts(midi::MidiPorts& ports, const std::string& name,
                              int timeoutMs = 5000);

}  // namespace tovrel::testsupport

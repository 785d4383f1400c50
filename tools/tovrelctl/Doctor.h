// SPDX-License-Identifier: GPL-3.0-or-later
// tovrelctl doctor: everything between this computer and the controller that a bug report
// needs, in one text: the tool and the MIDI system, the ports, which ports answer as which
// controller, the round trip to one of them, and with an image file whether the image is valid
// and a loader answers for it. Each problem found comes with what to do about it.
//
// The doctor sends only identify requests and discovery requests, and changes nothing on a
// controller: a controller that runs its firmware is not sent the discovery request, since
// answering it makes the controller restart into its loader.
#pragma once

#include <QString>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/flash/FirmwareImage.h"
#include "core/link/ControllerSearch.h"
#include "core/link/midiMethodClass.h"
#include "midi/Clock.h"
#include "midi/MidiPorts.h"

namespace tovrel::midi {
class RtMidiPorts;
}

namespace tovrel::ctl {

// The MIDI system as it answered when it was first reached.
struct MidiSystem {
    bool reached = false;  // false: no MIDI system could be reached at all
    std::string problem;   // what went wrong; empty when it answered
    std::string name;      // "ALSA", "JACK", ...
};
MidiSystem midiSystemOf(midi::RtMidiPorts& ports);

// The text of the model whose identify code is `deviceCode`, or nullptr.
const char* modelName(int deviceCode);

// The identify exchanges with one controller.
struct RoundTrip {
    FoundController controller;
    bool portsOpened = false;        // false: its ports could not be opened again
    int exchanges = 0;               // made (fewer than asked when interrupted)
    int answerWaitMs = 0;            // the wait a detection gives an answer
    int lateLimitMs = 0;             // how long an answer is waited for at all
    std::vector<double> answeredMs;  // round trips of the answers within answerWaitMs
    std::vector<double> lateMs;      // round trips of the answers that came later
    int unanswered = 0;              // no answer within lateLimitMs
    int notSent = 0;                 // the port refused the request
};

// A loader's answer to the discovery request.
struct LoaderAnswer {
    std::string inputName, outputName;
    unsigned version = 0;
    std::uint8_t mode = 0;  // 2 ready to be written; 1 restarting into its loader
};

struct ImageCheck {
    std::string file;
    ImageLoad load;
    std::string reason;  // why it is not valid; empty when it is
};

enum class Problem {
    NoMidiSystem,
    NoPorts,
    TooManyPorts,
    NoAnswer,
    OnlyLoaderAnswers,
    NotAController,
    WrongModel,
    PortsGone,
    Unanswered,
    BadImage,
    NoLoader,
    Interrupted,
};

struct ProblemLine {
    Problem problem;
    std::string text;  // what was found and what to do about it
};

struct Findings {
    std::string tool;  // "tovrelctl 1.2.0 (Qt 5.15.8, Debian GNU/Linux 12, ...)"
    MidiSystem system;
    QString model;  // the model asked for; empty: any
    std::vector<std::string> inputs, outputs;
    bool searched = false;
    SearchResult search;
    std::optional<RoundTrip> roundTrip;
    std::optional<ImageCheck> image;
    bool loadersAsked = false;
    std::vector<LoaderAnswer> loaders;
    // Outputs of controllers that run their firmware: not sent the discovery request.
    std::vector<std::string> runningOutputs;
    bool interrupted = false;
};

class Doctor {
public:
    static constexpr int kExchanges = 20;
    // How long one identify exchange waits for a late answer, beyond a detection's answer wait.
    static constexpr int kLateLimitMs = 1000;

    // `stopwatchMs` reads the time that round trips are measured in, finer than the clock's
    // milliseconds; by default the steady clock.
    Doctor(midi::MidiPorts& ports, midi::Clock& clock, MidiSystem system,
           std::function<double()> stopwatchMs = {});
    ~Doctor();
    Doctor(const Doctor&) = delete;
    Doctor& operator=(const Doctor&) = delete;

    // Looks at everything; `model` the model asked for (empty: any), `imageFile` an image to
    // check (empty: none).
    Findings examine(const QString& model, const std::string& imageFile);
    // Ends a running examination at its next step, from any thread.
    void cancel();

private:
    bool cancelled() const;
    void search(Findings& f);
    RoundTrip measure(const FoundController& controller);
    void askLoaders(Findings& f, const DeviceHeader& header);
    void closeAll();

    midi::MidiPorts& ports_;
    midi::Clock& clock_;
    MidiSystem system_;
    std::function<double()> stopwatch_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool cancelled_ = false;
    ControllerSearch* search_ = nullptr;  // while a search runs
    // The answer awaited by the exchange in progress, written by the ports' delivery thread.
    bool awaiting_ = false;
    std::optional<double> answeredAt_;
    std::optional<std::pair<unsigned, LoaderAnswer>> loaderReply_;  // input slot, answer
    std::vector<unsigned> openInputs_;
};

}  // namespace tovrel::ctl

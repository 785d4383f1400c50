// SPDX-License-Identifier: GPL-3.0-or-later
// The one detection schedule of the tool set: wait for ports to appear, listen on every input,
// then ask the outputs, in attempts a pause apart, with a cancel that ends every wait. The
// outputs are asked in one of two ways:
// - in turn (open, short pause, send the request, wait for an answer, then keep the port or
//   close it): for a request that does something to whatever hears it, such as the updater's,
//   which restarts a controller into its loader;
// - all in one round (the request goes to every output at once, and the wait ends as soon as
//   an answer is in): for a request that only asks who is there, such as the editor's identify
//   request. Which output the answer belongs to is then the user's to find out.
// The editor's link looks for the controller with it, the updater for the controller's loader;
// what they differ in (the request, what counts as an answer, which port is kept, what to say
// about a port that fails) comes in as parameters.
//
// The answer itself is the user's state: it is written by the user's input callback under the
// user's mutex, which notifies the user's condition variable. The engine waits on both.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "midi/Clock.h"
#include "midi/MidiPorts.h"

namespace tovrel::midi {

struct DetectionTiming {
    unsigned maxDevices = 10;      // more input or output devices than this: no usable device set
    int countReads = 10;           // reads of the device counts while either is 0
    int countPauseMs = 1000;       // between those reads
    int beforeSendMs = 10;         // after opening an output, before the request
    int answerWaitMs = 50;         // after the request, for the answer
    int attemptPauseMs = 1000;     // between attempts
    int longestLateWaitMs = 5000;  // the most a device that answered late is waited for again
};

// How long to wait for a device that answered at `answeredMs` to answer again when it is asked
// alone: it answered some request sent at or after `firstAskMs`, so it may take that long, and
// the answer wait besides (never less than the answer wait, never more than the longest).
int lateAnswerWaitMs(const DetectionTiming& timing, std::int64_t firstAskMs,
                     std::int64_t answeredMs);

// What to do with the output port just asked, once its wait is over.
enum class PortVerdict {
    TryNext,  // close it and ask the next one
    Keep,     // leave it open and stop asking
    Release,  // close it and stop asking
    Taken,    // stop asking; the verdict has left the output as it should be (it may have
              // closed it, or opened the one the answer belongs to)
};

// How one attempt ended.
enum class ProbeEnd {
    NoInputDevice,   // no input device, after the reads of the counts
    TooManyDevices,  // more than maxDevices inputs or outputs
    Cancelled,       // the user's cancel held at a wait or between ports
    Kept,            // an output port was kept open
    Taken,           // the verdict took over the output and ended the attempt
    Released,        // the verdict ended the attempt and closed the port
    AllTried,        // every output was asked and closed
};

struct ProbeResult {
    ProbeEnd end = ProbeEnd::AllTried;
    unsigned inputs = 0, outputs = 0;  // the device counts read
    unsigned output = 0;               // the output being tried when it ended (Kept: the kept one)
};

// How long a round over `outputs` outputs listens for an answer: as long as asking them in turn
// would have listened in all, so a controller slow to answer is heard as it was then.
int roundWaitMs(const DetectionTiming& timing, unsigned outputs);

// One user's side of the detection.
struct DetectionParams {
    std::vector<std::uint8_t> request;  // sent on each output
    // Every output asked at once in one round, rather than one after the other.
    bool allAtOnce = false;
    // In a round, how long it goes on listening once an awaited answer is in, so that other
    // devices about as quick to answer are heard too (within the round's wait); none: the
    // first answer ends the round.
    std::optional<int> listenOnAfterAnswerMs;
    // Closes the inputs the user no longer wants open (the first step of an attempt). An input
    // left open is not opened again: over a real MIDI system that saves most of a probe's time.
    std::function<void()> closeInputs;
    // Opens input `device` with the user's callback, unless the user has it open already;
    // false when it could not be opened.
    std::function<bool(unsigned device)> openInput;
    // The output to ask first (optional): the others follow in their order.
    std::function<std::optional<unsigned>()> firstOutput;
    // Called when output `device` could not be opened (optional).
    std::function<void(unsigned device)> outputOpenFailed;
    // Called under the user's mutex right before the request goes out on output `device`;
    // returns the test of the awaited answer, which the wait calls under the same mutex.
    std::function<std::function<bool()>(unsigned device)> awaitAnswer;
    // After the wait (no lock held): what to do with output `device`. After a round, called
    // once with the outputs asked in it (the last of them as `device`); Keep and Taken then
    // both end the attempt with the output as the verdict left it.
    std::function<PortVerdict(unsigned device)> verdict;
};

class Detection {
public:
    // `mutex` guards the user's answer state and `cancelled`; `changed` is notified under it
    // whenever that state changes. `cancelled` is called with `mutex` held.
    Detection(MidiPorts& ports, Clock& clock, std::mutex& mutex, std::condition_variable& changed,
              std::function<bool()> cancelled, DetectionTiming timing = {});

    // One attempt over every port.
    ProbeResult probe(const DetectionParams& params);

    // Runs `attempt` up to `attempts` times, a pause apart, while `again(result)` holds.
    // Returns the last result, or `cancelledResult` when a pause was cancelled.
    int repeat(int attempts, const std::function<int()>& attempt,
               const std::function<bool(int)>& again, int cancelledResult);

    // Waits `ms` unless cancelled first; false when cancelled.
    bool pause(int ms);
    bool cancelled();

    const DetectionTiming& timing() const { return timing_; }

private:
    // The outputs in the order they are asked.
    std::vector<unsigned> askingOrder(const DetectionParams& params, unsigned outputs) const;
    void inTurn(const DetectionParams& params, ProbeResult& r);
    void inOneRound(const DetectionParams& params, ProbeResult& r);
    // Carries out the verdict on output `o`; true when it ends the attempt (`r.end` then says
    // how; Keep ends it as `kept`). TryNext closes the output.
    bool endsAttempt(PortVerdict verdict, unsigned o, ProbeEnd kept, ProbeResult& r);

    MidiPorts& ports_;
    Clock& clock_;
    std::mutex& mutex_;
    std::condition_variable& changed_;
    std::function<bool()> cancelled_;
    DetectionTiming timing_;
};

}  // namespace tovrel::midi

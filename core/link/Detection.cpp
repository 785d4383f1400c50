// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/link/Detection.h"

#include <algorithm>
#include <string>
#include <utility>

#include "midi/Trace.h"

namespace tovrel::midi {

// Carries out a detection attempt in a fixed order: close unwanted inputs, wait for devices, open
// the inputs, then ask the outputs one by one until the caller's verdict ends it. probe() is a
// single attempt, and repeat() reruns whatever attempt the caller gives it. The mutex and
// condition variable are the user's, shared with its input callback: the cancel and answer tests
// run with the mutex held, while port calls and the verdict run without it.
Detection::Detection(MidiPorts& ports, Clock& clock, std::mutex& mutex,
                     std::condition_variable& changed, std::function<bool()> cancelled,
                     DetectionTiming timing)
    : ports_(ports),
      clock_(clock),
      mutex_(mutex),
      changed_(changed),
      cancelled_(std::move(cancelled)),
      timing_(timing) {}

bool Detection::pause(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    // waitFor() tells whether the cancel test held, hence the negation.
    return !clock_.waitFor(lock, changed_, ms, cancelled_);
}

bool Detection::cancelled() {
    // Takes the mutex itself, so it must not be called with the mutex held.
    std::lock_guard<std::mutex> g(mutex_);
    return cancelled_();
}

ProbeResult Detection::probe(const DetectionParams& params) {
    ProbeResult r;
    params.closeInputs();
    if (ports_.isOutputOpen()) ports_.closeOutput();

    // Wait for devices to appear: a bounded number of reads, a pause apart.
    for (int read = 1;; ++read) {
        r.inputs = ports_.inputCount();
        r.outputs = ports_.outputCount();
        if ((r.inputs != 0 && r.outputs != 0) || read >= timing_.countReads) break;
        if (!pause(timing_.countPauseMs)) {
            r.end = ProbeEnd::Cancelled;
            return r;
        }
    }
    traceStep("detection", [&] {
        return "attempt: " + std::to_string(r.inputs) + " inputs, " + std::to_string(r.outputs) +
               " outputs";
    });
    if (r.inputs == 0) {
        traceStep("detection", "nothing found: no input device");
        r.end = ProbeEnd::NoInputDevice;
        return r;
    }
    if (r.inputs > timing_.maxDevices || r.outputs > timing_.maxDevices) {
        traceStep("detection", "nothing found: too many devices");
        r.end = ProbeEnd::TooManyDevices;
        return r;
    }

    for (unsigned d = 0; d < r.inputs; ++d) params.openInput(d);
    if (params.allAtOnce)
        inOneRound(params, r);
    else
        inTurn(params, r);
    return r;
}

std::vector<unsigned> Detection::askingOrder(const DetectionParams& params,
                                             unsigned outputs) const {
    std::vector<unsigned> order;
    const std::optional<unsigned> first = params.firstOutput ? params.firstOutput() : std::nullopt;
    if (first && *first < outputs) order.push_back(*first);
    for (unsigned o = 0; o < outputs; ++o)
        if (!first || o != *first) order.push_back(o);
    return order;
}

void Detection::inTurn(const DetectionParams& params, ProbeResult& r) {
    for (unsigned o : askingOrder(params, r.outputs)) {
        r.output = o;
        if (cancelled()) {
            r.end = ProbeEnd::Cancelled;
            return;
        }
        traceStep("detection", [&] {
            return "asking output " + std::to_string(o) + " \"" + ports_.outputName(o) + "\"";
        });
        if (!ports_.openOutput(o)) {
            traceStep("detection",
                      [&] { return "output " + std::to_string(o) + " could not be opened"; });
            if (params.outputOpenFailed) params.outputOpenFailed(o);
            continue;
        }
        if (!pause(timing_.beforeSendMs)) {
            ports_.closeOutput();
            r.end = ProbeEnd::Cancelled;
            return;
        }
        std::function<bool()> answered;
        {
            std::lock_guard<std::mutex> g(mutex_);
            answered = params.awaitAnswer(o);
        }
        if (params.request.empty() ||
            ports_.sendSysEx(params.request.data(), params.request.size()) != 0) {
            ports_.closeOutput();
            continue;
        }
        bool stop;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            clock_.waitFor(lock, changed_, timing_.answerWaitMs,
                           [&] { return cancelled_() || answered(); });
            stop = cancelled_();
            traceStep("detection", [&] {
                return (answered() ? "answer on output " : "silence on output ") +
                       std::to_string(o);
            });
        }
        if (stop) {
            ports_.closeOutput();
            r.end = ProbeEnd::Cancelled;
            return;
        }
        if (endsAttempt(params.verdict(o), o, ProbeEnd::Kept, r)) return;
    }
    traceStep("detection", "no output kept in this attempt");
    r.end = ProbeEnd::AllTried;
}

bool Detection::endsAttempt(PortVerdict verdict, unsigned o, ProbeEnd kept, ProbeResult& r) {
    switch (verdict) {
        case PortVerdict::Keep:
            if (kept == ProbeEnd::Kept)
                traceStep("detection", [&] { return "output " + std::to_string(o) + " kept"; });
            r.end = kept;
            return true;
        case PortVerdict::Taken:
            r.end = ProbeEnd::Taken;
            return true;
        case PortVerdict::Release:
            traceStep("detection", [&] { return "output " + std::to_string(o) + " released"; });
            ports_.closeOutput();
            r.end = ProbeEnd::Released;
            return true;
        case PortVerdict::TryNext:
            break;
    }
    ports_.closeOutput();
    return false;
}

void Detection::inOneRound(const DetectionParams& params, ProbeResult& r) {
    const std::vector<unsigned> order = askingOrder(params, r.outputs);
    if (order.empty() || params.request.empty()) {
        r.end = ProbeEnd::AllTried;
        return;
    }
    r.output = order.back();
    if (cancelled()) {
        r.end = ProbeEnd::Cancelled;
        return;
    }
    traceStep("detection",
              [&] { return "asking every output at once (" + std::to_string(order.size()) + ")"; });
    std::vector<std::function<bool()>> answered;
    {
        std::lock_guard<std::mutex> g(mutex_);
        for (unsigned o : order) answered.push_back(params.awaitAnswer(o));
    }
    const std::vector<unsigned> sent =
        ports_.sendSysExToEach(order, params.request.data(), params.request.size());
    for (unsigned o : order)
        if (std::find(sent.begin(), sent.end(), o) == sent.end()) {
            traceStep("detection", [&] { return "output " + std::to_string(o) + " not asked"; });
            if (params.outputOpenFailed) params.outputOpenFailed(o);
        }
    bool stop = false;
    if (!sent.empty()) {
        std::unique_lock<std::mutex> lock(mutex_);
        auto anyAnswer = [&] {
            return std::any_of(answered.begin(), answered.end(), [](const auto& a) { return a(); });
        };
        const int roundMs = roundWaitMs(timing_, unsigned(sent.size()));
        const std::int64_t start = clock_.nowMs();
        clock_.waitFor(lock, changed_, roundMs, [&] { return cancelled_() || anyAnswer(); });
        if (params.listenOnAfterAnswerMs && !cancelled_() && anyAnswer()) {
            const std::int64_t left = start + roundMs - clock_.nowMs();
            const int more = int(std::clamp<std::int64_t>(left, 0, *params.listenOnAfterAnswerMs));
            if (more > 0) clock_.waitFor(lock, changed_, more, [&] { return cancelled_(); });
        }
        stop = cancelled_();
        traceStep("detection", [&] { return anyAnswer() ? "answer heard" : "silence"; });
    }
    if (stop) {
        r.end = ProbeEnd::Cancelled;
        return;
    }
    // The verdict has the outputs of the whole round before it: Keep leaves the output as
    // the verdict left it, as Taken does.
    if (endsAttempt(params.verdict(r.output), r.output, ProbeEnd::Taken, r)) return;
    traceStep("detection", "no output kept in this attempt");
    r.end = ProbeEnd::AllTried;
}

int roundWaitMs(const DetectionTiming& timing, unsigned outputs) {
    const int each = timing.beforeSendMs + timing.answerWaitMs;
    return timing.answerWaitMs + int(std::max(outputs, 1u) - 1) * each;
}

int lateAnswerWaitMs(const DetectionTiming& timing, std::int64_t firstAskMs,
                     std::int64_t answeredMs) {
    // An answer time before the first ask counts as 0 ms. By the default timing, 300 ms gives 350,
    // 0 ms gives 50, and 8000 ms is cut to 5000. The inner max keeps the upper bound from falling
    // below the lower one, which std::clamp requires.
    const std::int64_t took = answeredMs - std::min(firstAskMs, answeredMs);
    return int(std::clamp<std::int64_t>(took + timing.answerWaitMs, timing.answerWaitMs,
                                        std::max(timing.answerWaitMs, timing.longestLateWaitMs)));
}

int Detection::repeat(int attempts, const std::function<int()>& attempt,
                      const std::function<bool(int)>& again, int cancelledResult) {
    // Also what comes back when `attempts` is 0 or less.
    int result = cancelledResult;
    for (int i = 0; i < attempts; ++i) {
        result = attempt();
        if (!again(result)) break;
        // No pause follows the last attempt. A cancel during a pause discards the result so far.
        if (i < attempts - 1 && !pause(timing_.attemptPauseMs)) return cancelledResult;
    }
    return result;
}

}  // namespace tovrel::midi

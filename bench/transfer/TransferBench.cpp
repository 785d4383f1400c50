// SPDX-License-Identifier: GPL-3.0-or-later
// Wall time of a Quibo upload and of a Zunic backup over JACK against tovrel-sim: the editor's
// request-and-wait (a wait ends with the answer) against the fixed waits of the old schedule
// (2 x 300 ms for the upload, 4 x 400 ms for the backup), measured the same way on the same
// ports. Both ways must put the same bytes on the wire.
// Run: tools/with-jack.sh NAME build/release/bin/transfer_bench [--summary] [runs]
// --summary times the fixed schedule once and prints "key value" lines (ms) in place of the table.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/link/midiMethodClass.h"
#include "core/preset/PresetTransfer.h"
#include "midi/Clock.h"
#include "midi/ForwardingPorts.h"
#include "midi/RtMidiPorts.h"
#include "tests/support/SimProcess.h"

using namespace tovrel;
using preset::Model;
using Ms = std::chrono::duration<double, std::milli>;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The real ports, with a log of every message handed to the output.
class RecordingPorts : public midi::ForwardingPorts {
public:
    using ForwardingPorts::ForwardingPorts;
    // Logs a copy before forwarding, so a message counts as handed over whatever the send returns.
    // The lock covers only the log; the send itself runs outside it and cannot hold up take().
    int sendSysEx(const std::uint8_t* data, std::size_t size) override {
        {
            std::lock_guard<std::mutex> g(mutex_);
            log_.emplace_back(data, data + size);
        }
        return inner_.sendSysEx(data, size);
    }
    std::vector<Bytes> take() {
        std::lock_guard<std::mutex> g(mutex_);
        // Leaves an empty log behind, so each call returns just the messages sent since the call
        // before.
        return std::exchange(log_, {});
    }

private:
    std::mutex mutex_;
    std::vector<Bytes> log_;
};

// Takes a copy so that sorting leaves the caller's order alone. For an even count this is the
// upper of the two middle values: of 30 times, the one at index 15.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The old schedule: every request followed by its full wait, then the dump is read.
void fixedWaits(midiMethodClass& link, midi::Clock& clock, Model m, const std::vector<int>& numbers,
                int waitMs) {
    for (int n : numbers) {
        const Bytes r = preset::presetRequest(m, n);
        link.sendLongMessage(r.data(), int(r.size()));
        // Sleeps the whole time even when the answer is long there; that is the cost being
        // measured. Two numbers at 300 ms give at least 600 ms.
        clock.sleepFor(waitMs);
        (void)link.presetDump();
    }
}

struct Outcome {
    // Times are in milliseconds. The two flags start true and are only ever cleared, so one bad
    // run marks the whole outcome.
    double fastMedian = 0, fastMax = 0, fixedMedian = 0;
    bool sameBytes = true, allAnswered = true;
};

// Runs one command both ways against a simulator of its own. The fixed schedule goes first because
// its messages are the reference for the fast runs. A setup that fails ends the program with
// status 1, so a returned outcome always comes from a connected link.
template <typename Fast>
Outcome measure(const char* simModel, const char* modelText, int runs, Fast fast,
                const std::function<void(midiMethodClass&, midi::Clock&)>& fixed, int fixedRuns) {
    Outcome o;
    testsupport::SimProcess sim({"--model", simModel});
    if (!sim.ready()) {
        std::fprintf(stderr, "tovrel-sim did not start: %s\n", sim.output().c_str());
        std::exit(1);
    }
    midi::RtMidiPorts real("tovrel-transfer-bench");
    if (testsupport::findPorts(real, modelText).first < 0) {
        std::fprintf(stderr, "no ports of %s\n", modelText);
        std::exit(1);
    }
    RecordingPorts ports(real);
    midi::SystemClock clock;
    midiMethodClass link(ports, clock);
    link.connectDevice(modelText);
    if (link.linkReady() != 1) {
        std::fprintf(stderr, "%s not detected\n", modelText);
        std::exit(1);
    }
    preset::PresetTransfer transfer(link);
    // Throws away what was logged while connecting; otherwise the first timed run would seem to
    // have sent those messages too.
    ports.take();

    std::vector<double> fastTimes, fixedTimes;
    std::vector<Bytes> fixedWire;
    for (int r = 0; r < fixedRuns; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        fixed(link, clock);
        fixedTimes.push_back(Ms(std::chrono::steady_clock::now() - t0).count());
        // Taken after the time was stored, so emptying the log is not part of the measurement.
        auto wire = ports.take();
        // The first run has nothing to be compared with; each later one must repeat the messages
        // of the run before it.
        if (r > 0 && wire != fixedWire) o.sameBytes = false;
        fixedWire = wire;
    }
    for (int r = 0; r < runs; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        const bool ok = fast(transfer);
        fastTimes.push_back(Ms(std::chrono::steady_clock::now() - t0).count());
        // The transfer has already run by now, so an earlier failure does not skip later runs.
        o.allAnswered = o.allAnswered && ok;
        // Compares message by message, so both the order and the division into messages must match
        // the fixed schedule.
        if (ports.take() != fixedWire) o.sameBytes = false;
    }
    o.fastMedian = median(fastTimes);
    // Needs at least one fast run, since the maximum of an empty list cannot be dereferenced;
    // main() raises the count to 1 or more.
    o.fastMax = *std::max_element(fastTimes.begin(), fastTimes.end());
    o.fixedMedian = median(fixedTimes);
    sim.stop();
    return o;
}

// The ratio uses the nominal waits, not the measured fixed median. For 600 ms, "yes" in the 20x
// column needs a median of 30 ms or less; for 1600 ms, 80 ms or less.
void report(const char* what, int nominalMs, const Outcome& o) {
    std::printf("%-22s %9.2f %9.2f %9.1f %9d %9.1f %7s %6s %9s\n", what, o.fastMedian, o.fastMax,
                o.fixedMedian, nominalMs, nominalMs / o.fastMedian,
                nominalMs / o.fastMedian >= 20 ? "yes" : "no", o.sameBytes ? "yes" : "NO",
                o.allAnswered ? "yes" : "NO");
}

void summarise(const char* key, int nominalMs, const Outcome& o) {
    std::printf("%s_median_ms %.2f\n%s_max_ms %.2f\n%s_fixed_ms %.1f\n%s_nominal_ms %d\n", key,
                o.fastMedian, key, o.fastMax, key, o.fixedMedian, key, nominalMs);
    std::printf("%s_same_bytes %d\n%s_answered %d\n", key, o.sameBytes ? 1 : 0, key,
                o.allAnswered ? 1 : 0);
}

}  // namespace

int main(int argc, char** argv) {
    const bool summary = argc > 1 && std::strcmp(argv[1], "--summary") == 0;
    // Drops the flag so that the number of runs is at argv[1] with or without it.
    if (summary) --argc, ++argv;
    // atoi gives 0 for text that is no number, which becomes one run.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const int fixedRuns = summary ? 1 : 3;
    if (const std::string p = testsupport::jackProblem(); !p.empty()) {
        std::fprintf(stderr, "%s\n", p.c_str());
        return 1;
    }
    const Outcome upload = measure(
        "quibo", "Tovrel Quibo", runs,
        [](preset::PresetTransfer& t) {
            return t.upload(Model::Quibo, 1).status == preset::Status::Ok;
        },
        [](midiMethodClass& l, midi::Clock& c) {
            // The numbers and their order must be those the upload requests, or the byte
            // comparison fails. Two waits of 300 ms make the 600 passed on below.
            fixedWaits(l, c, Model::Quibo, {3, 1}, 300);
        },
        fixedRuns);
    const Outcome backup = measure(
        "zunic", "Tovrel Zunic", runs,
        [](preset::PresetTransfer& t) {
            return t.backup(Model::Zunic).status == preset::Status::Ok;
        },
        [](midiMethodClass& l, midi::Clock& c) {
            fixedWaits(l, c, Model::Zunic, {1, 2, 3, 4}, 400);
        },
        fixedRuns);
    if (summary) {
        summarise("transfer_upload", 600, upload);
        summarise("transfer_backup", 1600, backup);
        // The status reflects equal bytes and complete answers; a slow result does not change it.
        return upload.sameBytes && backup.sameBytes && upload.allAnswered && backup.allAnswered ? 0
                                                                                                : 1;
    }
    std::printf(
        "over JACK against tovrel-sim, %d runs each (ms; ratio = fixed schedule / median)\n", runs);
    std::printf("%-22s %9s %9s %9s %9s %9s %7s %6s %9s\n", "command", "median", "max", "fixed(m)",
                "fixed", "ratio", ">=20x", "bytes", "answered");
    report("Quibo upload", 600, upload);
    report("Zunic backup", 1600, backup);
    return upload.sameBytes && backup.sameBytes && upload.allAnswered && backup.allAnswered ? 0 : 1;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// SysEx round trip through the RtMidi backend to tovrel-sim on real MIDI ports: the limit of
// the stack that the speed goals of the tools are measured against.
// Run: tools/with-jack.sh tvjack-test build/release/bin/roundtrip_bench [--summary] [COUNT]
// --summary prints "key value" lines (times in ms) in place of the table.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "midi/Clock.h"
#include "midi/RtMidiPorts.h"
#include "tests/support/SimProcess.h"

using namespace tovrel;

namespace {

// Times are in ms and cover just the exchanges that were answered in full after the warm-up; they
// are all 0 when there were none. The lost count includes the warm-up.
struct Stats {
    double median, p99, max;
    int lost;
};

// Sends one request at a time and waits for its answer before the next, so the times are latencies
// and not throughput. The input callback and this loop share the counter and the last size under
// the mutex.
Stats measure(midi::MidiPorts& ports, std::vector<std::uint8_t> request, std::size_t replySize,
              int count) {
    std::mutex m;
    std::condition_variable cv;
    std::size_t received = 0;
    std::size_t lastSize = 0;
    unsigned in = 0;
    // Both measurements use input 0, so the second has to close what the first opened before it
    // installs its own callback.
    ports.closeInput(in);
    ports.openInput(in, [&](const midi::MidiMessage& msg) {
        if (!msg.isSysEx) return;
        std::lock_guard<std::mutex> g(m);
        ++received;
        lastSize = msg.size;
        cv.notify_all();
    });
    midi::SystemClock clock;
    std::vector<double> ms;
    int lost = 0;
    for (int i = 0; i < count + 10; ++i) {
        // The counter is read before sending, so an answer that arrives before the wait begins
        // still satisfies its condition. The lock is released for the send so that the callback
        // can take it meanwhile.
        std::unique_lock<std::mutex> lock(m);
        std::size_t before = received;
        lock.unlock();
        auto t0 = std::chrono::steady_clock::now();
        ports.sendSysEx(request.data(), request.size());
        lock.lock();
        bool ok = clock.waitFor(lock, cv, 2000, [&] { return received > before; });
        auto t1 = std::chrono::steady_clock::now();
        // An answer of the wrong length counts as lost, just as a timeout does, and adds no time.
        if (!ok || lastSize != replySize) {
            ++lost;
            continue;
        }
        // The first ten exchanges are warm-up and give no times.
        if (i >= 10) ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) return {0, 0, 0, lost};
    // With 300 times the sorted indexes are 150 for the median, 297 for p99 and 299 for the
    // maximum.
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)], ms.back(), lost};
}

}  // namespace

int main(int argc, char** argv) {
    const bool summary = argc > 1 && std::strcmp(argv[1], "--summary") == 0;
    if (summary) --argc, ++argv;
    // Text that is not a number gives 0 from atoi and so runs 10 exchanges.
    int count = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
    if (!testsupport::jackProblem().empty()) {
        std::fprintf(stderr, "%s\n", testsupport::jackProblem().c_str());
        return 2;
    }
    testsupport::SimProcess sim({"--model", "tesmar", "--echo", "--name", "Tovrel Bench"});
    if (!sim.ready()) {
        std::fprintf(stderr, "tovrel-sim did not start: %s\n", sim.output().c_str());
        return 1;
    }
    midi::RtMidiPorts ports("tovrel-bench");
    auto [in, out] = testsupport::findPorts(ports, "Tovrel Bench");
    // The input must be number 0 because measure opens that one.
    if (in != 0 || out < 0 || !ports.openOutput(unsigned(out))) {
        std::fprintf(stderr, "simulator ports not found (in %d, out %d)\n", in, out);
        return 1;
    }
    std::vector<std::uint8_t> identify = {0xF0, 0x7E, 0x00, 0x08, 0x02, 0xF7};
    std::vector<std::uint8_t> large(288);
    // SysEx data bytes must stay below 0x80, so the pattern starts again at 0 after 127.
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = std::uint8_t(i & 0x7F);
    large.front() = 0xF0;
    large.back() = 0xF7;

    const Stats a = measure(ports, identify, 15, count);
    const Stats b = measure(ports, large, 288, count);
    if (summary) {
        for (auto [key, s] : {std::pair{"roundtrip_small", a}, std::pair{"roundtrip_large", b}})
            std::printf("%s_median_ms %.2f\n%s_p99_ms %.2f\n%s_max_ms %.2f\n%s_lost %d\n", key,
                        s.median, key, s.p99, key, s.max, key, s.lost);
    } else {
        std::printf("SysEx round trip over %s to tovrel-sim, %d exchanges each\n",
                    ports.apiName().c_str(), count);
        std::printf("%-28s %10s %10s %10s %6s\n", "exchange", "median ms", "p99 ms", "max ms",
                    "lost");
        std::printf("%-28s %10.2f %10.2f %10.2f %6d\n", "6-byte request, 15 back", a.median, a.p99,
                    a.max, a.lost);
        std::printf("%-28s %10.2f %10.2f %10.2f %6d\n", "288 bytes out, 288 back", b.median, b.p99,
                    b.max, b.lost);
    }
    ports.closeInput(0);
    ports.closeOutput();
    // A single lost exchange, even in the warm-up, makes the exit status 1.
    return (a.lost || b.lost) ? 1 : 0;
}

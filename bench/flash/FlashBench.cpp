// SPDX-License-Identifier: GPL-3.0-or-later
// Measures, in one run over real MIDI ports: the raw SysEx round trip to tovrel-sim, the flash
// throughput of a 64 KiB image against the limit of 28 data bytes per round trip, and the CPU
// time of the upgrade worker while it flashes.
// Run: tools/with-jack.sh NAME build/release/bin/flash_bench [--summary]
// --summary makes 200 round trips of each kind and prints "key value" lines (medians of the three
// flashes) in place of the report.
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include "core/flash/Upgrader.h"
#include "midi/RtMidiPorts.h"
#include "tests/support/SimProcess.h"

using namespace tovrel;
using Clock = std::chrono::steady_clock;

namespace {

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double processCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Stats {
    double median, p99, max;
};
Stats stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 99 / 100)], v.back()};
}

// Round trips of `request` to the first answer of any kind.
std::vector<double> roundTrips(midi::MidiPorts& ports, unsigned in, unsigned out,
                               const Bytes& request, int count) {
    std::mutex m;
    std::condition_variable cv;
    unsigned answers = 0;
    ports.openInput(in, [&](const midi::MidiMessage&) {
        std::lock_guard<std::mutex> g(m);
        ++answers;
        cv.notify_all();
    });
    ports.openOutput(out);
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        std::unique_lock<std::mutex> lock(m);
        const unsigned before = answers;
        const auto t0 = Clock::now();
        lock.unlock();
        ports.sendSysEx(request.data(), request.size());
        lock.lock();
        if (!cv.wait_for(lock, std::chrono::seconds(2), [&] { return answers != before; })) {
            std::fprintf(stderr, "flash_bench: no answer to a request\n");
            continue;
        }
        times.push_back(ms(Clock::now() - t0));
    }
    ports.closeInput(in);
    ports.closeOutput();
    return times;
}

// Takes the time and the worker's CPU time at the start and the end of the writing.
class Timing : public UpgradeView {
public:
    void notice(const std::string& text) override {
        if (text == flash::kFlashWritingNotice) {
            start = Clock::now();
            cpuStart = threadCpuSeconds();
        } else if (text == flash::kUpdateOkNotice) {
            end = Clock::now();
            cpuEnd = threadCpuSeconds();
        }
    }
    void progressPosition(unsigned) override {}
    void autoStartEnabled(bool) override {}
    void deviceVersion(const std::string&) override {}
    Clock::time_point start, end;
    double cpuStart = 0, cpuEnd = 0;
    bool ok = false;
};

}  // namespace

int main(int argc, char** argv) {
    const bool summary = argc > 1 && std::strcmp(argv[1], "--summary") == 0;
    const int trips = summary ? 200 : 500;
    if (!testsupport::jackProblem().empty()) {
        std::fprintf(stderr, "flash_bench: %s\n", testsupport::jackProblem().c_str());
        return 2;
    }
    const std::size_t kImageBytes = 65536;
    std::mt19937 random(7);
    const std::string trailer = std::string("TvBnc", 5) + "100" + std::string(2, '\0') + "Zerix";
    // The image data, then its trailer, laid out in one buffer of the final size.
    Bytes file(kImageBytes + trailer.size());
    for (std::size_t i = 0; i < kImageBytes; ++i) file[i] = std::uint8_t(random());
    std::copy(trailer.begin(), trailer.end(), file.begin() + std::ptrdiff_t(kImageBytes));
    const std::string path = "/tmp/flash-bench-" + std::to_string(getpid()) + ".bin";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    const ImageLoad load = loadImageFile(path);
    std::remove(path.c_str());
    if (load.result != ImageLoad::Accepted) return 1;

    testsupport::SimProcess sim({"--model", "quibo", "--in-loader", "--boot-header", "5476426E63"});
    if (!sim.ready()) {
        std::fprintf(stderr, "flash_bench: tovrel-sim did not start: %s\n", sim.output().c_str());
        return 1;
    }
    midi::RtMidiPorts ports("tovrel-bench");
    auto [in, out] = testsupport::findPorts(ports, "Tovrel Quibo");
    if (in < 0 || out < 0) return 1;

    // Raw round trips: the discovery request (9 bytes, answered with 10) and a full-size
    // packet the loader refuses before a start command (42 bytes, answered with a NAK).
    const Bytes discovery = flash::discoveryRequest(load.image->deviceHeader);
    Bytes packet = flash::dataPacket(*load.image, 0);
    const Stats small = stats(roundTrips(ports, unsigned(in), unsigned(out), discovery, trips));
    const Stats full = stats(roundTrips(ports, unsigned(in), unsigned(out), packet, trips));
    const double limit = 28.0 / (full.median / 1000.0);
    // Figures of the flashes that ended well: throughput, its share of the limit, the worker's
    // CPU share while writing and over the whole run.
    std::vector<double> rates, shares, cpuWriting, cpuRun;
    // The report goes nowhere in summary mode.
    FILE* text = summary ? std::fopen("/dev/null", "w") : stdout;
    if (!text) return 1;

    std::fprintf(text, "SysEx round trip over JACK (500 each):\n");
    std::fprintf(text, "  discovery 9 -> 10 bytes: median %.2f ms, p99 %.2f ms, max %.2f ms\n",
                 small.median, small.p99, small.max);
    std::fprintf(text, "  packet 42 bytes -> NAK:  median %.2f ms, p99 %.2f ms, max %.2f ms\n",
                 full.median, full.p99, full.max);
    std::fprintf(text, "  limit at 28 data bytes per round trip: %.0f bytes/s\n", limit);

    std::fprintf(text, "Flash of a %zu-byte image (%u packets):\n", kImageBytes,
                 load.image->blockCount);
    for (int run = 0; run < 3; ++run) {
        midi::SystemClock clock;
        Timing timing;
        double cpuAll = 0;
        const double processBefore = processCpuSeconds();
        const auto wallBefore = Clock::now();
        std::thread worker([&] {
            const double c0 = threadCpuSeconds();
            Upgrader upgrader(ports, clock, timing);
            timing.ok = upgrader.runUpgrade(load.image);
            cpuAll = threadCpuSeconds() - c0;
        });
        worker.join();
        const double wallAll = ms(Clock::now() - wallBefore) / 1000.0;
        const double processCpu = processCpuSeconds() - processBefore;
        if (!timing.ok) {
            std::fprintf(text, "  run %d: the upgrade failed\n", run + 1);
            continue;
        }
        const double seconds = ms(timing.end - timing.start) / 1000.0;
        const double rate = double(kImageBytes) / seconds;
        const double cpu = timing.cpuEnd - timing.cpuStart;
        rates.push_back(rate), shares.push_back(rate / limit);
        cpuWriting.push_back(100.0 * cpu / seconds), cpuRun.push_back(100.0 * cpuAll / wallAll);
        std::fprintf(
            text,
            "  run %d: %.2f s, %.0f bytes/s = %.3f of the limit; %.2f ms per packet; worker CPU "
            "%.3f s = %.2f %% of a core while writing (%.2f %% over the whole run of %.2f s); "
            "whole process %.1f %% of a core\n",
            run + 1, seconds, rate, rate / limit, seconds * 1000.0 / load.image->blockCount, cpu,
            100.0 * cpu / seconds, 100.0 * cpuAll / wallAll, wallAll, 100.0 * processCpu / wallAll);
    }
    const int status = sim.stop();
    std::fprintf(text, "Simulator: %s\n", status == 0 ? "stopped cleanly" : "exit status not 0");
    if (summary) {
        std::fclose(text);
        auto mid = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v.empty() ? 0.0 : v[v.size() / 2];
        };
        std::printf("flash_rt_median_ms %.2f\nflash_rt_p99_ms %.2f\nflash_limit_bps %.0f\n",
                    full.median, full.p99, limit);
        std::printf("flash_bps %.0f\nflash_of_limit %.3f\nflash_worker_cpu_pct %.2f\n", mid(rates),
                    mid(shares), mid(cpuWriting));
        std::printf("flash_worker_cpu_run_pct %.2f\nflash_runs_ok %zu\n", mid(cpuRun),
                    rates.size());
    }
    return 0;
}

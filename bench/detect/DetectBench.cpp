// SPDX-License-Identifier: GPL-3.0-or-later
// Detection time with the simulated controller on output device k of n, over real MIDI ports
// (a JACK server), against its floor: the identify request goes to every output at once and the
// answer ends the wait, so the floor is one raw round trip, wherever the controller is. The goal
// is at most 1.1 times the floor and a millisecond (the link's own work) once the ports are open.
// The first detection, which opens every port, is shown apart (goal: under 150 ms), and so is
// the time from a new port set to the controller found, MIDI's share of the editor's start to
// "Connect OK" (goal: under 400 ms). n - 1 simulators stay silent. --summary measures one port,
// and outputs 1, 4 and 8 of eight, and prints "key value" lines (times in ms) in place of the
// tables.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/link/midiMethodClass.h"
#include "midi/Clock.h"
#include "midi/RtMidiPorts.h"
#include "midi/VirtualMidiBus.h"
#include "sim/SimPeer.h"
#include "tests/support/SimProcess.h"

using namespace tovrel;
using Ms = std::chrono::duration<double, std::milli>;

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One identify round trip on the answering ports, as the floor of any detection.
double roundTripMs(midi::RtMidiPorts& ports, unsigned in, unsigned out) {
    std::mutex m;
    std::condition_variable cv;
    bool got = false;
    ports.openInput(in, [&](const midi::MidiMessage& msg) {
        if (!msg.isSysEx) return;
        std::lock_guard<std::mutex> g(m);
        got = true;
        cv.notify_all();
    });
    ports.openOutput(out);
    const std::uint8_t request[] = {0xF0, 0x7E, 0x00, 0x08, 0x02, 0xF7};
    auto t0 = std::chrono::steady_clock::now();
    ports.sendSysEx(request, sizeof request);
    std::unique_lock<std::mutex> lock(m);
    cv.wait_for(lock, std::chrono::seconds(2), [&] { return got; });
    double ms = Ms(std::chrono::steady_clock::now() - t0).count();
    lock.unlock();
    ports.closeInput(in);
    ports.closeOutput();
    return got ? ms : -1;
}

// The same detection on the in-memory bus in real time: the waits and the link's own work,
// without the cost of opening and closing real ports.
void inMemory(const std::pair<int, int>* cases, std::size_t count, int runs) {
    std::printf("\nin-memory bus, system clock, %d runs each (median)\n", runs);
    std::printf("%3s %3s %9s %9s %7s\n", "n", "k", "median", "goal ms", "within");
    for (std::size_t c = 0; c < count; ++c) {
        auto [n, k] = cases[c];
        midi::SystemClock clock;
        midi::VirtualMidiBus bus(clock);
        // As over JACK: the silent ones under names of their own, so that the answer's ports
        // pair by name.
        for (int i = 0; i < n; ++i) {
            if (i == k) {
                sim::plugIn(bus, sim::Model::Quibo);
                continue;
            }
            const std::string name = "Bench silent " + std::to_string(i);
            const unsigned in = bus.addInput(name), out = bus.addOutput(name);
            bus.attach(out, in,
                       std::make_shared<sim::SimPeer>(std::make_shared<sim::SimController>(
                           sim::Model::Quibo, sim::SimFaults{true, 0})));
        }
        midiMethodClass link(bus, clock);
        std::vector<double> times;
        for (int r = 0; r < runs; ++r) {
            auto t0 = std::chrono::steady_clock::now();
            link.connectDevice("Tovrel Quibo");
            times.push_back(Ms(std::chrono::steady_clock::now() - t0).count());
        }
        const double med = median(times);
        const double goal = 5.0;  // the bus answers at once: only the link's own work
        std::printf("%3d %3d %9.1f %9.1f %7s\n", n, k, med, goal, med <= goal ? "yes" : "no");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool summary = argc > 1 && std::strcmp(argv[1], "--summary") == 0;
    if (!testsupport::jackProblem().empty()) {
        std::fprintf(stderr, "detect_bench: %s\n", testsupport::jackProblem().c_str());
        return 1;
    }
    const int kRuns = 7;
    const std::pair<int, int> all[] = {{1, 0}, {4, 0}, {4, 3}, {8, 0}, {8, 4}, {8, 7}};
    const std::vector<std::pair<int, int>> cases =
        summary ? std::vector<std::pair<int, int>>{{1, 0}, {8, 0}, {8, 3}, {8, 7}}
                : std::vector<std::pair<int, int>>(std::begin(all), std::end(all));
    // In the summary the cases are outputs 1, 4 and 8 of eight.
    if (!summary) {
        std::printf(
            "detection over JACK, %d runs each (median; the first run opens the ports; "
            "fresh: from a new port set)\n",
            kRuns);
        std::printf("%3s %3s %6s %9s %9s %9s %9s %8s %9s %7s %5s\n", "n", "k", "rt ms", "fresh ms",
                    "first ms", "median", "floor", "ratio", "goal", "within", "found");
    }
    for (auto [n, k] : cases) {
        std::vector<std::unique_ptr<testsupport::SimProcess>> sims;
        for (int i = 0; i < n; ++i) {
            std::vector<std::string> args = {"--model", "quibo"};
            if (i != k)
                args.insert(args.end(),
                            {"--silent", "--name", "Bench silent " + std::to_string(i)});
            sims.push_back(std::make_unique<testsupport::SimProcess>(args));
            if (!sims.back()->ready()) {
                std::fprintf(stderr, "detect_bench: simulator %d did not start\n", i);
                return 1;
            }
        }
        midi::SystemClock clock;
        midi::RtMidiPorts ports("tovrel-bench");
        auto [in, out] = testsupport::findPorts(ports, "Tovrel Quibo");
        for (int wait = 0; wait < 100 && int(ports.outputCount()) < n; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (in < 0 || out < 0 || int(ports.outputCount()) != n) {
            std::fprintf(stderr, "detect_bench: ports did not appear\n");
            return 1;
        }
        bool allFound = true;
        // The raw round trip on a port set of its own.
        std::vector<double> rts;
        {
            midi::RtMidiPorts rtPorts("tovrel-bench-rt");
            for (int i = 0; i < kRuns; ++i)
                rts.push_back(roundTripMs(rtPorts, unsigned(in), unsigned(out)));
        }
        const double rt = median(rts);

        // The first detection opens every port.
        midiMethodClass link(ports, clock);
        std::vector<double> times;
        auto detect = [&] {
            link.setDeviceCode(0);
            auto t0 = std::chrono::steady_clock::now();
            link.connectDevice("Tovrel Quibo");
            times.push_back(Ms(std::chrono::steady_clock::now() - t0).count());
            allFound = allFound && link.linkReady() == 1 && link.deviceCode() == 25;
        };
        for (int i = 0; i < kRuns; ++i) detect();

        // From a port set made anew (its clients, the lists, every port opened) to the
        // controller found, as a program that starts meets the ports: after the port set above
        // has settled (it registers ports of its own ahead, which every client of the server
        // hears of), the median of three.
        std::vector<double> freshTimes;
        for (int i = 0; i < 3; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            midi::RtMidiPorts freshPorts("tovrel-bench-fresh");
            midiMethodClass freshLink(freshPorts, clock);
            freshLink.connectDevice("Tovrel Quibo");
            freshTimes.push_back(Ms(std::chrono::steady_clock::now() - t0).count());
            allFound = allFound && freshLink.linkReady() == 1 && freshLink.deviceCode() == 25;
        }
        const double fresh = median(freshTimes);
        // Nothing to wait for but the answer: one round trip.
        const double floor = rt;
        const double goal = 1.1 * floor + 1;
        const double med = median(std::vector<double>(times.begin() + 1, times.end()));
        if (summary) {
            // Keyed by the case asked for; `port` is where the answering simulator landed.
            const std::string key = "detect_n" + std::to_string(n) + "_k" + std::to_string(k);
            const std::pair<const char*, double> figures[] = {
                {"port", out},       {"rt_ms", rt},
                {"median_ms", med},  {"first_ms", times[0]},
                {"fresh_ms", fresh}, {"limit_ms", floor},
                {"goal_ms", goal},   {"found", allFound ? 1 : 0}};
            for (auto [name, value] : figures)
                std::printf("%s_%s %.1f\n", key.c_str(), name, value);
        } else {
            std::printf("%3d %3d %6.1f %9.1f %9.1f %9.1f %9.1f %8.2f %9.1f %7s %5s\n", n, out, rt,
                        fresh, times[0], med, floor, med / floor, goal,
                        med <= goal && times[0] < 150 && fresh < 400 ? "yes" : "no",
                        allFound ? "yes" : "NO");
        }
        std::fflush(stdout);
    }
    if (!summary) inMemory(all, std::size(all), kRuns);
    return 0;
}

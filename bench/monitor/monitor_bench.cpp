// SPDX-License-Identifier: GPL-3.0-or-later
// The MIDI monitor under a flood: a controller sending RATE messages a second for SECONDS
// seconds (on a thread of its own, as the MIDI delivery thread does) while the monitor's table
// takes them in every 33 ms and describes the rows a view shows. Measures how long each update
// of the table takes (the slowest is what the user would feel), how many updates a second
// there were, the rows kept and the peak memory.
// Usage: monitor_bench [--summary] [--rate N] [--seconds S]
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "core/messages/MessageMeaning.h"
#include "editor/ui/MonitorModel.h"

using namespace tovrel;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bool summary = false;
    int rate = 5000, seconds = 10;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--summary"))
            summary = true;
        else if (!std::strcmp(argv[i], "--rate") && i + 1 < argc)
            rate = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::atoi(argv[++i]);
    }
    rate = std::clamp(rate, 1, 1000000);
    seconds = std::clamp(seconds, 1, 3600);
    useToolSetWords();
    midi::MessageLog log;
    MonitorModel model(log);
    MonitorFilter filter;
    filter.setSourceModel(&model);

    std::atomic<bool> done{false};
    std::atomic<long> sent{0};
    // The flood: every 10 ms a burst of rate/100 messages, controller moves with the odd note
    // and a SysEx dump now and then, as a busy controller sends them.
    std::thread flood([&] {
        const auto start = std::chrono::steady_clock::now();
        const long total = long(rate) * seconds;
        const std::vector<std::uint8_t> dump(101, 0x10);
        for (long i = 0; i < total;) {
            const auto due = start + std::chrono::microseconds(i * 1000000LL / rate);
            std::this_thread::sleep_until(due);
            const long burst = std::max(1, rate / 100);
            for (long k = 0; k < burst && i < total; ++k, ++i) {
                if (i % 1000 == 999) {
                    std::vector<std::uint8_t> d = dump;
                    d.front() = 0xF0, d.back() = 0xF7;
                    log.add(midi::Direction::In, "Tovrel Quibo", d.data(), d.size());
                } else if (i % 10 == 0) {
                    const std::uint8_t m[3] = {0x90, std::uint8_t(i % 128), 100};
                    log.add(midi::Direction::In, "Tovrel Quibo", m, 3);
                } else {
                    const std::uint8_t m[3] = {0xB0, 74, std::uint8_t(i % 128)};
                    log.add(midi::Direction::In, "Tovrel Quibo", m, 3);
                }
            }
            sent = i;
        }
        done = true;
    });

    std::vector<double> ticks;
    QElapsedTimer wall;
    wall.start();
    QTimer timer;
    timer.setInterval(33);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QElapsedTimer t;
        t.start();
        model.pull();
        // What a view paints: the last screenful of rows, every column.
        const int rows = filter.rowCount();
        for (int r = std::max(0, rows - 40); r < rows; ++r)
            for (int c = 0; c < MonitorModel::ColumnCount; ++c)
                filter.data(filter.index(r, c)).toString();
        ticks.push_back(double(t.nsecsElapsed()) / 1e6);
        if (done && log.size() == 0) app.quit();
    });
    timer.start();
    app.exec();
    flood.join();
    const double elapsed = double(wall.elapsed()) / 1000.0;
    std::vector<double> sorted = ticks;
    std::sort(sorted.begin(), sorted.end());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double peakMb = double(usage.ru_maxrss) / 1024.0;
    const double median = sorted.empty() ? 0 : sorted[sorted.size() / 2];
    const double slowest = sorted.empty() ? 0 : sorted.back();
    if (summary) {
        std::printf("monitor_rate %d\nmonitor_seconds %d\nmonitor_sent %ld\n", rate, seconds,
                    sent.load());
        std::printf("monitor_rows %d\nmonitor_dropped %zu\n", model.rowCount(), model.dropped());
        std::printf("monitor_update_median_ms %.2f\nmonitor_update_max_ms %.2f\n", median, slowest);
        std::printf("monitor_updates_per_s %.1f\nmonitor_peak_mb %.1f\n",
                    double(ticks.size()) / elapsed, peakMb);
    } else {
        std::printf("MIDI monitor under %d messages/s for %d s (%ld sent):\n", rate, seconds,
                    sent.load());
        std::printf("  rows kept %d (%zu older ones went)\n", model.rowCount(), model.dropped());
        std::printf("  table update: median %.2f ms, slowest %.2f ms; %.1f updates/s\n", median,
                    slowest, double(ticks.size()) / elapsed);
        std::printf("  peak resident memory %.1f MB\n", peakMb);
    }
    return model.rowCount() <= int(model.capacity()) ? 0 : 1;
}

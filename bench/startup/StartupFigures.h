// SPDX-License-Identifier: GPL-3.0-or-later
// What the start-up benches report once a window is on screen: the wall clock, the processor
// time spent so far, the peak resident memory and the shared memory in it (with a JACK server,
// libjack maps the server's segments into each client, about 50 MB apiece; that is JACK's, not
// the program's own).
#pragma once

#include <sys/resource.h>

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdio>

namespace tovrel::bench {

// A figure of /proc/self/status in KiB: VmHWM (peak resident), RssShmem (shared memory).
inline long statusKiB(const QByteArray& key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLong();
    return -1;
}
inline long peakKiB() {
    return statusKiB("VmHWM");
}

inline long cpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

inline long long wallNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Returns once `window` is exposed and has had its first paint.
inline void waitUntilPainted(QWidget& window) {
    while (!window.windowHandle() || !window.windowHandle()->isExposed())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QApplication::processEvents();  // the first paint
}

// With TOVREL_BENCH_PHASES set, each phase's time and the peak so far on standard error.
class Phases {
public:
    Phases() : verbose_(qEnvironmentVariableIsSet("TOVREL_BENCH_PHASES")) { timer_.start(); }
    void mark(const char* what) {
        if (verbose_)
            std::fprintf(stderr, "%-12s %lld ms, peak %ld KiB\n", what, timer_.restart(),
                         peakKiB());
    }

private:
    QElapsedTimer timer_;
    bool verbose_;
};

// The figures of the moment the window is on screen.
struct Shown {
    long long ns = wallNs();
    long cpu = cpuMs();
    long peak = peakKiB();
    long shared = statusKiB("RssShmem");
};

}  // namespace tovrel::bench

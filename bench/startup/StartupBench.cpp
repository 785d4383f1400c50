// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up of the editor: sets up the application, the MIDI ports, the link and the rows and
// builds the main window exactly as the editor's main does, shows it, and reports when the window
// is on screen (wall clock, ns since the epoch), the processor time until then and the peak
// resident memory. The model choice that follows in the editor is not part of it. run.sh starts it
// repeatedly under Xvfb and works out the figures.
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStyleFactory>
#include <QWindow>
#include <chrono>
#include <cstdio>

#include "core/link/midiMethodClass.h"
#include "editor/TovrelMiniEditor.h"
#include "editor/ui/ModelSelection.h"
#include "editor/ui/RowSets.h"
#include "editor/ui/UserPrompts.h"
#include "midi/Clock.h"
#include "midi/RtMidiPorts.h"

namespace {
// A figure of /proc/self/status in KiB: VmHWM (peak resident), RssShmem (shared memory).
long statusKiB(const QByteArray& key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLong();
    return -1;
}
long peakKiB() {
    return statusKiB("VmHWM");
}
}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer phase;
    phase.start();
    const bool verbose = qEnvironmentVariableIsSet("TOVREL_BENCH_PHASES");
    auto mark = [&](const char* what) {
        if (verbose)
            std::fprintf(stderr, "%-12s %lld ms, peak %ld KiB\n", what, phase.restart(), peakKiB());
    };
    // As the editor: plain raster windows (no GL stack), the "plastique" style when present.
    // TOVREL_BENCH_GL=1 measures the GL case.
    if (!qEnvironmentVariableIsSet("TOVREL_BENCH_GL"))
        QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    QApplication app(argc, argv);
    if (QStyleFactory::keys().contains(QStringLiteral("plastique"), Qt::CaseInsensitive))
        QApplication::setStyle(QStringLiteral("plastique"));
    mark("application");

    tovrel::midi::SystemClock clock;
    tovrel::midi::RtMidiPorts ports("TovrelMiniEditor");
    midiMethodClass midiLink(ports, clock);
    tovrel::EditorSession session;
    tovrel::RowSets rows;
    tovrel::QtPrompts prompts;
    mark("midi");

    TovrelMiniEditor window(midiLink, session, rows, prompts);
    mark("window");
    window.show();
    while (!window.windowHandle() || !window.windowHandle()->isExposed())
        app.processEvents(QEventLoop::WaitForMoreEvents);
    app.processEvents();  // the first paint
    mark("shown");
    const auto shown = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
                       (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    // Shared memory: with a JACK server, libjack locks the server's segments into each client
    // (the input and the output port), about 50 MB apiece. The ports the editor would see are
    // counted after the measurement.
    const long peak = peakKiB(), shared = statusKiB("RssShmem");
    std::printf("shown_ns %lld peak_kib %ld cpu_ms %ld shm_kib %ld midi_ports %u/%u\n",
                static_cast<long long>(shown), peak, cpuMs, shared, ports.inputCount(),
                ports.outputCount());
    return 0;
}

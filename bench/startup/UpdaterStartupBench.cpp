// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up of the updater: sets up the application and the MIDI ports (made once the dialog is
// painted) and builds the dialog exactly as the updater's InitInstance does, shows it, and
// reports as the editor's start-up bench does (run.sh --updater).
#include <cstdio>
#include <memory>

#include "bench/startup/StartupFigures.h"
#include "desktop/Desktop.h"
#include "midi/Clock.h"
#include "midi/DeferredPorts.h"
#include "midi/RtMidiPorts.h"
#include "updater/CSkeldaApp.h"
#include "updater/CSkeldaDlg.h"

using tovrel::bench::peakKiB;
using tovrel::bench::statusKiB;

int main(int argc, char** argv) {
    tovrel::bench::Phases phases;
    auto mark = [&](const char* what) { phases.mark(what); };
    // As the updater's main: plain raster widgets. TOVREL_BENCH_GL=1 measures the GL case.
    if (!qEnvironmentVariableIsSet("TOVREL_BENCH_GL"))
        QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
#endif
    CSkeldaApp app(argc, argv);
    mark("application");
    tovrel::midi::DeferredPorts ports(
        [] { return std::make_unique<tovrel::midi::RtMidiPorts>("Skelda"); });
    tovrel::midi::SystemClock clock;
    CSkeldaDlg dialog(ports, clock);
    mark("dialog");
    dialog.show();
    tovrel::afterFirstPaint(dialog, [&ports] { ports.prepare(); });
    tovrel::bench::waitUntilPainted(dialog);
    mark("shown");
    const tovrel::bench::Shown shown;
    // What the user does first (open a file, discover the controller) reaches the ports.
    const unsigned inputs = ports.inputCount(), outputs = ports.outputCount();
    std::printf(
        "shown_ns %lld peak_kib %ld cpu_ms %ld shm_kib %ld midi_ports %u/%u "
        "chosen_peak_kib %ld chosen_shm_kib %ld\n",
        shown.ns, shown.peak, shown.cpu, shown.shared, inputs, outputs, peakKiB(),
        statusKiB("RssShmem"));
    return 0;
}

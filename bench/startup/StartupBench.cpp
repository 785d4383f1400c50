// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up of the editor: sets up the application, the MIDI ports (made once the window is
// painted), the link and the rows and builds the main window exactly as the editor's main does,
// shows it, and reports when the window is on screen (wall clock, ns since the epoch), the
// processor time until then and the peak resident memory. Then it does what confirming the
// model choice does to the window (that model's picture and first page; TOVREL_BENCH_MODEL,
// default "Tovrel Zunic", the largest picture) and reaches the MIDI ports as detection would, and
// reports the memory again. Where there are MIDI ports it then looks for the controller as the
// confirmed choice does and reports when the window says "Connect OK" (0 when it did not).
// run.sh starts it repeatedly under Xvfb and works out the figures.
#include <QApplication>
#include <QStyleFactory>
#include <cstdio>
#include <memory>

#include "bench/startup/StartupFigures.h"
#include "core/link/midiMethodClass.h"
#include "desktop/Desktop.h"
#include "editor/TovrelMiniEditor.h"
#include "editor/ui/ModelSelection.h"
#include "editor/ui/Panels.h"
#include "editor/ui/RowSets.h"
#include "editor/ui/UserPrompts.h"
#include "midi/Clock.h"
#include "midi/DeferredPorts.h"
#include "midi/RtMidiPorts.h"

using tovrel::bench::peakKiB;
using tovrel::bench::statusKiB;

namespace {

// The boxes the editor shows on the way ("Tovrel Zunic connected.") would wait for a click.
class QuietPrompts : public tovrel::QtPrompts {
public:
    void information(const QString&, const QString&) override {}
};

}  // namespace

int main(int argc, char** argv) {
    tovrel::bench::Phases phases;
    auto mark = [&](const char* what) { phases.mark(what); };
    // As the editor: plain raster windows (no GL stack), the "plastique" style when present.
    // TOVREL_BENCH_GL=1 measures the GL case.
    if (!qEnvironmentVariableIsSet("TOVREL_BENCH_GL"))
        QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    QApplication app(argc, argv);
    if (QStyleFactory::keys().contains(QStringLiteral("plastique"), Qt::CaseInsensitive))
        QApplication::setStyle(QStringLiteral("plastique"));
    mark("application");

    tovrel::midi::SystemClock clock;
    tovrel::midi::DeferredPorts ports(
        [] { return std::make_unique<tovrel::midi::RtMidiPorts>("TovrelMiniEditor"); });
    midiMethodClass midiLink(ports, clock);
    tovrel::EditorSession session;
    tovrel::RowSets rows;
    QuietPrompts prompts;
    mark("link");

    TovrelMiniEditor window(midiLink, session, rows, prompts);
    mark("window");
    window.show();
    tovrel::afterFirstPaint(window, [&ports] { ports.prepare(); });
    tovrel::bench::waitUntilPainted(window);
    mark("shown");
    const tovrel::bench::Shown shown;

    // The model confirmed: its picture and first page, then detection reaches the ports.
    const QString chosen = qEnvironmentVariableIsSet("TOVREL_BENCH_MODEL")
                               ? qEnvironmentVariable("TOVREL_BENCH_MODEL")
                               : QStringLiteral("Tovrel Zunic");
    if (const tovrel::models::Descriptor* model = tovrel::modelOf(chosen)) {
        window.showPanel(tovrel::panelOf(model->model));
        window.showFirstPage(*model);
    }
    const unsigned inputs = ports.inputCount(), outputs = ports.outputCount();
    QApplication::processEvents();
    mark("chosen");
    const long chosenPeak = peakKiB(), chosenShared = statusKiB("RssShmem");

    long long connected = 0;
    if (inputs > 0 && outputs > 0) {
        session.selectedModel = chosen;
        window.StatusInit();
        if (midiLink.linkReady() == 1) connected = tovrel::bench::wallNs();
        mark("connected");
    }
    std::printf(
        "shown_ns %lld peak_kib %ld cpu_ms %ld shm_kib %ld midi_ports %u/%u "
        "chosen_peak_kib %ld chosen_shm_kib %ld connect_ns %lld\n",
        shown.ns, shown.peak, shown.cpu, shown.shared, inputs, outputs, chosenPeak, chosenShared,
        connected);
    return 0;
}

// Start-up of the editor's form: builds the editing pages and panel pictures as the main window
// does, shows them, and reports when the window is on screen (wall clock, ns since the epoch) and
// the peak resident memory. run.sh starts it repeatedly under Xvfb and works out the figures.
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStackedWidget>
#include <QWindow>
#include <chrono>
#include <cstdio>

#include "Pages.h"
#include "Panels.h"
#include "customTab.h"

namespace {
long peakKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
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
    // Plain raster windows: without this the X11 platform loads the GL stack for every top-level
    // widget window (about 50 MB and 300 ms here). TOVREL_BENCH_GL=1 measures that case.
    if (!qEnvironmentVariableIsSet("TOVREL_BENCH_GL"))
        QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    QApplication app(argc, argv);
    mark("application");
    QWidget window;
    window.resize(897, 683);
    const bool empty = qEnvironmentVariableIsSet("TOVREL_BENCH_EMPTY");  // the bare toolkit
    auto* tab = new customTab(&window);
    tab->setGeometry(-2, -16 + 21, 903, 289);  // below where the menu bar goes
    auto* stack = new QStackedWidget(&window);
    stack->setGeometry(0, 272 + 21, 895, 369);
    if (!empty) tovrel::buildPages(tab);
    mark("pages");
    if (!empty) tovrel::buildPanels(stack);
    mark("panels");
    tab->padCCPages = true;
    if (!empty) {
        tovrel::bindPanels(stack, tab);
        tovrel::registerGroupButtons(stack, tab);
    }
    tab->ChangePage_En();
    stack->setCurrentIndex(0);
    mark("bindings");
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
    std::printf("shown_ns %lld peak_kib %ld cpu_ms %ld\n", static_cast<long long>(shown), peakKiB(),
                cpuMs);
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "updater/CSkeldaApp.h"

#include <memory>

#include "common/Version.h"
#include "core/messages/MessageMeaning.h"
#include "desktop/Desktop.h"
#include "midi/Clock.h"
#include "midi/DeferredPorts.h"
#include "midi/RtMidiPorts.h"
#include "midi/TracingPorts.h"
#include "updater/CAboutDlg.h"
#include "updater/CSkeldaDlg.h"

CSkeldaApp::CSkeldaApp(int& argc, char** argv) : QApplication(argc, argv) {
    // The framework's settings key; the updater keeps nothing there.
    setOrganizationName(QStringLiteral("应用程序向导生成的本地应用程序"));
    setApplicationName(QStringLiteral("Skelda"));
    setApplicationVersion(QString::fromLatin1(tovrel::kVersion));
    setWindowIcon(programIcon());
}

int CSkeldaApp::InitInstance() {
    // --trace FILE or TOVREL_TRACE=FILE: every MIDI message and the steps of discovery and
    // flash go to FILE (appended: the editor that started us may write to it as well).
    tovrel::useToolSetWords();  // the trace names the messages as the editor's monitor does
    const bool traced = !tovrel::openTraceAsked("Skelda").isEmpty();
    // The MIDI system is reached once the dialog is on screen.
    tovrel::midi::DeferredPorts ports(
        [] { return std::make_unique<tovrel::midi::RtMidiPorts>("Skelda"); });
    tovrel::midi::TracingPorts tracing(ports);
    tovrel::midi::SystemClock clock;
    CSkeldaDlg dialog(traced ? static_cast<tovrel::midi::MidiPorts&>(tracing) : ports, clock);
    tovrel::closeWindowsOnTerminate();
    tovrel::restoreWindowPlace(dialog, QStringLiteral("updater"));
    tovrel::afterFirstPaint(dialog, [&ports] { ports.prepare(); });
    dialog.exec();
    tovrel::saveWindowPlace(dialog, QStringLiteral("updater"));
    return 0;
}

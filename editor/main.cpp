// SPDX-License-Identifier: GPL-3.0-or-later
// TovrelMiniEditor: the controller editor.
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QSettings>
#include <QStyleFactory>
#include <memory>

#include "common/VersionOption.h"
#include "core/messages/MessageMeaning.h"
#include "core/link/midiMethodClass.h"
#include "desktop/Desktop.h"
#include "editor/TovrelMiniEditor.h"
#include "editor/sheet/SheetCommand.h"
#include "editor/ui/ModelSelection.h"
#include "editor/ui/RowSets.h"
#include "editor/ui/UserPrompts.h"
#include "midi/Clock.h"
#include "midi/DeferredPorts.h"
#include "midi/MessageLog.h"
#include "midi/RtMidiPorts.h"
#include "midi/TracingPorts.h"

int main(int argc, char* argv[]) {
    if (tovrel::printVersionIfAsked(argc, argv, "TovrelMiniEditor")) return 0;
    if (tovrel::sheet::sheetAsked(argc, argv)) {
        // A sheet is drawn without a window, so it needs no display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
        QGuiApplication app(argc, argv);
        QGuiApplication::setApplicationVersion(QString::fromLatin1(tovrel::kVersion));
        return tovrel::sheet::runSheetCommand(QGuiApplication::arguments());
    }
    // Plain raster widgets: the window needs no OpenGL, which would cost ~50 MB and ~130 ms.
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Icons drawn at the screen's own scale (Qt 6 always does).
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
#endif
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QString::fromLatin1(tovrel::kVersion));
    if (QStyleFactory::keys().contains(QStringLiteral("plastique"), Qt::CaseInsensitive))
        QApplication::setStyle(QStringLiteral("plastique"));

    // --trace FILE or TOVREL_TRACE=FILE: every MIDI message and detection and transfer step go
    // to FILE; the updater started from here appends to the same file.
    const QString trace = tovrel::openTraceAsked("TovrelMiniEditor");
    tovrel::midi::SystemClock clock;
    // The MIDI system is reached once the window is on screen (see afterFirstPaint below).
    tovrel::midi::DeferredPorts ports(
        [] { return std::make_unique<tovrel::midi::RtMidiPorts>("TovrelMiniEditor"); });
    tovrel::midi::TracingPorts traced(ports);
    // What View > MIDI monitor shows: every message of the link, in the trace's words.
    tovrel::useToolSetWords();
    tovrel::midi::MessageLog messageLog;
    tovrel::midi::LoggingPorts logged(
        trace.isEmpty() ? static_cast<tovrel::midi::MidiPorts&>(ports) : traced, messageLog);
    midiMethodClass midiLink(logged, clock);
    tovrel::EditorSession session;
    tovrel::RowSets rows;  // the assignment rows of all four models, for the whole run
    tovrel::QtPrompts prompts;

    int exitCode = 0;
    {
        TovrelMiniEditor window(midiLink, session, rows, prompts);
        window.setMessageLog(&messageLog);
        if (!trace.isEmpty()) window.setUpdaterArguments({QStringLiteral("--trace"), trace});
        tovrel::closeWindowsOnTerminate();
        tovrel::restoreWindowPlace(window, QStringLiteral("editor"));
        // The controller picked among several is remembered by its port's name.
        window.watch().rememberedPort = [] {
            return tovrel::userSettings()->value(QStringLiteral("controller/port")).toString();
        };
        window.watch().rememberPort = [](const QString& name) {
            tovrel::userSettings()->setValue(QStringLiteral("controller/port"), name);
        };
        // View > Find touched controls is kept as it was left.
        const QString findTouched = QStringLiteral("editor/findTouchedControls");
        window.ui.actionFindTouched->setChecked(
            tovrel::userSettings()->value(findTouched, true).toBool());
        QObject::connect(window.ui.actionFindTouched, &QAction::toggled, [findTouched](bool on) {
            tovrel::userSettings()->setValue(findTouched, on);
        });
        window.show();
        tovrel::afterFirstPaint(window, [&ports] { ports.prepare(); });
        window.selectDevice();
        window.watch().start();
        if (!tovrel::terminateRequested()) exitCode = app.exec();
        tovrel::saveWindowPlace(window, QStringLiteral("editor"));
    }
    return exitCode;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the editor's editing tools to PNG files, against the simulated controller on the
// in-memory bus: the Edit menu after a few edits, a control found by touching it, and the MIDI
// monitor after a session.
// Usage: tovrel-feature-screens OUTPUT_FOLDER (in the program folder, where the logo lies).
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>

#include "core/messages/MessageMeaning.h"
#include "core/link/midiMethodClass.h"
#include "editor/MidiMonitor.h"
#include "editor/TouchFinder.h"
#include "editor/TovrelMiniEditor.h"
#include "editor/ui/RowSets.h"
#include "midi/MessageLog.h"
#include "midi/VirtualMidiBus.h"
#include "sim/Player.h"
#include "sim/PresetStore.h"
#include "sim/SimPeer.h"
#include "tests/support/ScriptedPrompts.h"

using namespace tovrel;

namespace {
void settle(midi::VirtualMidiBus& bus, const std::function<bool()>& done) {
    QDeadlineTimer deadline(5000);
    do {
        bus.flush();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    } while (!done() && !deadline.hasExpired());
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    QApplication app(argc, argv);
    const QString out = argc > 1 ? argv[1] : QStringLiteral(".");
    QDir().mkpath(out);
    useToolSetWords();

    midi::VirtualClock clock;
    midi::VirtualMidiBus bus(clock);
    midi::MessageLog log;
    midi::LoggingPorts ports(bus, log);
    midiMethodClass link(ports, clock);
    EditorSession session{QStringLiteral("Tovrel Quibo")};
    RowSets rows;
    testsupport::ScriptedPrompts prompts;
    auto sim = sim::plugIn(bus, sim::Model::Quibo);
    sim::PresetStore& store = sim::addPresetStore(*sim);
    sim::Player player(store);
    auto window = std::make_unique<TovrelMiniEditor>(link, session, rows, prompts);
    window->setProgressDelayMs(60000);
    window->setMessageLog(&log);
    link.connectDevice(session.selectedModel);
    window->uploadPreset(1);
    player.run("preset 1");
    window->show();
    settle(bus, [] { return false; });

    // A few edits, then the Edit menu, drawn where it opens under its title.
    for (const auto& [name, index] : {std::pair{"E3_ccBox", 21}, {"E3_ccBox", 22}}) {
        auto* box = window->findChild<QComboBox*>(QString::fromLatin1(name));
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    QPixmap shot = window->grab();
    {
        QMenu* menu = window->ui.menuEdit;
        const QRect title = window->ui.menuBar->actionGeometry(menu->menuAction());
        menu->popup(window->mapToGlobal(title.bottomLeft()));
        settle(bus, [] { return false; });
        QPainter p(&shot);
        p.drawPixmap(window->ui.menuBar->mapTo(window.get(), title.bottomLeft()), menu->grab());
        menu->hide();
    }
    shot.save(QDir(out).filePath(QStringLiteral("edit-menu.png")));

    // A pad of the controller touched: its page opened, its row and frame marked.
    window->touchFinder().nowMs = [] { return qint64(0); };
    for (const std::string& c : {std::string("bank \"CC A\""), std::string("press \"Pad 3\"")})
        for (const sim::Bytes& b : player.run(c).messages) bus.inject(0, b);
    settle(bus, [&] { return !window->touchFinder().lastFound().isEmpty(); });
    window->grab().save(QDir(out).filePath(QStringLiteral("touch-found.png")));

    // The monitor after that session and a knob turned.
    for (int v : {60, 64, 70})
        for (const sim::Bytes& b : player.run("move E5 " + std::to_string(v)).messages)
            bus.inject(0, b);
    window->ui.actionMidiMonitor->trigger();
    MidiMonitor* monitor = window->midiMonitor();
    monitor->resize(980, 420);
    settle(bus, [&] { return monitor->model().rowCount() > 0; });
    settle(bus, [] { return false; });
    monitor->grab().save(QDir(out).filePath(QStringLiteral("midi-monitor.png")));
    window.reset();
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The MIDI monitor: what it shows of the link's traffic, its filters and commands, and its
// bound under a flood (the flood's speed is measured in bench/monitor).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QTemporaryDir>

#include "core/messages/MessageMeaning.h"
#include "core/link/midiMethodClass.h"
#include "core/preset/PresetMessages.h"
#include "editor/MidiMonitor.h"
#include "editor/TovrelMiniEditor.h"
#include "editor/ui/RowSets.h"
#include "midi/MessageLog.h"
#include "midi/VirtualMidiBus.h"
#include "sim/PresetStore.h"
#include "sim/SimPeer.h"
#include "tests/support/ScriptedPrompts.h"

using namespace tovrel;

namespace {

// A window whose link talks through logging ports to a simulated Quibo on the in-memory bus.
struct MonitorRig {
    midi::VirtualClock clock;
    midi::VirtualMidiBus bus{clock};
    midi::MessageLog log;
    midi::LoggingPorts ports{bus, log};
    midiMethodClass link{ports, clock};
    EditorSession session{QStringLiteral("Tovrel Quibo")};
    RowSets rows;
    testsupport::ScriptedPrompts prompts;
    std::shared_ptr<sim::SimController> sim = sim::plugIn(bus, sim::Model::Quibo);
    sim::PresetStore& store = sim::addPresetStore(*sim);
    std::unique_ptr<TovrelMiniEditor> window;

    MonitorRig() {
        useToolSetWords();
        window = std::make_unique<TovrelMiniEditor>(link, session, rows, prompts);
        window->setProgressDelayMs(60000);
        window->setMessageLog(&log);
        link.connectDevice(QStringLiteral("Tovrel Quibo"));
        bus.flush();
    }
    ~MonitorRig() { window.reset(); }
    MidiMonitor& monitor() {
        window->ui.actionMidiMonitor->trigger();
        return *window->midiMonitor();
    }
    // What the monitor shows, as the lines Copy gives.
    QStringList shown() {
        MidiMonitor& m = monitor();
        m.model().pull();
        return m.shownLines(false);
    }
};

bool anyEndsWith(const QStringList& lines, const QString& words) {
    for (const QString& l : lines)
        if (l.contains(words)) return true;
    return false;
}

}  // namespace

// The link's detection and an upload appear in order, both ways, in the tool set's words.
TEST(MidiMonitor, ShowsEveryMessageOfTheLinkInWords) {
    MonitorRig rig;
    rig.window->uploadPreset(1);
    rig.bus.inject(0, {0xB2, 74, 64});
    rig.bus.flush();
    const QStringList lines = rig.shown();
    ASSERT_GE(lines.size(), 6) << lines.join("\n").toStdString();
    EXPECT_TRUE(lines[0].contains("  out  Tovrel Quibo  identify request  F0 7E 00 08 02 F7"))
        << lines[0].toStdString();
    EXPECT_TRUE(anyEndsWith(lines, "  in   Tovrel Quibo  identify reply: Tovrel Quibo  F0 "));
    // The Quibo is asked for its preset 3 first, then the one wanted.
    EXPECT_TRUE(
        anyEndsWith(lines, "  out  Tovrel Quibo  request for preset 1 of the Tovrel Quibo"));
    EXPECT_TRUE(anyEndsWith(lines, "  in   Tovrel Quibo  dump of preset 1 of the Tovrel Quibo"));
    EXPECT_TRUE(lines.last().endsWith("in   Tovrel Quibo  Control 74 = 64 channel 3  B2 4A 40"))
        << lines.last().toStdString();
}

// Direction and kind filters, Pause, Clear, Copy and the two ways of saving.
TEST(MidiMonitor, FiltersAndCommands) {
    MonitorRig rig;
    rig.bus.inject(0, {0x90, 60, 100});
    rig.bus.inject(0, {0xC1, 7});
    rig.bus.flush();
    MidiMonitor& m = rig.monitor();
    m.model().pull();
    const int all = m.filter().rowCount();
    ASSERT_EQ(all, 4);  // identify request and reply, the note, the program change

    m.findChild<QCheckBox*>("showOut")->setChecked(false);
    EXPECT_EQ(m.filter().rowCount(), 3);
    m.findChild<QCheckBox*>("showSysEx")->setChecked(false);
    EXPECT_EQ(m.shownLines(false).size(), 2);
    m.findChild<QCheckBox*>("showNotes")->setChecked(false);
    ASSERT_EQ(m.shownLines(false).size(), 1);
    EXPECT_TRUE(m.shownLines(false)[0].endsWith("Program change 7 channel 2  C1 07"));
    m.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), m.shownLines(false)[0] + "\n");
    for (const char* name : {"showOut", "showSysEx", "showNotes"})
        m.findChild<QCheckBox*>(name)->setChecked(true);
    EXPECT_EQ(m.filter().rowCount(), all);

    // Saved: the shown rows as text, the whole SysEx messages as .syx.
    QTemporaryDir dir;
    ASSERT_TRUE(m.saveTo(dir.filePath("monitor.txt")));
    QFile text(dir.filePath("monitor.txt"));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(text.readAll()), m.shownLines(false).join("\n") + "\n");
    m.findChild<QCheckBox*>("showIn")->setChecked(false);
    ASSERT_TRUE(m.saveTo(dir.filePath("monitor.syx")));
    QFile syx(dir.filePath("monitor.syx"));
    ASSERT_TRUE(syx.open(QIODevice::ReadOnly));
    const auto request = identifyRequest("Tovrel Quibo");
    EXPECT_EQ(syx.readAll(),
              QByteArray(reinterpret_cast<const char*>(request.data()), int(request.size())));

    // Paused, nothing is taken in (the log keeps it); resumed, it comes.
    m.setPaused(true);
    rig.bus.inject(0, {0xB0, 1, 2});
    rig.bus.flush();
    QCoreApplication::processEvents();
    EXPECT_EQ(m.model().rowCount(), all);
    EXPECT_EQ(rig.log.size(), 1u);
    m.setPaused(false);
    m.model().pull();
    EXPECT_EQ(m.model().rowCount(), all + 1);

    m.clear();
    EXPECT_EQ(m.model().rowCount(), 0);
    EXPECT_EQ(m.filter().rowCount(), 0);
}

// A flood far past the bound: the log and the table keep the newest 10,000 messages, in
// order, and count the ones that went.
TEST(MidiMonitor, AFloodKeepsTheNewestTenThousand) {
    MonitorRig rig;
    MidiMonitor& m = rig.monitor();
    m.model().pull();
    m.clear();
    const std::size_t cap = m.model().capacity();
    ASSERT_EQ(cap, 10000u);
    constexpr int kFlood = 25000;
    std::size_t most = 0;
    for (int i = 0; i < kFlood; ++i) {
        // Controller number and value count the messages.
        rig.bus.inject(0, {0xB0, std::uint8_t(i / 128 % 128), std::uint8_t(i % 128)});
        if (i % 5000 == 4999) {
            rig.bus.flush();
            most = std::max(most, rig.log.size());
            if (i == 14999) m.model().pull();  // one pull in the middle of the flood
        }
    }
    rig.bus.flush();
    EXPECT_LE(most, cap);
    m.model().pull();
    ASSERT_EQ(std::size_t(m.model().rowCount()), cap);
    EXPECT_EQ(m.model().dropped(), std::size_t(kFlood) - cap);
    for (int row : {0, int(cap) - 1}) {
        const int i = kFlood - int(cap) + row;
        const auto& bytes = m.model().message(row).bytes;
        EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0xB0, std::uint8_t(i / 128 % 128),
                                                    std::uint8_t(i % 128)}))
            << row;
    }
    EXPECT_EQ(rig.log.size(), 0u);
}

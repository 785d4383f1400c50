// SPDX-License-Identifier: GPL-3.0-or-later
// The editor and the preset library over JACK against tovrel-sim: an Upload appears in the
// library with the controller's port, and Write to controller from the Library window puts a
// kept preset into the simulator (read back from it, it is the same kept preset again).
#include <QAction>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include "tests/support/TransferSupport.h"
// after gtest
#include "core/library/Library.h"
#include "editor/library/EditorLibrary.h"
#include "editor/library/LibraryWindow.h"
#include "midi/RtMidiPorts.h"
#include "tests/support/SimProcess.h"

using namespace tovrel;
using namespace transfer;
using library::Origin;

TEST(LibraryE2e, AnUploadIsKeptAndAWriteToControllerReachesTheSimulator) {
    ASSERT_EQ(testsupport::jackProblem(), "");
    QTemporaryDir dir;
    testsupport::SimProcess simulator({"--model", "zunic"});
    ASSERT_TRUE(simulator.ready()) << simulator.output();
    midi::SystemClock clock;
    midi::RtMidiPorts ports("tovrel-library-test");
    ASSERT_TRUE(ports.available());
    const auto found = testsupport::findPorts(ports, "Tovrel Zunic");
    ASSERT_TRUE(found.first >= 0 && found.second >= 0);
    midiMethodClass link(ports, clock);
    EditorSession session;
    ScriptedPrompts prompts;
    RowSets rows;
    TovrelMiniEditor window(link, session, rows, prompts);
    window.library().setPath(dir.filePath(QStringLiteral("library.sqlite")));
    prompts.answers.push_back(QStringLiteral("Tovrel Zunic"));
    window.selectDevice();
    ASSERT_EQ(prompts.boxes, QStringList{"Device|Tovrel Zunic connected."});
    prompts.boxes.clear();
    library::Library& lib = *window.library().library();

    // Upload: kept, with the controller's input port.
    prompts.answers.push_back(QStringLiteral("Preset 3"));
    window.uploadSlot();
    ASSERT_TRUE(prompts.boxes.isEmpty()) << prompts.boxes.join('\n').toStdString();
    const auto uploaded = lib.list(library::Filter{});
    ASSERT_EQ(uploaded.size(), 1u);
    const auto first = lib.history(uploaded[0].id).at(0);
    EXPECT_EQ(first.origin, Origin::ReadFromController);
    EXPECT_EQ(first.where.slot, 3);
    EXPECT_TRUE(first.where.port.contains(QStringLiteral("Tovrel Zunic")))
        << first.where.port.toStdString();

    // A kept preset the controller does not hold, written from the Library window.
    PresetValues mine = rows.values();
    mine.zunicKnobRows[0].setCC(mine.zunicKnobRows[0].getCC() == 74 ? 75 : 74);
    library::Recording r;
    r.contents = library::contentsOf(Model::Zunic, mine);
    r.origin = Origin::ImportedFromJson;
    r.name = QStringLiteral("mine");
    std::vector<library::Recorded> done;
    ASSERT_TRUE(lib.record({r}, &done));
    window.ui.actionLibrary->trigger();
    LibraryWindow& w = *window.libraryWindow();
    w.choosePreset(done[0].preset);
    prompts.answers.push_back(QStringLiteral("Preset 4"));
    w.writeToController();
    ASSERT_TRUE(prompts.boxes.isEmpty()) << prompts.boxes.join('\n').toStdString();
    EXPECT_EQ(window.ui.statusBar->currentMessage(),
              QStringLiteral("Written to Preset 4 of the Tovrel Zunic and read back equal"));

    // Uploaded from the simulator, preset 4 is the kept preset again.
    prompts.answers.push_back(QStringLiteral("Preset 4"));
    window.uploadSlot();
    const auto h = lib.history(done[0].preset);
    ASSERT_EQ(h.size(), 3u);
    EXPECT_EQ(h[1].origin, Origin::WrittenToController);
    EXPECT_EQ(h[2].origin, Origin::ReadFromController);
    EXPECT_EQ(h[2].where.slot, 4);
    EXPECT_EQ(h[2].fingerprint, h[0].fingerprint);
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Touch a control to find it over JACK: tovrel-sim plays a control from its standard input and
// the editor opens and marks it.
#include <QCoreApplication>
#include <QDeadlineTimer>

#include "tests/support/TransferSupport.h"
// after gtest
#include "editor/TouchFinder.h"
#include "editor/ui/customTab.h"
#include "midi/RtMidiPorts.h"
#include "tests/support/SimProcess.h"

using namespace tovrel;
using namespace transfer;

TEST(TouchE2e, ControlsPlayedOnTheSimulatorAreFound) {
    ASSERT_EQ(testsupport::jackProblem(), "");
    testsupport::SimProcess simulator({"--model", "tesmar"});
    ASSERT_TRUE(simulator.ready()) << simulator.output();
    midi::SystemClock clock;
    midi::RtMidiPorts ports("tovrel-touch-test");
    ASSERT_TRUE(ports.available());
    const auto found = testsupport::findPorts(ports, "Tovrel Tesmar");
    ASSERT_TRUE(found.first >= 0 && found.second >= 0);

    midiMethodClass link(ports, clock);
    EditorSession session;
    ScriptedPrompts prompts;
    RowSets rows;
    TovrelMiniEditor window(link, session, rows, prompts);
    prompts.answers.push_back(QStringLiteral("Tovrel Tesmar"));
    window.selectDevice();
    ASSERT_EQ(prompts.boxes, QStringList{"Device|Tovrel Tesmar connected."});
    // The page holds preset 3 of the controller (as the list counts, "Preset 3"), and that is
    // the one the controller plays.
    prompts.answers.push_back(QStringLiteral("Preset 3"));
    window.uploadSlot();
    ASSERT_EQ(prompts.boxes.size(), 1) << prompts.boxes.join("\n").toStdString();
    ASSERT_TRUE(simulator.say("preset 2"));
    ASSERT_TRUE(simulator.waitForOutput("preset 2 active")) << simulator.output();

    const struct {
        std::vector<std::string> commands;
        const char* control;
        int page;
    } touches[] = {{{"move E4 70"}, "E4", 7},
                   {{"bank cc", "press P7"}, "P7 (CC layer)", 11},
                   {{"bank note", "press P2"}, "P2 (note layer)", 8}};
    for (const auto& t : touches) {
        SCOPED_TRACE(t.control);
        // The bank first (said done with "... active"), then the control played.
        for (std::size_t i = 0; i + 1 < t.commands.size(); ++i) {
            ASSERT_TRUE(simulator.say(t.commands[i]));
            ASSERT_TRUE(simulator.waitForOutput(" active")) << simulator.output();
        }
        ASSERT_TRUE(simulator.say(t.commands.back()));
        ASSERT_TRUE(simulator.waitForOutput(std::string("played ") + t.control))
            << simulator.output();
        QDeadlineTimer deadline(20000);
        while (window.touchFinder().lastFound() != t.control && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(window.touchFinder().lastFound(), t.control)
            << window.ui.statusBar->currentMessage().toStdString();
        EXPECT_EQ(window.ui.tabWidget->currentIndex(), t.page);
        EXPECT_FALSE(window.touchFinder().marked().isEmpty());
    }
    EXPECT_EQ(simulator.stop(), 0);
}

// SPDX-License-Identifier: GPL-3.0-or-later
// A controller that comes and goes while the editor runs, over JACK: tovrel-sim stopped and
// started again, as a cable pulled and plugged back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStatusBar>
#include <chrono>
#include <memory>
#include <thread>

#include "editor/TovrelMiniEditor.h"
#include "midi/RtMidiPorts.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/SimProcess.h"

using namespace tovrel;

TEST(HotPlugE2e, TovrelSimStoppedAndStartedAgain) {
    ASSERT_EQ(testsupport::jackProblem(), "");
    auto sim = std::make_unique<testsupport::SimProcess>(
        std::vector<std::string>{"--model", "quibo", "--name", "Hot Quibo"});
    ASSERT_TRUE(sim->ready()) << sim->output();
    midi::SystemClock clock;
    midi::RtMidiPorts ports("tovrel-test-hotplug");
    ASSERT_TRUE(ports.available());
    ASSERT_GE(testsupport::findPorts(ports, "Hot Quibo").first, 0);
    midiMethodClass link(ports, clock);
    EditorSession session;
    testsupport::ScriptedPrompts prompts;
    RowSets rows;
    TovrelMiniEditor window(link, session, rows, prompts);
    prompts.answers.push_back(QString("Tovrel Quibo"));
    window.selectDevice();
    ASSERT_EQ(link.linkReady(), 1) << prompts.boxes.join("\n").toStdString();
    window.watch().start(3600000);
    auto status = [&] { return window.ui.statusBar->currentMessage(); };
    // Looks at the ports until the status says `text` (the ports change when JACK says so).
    auto lookUntil = [&](const QString& text) {
        for (int i = 0; i < 6000 && status() != text; ++i) {
            window.watch().check();
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return status();
    };

    sim->stop();
    EXPECT_EQ(lookUntil("Tovrel Quibo disconnected"), "Tovrel Quibo disconnected");
    EXPECT_EQ(link.linkReady(), 0);

    sim = std::make_unique<testsupport::SimProcess>(
        std::vector<std::string>{"--model", "quibo", "--name", "Hot Quibo"});
    ASSERT_TRUE(sim->ready()) << sim->output();
    EXPECT_EQ(lookUntil("Tovrel Quibo connected."), "Tovrel Quibo connected.");
    EXPECT_EQ(link.linkReady(), 1);
    EXPECT_EQ(link.deviceCode(), 25);
    // It answers on the new ports.
    prompts.answers.push_back(QString("Preset 1"));
    prompts.boxes.clear();
    window.uploadSlot();
    EXPECT_TRUE(prompts.boxes.isEmpty()) << prompts.boxes.join("\n").toStdString();
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Controllers that come and go while the editor runs, and several at once, on the in-memory bus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <future>
#include <memory>

#include "sim/PresetStore.h"
#include "sim/SimPeer.h"
#include "tests/support/SpineSupport.h"
#include "tests/support/WindowRig.h"

using namespace tovrel;
using testsupport::WindowRig;

namespace {

const QString kQuibo = "Tovrel Quibo";

struct PlugRig : WindowRig {
    QString status() const { return window->ui.statusBar->currentMessage(); }
    // Adds a controller under ports of its own name; returns its output's number.
    unsigned plug(const std::string& name, sim::Model model = sim::Model::Quibo) {
        return plug(name,
                    std::make_shared<sim::SimPeer>(std::make_shared<sim::SimController>(model)));
    }
    unsigned plug(const std::string& name, std::shared_ptr<midi::MidiPeer> peer) {
        const unsigned in = bus.addInput(name), out = bus.addOutput(name);
        bus.attach(out, in, std::move(peer));
        return out;
    }
    void unplug(const std::string& name) {
        for (unsigned i = 0; i < bus.inputCount(); ++i)
            if (bus.inputName(i) == name) bus.removeInput(i);
        for (unsigned o = 0; o < bus.outputCount(); ++o)
            if (bus.outputName(o) == name) bus.removeOutput(o);
    }
};

// A controller with preset memory whose cable is pulled as it takes its `pullAt`-th message once
// armed: that message goes unanswered, and its delivery waits until the window's thread, which
// sees `waitsForPull()`, has pulled the cable and called `pulled()`.
class PulledMidway : public midi::MidiPeer {
public:
    PulledMidway(sim::Model model, int pullAt)
        : inner_(std::make_shared<sim::SimController>(model)), pullAt_(pullAt) {
        sim::addPresetStore(inner_.controller());
    }
    void arm() { armed_ = true; }
    bool waitsForPull() const { return waiting_; }
    void pulled() {
        waiting_ = false;
        done_.set_value();
    }
    void receive(const std::vector<std::uint8_t>& message, midi::PeerOutput& out) override {
        if (!armed_ || ++seen_ < pullAt_) return inner_.receive(message, out);
        if (seen_ > pullAt_) return;  // the cable is out
        waiting_ = true;
        pulledFuture_.wait();
    }

private:
    sim::SimPeer inner_;
    const int pullAt_;
    std::promise<void> done_;
    std::future<void> pulledFuture_ = done_.get_future();
    std::atomic<bool> armed_{false}, waiting_{false};
    int seen_ = 0;  // bus thread only
};

}  // namespace

TEST(HotPlug, TheControllerLeavesAndComesBackWhileThePageStays) {
    PlugRig rig;
    rig.bus.addInput("Synth");
    rig.bus.addOutput("Synth");
    rig.plug("Quibo USB");
    rig.prompts.answer = kQuibo;
    rig.window->selectDevice();
    ASSERT_EQ(rig.link.linkReady(), 1);
    rig.window->watch().start(3600000);  // the test looks itself
    rig.rowSets.quiboKnobRows[0].setChannel(5);
    const PresetValues before = rig.rowSets.values();

    rig.unplug("Quibo USB");
    rig.window->watch().check();
    EXPECT_EQ(rig.status(), "Tovrel Quibo disconnected");
    EXPECT_EQ(rig.link.linkReady(), 0);
    // Commands that need the controller say so at once.
    rig.prompts.boxes.clear();
    const std::int64_t now = rig.clock.nowMs();
    rig.window->uploadSlot();
    ASSERT_EQ(rig.prompts.boxes.size(), 1);
    EXPECT_TRUE(rig.prompts.boxes[0].contains("Tovrel Quibo was disconnected"))
        << rig.prompts.boxes[0].toStdString();
    EXPECT_EQ(rig.clock.nowMs(), now) << "no wait for an answer";
    EXPECT_TRUE(rig.bus.sent().size() > 0);
    EXPECT_EQ(rig.rowSets.values().quiboKnobRows[0].channel, before.quiboKnobRows[0].channel);

    // Back, under another number (the synth's ports come and go meanwhile).
    rig.unplug("Synth");
    rig.bus.clearSent();
    rig.plug("Quibo USB");
    rig.prompts.boxes.clear();
    rig.window->watch().check();
    EXPECT_EQ(rig.status(), "Tovrel Quibo connected.");
    EXPECT_TRUE(rig.prompts.boxes.isEmpty()) << rig.prompts.boxes.join("\n").toStdString();
    EXPECT_EQ(rig.link.linkReady(), 1);
    EXPECT_EQ(rig.link.deviceCode(), 25);
    EXPECT_EQ(rig.rowSets.values().quiboKnobRows[0].channel, 5) << "the page is untouched";
    EXPECT_EQ(rig.session.selectedModel, kQuibo);

    // Another model appears after it left: the model check speaks.
    rig.unplug("Quibo USB");
    rig.window->watch().check();
    rig.plug("Orlek USB", sim::Model::Orlek);
    rig.window->watch().check();
    EXPECT_EQ(rig.prompts.boxes.value(0),
              "Device|Tovrel Orlek is connected, but you have selected another device.  You will "
              "not be able to save settings to the device.");
    EXPECT_EQ(rig.session.selectedModel, "wrong device");
    EXPECT_EQ(rig.status(), "Connect Error");
}

// The cable pulled while the presets are read for a file: the reading stops at its next step,
// no file is written, and one box says why (not a controller that "did not answer").
TEST(HotPlug, ACablePulledDuringATransferStopsItAndWritesNoFile) {
    PlugRig rig;
    rig.window->watch().start(3600000);  // the test looks, at the moment it pulls the cable
    auto peer = std::make_shared<PulledMidway>(sim::Model::Quibo, 3);
    rig.plug("Quibo USB", peer);
    // The window's thread pulls the cable once the controller is taking that message.
    std::size_t sentAtPull = 0;
    QTimer puller;
    puller.setInterval(1);
    QObject::connect(&puller, &QTimer::timeout, [&] {
        if (!peer->waitsForPull()) return;
        puller.stop();
        rig.unplug("Quibo USB");
        sentAtPull = rig.bus.sent().size();
        rig.window->watch().check();
        peer->pulled();
    });
    rig.prompts.answer = kQuibo;
    rig.window->selectDevice();
    ASSERT_EQ(rig.link.linkReady(), 1);
    peer->arm();
    QTemporaryDir dir;
    rig.prompts.saveName = dir.filePath("presets.bin");
    rig.prompts.boxes.clear();

    puller.start();
    rig.window->fileSave();

    ASSERT_GT(sentAtPull, 0u) << "the cable was pulled during the reading";
    EXPECT_EQ(rig.bus.sent().size(), sentAtPull) << "nothing sent after the controller left";
    EXPECT_EQ(rig.prompts.boxes.join("\n--\n").toStdString(),
              "Connection|The Tovrel Quibo was disconnected, so the command stopped.\nPlug it in "
              "again: the editor connects to it by itself.");
    EXPECT_FALSE(QFileInfo::exists(rig.prompts.saveName));
    EXPECT_EQ(rig.status(), "Tovrel Quibo disconnected");
    EXPECT_EQ(rig.link.linkReady(), 0);
}

TEST(HotPlug, NoLookForTheControllerWhileADialogIsOpenOrWithoutNewPorts) {
    PlugRig rig;
    rig.prompts.answer = kQuibo;
    rig.window->selectDevice();  // nothing plugged in
    rig.prompts.boxes.clear();
    rig.bus.clearSent();
    rig.window->watch().check();
    EXPECT_TRUE(rig.bus.sent().empty()) << "nothing new: nothing asked";

    rig.plug("Quibo USB");
    bool lookedDuringDialog = false;
    QWidget modal;
    modal.setWindowModality(Qt::ApplicationModal);
    modal.show();
    rig.window->watch().check();
    lookedDuringDialog = !rig.bus.sent().empty();
    modal.close();
    EXPECT_FALSE(lookedDuringDialog);
    rig.window->watch().check();  // the dialog is gone: now it looks
    EXPECT_EQ(rig.link.linkReady(), 1);
    EXPECT_EQ(rig.status(), "Tovrel Quibo connected.");
}

TEST(SeveralControllers, TheUserPicksByPortNameAndThePickIsRememberedByName) {
    QString remembered;
    {
        PlugRig rig;
        rig.window->watch().rememberedPort = [&] { return remembered; };
        rig.window->watch().rememberPort = [&](const QString& n) { remembered = n; };
        rig.plug("Quibo on the left");
        rig.plug("Quibo on the right");
        rig.prompts.answers = {kQuibo, QString("Quibo on the right (Tovrel Quibo)")};
        rig.window->selectDevice();
        ASSERT_EQ(rig.prompts.choices.size(), 2u);
        const auto& pick = rig.prompts.choices[1];
        EXPECT_EQ(pick.title, "Several controllers");
        EXPECT_EQ(pick.items, (QStringList{"Quibo on the left (Tovrel Quibo)",
                                           "Quibo on the right (Tovrel Quibo)"}));
        EXPECT_EQ(rig.link.linkReady(), 1);
        EXPECT_EQ(rig.link.connectedController()->outputName, "Quibo on the right");
        EXPECT_EQ(remembered, "Quibo on the right");
        EXPECT_EQ(rig.prompts.boxes, QStringList{"Device|Tovrel Quibo connected."});
    }
    // The next start, with the ports numbered otherwise: the remembered one is asked first (in
    // the one round that asks every output), its answer is taken, and no one is asked to pick.
    PlugRig rig;
    rig.window->watch().rememberedPort = [&] { return remembered; };
    rig.plug("Quibo on the right");
    rig.plug("Quibo on the left");
    rig.plug("Zunic", sim::Model::Zunic);
    rig.prompts.answers = {kQuibo};
    rig.window->selectDevice();
    EXPECT_EQ(rig.prompts.choices.size(), 1u);
    EXPECT_EQ(rig.link.connectedController()->outputName, "Quibo on the right");
    ASSERT_EQ(rig.bus.sent().size(), 3u);
    EXPECT_EQ(rig.bus.sent()[0].output, 0u);
}

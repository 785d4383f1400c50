// SPDX-License-Identifier: GPL-3.0-or-later
// Detection on the in-memory bus with the simulated controller, in virtual time.
#include <gtest/gtest.h>

#include <functional>

#include "midi/ForwardingPorts.h"
#include "sim/SimPeer.h"
#include "tests/support/CaseNames.h"
#include "tests/support/SpineSupport.h"

using namespace tovrel;
using spine::BusRig;
using spine::Bytes;

namespace {

const Bytes kRequest02 = {0xF0, 0x7E, 0x00, 0x08, 0x02, 0xF7};
const Bytes kRequest03 = {0xF0, 0x7E, 0x00, 0x08, 0x03, 0xF7};

struct SendRow {
    std::int64_t timeMs;
    unsigned output;
    bool operator==(const SendRow& o) const { return timeMs == o.timeMs && output == o.output; }
};
std::ostream& operator<<(std::ostream& os, const SendRow& r) {
    return os << "{" << r.timeMs << " ms, out " << r.output << "}";
}

std::vector<SendRow> schedule(const midi::VirtualMidiBus& bus, const Bytes& request) {
    std::vector<SendRow> rows;
    for (const auto& s : bus.sent()) {
        EXPECT_EQ(s.bytes, request);
        rows.push_back({s.timeMs, s.output});
    }
    return rows;
}

void addPlainDevices(midi::VirtualMidiBus& bus, int inputs, int outputs) {
    for (int i = 0; i < inputs; ++i) bus.addInput("plain in " + std::to_string(i));
    for (int o = 0; o < outputs; ++o) bus.addOutput("plain out " + std::to_string(o));
}

// Passes everything to the bus and runs `onCloseOutput` when the link closes its output.
class PortsSpy : public midi::ForwardingPorts {
public:
    using ForwardingPorts::ForwardingPorts;
    std::function<void()> onCloseOutput;
    void closeOutput() override {
        inner_.closeOutput();
        if (onCloseOutput) onCloseOutput();
    }
};

}  // namespace

TEST(DetectionSchedule, NoDeviceAtAllReadsTenTimesThenFailsOnce) {
    BusRig rig;
    rig.link.connectDevice("Tovrel Quibo");
    std::vector<std::int64_t> reads;
    for (int i = 0; i < 10; ++i) reads.push_back(i * 1000);
    // resetLink reads the counts once at 0 ms before the probe's ten reads.
    std::vector<std::int64_t> expected = {0};
    expected.insert(expected.end(), reads.begin(), reads.end());
    EXPECT_EQ(rig.bus.countReads(), expected);
    EXPECT_EQ(rig.clock.nowMs(), 9000) << "no further probe after the failed one";
    EXPECT_TRUE(rig.bus.sent().empty());
    EXPECT_EQ(rig.link.linkReady(), 0);
    EXPECT_FALSE(rig.link.isOutputOpen());
}

TEST(DetectionSchedule, ElevenOutputDevicesFailWithoutSending) {
    BusRig rig;
    addPlainDevices(rig.bus, 1, 11);
    EXPECT_EQ(rig.link.probePorts("Tovrel Quibo"), -1);
    rig.link.connectDevice("Tovrel Quibo");
    EXPECT_TRUE(rig.bus.sent().empty());
    EXPECT_EQ(rig.clock.nowMs(), 0);
    EXPECT_EQ(rig.link.linkReady(), 0);
    EXPECT_FALSE(rig.link.isInputOpen(0));
}

TEST(DetectionSchedule, TwoControllersOfOneNameAreToldApartByAskingAlone) {
    BusRig rig;
    addPlainDevices(rig.bus, 2, 2);
    sim::plugIn(rig.bus, sim::Model::Tesmar);  // in 2, out 2
    sim::plugIn(rig.bus, sim::Model::Tesmar);  // in 3, out 3
    rig.link.connectDevice("Tovrel Tesmar");
    // Every output is asked at once, and both controllers answer. Their names do not tell
    // which output the first answer (on input 2) belongs to, so once every request has had the
    // 50 ms wait, the outputs that pair with no other input are asked again alone, the last
    // asked first: output 3 (whose answer comes on input 3), then output 2.
    EXPECT_EQ(schedule(rig.bus, kRequest02),
              (std::vector<SendRow>{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {50, 3}, {100, 2}}));
    EXPECT_EQ(rig.link.linkReady(), 1);
    EXPECT_EQ(rig.link.deviceCode(), 13);
    EXPECT_EQ(rig.link.answerPort(), 3);
    EXPECT_TRUE(rig.link.isOutputOpen());
    // Every input stays open for the next detection, but only the answering one is heard.
    for (unsigned s = 0; s < 4; ++s) EXPECT_TRUE(rig.link.isInputOpen(s)) << s;
    rig.bus.inject(3, {0xF0, 0x01, 0x02, 0xF7});
    rig.bus.flush();
    EXPECT_EQ(rig.link.presetDump().serial, 0u) << "another controller's message is dropped";
    EXPECT_EQ(rig.link.answerPort(), 3);
    EXPECT_EQ(rig.clock.nowMs(), 100) << "the answer to the request alone ends the wait at once";
    // Later sends go to the chosen port.
    rig.bus.clearSent();
    EXPECT_EQ(rig.link.sendLongMessage(kRequest02.data(), 6), 0);
    EXPECT_EQ(rig.bus.sent().at(0).output, 2u);
}

TEST(DetectionSchedule, SilentControllerIsProbedTenTimesASecondApart) {
    BusRig rig;
    sim::plugIn(rig.bus, sim::Model::Zunic, sim::SimFaults{true, 0});
    rig.link.connectDevice("Tovrel Zunic");
    // Each attempt listens 50 ms for the one output's answer, then pauses a second.
    std::vector<SendRow> expected;
    for (int i = 0; i < 10; ++i) expected.push_back({1050 * i, 0});
    EXPECT_EQ(schedule(rig.bus, kRequest03), expected);
    EXPECT_EQ(rig.link.linkReady(), 0);
    EXPECT_TRUE(rig.link.isInputOpen(0)) << "kept open for the next detection";
    EXPECT_FALSE(rig.link.isOutputOpen());
}

// A controller that answers late answers a request sent to an output asked before the one
// asked when its answer comes: the answer names its model and its input, and its output is found
// by the ports' names, or by asking the outputs again alone where the names do not tell.
struct LateCase {
    const char* name;
    int delayMs;
    const char* input;  // the controller's ports
    const char* output;
};

class LateAnswer : public ::testing::TestWithParam<LateCase> {
protected:
    // plain 0, the controller on in 1 / out 1, plain 2.
    void plug(spine::BusRig& rig, sim::Model model = sim::Model::Quibo) {
        const LateCase& c = GetParam();
        rig.bus.addInput("plain in 0");
        rig.bus.addOutput("plain out 0");
        const unsigned in = rig.bus.addInput(c.input);
        const unsigned out = rig.bus.addOutput(c.output);
        rig.bus.attach(out, in,
                       std::make_shared<sim::SimPeer>(std::make_shared<sim::SimController>(
                           model, sim::SimFaults{false, c.delayMs})));
        rig.bus.addInput("plain in 2");
        rig.bus.addOutput("plain out 2");
    }
};

TEST_P(LateAnswer, TheLinkTalksToTheControllerOnItsOwnPorts) {
    BusRig rig;
    plug(rig);
    rig.link.connectDevice("Tovrel Quibo");
    ASSERT_EQ(rig.link.linkReady(), 1);
    EXPECT_EQ(rig.link.deviceCode(), 25);
    EXPECT_EQ(rig.link.answerPort(), 2);
    ASSERT_TRUE(rig.link.connectedController());
    EXPECT_EQ(rig.link.connectedController()->inputName, GetParam().input);
    EXPECT_EQ(rig.link.connectedController()->outputName, GetParam().output);
    rig.bus.clearSent();
    ASSERT_EQ(rig.link.sendLongMessage(kRequest02.data(), 6), 0);
    EXPECT_EQ(rig.bus.sent().at(0).output, 1u);
}

TEST_P(LateAnswer, TheListOfControllersNamesItsOwnPorts) {
    BusRig rig;
    plug(rig, sim::Model::Zunic);
    const auto found = rig.link.findControllers("Tovrel Zunic", 10);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].inputName, GetParam().input);
    EXPECT_EQ(found[0].outputName, GetParam().output);
    EXPECT_EQ(found[0].deviceCode, 8);
}

INSTANTIATE_TEST_SUITE_P(
    DetectionLate, LateAnswer,
    ::testing::Values(LateCase{"Late100msNamedAlike", 100, "Tovrel Quibo", "Tovrel Quibo"},
                      LateCase{"Late1sNamedAlike", 1000, "Tovrel Quibo", "Tovrel Quibo"},
                      LateCase{"Late3sNamedAlike", 3000, "Tovrel Quibo", "Tovrel Quibo"},
                      LateCase{"Late100msNamedApart", 100, "USB keys A", "USB port B"},
                      LateCase{"Late1sNamedApart", 1000, "USB keys A", "USB port B"},
                      LateCase{"Late3sNamedApart", 3000, "USB keys A", "USB port B"}),
    [](const ::testing::TestParamInfo<LateCase>& i) { return std::string(i.param.name); });

TEST(DetectionLate, ALateAnswerOfAnotherModelIsNeverTakenForTheChosenOne) {
    BusRig rig;
    // The Zunic on output 0 answers 100 ms late, in the wait of output 1, where a Quibo answers
    // only after a second.
    sim::plugIn(rig.bus, sim::Model::Zunic, sim::SimFaults{false, 100});  // in 0, out 0
    rig.bus.addInput("Quibo keys");
    rig.bus.addOutput("Quibo port");
    rig.bus.attach(1, 1,
                   std::make_shared<sim::SimPeer>(std::make_shared<sim::SimController>(
                       sim::Model::Quibo, sim::SimFaults{false, 1000})));
    rig.link.connectDevice("Tovrel Quibo");
    // What answered first is the Zunic, on its own ports: never the Quibo's output with the
    // Zunic's code.
    ASSERT_EQ(rig.link.linkReady(), 1);
    EXPECT_EQ(rig.link.deviceCode(), 8);
    ASSERT_TRUE(rig.link.connectedController());
    EXPECT_EQ(rig.link.connectedController()->outputName, "Tovrel Zunic");
    EXPECT_EQ(rig.link.connectedController()->inputName, "Tovrel Zunic");

    // The Quibo's answers, when they come, change nothing.
    rig.clock.advanceBy(5000);
    EXPECT_EQ(rig.link.deviceCode(), 8);
    EXPECT_EQ(rig.link.answerPort(), 1);

    // Asked as every port, each controller is named on its own ports.
    BusRig every;
    sim::plugIn(every.bus, sim::Model::Orlek, sim::SimFaults{false, 100});  // in 0, out 0
    every.bus.addInput("Quibo keys");
    every.bus.addOutput("Quibo port");
    every.bus.attach(
        1, 1,
        std::make_shared<sim::SimPeer>(std::make_shared<sim::SimController>(sim::Model::Quibo)));
    const auto found = every.link.findControllers("Tovrel Quibo", 3);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].outputName, "Tovrel Orlek");
    EXPECT_EQ(found[0].deviceCode, 32);
    EXPECT_EQ(found[1].outputName, "Quibo port");
    EXPECT_EQ(found[1].inputName, "Quibo keys");
    EXPECT_EQ(found[1].deviceCode, 25);
}

TEST(DetectionLate, OnceReadyALateIdentifyReplyChangesNothing) {
    BusRig rig;
    sim::plugIn(rig.bus, sim::Model::Quibo);
    rig.link.connectDevice("Tovrel Quibo");
    ASSERT_EQ(rig.link.deviceCode(), 25);
    rig.bus.inject(0, spine::identifyReply(0x03, 0x25));  // a Zunic's reply on the same input
    rig.bus.flush();
    EXPECT_EQ(rig.link.deviceCode(), 25);
    EXPECT_EQ(rig.link.linkReady(), 1);
}

TEST(DetectionSchedule, AnAnswerAfterTheWaitStillFindsItsOutputByName) {
    BusRig rig;
    addPlainDevices(rig.bus, 1, 2);
    bool answered = false;  // outlives the link, whose end closes the output once more
    PortsSpy spy(rig.bus);
    midiMethodClass link(spy, rig.clock);
    spy.onCloseOutput = [&] {
        if (!answered) {  // the round's wait is over and nothing was heard
            answered = true;
            rig.bus.inject(0, spine::identifyReply(0x02, 0x45));
            rig.bus.flush();
        }
    };
    link.connectDevice("Tovrel Orlek");
    EXPECT_EQ(schedule(rig.bus, kRequest02), (std::vector<SendRow>{{0, 0}, {0, 1}}));
    EXPECT_EQ(link.linkReady(), 1);
    EXPECT_EQ(link.deviceCode(), 32);
    EXPECT_TRUE(link.isInputOpen(0));
    // "plain in 0" and "plain out 0" are one device's ports: the answer's output is opened.
    ASSERT_TRUE(link.isOutputOpen());
    rig.bus.clearSent();
    EXPECT_EQ(link.sendLongMessage(kRequest02.data(), 6), 0);
    EXPECT_EQ(rig.bus.sent().at(0).output, 0u);
}

TEST(DetectionSchedule, PortsThatFailAreSkipped) {
    BusRig rig;
    addPlainDevices(rig.bus, 1, 1);
    sim::plugIn(rig.bus, sim::Model::Quibo);  // in 1, out 1
    sim::plugIn(rig.bus, sim::Model::Orlek);  // in 2, out 2
    rig.bus.setOutputOpenFails(1, true);
    rig.bus.setInputOpenFails(0, true);
    rig.link.connectDevice("Tovrel Quibo");
    EXPECT_EQ(schedule(rig.bus, kRequest02), (std::vector<SendRow>{{0, 0}, {0, 2}}));
    EXPECT_EQ(rig.link.deviceCode(), 32);
    EXPECT_EQ(rig.link.answerPort(), 3);

    BusRig failing;
    sim::plugIn(failing.bus, sim::Model::Quibo);
    failing.bus.setSendFails(true);
    EXPECT_EQ(failing.link.probePorts("Tovrel Quibo"), 1);
    EXPECT_FALSE(failing.link.isOutputOpen());
    EXPECT_EQ(failing.clock.nowMs(), 0) << "with nothing sent there is nothing to wait for";
}

TEST(DetectionSchedule, ACancelledDetectionEndsAsAFailedOne) {
    BusRig rig;
    sim::plugIn(rig.bus, sim::Model::Quibo);
    rig.link.cancelDetection();
    rig.link.connectDevice("Tovrel Quibo");
    EXPECT_TRUE(rig.bus.sent().empty());
    EXPECT_EQ(rig.link.linkReady(), 0);
    EXPECT_FALSE(rig.link.isOutputOpen());

    rig.link.clearCancel();
    rig.link.connectDevice("Tovrel Quibo");
    EXPECT_EQ(rig.link.linkReady(), 1);
    // reConnect runs the same detection, whatever was cancelled before.
    rig.link.cancelDetection();
    rig.link.reConnect("Tovrel Quibo");
    EXPECT_EQ(rig.link.linkReady(), 1);
}

TEST(DetectionSeveral, FindControllersAsksEveryOutputAndNamesEachAnswer) {
    BusRig rig;
    addPlainDevices(rig.bus, 1, 1);
    sim::plugIn(rig.bus, sim::Model::Quibo);   // in 1, out 1
    sim::plugIn(rig.bus, sim::Model::Tesmar);  // in 2, out 2
    const auto found = rig.link.findControllers("Tovrel Quibo");
    // Every controller gets the whole wait to answer: as long as asking the three outputs in
    // turn would have listened.
    EXPECT_EQ(schedule(rig.bus, kRequest02), (std::vector<SendRow>{{0, 0}, {0, 1}, {0, 2}}));
    EXPECT_EQ(rig.clock.nowMs(), 170);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].outputName, rig.bus.outputName(1));
    EXPECT_EQ(found[0].inputName, rig.bus.inputName(1));
    EXPECT_EQ(found[0].deviceCode, 25);
    EXPECT_EQ(found[1].deviceCode, 13);
    EXPECT_EQ(rig.link.linkReady(), 0);
    EXPECT_FALSE(rig.link.isOutputOpen());

    // The second is chosen: the link talks to it without asking again.
    rig.bus.clearSent();
    ASSERT_TRUE(rig.link.connectTo(found[1]));
    EXPECT_EQ(rig.link.linkReady(), 1);
    EXPECT_EQ(rig.link.deviceCode(), 13);
    EXPECT_EQ(rig.link.answerPort(), 3);
    EXPECT_EQ(rig.link.sendLongMessage(kRequest02.data(), 6), 0);
    EXPECT_EQ(rig.bus.sent().at(0).output, 2u);
    ASSERT_TRUE(rig.link.connectedController());
    EXPECT_EQ(rig.link.connectedController()->outputName, found[1].outputName);
}

// The editor's search at start-up: once a controller answered, the others get the answer wait
// more and the silence of every other port is not waited out.
TEST(DetectionSeveral, TheEditorsSearchListensTheAnswerWaitAfterTheFirstAnswer) {
    auto plug = [](BusRig& rig) {
        addPlainDevices(rig.bus, 6, 6);
        const std::pair<sim::Model, int> controllers[] = {
            {sim::Model::Quibo, 0}, {sim::Model::Tesmar, 40}, {sim::Model::Orlek, 120}};
        for (auto [model, delayMs] : controllers)
            sim::plugIn(rig.bus, model, sim::SimFaults{false, delayMs});  // outputs 6, 7, 8
    };
    auto codes = [](const std::vector<FoundController>& found) {
        std::vector<int> c;
        for (const auto& f : found) c.push_back(f.deviceCode);
        return c;
    };
    BusRig quick;
    plug(quick);
    const auto some =
        quick.link.findControllers("Tovrel Quibo", 10, midiMethodClass::Listen::AfterFirstAnswer);
    EXPECT_EQ(quick.clock.nowMs(), 50) << "the Quibo answered at once";
    EXPECT_EQ(codes(some), (std::vector<int>{25, 13})) << "the Orlek answers after the wait";
    EXPECT_EQ(some.at(1).outputName, "Tovrel Tesmar");

    BusRig whole;
    plug(whole);
    const auto every = whole.link.findControllers("Tovrel Quibo", 10);
    EXPECT_EQ(whole.clock.nowMs(), 50 + 8 * 60);
    EXPECT_EQ(codes(every), (std::vector<int>{25, 13, 32}));

    // Nobody answers: the round's whole wait, then the next attempt, as before.
    BusRig silent;
    addPlainDevices(silent.bus, 2, 2);
    EXPECT_TRUE(
        silent.link.findControllers("Tovrel Quibo", 2, midiMethodClass::Listen::AfterFirstAnswer)
            .empty());
    EXPECT_EQ(schedule(silent.bus, kRequest02),
              (std::vector<SendRow>{{0, 0}, {0, 1}, {1110, 0}, {1110, 1}}));
}

TEST(DetectionSeveral, ThePreferredOutputIsAskedFirstAndFoundByNameAfterRenumbering) {
    BusRig rig;
    addPlainDevices(rig.bus, 1, 1);
    sim::plugIn(rig.bus, sim::Model::Quibo);  // in 1, out 1
    rig.bus.addInput("Second Quibo");
    const unsigned secondOut = rig.bus.addOutput("Second Quibo");
    rig.bus.attach(
        secondOut, 2,
        std::make_shared<sim::SimPeer>(std::make_shared<sim::SimController>(sim::Model::Quibo)));
    rig.link.setPreferredOutput("Second Quibo");
    rig.link.connectDevice("Tovrel Quibo");
    // Asked first, and taken first when both controllers have answered.
    EXPECT_EQ(schedule(rig.bus, kRequest02), (std::vector<SendRow>{{0, 2}, {0, 0}, {0, 1}}));
    EXPECT_EQ(rig.link.connectedController()->inputName, "Second Quibo");

    // The plain devices go: every number moves down one, and the link follows the names.
    rig.bus.removeInput(0);
    rig.bus.removeOutput(0);
    rig.bus.clearSent();
    rig.link.connectDevice("Tovrel Quibo");
    EXPECT_EQ(rig.link.linkReady(), 1);
    EXPECT_EQ(rig.link.answerPort(), 2);
    EXPECT_EQ(rig.link.connectedController()->inputName, "Second Quibo");
    EXPECT_FALSE(rig.link.isInputOpen(2)) << "the input opened under the old number is closed";
    for (unsigned s = 0; s < 2; ++s) EXPECT_TRUE(rig.link.isInputOpen(s)) << s;
}

TEST(DetectionSeveral, AControllerThatWasUnpluggedIsNotReachedAnyMore) {
    BusRig rig;
    sim::plugIn(rig.bus, sim::Model::Zunic);
    const auto found = rig.link.findControllers("Tovrel Zunic");
    ASSERT_EQ(found.size(), 1u);
    rig.bus.removeInput(0);
    rig.bus.removeOutput(0);
    EXPECT_FALSE(rig.link.connectTo(found[0]));
    EXPECT_EQ(rig.link.linkReady(), 0);
}

namespace {
// A port that hands back whatever it is sent, as a MIDI thru or a loopback does.
class EchoPeer : public midi::MidiPeer {
public:
    void receive(const std::vector<std::uint8_t>& message, midi::PeerOutput& out) override {
        out.send(message);
    }
};
}  // namespace

TEST(DetectionSeveral, AnEchoOfTheRequestIsNeverAnAnswer) {
    BusRig rig;
    rig.bus.addInput("Loop Box");
    rig.bus.attach(rig.bus.addOutput("Loop Box"), 0, std::make_shared<EchoPeer>());
    sim::plugIn(rig.bus, sim::Model::Quibo);  // in 1, out 1

    const auto found = rig.link.findControllers("Tovrel Quibo");
    ASSERT_EQ(found.size(), 1u) << "the echoing port is listed as a controller";
    EXPECT_EQ(found[0].outputName, rig.bus.outputName(1));

    rig.link.connectDevice("Tovrel Quibo");
    EXPECT_EQ(rig.link.linkReady(), 1);
    EXPECT_EQ(rig.link.answerPort(), 2);
    EXPECT_EQ(rig.link.deviceCode(), 25);
    ASSERT_TRUE(rig.link.connectedController());
    EXPECT_EQ(rig.link.connectedController()->outputName, rig.bus.outputName(1));
}

// The identify request goes to every output in one round, and the controller is known as soon as
// its answer is in: seven other devices before it cost nothing. Which output is the controller's
// is told by the names of its ports or, where they do not pair, by asking it again alone.
struct RoundCase {
    const char* what;
    const char* input;  // the controller's ports, device 7 of 8
    const char* output;
    int delayMs;                       // how late it answers
    bool echoFirst;                    // device 0 is a port that echoes what it is sent
    std::vector<std::int64_t> rounds;  // when every output is asked
    std::vector<SendRow> alone;        // then the outputs asked alone
    std::int64_t foundAtMs;
};

const RoundCase kRoundCases[] = {
    {"on output 8 of 8, found in one round", "Tovrel Quibo", "Tovrel Quibo", 0, false, {0}, {}, 0},
    {"ports named apart, asked again alone",
     "USB keys A",
     "USB port B",
     0,
     false,
     {0},
     {{50, 7}},
     50},
    {"an echoing port is no answer", "Tovrel Quibo", "Tovrel Quibo", 0, true, {0}, {}, 0},
    // The round listens as long as asking eight outputs in turn would have: 50 + 7 x 60 ms.
    {"300 ms late, within the round's wait",
     "Tovrel Quibo",
     "Tovrel Quibo",
     300,
     false,
     {0},
     {},
     300},
    {"600 ms late, heard by the next attempt",
     "Tovrel Quibo",
     "Tovrel Quibo",
     600,
     false,
     {0, 1470},
     {},
     1470},
    // Answered at 600 ms, so it may take that long again: asked alone once every request has
    // had 650 ms (from the second round at 1470 ms).
    {"600 ms late and named apart",
     "USB keys A",
     "USB port B",
     600,
     false,
     {0, 1470},
     {{2120, 7}},
     2720},
};

class OneRound : public ::testing::TestWithParam<RoundCase> {};

TEST_P(OneRound, FindsTheControllerOnItsOwnPorts) {
    const RoundCase& c = GetParam();
    BusRig rig;
    for (unsigned d = 0; d < 7; ++d) {
        const std::string name = d == 0 && c.echoFirst ? "Loop Box" : "plain " + std::to_string(d);
        rig.bus.addInput(name + " in");
        const unsigned out = rig.bus.addOutput(name + " out");
        if (d == 0 && c.echoFirst) rig.bus.attach(out, 0, std::make_shared<EchoPeer>());
    }
    const unsigned in = rig.bus.addInput(c.input);
    const unsigned out = rig.bus.addOutput(c.output);
    rig.bus.attach(out, in,
                   std::make_shared<sim::SimPeer>(std::make_shared<sim::SimController>(
                       sim::Model::Quibo, sim::SimFaults{false, c.delayMs})));

    rig.link.connectDevice("Tovrel Quibo");

    std::vector<SendRow> expected;
    for (std::int64_t t : c.rounds)
        for (unsigned o = 0; o < 8; ++o) expected.push_back({t, o});
    expected.insert(expected.end(), c.alone.begin(), c.alone.end());
    EXPECT_EQ(schedule(rig.bus, kRequest02), expected);
    EXPECT_EQ(rig.clock.nowMs(), c.foundAtMs);
    ASSERT_EQ(rig.link.linkReady(), 1);
    EXPECT_EQ(rig.link.deviceCode(), 25);
    EXPECT_EQ(rig.link.answerPort(), 8);
    ASSERT_TRUE(rig.link.connectedController());
    EXPECT_EQ(rig.link.connectedController()->inputName, c.input);
    EXPECT_EQ(rig.link.connectedController()->outputName, c.output);
    rig.bus.clearSent();
    ASSERT_EQ(rig.link.sendLongMessage(kRequest02.data(), 6), 0);
    EXPECT_EQ(rig.bus.sent().at(0).output, 7u);
}

INSTANTIATE_TEST_SUITE_P(Detection, OneRound, ::testing::ValuesIn(kRoundCases),
                         testsupport::namedBy(kRoundCases, &RoundCase::what));

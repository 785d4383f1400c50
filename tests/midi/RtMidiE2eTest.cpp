// SPDX-License-Identifier: GPL-3.0-or-later
// The RtMidi backend against tovrel-sim on real MIDI ports (the test JACK server).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

#include "midi/ManufacturerId.h"
#include "midi/RtMidiPorts.h"
#include "sim/SimController.h"
#include "tests/support/SimProcess.h"
#include "tests/support/SysExReplies.h"

using namespace tovrel;

TEST(RtMidiE2e, IdentifyExchangeWithEachSimulatedModel) {
    ASSERT_EQ(testsupport::jackProblem(), "");
    midi::RtMidiPorts ports("tovrel-test");
    ASSERT_TRUE(ports.available());
    for (sim::Model model : sim::models()) {
        const auto& info = sim::modelInfo(model);
        SCOPED_TRACE(info.name);
        testsupport::SimProcess simProcess({"--model", info.name});
        ASSERT_TRUE(simProcess.ready()) << simProcess.output();
        auto [in, out] = testsupport::findPorts(ports, info.portName);
        ASSERT_GE(in, 0);
        ASSERT_GE(out, 0);

        ASSERT_TRUE(ports.openOutput(unsigned(out)));
        std::vector<std::uint8_t> reply;
        {
            testsupport::SysExReplies replies(ports, unsigned(in));
            ASSERT_TRUE(replies.isOpen());
            // A request may be lost while a freshly started client is slow to join the JACK
            // graph (seen under ThreadSanitizer); ask again, as detection itself does.
            reply = replies.ask(
                {0xF0, 0x7E, 0x00, 0x08, std::uint8_t(model == sim::Model::Zunic ? 3 : 2), 0xF7},
                10000, 3);
        }
        ASSERT_EQ(reply.size(), 15u);
        EXPECT_EQ(reply[4], info.identifySubId);
        EXPECT_TRUE(std::equal(ManufacturerId.begin(), ManufacturerId.end(), reply.begin() + 5));
        EXPECT_EQ(reply[8], info.modelByte);
        ports.closeOutput();
        EXPECT_EQ(simProcess.stop(), 0) << "the simulator stops cleanly on SIGTERM";
    }
}

TEST(RtMidiE2e, OwnPortsAreNeverListedAsDevices) {
    ASSERT_EQ(testsupport::jackProblem(), "");
    midi::RtMidiPorts ports("tovrel-test");
    testsupport::SimProcess simProcess({"--model", "quibo"});
    ASSERT_TRUE(simProcess.ready());
    auto [in, out] = testsupport::findPorts(ports, "Tovrel Quibo");
    ASSERT_GE(in, 0);
    // Both directions are opened before the lists are read, so that this client is connected while
    // its own name, "tovrel-test", is searched for in them.
    ASSERT_TRUE(ports.openInput(unsigned(in), [](const midi::MidiMessage&) {}));
    ASSERT_TRUE(ports.openOutput(unsigned(out)));
    for (unsigned i = 0; i < ports.inputCount(); ++i)
        EXPECT_EQ(ports.inputName(i).find("tovrel-test"), std::string::npos);
    for (unsigned o = 0; o < ports.outputCount(); ++o)
        EXPECT_EQ(ports.outputName(o).find("tovrel-test"), std::string::npos);
    // One byte over the limit but correctly framed by F0 and F7, and sent with the output open, so
    // the length is what gets it refused with -1.
    std::vector<std::uint8_t> huge(midi::kMaxSysExBytes + 1, 0x00);
    huge.front() = 0xF0;
    huge.back() = 0xF7;
    EXPECT_EQ(ports.sendSysEx(huge.data(), huge.size()), -1);
}

// A round reaches every output in one go and each answer comes back on its controller's own
// input; a long SysEx message comes back whole. Over JACK every port here is on one client of
// the port set's own.
TEST(RtMidiE2e, ARoundReachesEveryOutputAndEachAnswersOnItsOwnInput) {
    ASSERT_EQ(testsupport::jackProblem(), "");
    midi::RtMidiPorts ports("tovrel-test");
    const std::vector<std::string> names = {"Round A", "Round B", "Round C"};
    std::vector<std::unique_ptr<testsupport::SimProcess>> sims;
    for (const std::string& name : names) {
        sims.push_back(std::make_unique<testsupport::SimProcess>(
            std::vector<std::string>{"--model", "orlek", "--name", name, "--echo"}));
        ASSERT_TRUE(sims.back()->ready()) << sims.back()->output();
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::map<unsigned, std::vector<std::uint8_t>> heard;  // by input
    std::vector<unsigned> inputs, outputs;
    for (const std::string& name : names) {
        const auto [in, out] = testsupport::findPorts(ports, name);
        ASSERT_GE(in, 0);
        ASSERT_GE(out, 0);
        inputs.push_back(unsigned(in));
        outputs.push_back(unsigned(out));
        ASSERT_TRUE(
            ports.openInput(unsigned(in), [&, in = unsigned(in)](const midi::MidiMessage& m) {
                if (!m.isSysEx) return;
                {
                    std::lock_guard<std::mutex> g(mutex);
                    heard[in].assign(m.data, m.data + m.size);
                }
                changed.notify_all();
            }));
    }
    auto waitFor = [&](auto ready) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), ready);
    };

    const std::vector<std::uint8_t> request = {0xF0, 0x7E, 0x00, 0x08, 0x02, 0xF7};
    EXPECT_EQ(ports.sendSysExToEach(outputs, request.data(), request.size()), outputs);
    EXPECT_FALSE(ports.isOutputOpen()) << "a round leaves no output open";
    ASSERT_TRUE(waitFor([&] { return heard.size() == names.size(); }));
    for (unsigned in : inputs) {
        std::lock_guard<std::mutex> g(mutex);
        ASSERT_EQ(heard[in].size(), 15u) << in;
        EXPECT_EQ(heard[in][8], sim::modelInfo(sim::Model::Orlek).modelByte) << in;
    }

    std::vector<std::uint8_t> longMessage(4000);
    for (std::size_t i = 0; i < longMessage.size(); ++i) longMessage[i] = std::uint8_t(i % 128);
    longMessage.front() = 0xF0;
    longMessage[1] = 0x7D;
    longMessage.back() = 0xF7;
    {
        std::lock_guard<std::mutex> g(mutex);
        heard.clear();
    }
    ASSERT_TRUE(ports.openOutput(outputs[1]));
    ASSERT_EQ(ports.sendSysEx(longMessage.data(), longMessage.size()), 0);
    ASSERT_TRUE(waitFor([&] { return heard.count(inputs[1]) != 0; }));
    std::lock_guard<std::mutex> g(mutex);
    EXPECT_EQ(heard[inputs[1]], longMessage);
    EXPECT_EQ(heard.size(), 1u) << "only the controller asked answers";
}

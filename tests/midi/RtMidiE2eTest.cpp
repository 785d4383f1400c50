// SPDX-License-Identifier: GPL-3.0-or-later
// The RtMidi backend against tovrel-sim on real MIDI ports (the test JACK server).
#include <gtest/gtest.h>

#include "midi/ManufacturerId.h"
#include "midi/RtMidiPorts.h"
#include "sim/SimController.h"
#include "tests/support/SimProcess.h"
#include "tests/support/SysExReplies.h"

using namespace tovrel;

// One ports object serves all the models, while each round starts, asks and stops its own
// simulator. The port numbers are therefore looked up anew in each round and not carried over from
// the last one.
TEST(RtMidiE2e, IdentifyExchangeWithEachSimulatedModel) {
    ASSERT_EQ(testsupport::jackProblem(), "");
    midi::RtMidiPorts ports("tovrel-test");
    ASSERT_TRUE(ports.available());
    for (sim::Model model :
         {sim::Model::Quibo, sim::Model::Orlek, sim::Model::Tesmar, sim::Model::Zunic}) {
        const auto& info = sim::modelInfo(model);
        SCOPED_TRACE(info.name);
        testsupport::SimProcess simProcess({"--model", info.name});
        ASSERT_TRUE(simProcess.ready()) << simProcess.output();
        auto [in, out] = testsupport::findPorts(ports, info.portName);
        // The numbers are signed so that a missing port shows as negative; checked here, before
        // the casts to unsigned would turn it into a huge device number.
        ASSERT_GE(in, 0);
        ASSERT_GE(out, 0);

        ASSERT_TRUE(ports.openOutput(unsigned(out)));
        std::vector<std::uint8_t> reply;
        {
            // The listener lives only in this block, so it is gone before the output is closed and
            // the simulator stopped; reply is declared outside to outlast it. The request's fifth
            // byte is 3 for the Zunic and 2 for the other models.
            testsupport::SysExReplies replies(ports, unsigned(in));
            ASSERT_TRUE(replies.isOpen());
            // A request may be lost while a freshly started client is slow to join the JACK
            // graph (seen under ThreadSanitizer); ask again, as detection itself does.
            reply = replies.ask(
                {0xF0, 0x7E, 0x00, 0x08, std::uint8_t(model == sim::Model::Zunic ? 3 : 2), 0xF7},
                10000, 3);
        }
        // A fatal check, because the lines below index into the reply: the sub-ID at 4, the
        // manufacturer ID from 5 and the model byte at 8. An empty or short reply must not reach
        // them.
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

// SPDX-License-Identifier: GPL-3.0-or-later
// Every message the tool set speaks, in the words the trace and the editor's MIDI monitor show:
// the controller's side of each exchange comes from the simulator's own reading of the bytes.
#include <gtest/gtest.h>

#include "core/flash/FlashProtocol.h"
#include "core/link/LinkBytes.h"
#include "core/messages/MessageMeaning.h"
#include "core/models/ModelDescriptor.h"
#include "core/models/PresetValues.h"
#include "core/preset/PresetLayouts.h"
#include "core/preset/PresetMessages.h"
#include "midi/MessageText.h"
#include "sim/PresetStore.h"
#include "sim/SimController.h"

using namespace tovrel;
using Bytes = std::vector<std::uint8_t>;
using midi::Direction;

namespace {

struct Case {
    std::string name;
    Bytes bytes;
    std::optional<Direction> direction;
    std::string words;
};

Bytes identifyReplyOf(const models::Descriptor& d) {
    sim::SimController controller(sim::Model(int(d.model)));
    const auto request = identifyRequest(d.text);
    const auto replies = controller.receive(Bytes(request.begin(), request.end()));
    return replies.empty() ? Bytes{} : replies.front().bytes;
}

std::vector<Case> cases() {
    std::vector<Case> c;
    for (const models::Descriptor* d : models::all()) {
        const std::string model = d->text, short_ = model.substr(model.rfind(' ') + 1);
        const auto request = identifyRequest(d->text);
        c.push_back({short_ + "IdentifyRequest", Bytes(request.begin(), request.end()),
                     Direction::Out, "identify request"});
        c.push_back({short_ + "IdentifyReply", identifyReplyOf(*d), Direction::In,
                     "identify reply: " + model});
        const int n = d->lastRead;
        c.push_back({short_ + "PresetRequest", preset::presetRequest(d->model, n), Direction::Out,
                     "request for preset " + std::to_string(n) + " of the " + model});
        const int stored = d->writeNumbered ? n : 0;
        c.push_back({short_ + "PresetDump", sim::factoryDump(sim::Model(int(d->model)), n),
                     Direction::In,
                     "dump of preset " + std::to_string(stored) + " of the " + model});
        if (d->lastWrite >= d->firstWrite || !d->writeNumbered) {
            PresetValues values;
            const int w = d->writeNumbered ? d->lastWrite : 0;
            c.push_back({short_ + "PresetWrite", preset::presetWrite(d->model, w, values).message,
                         Direction::Out,
                         "write of preset " + std::to_string(w) + " to the " + model});
        }
    }
    const DeviceHeader header{'T', 'O', 'V', 'R', 'L'};
    FirmwareImage image;
    image.deviceHeader = header;
    image.data = Bytes(700, 0x5A);
    image.blockCount = unsigned(blockCountFor(image.data.size()));
    c.push_back({"LoaderDiscovery", flash::discoveryRequest(header), Direction::Out,
                 "loader discovery for TOVRL"});
    c.push_back({"LoaderDiscoveryReply",
                 {0xF0, 'T', 'O', 'V', 'R', 'L', 0x01, 0x4D, 0x01, 0xF7},
                 Direction::In,
                 "loader TOVRL answers: version 2.05, mode 1"});
    c.push_back({"LoaderStart", flash::startCommand(293), Direction::Out,
                 "loader start: 293 packets follow"});
    c.push_back(
        {"LoaderPacket", flash::dataPacket(image, 16), Direction::Out,
         "loader packet, " + std::to_string(image.blockCount - 16) + " to go with this one"});
    c.push_back({"Ack",
                 {0x90, 0x51, 0x54},
                 Direction::In,
                 "ACK: the loader took the packet (Note On A 5 velocity 84 channel 1)"});
    c.push_back(
        {"Nak", {0x90, 0x61, 0x00}, Direction::In, "NAK: the loader asks for the packet again"});
    // What the controls send, and what else may come over a port.
    c.push_back({"NoteOn", {0x90, 60, 100}, Direction::In, "Note On C 4 velocity 100 channel 1"});
    c.push_back(
        {"NoteOnVelocity0", {0x93, 61, 0}, Direction::In, "Note Off C#4 velocity 0 channel 4"});
    c.push_back({"NoteOff", {0x8F, 0, 64}, Direction::In, "Note Off C -1 velocity 64 channel 16"});
    c.push_back({"Control", {0xB0, 74, 64}, Direction::In, "Control 74 = 64 channel 1"});
    c.push_back({"Program", {0xC9, 5}, Direction::In, "Program change 5 channel 10"});
    c.push_back({"PitchBend", {0xE0, 0x00, 0x40}, Direction::In, "Pitch bend 0 channel 1"});
    c.push_back({"MmcPlay", {0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7}, Direction::In, "MMC Play"});
    c.push_back({"MasterVolume",
                 {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x64, 0xF7},
                 Direction::In,
                 "master volume 12800"});
    c.push_back({"Clock", {0xF8}, Direction::In, "Clock"});
    c.push_back({"OtherMakersSysEx",
                 {0xF0, 0x43, 0x10, 0x4C, 0x00, 0xF7},
                 Direction::In,
                 "SysEx of maker 43, 6 bytes"});
    c.push_back(
        {"UnfinishedSysEx", {0xF0, 0x00, 0x21}, Direction::In, "SysEx, 3 bytes, unfinished"});
    c.push_back({"BrokenControl", {0xB0, 0x80}, Direction::In, "broken control change"});
    c.push_back({"RunningData", {0x40, 0x40}, Direction::In, "data bytes without a status byte"});
    return c;
}

class Words : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() { useToolSetWords(); }
};

}  // namespace

TEST_P(Words, OfEveryMessage) {
    const Case& c = GetParam();
    ASSERT_FALSE(c.bytes.empty());
    EXPECT_EQ(midi::describeMessage(c.bytes.data(), c.bytes.size(), c.direction), c.words);
}

INSTANTIATE_TEST_SUITE_P(ToolSet, Words, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return info.param.name;
                         });

// A message cut anywhere is described from its bytes alone, never read past its end.
TEST(Words, ACutMessageIsNeverReadPastItsEnd) {
    useToolSetWords();
    for (const Case& c : cases())
        for (std::size_t n = 0; n <= c.bytes.size(); ++n) {
            const Bytes cut(c.bytes.begin(), c.bytes.begin() + std::ptrdiff_t(n));
            EXPECT_FALSE(midi::describeMessage(cut.data(), cut.size(), c.direction).empty())
                << c.name << " cut to " << n;
        }
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "midi/ManufacturerId.h"
#include "sim/SimController.h"
#include "tests/support/CaseNames.h"

using namespace tovrel::sim;

namespace {
// Builds the first nine bytes of a reply, up to the model byte. The rest is left to the test,
// which does not fix its values.
Bytes identifyReply(std::uint8_t subId, std::uint8_t modelByte) {
    Bytes r = {0xF0, 0x7E, 0x00, 0x08, subId};
    r.insert(r.end(), tovrel::ManufacturerId.begin(), tovrel::ManufacturerId.end());
    r.push_back(modelByte);
    return r;
}
}  // namespace

namespace {

struct IdentifyReply {
    const char* what;
    Model model;
    std::uint8_t subId, modelByte;
};

// Zunic is the one that answers with sub-id 03; the other three use 02.
const IdentifyReply kIdentifyReplies[] = {{"Quibo", Model::Quibo, 0x02, 0x35},
                                          {"Orlek", Model::Orlek, 0x02, 0x45},
                                          {"Tesmar", Model::Tesmar, 0x02, 0x55},
                                          {"Zunic", Model::Zunic, 0x03, 0x25}};

class SimIdentifyOfEachModel : public ::testing::TestWithParam<IdentifyReply> {};

}  // namespace

TEST_P(SimIdentifyOfEachModel, AnswersWithItsOwnReplyWhateverTheRequestAsks) {
    const IdentifyReply& row = GetParam();
    SimController sim(row.model);
    // Four requests go to one controller: both sub-ids, each with device 00 and 7F. The reply must
    // not change with either, so its third byte stays 00 even when 7F was asked.
    for (std::uint8_t asked : {0x02, 0x03}) {
        for (std::uint8_t device : {0x00, 0x7F}) {
            Replies r = sim.receive({0xF0, 0x7E, device, 0x08, asked, 0xF7});
            ASSERT_EQ(r.size(), 1u);
            const Bytes& b = r[0].bytes;
            ASSERT_EQ(b.size(), 15u);
            EXPECT_EQ(Bytes(b.begin(), b.begin() + 9), identifyReply(row.subId, row.modelByte));
            EXPECT_EQ(b[14], 0xF7);
            // These five bytes may hold anything that is legal inside a SysEx, where a byte of
            // 0x80 or more would be a status byte.
            for (int i = 9; i < 14; ++i) EXPECT_LT(b[i], 0x80);
            EXPECT_EQ(r[0].delayMs, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SimIdentifyOfEachModel, ::testing::ValuesIn(kIdentifyReplies),
                         tovrel::testsupport::namedBy(kIdentifyReplies, &IdentifyReply::what));

TEST(SimIdentify, MalformedOrForeignMessagesAreIgnored) {
    SimController sim(Model::Quibo);
    // The first two rows are shorter than any field that could be looked at, so the length has to
    // be checked before the bytes.
    const Bytes ignored[] = {
        {},
        {0xF0},
        {0xF0, 0x7E, 0x00, 0x08, 0x02},        // no F7
        {0xF0, 0x7E, 0x00, 0x08, 0x04, 0xF7},  // other sub-id
        {0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7},  // general identity request
        {0xF0, 0x7D, 0x00, 0x08, 0x02, 0xF7},
        {0x90, 0x40, 0x7F},
        {0xF0, 0x7E, 0x00, 0x08, 0x02, 0x00, 0xF7},  // one byte too many
    };
    for (const Bytes& m : ignored) EXPECT_TRUE(sim.receive(m).empty());
}

TEST(SimIdentify, FaultKnobs) {
    // The first knob silences the controller, the second delays its replies by the given
    // milliseconds.
    SimController sim(Model::Tesmar, SimFaults{true, 0});
    EXPECT_TRUE(sim.receive({0xF0, 0x7E, 0x00, 0x08, 0x02, 0xF7}).empty());
    sim.setFaults(SimFaults{false, 1500});
    Replies r = sim.receive({0xF0, 0x7E, 0x00, 0x08, 0x02, 0xF7});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].delayMs, 1500);
    // The message that got no answer is counted too: silence stops the reply, not the record of
    // what came in.
    EXPECT_EQ(sim.received().size(), 2u);
}

TEST(SimIdentify, ModelNames) {
    // Letter case does not matter and the name may carry the "Tovrel" prefix. Anything else gives
    // no model instead of a default.
    EXPECT_EQ(modelFromName("zunic"), Model::Zunic);
    EXPECT_EQ(modelFromName("Tovrel Orlek"), Model::Orlek);
    EXPECT_EQ(modelFromName("TESMAR"), Model::Tesmar);
    EXPECT_FALSE(modelFromName("wrong device").has_value());
    EXPECT_FALSE(modelFromName("").has_value());
}

TEST(SimEcho, EchoesOnlyWhatNoOtherFeatureTook) {
    SimController sim(Model::Quibo);
    sim.addFeature(std::make_unique<EchoFeature>());
    Bytes unknown = {0xF0, 0x01, 0x02, 0xF7};
    Replies r = sim.receive(unknown);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].bytes, unknown);
    // One reply of 15 bytes, where an echo would have added a second one of six.
    r = sim.receive({0xF0, 0x7E, 0x00, 0x08, 0x02, 0xF7});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].bytes.size(), 15u) << "identify still answered as such";
    // A message that is not SysEx is not echoed, though nothing else answered it.
    EXPECT_TRUE(sim.receive({0x90, 0x40, 0x7F}).empty());
}

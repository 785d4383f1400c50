// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/preset/PresetMessages.h"
#include "midi/ManufacturerId.h"
#include "tests/support/CaseNames.h"
#include "tests/support/EachModel.h"

using namespace tovrel;
using namespace tovrel::preset;

namespace {
// Holds the preset messages to exact bytes: one table of models and preset numbers drives the test
// of read requests, another the test of blank write frames. framed builds the shared beginning,
// 0xF0 and then the manufacturer bytes, so the tables spell out just what follows. An empty Bytes
// stands for a number that gets no message. The last test covers dumpFrom, which turns received
// bytes into a zero-padded buffer.
Bytes framed(std::initializer_list<std::uint8_t> afterId) {
    Bytes b = {0xF0};
    b.insert(b.end(), ManufacturerId.begin(), ManufacturerId.end());
    b.insert(b.end(), afterId);
    return b;
}
}  // namespace

namespace {

// A case named by its model and preset number: "Quibo_2", "Zunic_minus_1".
template <typename Case>
std::string modelAndNumber(const Case& c) {
    // The sign is spelled out because a test name may hold only letters, digits and underscores:
    // -1 becomes minus 1.
    return testsupport::modelCaseName(c.model) + " " +
           (c.number < 0 ? "minus " + std::to_string(-c.number) : std::to_string(c.number));
}

struct RequestCase {
    Model model;
    int number;
    Bytes want;
};

// Some rows sit on both sides of a limit: Quibo 3 gets a request and 4 gets none, Tesmar 4 does
// and 5 does not. Zunic 0x80 would not fit a MIDI data byte, which ends at 0x7F.
const RequestCase kRequestCases[] = {
    {Model::Quibo, 2, framed({0x00, 0x35, 0x01, 0x00, 0x01, 0x02, 0xF7})},
    {Model::Quibo, 3, framed({0x00, 0x35, 0x01, 0x00, 0x01, 0x03, 0xF7})},
    {Model::Quibo, 4, {}},
    {Model::Orlek, 0, framed({0x00, 0x45, 0x05, 0x00, 0x01, 0x00, 0xF7})},
    {Model::Orlek, 3, framed({0x00, 0x45, 0x05, 0x00, 0x01, 0x00, 0xF7})},  // one preset
    {Model::Tesmar, 4, framed({0x00, 0x55, 0x05, 0x00, 0x01, 0x04, 0xF7})},
    {Model::Tesmar, 0, framed({0x00, 0x55, 0x05, 0x00, 0x01, 0x00, 0xF7})},
    {Model::Tesmar, 5, {}},
    {Model::Zunic, 0, framed({0x00, 0x25, 0x01, 0x00, 0x01, 0x00, 0xF7})},
    {Model::Zunic, 4, framed({0x00, 0x25, 0x01, 0x00, 0x01, 0x04, 0xF7})},
    {Model::Zunic, -1, {}},
    {Model::Zunic, 0x80, {}},
};

class PresetRequest : public ::testing::TestWithParam<RequestCase> {};

}  // namespace

TEST_P(PresetRequest, EveryModelAndNumber) {
    const RequestCase& c = GetParam();
    EXPECT_EQ(presetRequest(c.model, c.number), c.want);
}

INSTANTIATE_TEST_SUITE_P(Cases, PresetRequest, ::testing::ValuesIn(kRequestCases),
                         testsupport::namedBy(kRequestCases, modelAndNumber<RequestCase>));

namespace {

struct WriteCase {
    Model model;
    int number;
    std::size_t length;
    Bytes header;  // bytes 4-9 (Orlek: 4-8)
};

const WriteCase kWriteCases[] = {
    {Model::Quibo, 0, 101, {0x00, 0x35, 0x00, 0x00, 0x54, 0x00}},
    {Model::Quibo, 3, 101, {0x00, 0x35, 0x00, 0x00, 0x54, 0x03}},
    {Model::Orlek, 0, 25, {0x00, 0x45, 0x01, 0x00, 0x0F}},
    {Model::Tesmar, 1, 288, {0x00, 0x55, 0x01, 0x02, 0x16, 0x01}},
    {Model::Tesmar, 4, 288, {0x00, 0x55, 0x01, 0x02, 0x16, 0x04}},
    {Model::Zunic, 2, 281, {0x00, 0x25, 0x00, 0x02, 0x10, 0x02}},
};

class PresetWrite : public ::testing::TestWithParam<WriteCase> {};

}  // namespace

TEST_P(PresetWrite, FrameLengthAndHeaderPerModel) {
    const WriteCase& c = GetParam();
    Bytes w = presetWriteFrame(c.model, c.number);
    // Stops here on a wrong length, since the iterator arithmetic below would run outside an empty
    // or short frame.
    ASSERT_EQ(w.size(), c.length);
    EXPECT_EQ(Bytes(w.begin(), w.begin() + 4), framed({}));
    EXPECT_EQ(Bytes(w.begin() + 4, w.begin() + 4 + long(c.header.size())), c.header);
    EXPECT_EQ(w.back(), 0xF7);
    // Everything between the header and the closing 0xF7 must be zero. For Quibo that is index 10
    // to 99 of 101, 90 bytes; for Orlek, with its shorter header, 9 to 23 of 25, 15 bytes.
    for (std::size_t i = 4 + c.header.size(); i + 1 < w.size(); ++i) {
        EXPECT_EQ(w[i], 0x00) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PresetWrite, ::testing::ValuesIn(kWriteCases),
                         testsupport::namedBy(kWriteCases, modelAndNumber<WriteCase>));

// Preset 0 of the pad and fader models is read but never written; numbers past the range have
// no preset.
TEST(PresetWriteFrame, NoneForAPresetNeverWritten) {
    EXPECT_TRUE(presetWriteFrame(Model::Tesmar, 0).empty());
    EXPECT_TRUE(presetWriteFrame(Model::Zunic, 0).empty());
    EXPECT_TRUE(presetWriteFrame(Model::Zunic, 5).empty());
    EXPECT_TRUE(presetWriteFrame(Model::Quibo, 4).empty());
}

TEST(PresetDump, TakesAtMost300BytesAndZeroesTheRest) {
    Bytes big(400, 0x11);
    Dump d = dumpFrom(big.data(), big.size());
    EXPECT_EQ(d[299], 0x11);
    const std::uint8_t few[] = {0xF0, 0x01};
    d = dumpFrom(few, 2);
    EXPECT_EQ(d[1], 0x01);
    EXPECT_EQ(d[2], 0x00);
    // A null pointer must give zeros even when the length beside it says 50.
    d = dumpFrom(nullptr, 50);
    EXPECT_EQ(d[0], 0x00);
}

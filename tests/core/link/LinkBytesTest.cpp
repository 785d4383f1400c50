// SPDX-License-Identifier: GPL-3.0-or-later
// The identify test, the request bytes and the collector ring, as tables of bytes.
#include <gtest/gtest.h>

#include "core/link/LinkBytes.h"
#include "tests/support/CaseNames.h"
#include "tests/support/SpineSupport.h"

using namespace tovrel;
using spine::Bytes;
using spine::identifyReply;

namespace {
// Takes the message by value, so the caller's bytes stay as they were; at() throws on an index
// past the end instead of writing there.
Bytes with(Bytes b, std::size_t at, std::uint8_t value) {
    b.at(at) = value;
    return b;
}
}  // namespace

namespace {

// A valid 15-byte reply, the base for the near misses below. It must stay above kIdentifyCases:
// namespace-scope objects of one source file are initialized in order, and the table copies these
// bytes.
const Bytes kQuibo = identifyReply(0x02, 0x35);

// The code and the kind are both needed: code 0 goes with Other as well as with NotSysEx, and only
// the kind tells a malformed or foreign SysEx from bytes that do not begin with F0.
struct IdentifyCase {
    const char* what;
    Bytes bytes;
    int code;
    SysExKind kind;
};

const IdentifyCase kIdentifyCases[] = {
    {"Quibo", kQuibo, 25, SysExKind::IdentifyReply},
    {"Orlek", identifyReply(0x02, 0x45), 32, SysExKind::IdentifyReply},
    {"Tesmar", identifyReply(0x02, 0x55), 13, SysExKind::IdentifyReply},
    {"Zunic", identifyReply(0x03, 0x25), 8, SysExKind::IdentifyReply},
    {"device number and bytes 9-13 are free",
     [] {
         Bytes b = identifyReply(0x03, 0x25);
         b[2] = 0x7F;
         // The cast keeps the low eight bits: i = 9 gives 0x77 + 0x90 = 0x107, stored as 0x07, and
         // the next four become 0x17, 0x27, 0x37 and 0x47. Byte 8, the model byte, is left alone.
         for (int i = 9; i < 14; ++i) b[i] = std::uint8_t(0x77 + i * 16);
         return b;
     }(),
     8, SysExKind::IdentifyReply},
    {"Zunic model byte with byte 4 = 02", identifyReply(0x02, 0x25), 0, SysExKind::Other},
    {"Quibo model byte with byte 4 = 03", identifyReply(0x03, 0x35), 0, SysExKind::Other},
    {"unknown model byte", identifyReply(0x02, 0x36), 0, SysExKind::Other},
    {"manufacturer byte 5", with(kQuibo, 5, 0x01), 0, SysExKind::Other},
    {"manufacturer byte 6", with(kQuibo, 6, 0x22), 0, SysExKind::Other},
    {"manufacturer byte 7", with(kQuibo, 7, 0x5D), 0, SysExKind::Other},
    {"byte 1 not 7E", with(kQuibo, 1, 0x7F), 0, SysExKind::Other},
    {"byte 3 not 08", with(kQuibo, 3, 0x06), 0, SysExKind::Other},
    {"missing F7", with(kQuibo, 14, 0x00), 0, SysExKind::Other},
    {"14 bytes", Bytes(kQuibo.begin(), kQuibo.begin() + 14), 0, SysExKind::Other},
    {"14 bytes ending in F7",
     [] {
         Bytes b(kQuibo.begin(), kQuibo.begin() + 14);
         // With F7 restored as the last byte, only the length is left to rule this message out.
         b[13] = 0xF7;
         return b;
     }(),
     0, SysExKind::Other},
    {"16 bytes",
     [] {
         Bytes b = kQuibo;
         // F7 now stands both at index 14 and at the end, so a test of either place alone would
         // accept the message.
         b.push_back(0xF7);
         return b;
     }(),
     0, SysExKind::Other},
    {"lone F0", {0xF0}, 0, SysExKind::Other},
    {"not beginning with F0", with(kQuibo, 0, 0xF1), 0, SysExKind::NotSysEx},
    {"note on", {0x90, 0x40, 0x7F}, 0, SysExKind::NotSysEx},
    {"empty", {}, 0, SysExKind::NotSysEx},
};

class IdentifyRepliesAndNearMisses : public ::testing::TestWithParam<IdentifyCase> {};

}  // namespace

TEST_P(IdentifyRepliesAndNearMisses, HaveTheirCodeAndKind) {
    const IdentifyCase& r = GetParam();
    EXPECT_EQ(identifyCode(r.bytes.data(), r.bytes.size()), r.code);
    EXPECT_EQ(classifyBytes(r.bytes.data(), r.bytes.size()), r.kind);
}

INSTANTIATE_TEST_SUITE_P(Cases, IdentifyRepliesAndNearMisses, ::testing::ValuesIn(kIdentifyCases),
                         testsupport::namedBy(kIdentifyCases, &IdentifyCase::what));

TEST(IdentifyTest, NoBytesAreNotSysEx) {
    // The length is that of a real reply, so the pointer itself has to be tested before the first
    // byte is read.
    EXPECT_EQ(classifyBytes(nullptr, 15), SysExKind::NotSysEx);
}

TEST(IdentifyTest, RequestAsksWithThreeOnlyForTheZunic) {
    using Request = std::array<std::uint8_t, 6>;
    EXPECT_EQ(identifyRequest("Tovrel Zunic"), (Request{0xF0, 0x7E, 0x00, 0x08, 0x03, 0xF7}));
    // The name has to match exactly: a different case or a trailing space already gets the 02
    // request, as do unknown and empty names.
    for (const char* other : {"Tovrel Quibo", "Tovrel Orlek", "Tovrel Tesmar", "wrong device", "",
                              "tovrel zunic", "Tovrel Zunic "}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(identifyRequest(other), (Request{0xF0, 0x7E, 0x00, 0x08, 0x02, 0xF7}));
    }
}

TEST(IdentifyTest, ModelTableLooksUpBothWays) {
    // Comparing row addresses also shows that codes and texts are unique: if two rows shared one,
    // the lookup would return the same row for both and one comparison would fail.
    for (const models::Descriptor* row : models::all()) {
        EXPECT_EQ(models::byCode(row->deviceCode), row);
        EXPECT_EQ(models::byText(row->text), row);
        EXPECT_EQ(&models::describe(row->model), row);
    }
    // 0 is what identifyCode gives for no match, so it must not lead to a row.
    EXPECT_EQ(models::byCode(0), nullptr);
    EXPECT_EQ(models::byText("wrong device"), nullptr);
    EXPECT_EQ(models::byText(""), nullptr);
}

namespace {

// appended counts the bytes stored, without the closing F7. A leading F7 does not close the
// message: F7 01 F7 stores two bytes.
struct RingCase {
    const char* what;
    Bytes in;
    std::size_t appended;
};

const RingCase kRingCases[] = {
    {"short message", {0xF0, 0x01, 0x02, 0x03, 0xF7}, 4},
    {"no F7", {0xF0, 0x01, 0x02}, 3},
    {"stops at the first F7", {0xF0, 0x01, 0xF7, 0x02, 0xF7}, 2},
    {"a leading F7 is appended", {0xF7, 0x01, 0xF7}, 2},
    {"nothing", {}, 0},
    {"300 bytes without F7", Bytes(300, 0x11), 300},
};

class SysExRingCollect : public ::testing::TestWithParam<RingCase> {};

}  // namespace

TEST_P(SysExRingCollect, AppendsUpToTheClosingByte) {
    const RingCase& r = GetParam();
    SysExRing ring;
    EXPECT_EQ(ring.collect(r.in.data(), r.in.size()), r.appended);
    EXPECT_EQ(ring.writeIndex(), r.appended);
    // Compares from the ring's start without wrapping, so a row must append no more than the ring
    // holds.
    EXPECT_TRUE(std::equal(r.in.begin(), r.in.begin() + r.appended, ring.bytes().begin()));
    // A new ring is all zeros, so a zero tail shows that neither the F7 nor anything after it was
    // written.
    EXPECT_TRUE(std::all_of(ring.bytes().begin() + r.appended, ring.bytes().end(),
                            [](std::uint8_t b) { return b == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Cases, SysExRingCollect, ::testing::ValuesIn(kRingCases),
                         testsupport::namedBy(kRingCases, &RingCase::what));

TEST(SysExRingTest, WrapsAroundAt1024) {
    SysExRing ring;
    Bytes filler(1020, 0x55);
    ASSERT_EQ(ring.collect(filler.data(), filler.size()), 1020u);
    // Nine bytes are stored from index 1020 on: F0, 1, 2, 3 fill slots 1020 to 1023, and 4 to 8 go
    // on in slots 0 to 4.
    Bytes msg = {0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 0xF7};
    EXPECT_EQ(ring.collect(msg.data(), msg.size()), 9u);
    // The write index keeps counting past the ring's size; the slot is its remainder, here 1029 -
    // 1024 = 5, which still holds the filler.
    EXPECT_EQ(ring.writeIndex(), 1029u);
    EXPECT_EQ(ring.bytes()[1020], 0xF0);
    EXPECT_EQ(ring.bytes()[1023], 3);
    EXPECT_EQ(ring.bytes()[0], 4);
    EXPECT_EQ(ring.bytes()[4], 8);
    EXPECT_EQ(ring.bytes()[5], 0x55);
}

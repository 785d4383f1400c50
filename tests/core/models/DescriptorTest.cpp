// SPDX-License-Identifier: GPL-3.0-or-later
// One suite over every model descriptor: what each one declares must hold together, so that a
// new model that gets a byte or a range wrong fails here before it reaches a controller.
#include <gtest/gtest.h>

#include <set>

#include "core/link/LinkBytes.h"
#include "core/preset/PresetLayouts.h"
#include "core/preset/PresetMessages.h"
#include "core/preset/PresetTransfer.h"
#include "midi/ManufacturerId.h"

namespace tovrel {
namespace {

// The parameter is a pointer to the registered descriptor and not a copy, which lets the lookup
// test compare addresses.
class Descriptors : public testing::TestWithParam<const models::Descriptor*> {};

TEST_P(Descriptors, AreFoundByTheirCodeTextAndModel) {
    const models::Descriptor& d = *GetParam();
    // The lookups must return this very object. If two models shared a code or a text, the lookup
    // could find only one of them and the other would fail here.
    EXPECT_EQ(models::byCode(d.deviceCode), &d);
    EXPECT_EQ(models::byText(d.text), &d);
    EXPECT_EQ(&models::describe(d.model), &d);
    EXPECT_EQ(preset::readyModel(d.deviceCode, QString::fromLatin1(d.text)), d.model);
}

TEST_P(Descriptors, IdentifyRequestAndReplyCarryTheirBytes) {
    const models::Descriptor& d = *GetParam();
    EXPECT_EQ(identifyRequest(d.text)[4], d.subId);
    // A reply put together by hand from the descriptor: sub-id at byte 4, manufacturer at 5 to 7,
    // model byte at 8, then five zero bytes before F7. identifyCode must turn it back into the
    // device code.
    const std::uint8_t reply[kIdentifyReplyBytes] = {0xF0,
                                                     0x7E,
                                                     0x7F,
                                                     0x08,
                                                     d.subId,
                                                     ManufacturerId[0],
                                                     ManufacturerId[1],
                                                     ManufacturerId[2],
                                                     d.modelByte,
                                                     0,
                                                     0,
                                                     0,
                                                     0,
                                                     0,
                                                     0xF7};
    EXPECT_EQ(identifyCode(reply, kIdentifyReplyBytes), d.deviceCode);
}

TEST_P(Descriptors, PresetRangesAndMessagesFit) {
    const models::Descriptor& d = *GetParam();
    EXPECT_LE(d.firstRead, d.lastRead);
    EXPECT_LE(d.firstWrite, d.lastWrite);
    EXPECT_LE(d.writeLength, preset::kDumpSize);
    // SysEx data bytes have only 7 bits, so a model byte of 80 hex or more would break the frame.
    EXPECT_LT(d.modelByte, 0x80);
    EXPECT_GT(d.waits.upload, 0);
    EXPECT_GT(d.waits.backup, 0);
    for (int n = d.firstRead; n <= d.lastRead; ++n)
        EXPECT_FALSE(preset::presetRequest(d.model, n).empty());
    // One past the last readable preset must give no request, but only numbered models are held to
    // this.
    EXPECT_TRUE(preset::presetRequest(d.model, d.lastRead + 1).empty() || !d.writeNumbered);
    for (int n = d.firstWrite; n <= d.lastWrite; ++n) {
        const preset::Bytes w = preset::presetWriteFrame(d.model, n);
        // An ASSERT, because front() and back() below need a frame that is not empty.
        ASSERT_EQ(w.size(), d.writeLength);
        EXPECT_EQ(w.front(), 0xF0);
        EXPECT_EQ(w.back(), 0xF7);
        // A write frame must also pass as the answer to a request for the same preset, so both
        // directions agree on header, number and length.
        EXPECT_TRUE(preset::isAnswer(d.model, n, w.data(), w.size()));
    }
    // Both ends of the range count: presets 1 to 4 make 4 backups.
    EXPECT_EQ(preset::backupPresets(d.model).size(), std::size_t(d.lastWrite - d.firstWrite + 1));
}

TEST_P(Descriptors, LayoutRecordsLieInTheBodyInOrderAndNameEveryControlOnce) {
    const models::Descriptor& d = *GetParam();
    PresetValues values;
    const std::vector<models::Record> records = preset::layout(d.model, values);
    ASSERT_FALSE(records.empty());
    // Starts at the last byte before the body, so the first record may begin at byte 10 with a
    // number and at byte 9 without one.
    int previous = d.writeNumbered ? 9 : 8;  // the body follows the header (and the number)
    std::set<QString> names;
    for (const models::Record& r : records) {
        SCOPED_TRACE(r.name().toStdString());
        EXPECT_TRUE(names.insert(r.name()).second) << "two controls of one name";
        EXPECT_NE(r.row, nullptr);
        // Strictly greater, which also rules out two records at one offset.
        EXPECT_GT(r.offset, previous);
        // The last byte of the message is F7, so a record has to start before it.
        EXPECT_LT(std::size_t(r.offset), d.writeLength - 1);
        previous = r.offset;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryModel, Descriptors, testing::ValuesIn(models::all()),
                         [](const testing::TestParamInfo<const models::Descriptor*>& info) {
                             // Drops the first seven characters, as in "Tovrel Zunic", since a
                             // gtest name may not hold a space. substr throws if a text is shorter
                             // than that.
                             return std::string(info.param->text).substr(7);
                         });

}  // namespace
}  // namespace tovrel

// SPDX-License-Identifier: GPL-3.0-or-later
// decode(encode(rows)) gives the rows back, for every value a row can send.
#include <gtest/gtest.h>

#include "tests/support/EachModel.h"
#include "tests/support/RowFixtures.h"

using namespace tovrel;
using namespace tovrel::preset;

class PresetRoundTrip : public ::testing::TestWithParam<Model> {};

TEST_P(PresetRoundTrip, EverySendableValue) {
    const Model m = GetParam();
    const int number = models::describe(m).firstWrite;
    // 172 steps walk every field of every row over its whole sendable range.
    for (int step = 0; step < 172; ++step) {
        PresetValues rows, back;
        test::fillSendable(m, rows, step);
        EncodedPreset e = presetWrite(m, number, rows);
        ASSERT_TRUE(e.unsendable.isEmpty()) << e.unsendable.join(", ").toStdString();
        for (std::size_t i = 1; i + 1 < e.message.size(); ++i) {
            ASSERT_LT(e.message[i], 0x80);
        }
        decodeBody(m, dumpFrom(e.message.data(), e.message.size()), back);
        test::expectCarriedEqual(m, rows, back);
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(EachModel, PresetRoundTrip, ::testing::ValuesIn(testsupport::everyModel()),
                         testsupport::ModelCaseName());

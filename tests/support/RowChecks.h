// SPDX-License-Identifier: GPL-3.0-or-later
// Checks that the editor's rows hold what the simulated controller holds, in the fields the
// editor reads. The two sides are written from the byte tables independently.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "core/preset/PresetLayouts.h"
#include "sim/PresetStore.h"

namespace tovrel::testsupport {

inline void expectRowHolds(const models::Record& r, const sim::Control& c) {
    using K = sim::Control::Kind;
    const ControlValue& row = *r.row;
    const bool switchable = r.format->switchable;
    switch (c.kind) {
        case K::Controller:
            EXPECT_EQ(row.getCC(), c.number);
            break;
        case K::Note:
            EXPECT_EQ(row.getNote(), c.number);
            break;
        case K::Function:
            EXPECT_EQ(row.getCC(), c.number == 5 ? 133 : 128 + c.number);
            break;
    }
    if (switchable) {
        EXPECT_EQ(row.getType(), c.kind == K::Note ? 0 : 1);
    }
    if (r.format->readsChannel) {
        // A strip's controls keep their channel in the strip's row.
        EXPECT_EQ(r.channelRow ? r.channelRow->getChannel() : row.getChannel(), c.channel);
    }
    if (c.mode >= 0) {
        EXPECT_EQ(row.getMode(), c.mode);
    }
}

// Every row of the model's layout, control by control (same names, same order).
inline void expectRowsHold(preset::Model m, PresetValues& rows,
                           const std::vector<sim::NamedControl>& controls) {
    const auto records = preset::layout(m, rows);
    ASSERT_EQ(controls.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(controls[i].name);
        ASSERT_EQ(QString::fromStdString(controls[i].name), records[i].name());
        ASSERT_TRUE(controls[i].value.has_value());
        expectRowHolds(records[i], *controls[i].value);
    }
}

}  // namespace tovrel::testsupport

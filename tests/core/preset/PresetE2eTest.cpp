// SPDX-License-Identifier: GPL-3.0-or-later
// tovrel-sim on real MIDI ports answers a preset request and stores a preset write.
#include <gtest/gtest.h>

#include "core/preset/PresetLayouts.h"
#include "midi/RtMidiPorts.h"
#include "sim/PresetStore.h"
#include "tests/support/RowFixtures.h"
#include "tests/support/SimProcess.h"
#include "tests/support/SysExReplies.h"

using namespace tovrel;

// One preset makes the round trip: factory dump read, new rows written, the same number read again
// and decoded. The first read shows that the link works before the write is judged.
TEST(PresetE2e, ZunicDumpAndWriteOverJack) {
    ASSERT_EQ(testsupport::jackProblem(), "");
    midi::RtMidiPorts ports("tovrel-preset-test");
    ASSERT_TRUE(ports.available());
    testsupport::SimProcess simProcess({"--model", "zunic"});
    ASSERT_TRUE(simProcess.ready()) << simProcess.output();
    auto [in, out] = testsupport::findPorts(ports, "Tovrel Zunic");
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);

    ASSERT_TRUE(ports.openOutput(unsigned(out)));
    testsupport::SysExReplies replies(ports, unsigned(in));
    ASSERT_TRUE(replies.isOpen());
    auto ask = [&](int number) {
        return replies.ask(preset::presetRequest(preset::Model::Zunic, number), 10000);
    };

    EXPECT_EQ(ask(3), sim::factoryDump(sim::Model::Zunic, 3));

    PresetValues rows, back;
    test::fillSendable(preset::Model::Zunic, rows, 5);
    preset::EncodedPreset w = preset::presetWrite(preset::Model::Zunic, 3, rows);
    // A refused control would leave its record at 00, and the comparison below would then fail for
    // the wrong reason.
    ASSERT_TRUE(w.unsendable.isEmpty());
    ASSERT_EQ(ports.sendSysEx(w.message.data(), w.message.size()), 0);
    auto dump = ask(3);
    decodeZunicPreset(preset::dumpFrom(dump.data(), dump.size()), back);
    // Only what the layout carries is compared, because a dump does not hold every field of a row.
    test::expectCarriedEqual(preset::Model::Zunic, rows, back);

    ports.closeOutput();
    // The simulator must also end cleanly, with exit status 0.
    EXPECT_EQ(simProcess.stop(), 0);
}

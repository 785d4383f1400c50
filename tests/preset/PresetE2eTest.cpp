// tovrel-sim on real MIDI ports answers a preset request and stores a preset write.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "Clock.h"
#include "PresetLayouts.h"
#include "PresetStore.h"
#include "RowFixtures.h"
#include "RtMidiPorts.h"
#include "SimProcess.h"

using namespace tovrel;

// Starts the simulator as a process of its own, finds its two ports and talks to it by SysEx
// alone. It first reads preset 3 as the factory made it, then writes new rows to it and reads it
// again, so the second answer can only match if the write was stored.
TEST(PresetE2e, ZunicDumpAndWriteOverJack) {
    ASSERT_EQ(testsupport::jackProblem(), "");
    midi::RtMidiPorts ports("tovrel-preset-test");
    ASSERT_TRUE(ports.available());
    testsupport::SimProcess simProcess({"--model", "zunic"});
    ASSERT_TRUE(simProcess.ready()) << simProcess.output();
    auto [in, out] = testsupport::findPorts(ports, "Tovrel Zunic");
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);

    std::mutex m;
    std::condition_variable cv;
    std::vector<std::uint8_t> reply;
    ASSERT_TRUE(ports.openInput(unsigned(in), [&](const midi::MidiMessage& msg) {
        if (!msg.isSysEx) return;
        std::lock_guard<std::mutex> g(m);
        // Each SysEx replaces the one before, so ask() sees the latest one.
        reply.assign(msg.data, msg.data + msg.size);
        cv.notify_all();
    }));
    ASSERT_TRUE(ports.openOutput(unsigned(out)));
    midi::SystemClock clock;
    auto ask = [&](int number) {
        {
            std::lock_guard<std::mutex> g(m);
            // Cleared before the request goes out; otherwise the answer to an earlier request
            // would end the wait at once.
            reply.clear();
        }
        auto request = preset::presetRequest(preset::Model::Zunic, number);
        EXPECT_EQ(ports.sendSysEx(request.data(), request.size()), 0);
        std::unique_lock<std::mutex> lock(m);
        EXPECT_TRUE(clock.waitFor(lock, cv, 2000, [&] { return !reply.empty(); }));
        // Copied while the lock is still held. After a timeout the copy is empty and the failure
        // is already recorded.
        return reply;
    };

    EXPECT_EQ(ask(3), sim::factoryDump(sim::Model::Zunic, 3));

    RowSets rows, back;
    test::fillSendable(preset::Model::Zunic, rows, 5);
    preset::EncodedPreset w = preset::presetWrite(preset::Model::Zunic, 3, rows);
    ASSERT_TRUE(w.unsendable.isEmpty());
    ASSERT_EQ(ports.sendSysEx(w.message.data(), w.message.size()), 0);
    auto dump = ask(3);
    decodeZunicPreset(preset::dumpFrom(dump.data(), dump.size()), back);
    test::expectCarriedEqual(preset::Model::Zunic, rows, back);

    ports.closeInput(unsigned(in));
    ports.closeOutput();
    EXPECT_EQ(simProcess.stop(), 0);
}

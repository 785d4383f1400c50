// SPDX-License-Identifier: GPL-3.0-or-later
// Ports made late: not before they are needed or asked for ahead, once only however many
// threads ask at the same time, and what the caller gets are the ports made.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "midi/Clock.h"
#include "midi/DeferredPorts.h"
#include "midi/VirtualMidiBus.h"

using namespace tovrel::midi;

namespace {

// Makes an in-memory bus with one output; counts how often it is asked to.
struct Maker {
    VirtualClock clock;
    std::atomic<int> made{0};
    DeferredPorts::Maker make() {
        return [this] {
            ++made;
            auto bus = std::make_unique<VirtualMidiBus>(clock);
            bus->addOutput("out");
            return std::unique_ptr<MidiPorts>(std::move(bus));
        };
    }
};

TEST(DeferredPorts, AreMadeOnFirstUseOnly) {
    Maker maker;
    DeferredPorts ports(maker.make());
    EXPECT_EQ(maker.made, 0);
    EXPECT_FALSE(ports.made());
    EXPECT_EQ(ports.outputCount(), 1u);
    EXPECT_EQ(ports.outputName(0), "out");
    EXPECT_TRUE(ports.made());
    EXPECT_EQ(ports.inputCount(), 0u);
    EXPECT_EQ(maker.made, 1);
}

TEST(DeferredPorts, PreparedAheadAreMadeOnceWhoeverAsks) {
    Maker maker;
    // The making waits until every asking thread is under way.
    std::mutex m;
    std::condition_variable cv;
    bool go = false;
    DeferredPorts ports([&, make = maker.make()] {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return go; });
        return make();
    });
    ports.prepare();
    ports.prepare();  // a second time starts nothing more
    std::vector<std::thread> askers;
    std::atomic<int> answered{0};
    for (int i = 0; i < 4; ++i)
        askers.emplace_back([&] { answered += ports.outputCount() == 1u ? 1 : 0; });
    {
        std::lock_guard<std::mutex> lock(m);
        go = true;
    }
    cv.notify_all();
    for (std::thread& t : askers) t.join();
    EXPECT_EQ(answered, 4);
    EXPECT_EQ(maker.made, 1);
    ports.prepare();  // made already: nothing to do
    EXPECT_EQ(maker.made, 1);
}

TEST(DeferredPorts, NeverMadeWhenNeverAsked) {
    Maker maker;
    { DeferredPorts ports(maker.make()); }
    EXPECT_EQ(maker.made, 0);
}

}  // namespace

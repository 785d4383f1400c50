// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <mutex>

#include "midi/VirtualMidiBus.h"

using namespace tovrel::midi;

namespace {

// Answers every message `delayMs` later with a fixed reply.
struct LatePeer : MidiPeer {
    int delayMs;
    explicit LatePeer(int d) : delayMs(d) {}
    void receive(const std::vector<std::uint8_t>&, PeerOutput& out) override {
        out.send({0xF0, 0x01, 0xF7}, delayMs);
    }
};

// One device named "dev" whose output leads to a LatePeer and whose input records when each reply
// arrives. Time is virtual, so a test moves it only through the clock's waits and sleeps and can
// compare arrival times exactly.
struct Fixture {
    VirtualClock clock;
    // The bus is constructed from the clock, and members are initialised in declaration order, so
    // the clock has to stay above it.
    VirtualMidiBus bus{clock};
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::int64_t> arrivals;  // virtual times of received SysEx

    explicit Fixture(int delayMs) {
        unsigned in = bus.addInput("dev");
        unsigned out = bus.addOutput("dev");
        bus.attach(out, in, std::make_shared<LatePeer>(delayMs));
        // This callback takes the same mutex that waitAnswer holds, so a reply can be recorded
        // during a wait only because waitFor releases the lock meanwhile.
        bus.openInput(in, [this](const MidiMessage&) {
            std::lock_guard<std::mutex> g(mutex);
            arrivals.push_back(clock.nowMs());
            cv.notify_all();
        });
        bus.openOutput(out);
    }
    void send() {
        const std::uint8_t req[] = {0xF0, 0x7E, 0x00, 0x08, 0x02, 0xF7};
        bus.sendSysEx(req, sizeof req);
    }
    // Counts replies since the fixture was made, as arrivals is never cleared; a second wait for a
    // further reply needs a higher count.
    bool waitAnswer(int ms, std::size_t count = 1) {
        std::unique_lock<std::mutex> lock(mutex);
        return clock.waitFor(lock, cv, ms, [&] { return arrivals.size() >= count; });
    }
};

}  // namespace

TEST(VirtualClock, AWaitEndsWhenTheAnswerArrivesAtItsExactTime) {
    Fixture f(250);
    f.send();
    EXPECT_FALSE(f.waitAnswer(100));
    EXPECT_EQ(f.clock.nowMs(), 100);
    // The first wait used up 100 ms, so this one could run until 1100, but the reply due at 250
    // ends it after 150.
    EXPECT_TRUE(f.waitAnswer(1000));
    EXPECT_EQ(f.clock.nowMs(), 250) << "the wait ends with the answer, not at its deadline";
    ASSERT_EQ(f.arrivals.size(), 1u);
    EXPECT_EQ(f.arrivals[0], 250);
}

TEST(VirtualClock, ASleepDeliversWhatFallsDueOnTheWay) {
    Fixture f(0);
    // With no delay, each reply is due at the moment of its send, so round i records i * 1000: the
    // last send and arrival are at 9000, and the final sleep takes the clock to 10000.
    for (int i = 0; i < 10; ++i) {
        f.send();
        f.clock.sleepFor(1000);
    }
    EXPECT_EQ(f.clock.nowMs(), 10000);
    ASSERT_EQ(f.arrivals.size(), 10u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(f.arrivals[i], i * 1000);
    auto sent = f.bus.sent();
    ASSERT_EQ(sent.size(), 10u);
    EXPECT_EQ(sent[9].timeMs, 9000);
}

TEST(VirtualClock, AnAnswerThatIsAlreadyThereEndsTheWaitAtOnce) {
    Fixture f(0);
    f.send();
    EXPECT_TRUE(f.waitAnswer(50));
    EXPECT_EQ(f.clock.nowMs(), 0);
}

TEST(SystemClock, WaitForTimesOutAndSeesAnAnswer) {
    SystemClock clock;
    VirtualMidiBus bus(clock);
    unsigned in = bus.addInput("dev");
    unsigned out = bus.addOutput("dev");
    bus.attach(out, in, std::make_shared<LatePeer>(20));
    std::mutex m;
    std::condition_variable cv;
    bool got = false;
    bus.openInput(in, [&](const MidiMessage&) {
        std::lock_guard<std::mutex> g(m);
        got = true;
        cv.notify_all();
    });
    bus.openOutput(out);
    std::unique_lock<std::mutex> lock(m);
    EXPECT_FALSE(clock.waitFor(lock, cv, 1, [&] { return got; }));
    const std::uint8_t req[] = {0xF0, 0xF7};
    // The input callback locks m, so the send is made without it. A reply that comes before the
    // lock is retaken is not missed, because the wait checks got and not just the notification.
    lock.unlock();
    bus.sendSysEx(req, 2);
    lock.lock();
    // This is real time: 60000 ms is only a ceiling for a slow machine, and the wait normally ends
    // soon after the peer's 20 ms.
    EXPECT_TRUE(clock.waitFor(lock, cv, 60000, [&] { return got; }));
}

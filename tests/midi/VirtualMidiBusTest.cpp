// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "midi/VirtualMidiBus.h"

using namespace tovrel::midi;

namespace {

// Collects what an input callback receives, and on which thread.
struct Received {
    // The callback fills the vectors under this mutex on another thread; the tests read them
    // without it, after flush() has returned.
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::vector<std::uint8_t>> sysex;
    std::vector<std::uint32_t> shorts;
    std::vector<std::thread::id> threads;

    // The lambda keeps a pointer to this object, so the object must stay alive and in place for as
    // long as the callback can be called.
    InputCallback callback() {
        return [this](const MidiMessage& m) {
            std::lock_guard<std::mutex> g(mutex);
            threads.push_back(std::this_thread::get_id());
            // A SysEx is copied out byte by byte from data and size, while a short message is kept
            // as its one packed word.
            if (m.isSysEx)
                sysex.emplace_back(m.data, m.data + m.size);
            else
                shorts.push_back(m.packed);
            cv.notify_all();
        };
    }
    std::size_t count() {
        std::lock_guard<std::mutex> g(mutex);
        return sysex.size() + shorts.size();
    }
};

// Echoes every message back, as a loopback cable would.
struct Echo : MidiPeer {
    void receive(const std::vector<std::uint8_t>& m, PeerOutput& out) override { out.send(m); }
};

// The index modulo 0x80 keeps the inner bytes below 0x80, as SysEx data must be, and makes a lost
// or shifted byte show. Size 6 gives F0 01 02 03 04 F7. The size must be at least 2 for both frame
// bytes to survive.
std::vector<std::uint8_t> sysexOf(std::size_t size) {
    std::vector<std::uint8_t> m(size);
    for (std::size_t i = 0; i < size; ++i) m[i] = std::uint8_t(i % 0x80);
    m.front() = 0xF0;
    m.back() = 0xF7;
    return m;
}

class BusTest : public ::testing::Test {
protected:
    // Members are built in the order declared, so the clock has to stand before the bus that is
    // constructed from it.
    SystemClock clock;
    VirtualMidiBus bus{clock};
    Received got;
};

}  // namespace

TEST_F(BusTest, ShortMessagesArrivePackedInOrderOnTheBusThread) {
    unsigned in = bus.addInput("in");
    ASSERT_TRUE(bus.openInput(in, got.callback()));
    bus.inject(in, {0x90, 0x51, 0x54});
    bus.inject(in, {0xB3, 0x07});
    bus.inject(in, {0xFE});
    bus.flush();
    ASSERT_EQ(got.shorts.size(), 3u);
    // The first byte lands in the lowest eight bits: 90 51 54 packs to 0x545190. Messages of one
    // or two bytes leave the upper bits zero.
    EXPECT_EQ(got.shorts[0], 0x545190u);
    EXPECT_EQ(got.shorts[1], 0x0007B3u);
    EXPECT_EQ(got.shorts[2], 0x0000FEu);
    for (auto id : got.threads) EXPECT_NE(id, std::this_thread::get_id());
}

TEST_F(BusTest, SysExOfAnyLengthIsDeliveredWholeThroughAPeer) {
    unsigned in = bus.addInput("dev");
    unsigned out = bus.addOutput("dev");
    // What is sent to the output reaches the echo, whose answer comes back on the input, so one
    // send tests both directions.
    bus.attach(out, in, std::make_shared<Echo>());
    ASSERT_TRUE(bus.openInput(in, got.callback()));
    ASSERT_TRUE(bus.openOutput(out));
    const std::size_t sizes[] = {6, 300, 1000, kMaxSysExBytes};
    // The temporary vector lives until the end of the full expression, so its pointer holds during
    // the call.
    for (std::size_t size : sizes) EXPECT_EQ(bus.sendSysEx(sysexOf(size).data(), size), 0);
    bus.flush();
    ASSERT_EQ(got.sysex.size(), std::size(sizes));
    for (std::size_t i = 0; i < std::size(sizes); ++i) EXPECT_EQ(got.sysex[i], sysexOf(sizes[i]));
}

TEST_F(BusTest, SendRefusals) {
    unsigned out = bus.addOutput("dev");
    auto msg = sysexOf(6);
    EXPECT_EQ(bus.sendSysEx(msg.data(), msg.size()), -1) << "no output open";
    ASSERT_TRUE(bus.openOutput(out));
    EXPECT_EQ(bus.sendSysEx(msg.data(), 0), -1) << "empty";
    // One byte over the limit; the limit itself is accepted in the test above.
    auto huge = sysexOf(kMaxSysExBytes + 1);
    EXPECT_EQ(bus.sendSysEx(huge.data(), huge.size()), -1) << "too large for one port write";
    bus.setSendFails(true);
    EXPECT_EQ(bus.sendSysEx(msg.data(), msg.size()), -1) << "port refuses";
    bus.setSendFails(false);
    EXPECT_EQ(bus.sendSysEx(msg.data(), msg.size()), 0);
    bus.closeOutput();
    EXPECT_EQ(bus.sendSysEx(msg.data(), msg.size()), -1) << "closed again";
    // Six sends were tried and one was accepted, so refused messages must not be recorded.
    EXPECT_EQ(bus.sent().size(), 1u);
}

TEST_F(BusTest, OpenFailuresAndBounds) {
    unsigned in0 = bus.addInput("a");
    unsigned in1 = bus.addInput("b");
    unsigned out0 = bus.addOutput("a");
    bus.setInputOpenFails(in1, true);
    bus.setOutputOpenFails(out0, true);
    EXPECT_TRUE(bus.openInput(in0, got.callback()));
    EXPECT_FALSE(bus.openInput(in0, got.callback())) << "already open";
    EXPECT_FALSE(bus.openInput(in1, got.callback()));
    EXPECT_FALSE(bus.openInput(7, got.callback()));
    EXPECT_FALSE(bus.openOutput(out0));
    EXPECT_FALSE(bus.openOutput(5));
    EXPECT_FALSE(bus.isOutputOpen());
    EXPECT_EQ(bus.inputCount(), 2u);
    EXPECT_EQ(bus.outputCount(), 1u);
    EXPECT_EQ(bus.inputName(1), "b");
    // An index out of range gives an empty name, where the open calls above return false.
    EXPECT_EQ(bus.inputName(9), "");
}

TEST_F(BusTest, NoCallbackAfterCloseReturns) {
    unsigned in = bus.addInput("in");
    // Atomic, because the test thread sets it while the callback may be reading it.
    std::atomic<bool> closed{false};
    std::atomic<int> lateCalls{0};
    std::mutex m;
    std::condition_variable cv;
    bool delivering = false;
    ASSERT_TRUE(bus.openInput(in, [&](const MidiMessage&) {
        if (closed) ++lateCalls;
        {
            std::lock_guard<std::mutex> g(m);
            delivering = true;
        }
        cv.notify_all();
        std::this_thread::sleep_for(std::chrono::microseconds(50));  // a slow receiver
    }));
    // At 50 microseconds or more for each message, 200 of them need at least 10 ms, which leaves a
    // backlog when the close comes.
    for (int i = 0; i < 200; ++i) bus.inject(in, {0x90, 0x40, 0x7F});
    {
        // Close while the messages are being handed over.
        std::unique_lock<std::mutex> lock(m);
        // Waiting for the first delivery makes sure the close does not come before any callback
        // has run. The time limit turns a hang into a failure.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::minutes(1), [&] { return delivering; }));
    }
    bus.closeInput(in);
    // Set only after closeInput has returned, so a callback already running during the close is
    // not counted, but one that starts afterwards is. The flush then gives leftover messages their
    // chance to show up.
    closed = true;
    bus.flush();
    EXPECT_EQ(lateCalls, 0);
    bus.closeInput(in);  // closing twice does nothing
    EXPECT_FALSE(bus.isInputOpen(in));
}

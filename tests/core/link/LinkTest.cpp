// SPDX-License-Identifier: GPL-3.0-or-later
// The receive path and the port operations of the link, on the in-memory bus.
#include <gtest/gtest.h>

#include <mutex>

#include "tests/support/SpineSupport.h"

using spine::BusRig;
using spine::Bytes;
using tovrel::midi::MidiMessage;

namespace {

// A rig with four plain input devices, all open, and what the link's signals carried.
struct ReceiveRig : BusRig {
    std::mutex m;
    std::vector<uint> shortMessages;
    std::vector<std::pair<const unsigned char*, uint>> sysEx;

    ReceiveRig() {
        for (int i = 0; i < 4; ++i) bus.addInput("in " + std::to_string(i));
        bus.addOutput("out 0");
        link.resetLink();
        link.openInputs();
        QObject::connect(&link, &midiMethodClass::getMidiData, [this](uint data) {
            std::lock_guard<std::mutex> g(m);
            shortMessages.push_back(data);
        });
        QObject::connect(&link, &midiMethodClass::getMidiSysData,
                         [this](unsigned char* data, uint len) {
                             std::lock_guard<std::mutex> g(m);
                             sysEx.emplace_back(data, len);
                         });
    }
    void receive(unsigned input, Bytes bytes) {
        bus.inject(input, std::move(bytes));
        clock.advanceBy(0);
    }
};

}  // namespace

TEST(LinkReceive, ShortMessagesPassOnlyOnceTheLinkIsReady) {
    ReceiveRig rig;
    for (unsigned s = 0; s < 4; ++s) EXPECT_TRUE(rig.link.isInputOpen(s));
    rig.receive(1, {0x90, 0x40, 0x7F});
    EXPECT_TRUE(rig.shortMessages.empty());
    rig.link.setLinkReady(1);
    rig.receive(1, {0xB2, 0x07, 0x64});
    EXPECT_EQ(rig.shortMessages, std::vector<uint>{0x6407B2u});
    EXPECT_EQ(rig.link.answerPort(), 0) << "a short message is no answer";
}

TEST(LinkReceive, SysExMarksItsPortAndLandsByKind) {
    ReceiveRig rig;
    const Bytes dump = {0xF0, 0x00, 0x21, 0x5C, 0x00, 0x35, 0x01, 0x02, 0xF7};
    rig.receive(3, dump);
    EXPECT_EQ(rig.link.answerPort(), 4);
    auto d = rig.link.presetDump();
    EXPECT_TRUE(std::equal(dump.begin(), dump.end(), d.bytes.begin()));
    EXPECT_EQ(d.length, dump.size());
    EXPECT_EQ(d.serial, 1u);
    EXPECT_EQ(rig.link.deviceCode(), 0);

    rig.receive(0, spine::identifyReply(0x02, 0x45));
    EXPECT_EQ(rig.link.answerPort(), 1);
    EXPECT_EQ(rig.link.deviceCode(), 32);
    EXPECT_EQ(rig.link.presetDump().serial, 1u) << "an identify reply leaves the dump alone";
    EXPECT_TRUE(rig.sysEx.empty()) << "nothing is announced before the link is ready";

    rig.link.setLinkReady(1);
    rig.receive(2, {0xF0, 0x01, 0x02, 0x03, 0xF7});
    ASSERT_EQ(rig.sysEx.size(), 1u);
    EXPECT_EQ(rig.sysEx[0].second, 5u);
    EXPECT_EQ(rig.link.sysExRing().writeIndex(), 8u + 14u + 4u) << "F7 is not collected";

    // A shorter dump keeps the bytes past its end.
    rig.receive(2, {0xF0, 0x55, 0xF7});
    d = rig.link.presetDump();
    EXPECT_EQ(d.length, 3u);
    EXPECT_EQ(d.bytes[1], 0x55);
    EXPECT_EQ(d.bytes[3], 0x03);
}

TEST(LinkReceive, ALongMessageKeepsItsFirst300Bytes) {
    ReceiveRig rig;
    Bytes longMessage(700, 0x22);
    longMessage.front() = 0xF0;
    longMessage.back() = 0xF7;
    rig.receive(0, longMessage);
    auto d = rig.link.presetDump();
    EXPECT_EQ(d.length, 300u);
    EXPECT_EQ(d.serial, 1u) << "only the first piece begins with F0";
    EXPECT_TRUE(std::equal(d.bytes.begin(), d.bytes.end(), longMessage.begin()));
    EXPECT_EQ(rig.link.sysExRing().writeIndex(), 699u);
}

TEST(LinkReceive, PiecesThatDoNotBeginWithF0ChangeNothing) {
    ReceiveRig rig;
    const std::uint8_t piece[] = {0x01, 0x02, 0xF7};
    MidiMessage m;
    m.isSysEx = true;
    m.data = piece;
    m.size = sizeof piece;
    rig.link.midiInputCallback(5, m);
    m.size = 0;
    rig.link.midiInputCallback(6, m);
    EXPECT_EQ(rig.link.answerPort(), 0);
    EXPECT_EQ(rig.link.presetDump().serial, 0u);
    EXPECT_EQ(rig.link.deviceCode(), 0);
    EXPECT_EQ(rig.link.sysExRing().writeIndex(), 2u) << "the collector still takes the piece";
}

// The ring is written by every piece that comes in. What the signal hands out is a copy taken
// under the lock: a piece that arrives while a receiver still reads the bytes (here: from inside
// the receiver, over the ring's first bytes) does not change them, and they stay valid for the
// whole delivery. Nothing past the ring is handed out.
TEST(LinkReceive, AnnouncedBytesAreACopyTheNextPieceCannotChange) {
    BusRig rig;
    rig.link.setLinkReady(1);
    // Fill the ring to its last four bytes: the piece after the next one wraps to its start.
    Bytes fill(tovrel::kRingBytes - 4, 0x11);
    fill.front() = 0xF0;
    rig.link.collectSysEx(fill.data(), unsigned(fill.size()));
    const Bytes first = {0xF0, 0x01, 0x02, 0x03, 0xF7};
    const Bytes next = {0xF0, 0x55, 0x66, 0x77, 0xF7};
    Bytes seen, seenAfterNext;
    bool inside = false;
    auto c = QObject::connect(&rig.link, &midiMethodClass::getMidiSysData,
                              [&](unsigned char* data, uint len) {
                                  if (inside) return;
                                  inside = true;
                                  seen.assign(data, data + len);
                                  rig.link.collectSysEx(next.data(), unsigned(next.size()));
                                  seenAfterNext.assign(data, data + len);
                              });
    rig.link.collectSysEx(first.data(), unsigned(first.size()));
    EXPECT_EQ(seen, (Bytes{0xF0, 0x11, 0x11, 0x11, 0x11})) << "the ring's first five bytes";
    EXPECT_EQ(seenAfterNext, seen);
    EXPECT_EQ(rig.link.sysExRing().bytes()[1], 0x55) << "the ring itself took the next piece";
    QObject::disconnect(c);

    uint announced = 0;
    QObject::connect(&rig.link, &midiMethodClass::getMidiSysData,
                     [&](unsigned char*, uint len) { announced = len; });
    Bytes huge(3000, 0x22);
    huge.front() = 0xF0;
    rig.link.collectSysEx(huge.data(), unsigned(huge.size()));
    EXPECT_EQ(announced, unsigned(tovrel::kRingBytes));
}

TEST(LinkPorts, SendingWithoutAnOutputAndClosingNothing) {
    BusRig rig;
    rig.bus.addOutput("out");
    const unsigned char request[] = {0xF0, 0x7E, 0x00, 0x08, 0x02, 0xF7};
    EXPECT_EQ(rig.link.sendLongMessage(request, 6), -1);
    rig.link.closeInputs();
    ASSERT_TRUE(rig.link.openOutput(0));
    EXPECT_EQ(rig.link.sendLongMessage(request, 6), 0);
    EXPECT_EQ(rig.link.sendLongMessage(request, 0), -1);
    EXPECT_EQ(rig.link.sendLongMessage(nullptr, 6), -1);
    EXPECT_EQ(rig.bus.sent().size(), 1u);
}

TEST(LinkPorts, ClosingTheLinkStopsItsCallbacks) {
    BusRig rig;
    rig.bus.addInput("in");
    auto link = std::make_unique<midiMethodClass>(rig.bus, rig.clock);
    link->resetLink();
    link->openInputs();
    EXPECT_TRUE(rig.bus.isInputOpen(0));
    link.reset();
    EXPECT_FALSE(rig.bus.isInputOpen(0));
    rig.bus.inject(0, {0xF0, 0x01, 0xF7});
    rig.clock.advanceBy(1);  // delivered to nobody
}

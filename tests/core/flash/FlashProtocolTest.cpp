// SPDX-License-Identifier: GPL-3.0-or-later
// The upgrade's bytes with their exact values, and the transfer state object on scripted
// answers.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/flash/FlashProtocol.h"
#include "midi/MidiPorts.h"

using namespace tovrel;
using namespace tovrel::flash;

namespace {
FirmwareImage imageOf(Bytes data, DeviceHeader header = {'A', 'B', 'C', 'D', 'E'}) {
    FirmwareImage image;
    image.deviceHeader = header;
    image.blockCount = unsigned(blockCountFor(data.size()));
    image.data = std::move(data);
    return image;
}

Bytes ramp(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = std::uint8_t(i * 37 + 128);
    return b;
}
}  // namespace

TEST(FlashBytes, SevenBitGroups) {
    struct Row {
        Bytes data, encoded;
    } rows[] = {
        {{0x80, 0xFF, 0x00, 0x01, 0x02, 0x03, 0x7F},
         {0x60, 0x00, 0x7F, 0x00, 0x01, 0x02, 0x03, 0x7F}},
        {{0x05}, {0x00, 0x05}},
        {{0xFF}, {0x40, 0x7F}},
        {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x87},
         {0x01, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}},
        {{0, 0, 0, 0, 0, 0, 0, 0x90, 0xA0}, {0, 0, 0, 0, 0, 0, 0, 0, 0x60, 0x10, 0x20}},
        {{}, {}},
    };
    for (const Row& r : rows) EXPECT_EQ(encodeGroups(r.data.data(), r.data.size()), r.encoded);
}

TEST(FlashBytes, StartCommandAndPackets) {
    EXPECT_EQ(startCommand(1), (Bytes{0xF0, 0x51, 0x54, 0x18, 0x00, 0x00, 0x01, 0x29, 0xF7}));
    EXPECT_EQ(startCommand(300), (Bytes{0xF0, 0x51, 0x54, 0x18, 0x00, 0x02, 0x2C, 0x29, 0xF7}));
    EXPECT_EQ(startCommand(2097151), (Bytes{0xF0, 0x51, 0x54, 0x18, 0x7F, 0x7F, 0x7F, 0x29, 0xF7}));

    // The checksum example: 51+54+18+00+00+01+00+05 = C3, sent as 43 01.
    const Bytes one = dataPacket(imageOf({0x05}), 0);
    EXPECT_EQ(one, (Bytes{0xF0, 0x43, 0x01, 0x51, 0x54, 0x18, 0x00, 0x00, 0x01, 0x00, 0x05, 0xF7}));

    // 2801 bytes: 101 packets; full ones carry 32 encoded bytes, the last one 1 byte in a group.
    const FirmwareImage image = imageOf(ramp(2801));
    ASSERT_EQ(image.blockCount, 101u);
    struct Row {
        unsigned index, r;
        std::size_t size;
    } rows[] = {{0, 101, 42}, {1, 100, 42}, {99, 2, 42}, {100, 1, 12}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        const Bytes p = dataPacket(image, row.index);
        ASSERT_EQ(p.size(), row.size);
        EXPECT_EQ(p.front(), 0xF0);
        EXPECT_EQ(p.back(), 0xF7);
        EXPECT_EQ(
            Bytes(p.begin() + 3, p.begin() + 9),
            (Bytes{0x51, 0x54, 0x18, 0x00, std::uint8_t(row.r >> 7), std::uint8_t(row.r & 0x7F)}));
        const Bytes enc =
            encodeGroups(image.data.data() + row.index * 28,
                         std::min<std::size_t>(28, image.data.size() - row.index * 28));
        EXPECT_EQ(Bytes(p.begin() + 9, p.end() - 1), enc);
        const std::uint16_t sum = checksum(p.data() + 3, p.size() - 4);
        EXPECT_EQ(p[1], sum & 0x7F);
        EXPECT_EQ(p[2], (sum >> 7) & 0x7F);
    }
    // The sum is kept in 16 bits and sent in 14.
    Bytes big(600, 0x7F);
    EXPECT_EQ(checksum(big.data(), big.size()), std::uint16_t(600 * 0x7F));
}

TEST(FlashBytes, DiscoveryExchange) {
    const DeviceHeader h = {0x11, 0x22, 0x33, 0x44, 0x55};
    EXPECT_EQ(discoveryRequest(h), (Bytes{0xF0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x00, 0x00, 0xF7}));
    struct Row {
        Bytes reply;
        bool accepted;
        unsigned version;
        std::uint8_t mode;
    } rows[] = {
        {{0xF0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x01, 0x4D, 0x02, 0xF7}, true, 205, 2},
        {{0xF0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x00, 0x64, 0x01, 0xF7}, true, 100, 1},
        {{0xF0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x00, 0x64, 0x03, 0xF7}, false, 0, 0},
        {{0xF0, 0x11, 0x22, 0x33, 0x44, 0x56, 0x00, 0x64, 0x02, 0xF7}, false, 0, 0},
        {{0xF0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x00, 0x64, 0x02}, false, 0, 0},
        {{0xF0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x00, 0x64, 0x02, 0x00, 0xF7}, false, 0, 0},
        {{0xF0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x00, 0x64, 0x02, 0xF0}, false, 0, 0},
    };
    for (const Row& r : rows) {
        auto parsed = parseDiscoveryReply(r.reply.data(), r.reply.size(), h);
        ASSERT_EQ(parsed.has_value(), r.accepted);
        if (!parsed) continue;
        EXPECT_EQ(parsed->version, r.version);
        EXPECT_EQ(parsed->mode, r.mode);
    }
    EXPECT_EQ(deviceVersionText(100), std::nullopt);
    EXPECT_EQ(deviceVersionText(205), "2.05");
    EXPECT_EQ(deviceVersionText(105), "1.05");
    EXPECT_EQ(deviceVersionText(7), "0.07");
    EXPECT_EQ(deviceVersionText(16383), "163.83");

    EXPECT_EQ(classify(midi::packShort(0x90, 0x51, 0x54)), Answer::Ack);
    EXPECT_EQ(classify(0x545190), Answer::Ack);
    EXPECT_EQ(classify(0x6190), Answer::Nak);
    for (std::uint32_t other :
         {midi::packShort(0x91, 0x51, 0x54), midi::packShort(0x80, 0x51, 0x54),
          midi::packShort(0x90, 0x51, 0x53), midi::packShort(0x90, 0x61, 0x01), 0u})
        EXPECT_EQ(classify(other), Answer::None);
}

// The transfer as a script: what the controller answers, and what the session sends.
class FlashScript : public ::testing::Test {
protected:
    void start(Bytes data) {
        image = imageOf(std::move(data));
        session = std::make_unique<FlashSession>(image);
        record(session->start());
    }
    void answer(Answer a) { record(session->onAnswer(a)); }
    void timeout() { record(session->onTimeout()); }
    void record(const FlashSession::Step& step) {
        lastSent = step.send;
        if (!step.send.empty()) sent.push_back(step.send);
        notices.insert(notices.end(), step.notices.begin(), step.notices.end());
        if (step.progress) progress.push_back(*step.progress);
    }
    FirmwareImage image;
    std::unique_ptr<FlashSession> session;
    std::vector<Bytes> sent;
    Bytes lastSent;
    std::vector<std::string> notices;
    std::vector<unsigned> progress;
};

TEST_F(FlashScript, OneByteImage) {
    start({0x05});
    EXPECT_EQ(lastSent, startCommand(1));
    answer(Answer::Ack);
    EXPECT_EQ(lastSent,
              (Bytes{0xF0, 0x43, 0x01, 0x51, 0x54, 0x18, 0x00, 0x00, 0x01, 0x00, 0x05, 0xF7}));
    EXPECT_FALSE(session->done());
    answer(Answer::Ack);
    EXPECT_TRUE(lastSent.empty());
    EXPECT_EQ(session->state(), FlashSession::State::Finished);
    EXPECT_EQ(notices, (std::vector<std::string>{"Flash writing", "Update OK!",
                                                 "Please turn off the power and restart!"}));
    EXPECT_EQ(progress, (std::vector<unsigned>{1, 1}));
    answer(Answer::Ack);  // nothing after the end
    EXPECT_EQ(sent.size(), 2u);
}

TEST_F(FlashScript, NakRepeatsThePacketAndKeepsTheProgress) {
    start(ramp(28 * 10));
    answer(Answer::Nak);  // before any packet: packet 0
    EXPECT_EQ(lastSent, dataPacket(image, 0));
    for (int i = 0; i < 5; ++i) answer(Answer::Ack);
    EXPECT_EQ(lastSent, dataPacket(image, 5));
    EXPECT_EQ(progress.back(), 6u);
    const std::size_t positions = progress.size();
    answer(Answer::Nak);
    EXPECT_EQ(lastSent, dataPacket(image, 5));
    EXPECT_EQ(progress.size(), positions);
    answer(Answer::Ack);
    EXPECT_EQ(lastSent, dataPacket(image, 6));
    EXPECT_EQ(session->blockIndex(), 7u);
}

TEST_F(FlashScript, RepeatsAreBoundedForSilenceAndForRefusal) {
    struct Row {
        bool silent;
        const char* notice;
    } rows[] = {{true, kNoAnswerNotice}, {false, kRefusedNotice}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.notice);
        sent.clear();
        notices.clear();
        start(ramp(28 * 4));
        answer(Answer::Ack);
        answer(Answer::Ack);  // packet 1 is out
        // A time-out right at the start command repeats the start command.
        for (int i = 0; i < 40 && !session->done(); ++i)
            row.silent ? timeout() : answer(Answer::Nak);
        EXPECT_EQ(session->state(), FlashSession::State::Failed);
        EXPECT_EQ(notices.back(), row.notice);
        // Packet 1: its first send and 15 repeats, 16 in all.
        EXPECT_EQ(std::count(sent.begin(), sent.end(), dataPacket(image, 1)), 16);
        EXPECT_EQ(std::count(notices.begin(), notices.end(), "Update OK!"), 0);
    }
    // Answers reset the count: fifteen repeats before each packet never give up.
    start(ramp(28 * 3));
    for (int packet = 0; packet < 4; ++packet) {
        for (int i = 0; i < 15; ++i) answer(Answer::Nak);
        answer(Answer::Ack);
    }
    EXPECT_EQ(session->state(), FlashSession::State::Finished);
}

// ACK and NAK carry no packet number: after a repeat, every answer the loader may still give to
// the same message is taken before the next packet goes out, so a late answer is never counted
// as the answer to the next packet. Each row: what answers packet 2 (sent once, then again after
// a time-out); packet 3 goes out only after the last of them.
TEST_F(FlashScript, LateAndRepeatedAnswersAreCountedOnce) {
    enum Event { Ack, Nak, Timeout };
    struct Row {
        const char* what;
        std::vector<Event> events;  // after packet 2 was sent twice
        int sendsOfPacket2;
    } rows[] = {
        {"late: the first send's ACK, then the repeat's", {Ack, Ack}, 2},
        {"the first send lost: one ACK, then its wait", {Ack, Timeout}, 2},
        {"a late NAK, then the repeat's ACK", {Nak, Ack}, 2},
        {"the repeat's ACK, then a late NAK for it", {Ack, Nak}, 2},
        {"both refused: a third send, then its ACK", {Nak, Nak, Ack}, 3},
        {"a late NAK, the repeat lost: a third send, its ACK, a wait",
         {Nak, Timeout, Ack, Timeout},
         3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        sent.clear();
        start(ramp(28 * 6));
        answer(Answer::Ack);
        answer(Answer::Ack);
        answer(Answer::Ack);  // packet 2 is out
        timeout();            // and again
        ASSERT_EQ(lastSent, dataPacket(image, 2));
        for (std::size_t i = 0; i < row.events.size(); ++i) {
            EXPECT_EQ(std::count(sent.begin(), sent.end(), dataPacket(image, 3)), 0)
                << "packet 3 went out early, before event " << i;
            row.events[i] == Ack   ? answer(Answer::Ack)
            : row.events[i] == Nak ? answer(Answer::Nak)
                                   : timeout();
        }
        EXPECT_EQ(lastSent, dataPacket(image, 3));
        EXPECT_EQ(std::count(sent.begin(), sent.end(), dataPacket(image, 2)), row.sendsOfPacket2);
        // From here the loader answers each packet once: the transfer ends only on the ACK of
        // the last packet, not one ACK early.
        answer(Answer::Ack);  // packet 4
        answer(Answer::Ack);  // packet 5, the last
        EXPECT_EQ(session->state(), FlashSession::State::Writing);
        answer(Answer::Ack);
        EXPECT_EQ(session->state(), FlashSession::State::Finished);
    }
}

TEST_F(FlashScript, TheStartCommandWaitsLongerThanAPacket) {
    start(ramp(10));
    const Limits limits;
    EXPECT_EQ(session->waitMs(), limits.startTimeoutMs);
    EXPECT_GE(limits.startTimeoutMs, 3 * limits.replyTimeoutMs) << "room for a slow erase";
    // A start command that still goes unanswered is sent again; a loader that restarts and
    // answers both gets packet 0 once, after its second answer.
    timeout();
    EXPECT_EQ(lastSent, startCommand(1));
    answer(Answer::Ack);
    EXPECT_EQ(sent.size(), 2u) << "nothing new before the second answer or the wait";
    answer(Answer::Ack);
    EXPECT_EQ(lastSent, dataPacket(image, 0));
    EXPECT_EQ(session->waitMs(), limits.replyTimeoutMs);
    // Sent three times and answered once: the two answers still due each get a whole wait (one of
    // them may be lost, and the other come a wait after it).
    start(ramp(10));
    timeout();
    timeout();
    answer(Answer::Ack);
    EXPECT_EQ(session->waitMs(), 2 * limits.startTimeoutMs);
    answer(Answer::Ack);
    EXPECT_EQ(session->waitMs(), limits.startTimeoutMs);
    timeout();
    EXPECT_EQ(lastSent, dataPacket(image, 0));
    sent.clear();
    // A start command never answered is given up after its sends.
    start(ramp(10));
    for (int i = 0; i < 10 && !session->done(); ++i) timeout();
    EXPECT_EQ(session->state(), FlashSession::State::Failed);
    EXPECT_EQ(session->failure(), FlashSession::Failure::NoAnswer);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), startCommand(1)), limits.maxStartSends);
}

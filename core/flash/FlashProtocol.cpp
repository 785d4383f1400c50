// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/flash/FlashProtocol.h"

#include <algorithm>
#include <cstdio>

#include "midi/MidiPorts.h"
#include "midi/Trace.h"

namespace tovrel::flash {

const char* const kNoAnswerNotice = "ERROR:: MIDI device does not answer!!!";
const char* const kRefusedNotice = "ERROR:: MIDI device refuses the data!!!";
const char* const kFlashWritingNotice = "Flash writing";
const char* const kUpdateOkNotice = "Update OK!";

namespace {
constexpr std::uint8_t kCommand[] = {0x51, 0x54, 0x18};

// Highest group first: 1000 becomes 0, 7, 104, as 7 * 128 + 104 = 1000. Bits above the 21st would
// be lost; kMaxDataLength keeps an accepted image's count below that.
void putCount(Bytes& out, unsigned n) {
    out.push_back(std::uint8_t((n >> 14) & 0x7F));
    out.push_back(std::uint8_t((n >> 7) & 0x7F));
    out.push_back(std::uint8_t(n & 0x7F));
}
}  // namespace

// The whole message must match. The same key with another velocity is None, which onAnswer()
// ignores without counting it.
Answer classify(std::uint32_t packed) {
    if (packed == midi::packShort(0x90, 0x51, 0x54)) return Answer::Ack;
    if (packed == midi::packShort(0x90, 0x61, 0x00)) return Answer::Nak;
    return Answer::None;
}

Bytes discoveryRequest(const DeviceHeader& header) {
    Bytes out{0xF0};
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), {0x00, 0x00, 0xF7});
    return out;
}

std::optional<DiscoveryReply> parseDiscoveryReply(const std::uint8_t* d, std::size_t size,
                                                  const DeviceHeader& header) {
    if (!d || size != 10 || d[0] != 0xF0 || d[9] != 0xF7) return std::nullopt;
    for (int i = 0; i < 5; ++i)
        if (d[1 + i] != header[i]) return std::nullopt;
    if (d[8] != 1 && d[8] != 2) return std::nullopt;
    // Bytes 1 and 77 give 128 + 77 = 205, which deviceVersionText() shows as "2.05".
    return DiscoveryReply{unsigned(d[6]) * 128 + d[7], d[8]};
}

std::optional<std::string> deviceVersionText(unsigned version) {
    if (version == 100) return std::nullopt;
    char text[32];
    std::snprintf(text, sizeof text, "%u.%02u", version / 100, version % 100);
    return std::string(text);
}

std::string headerText(const DeviceHeader& header) {
    std::string text;
    for (std::uint8_t b : header) text += b >= 0x20 && b < 0x7F ? char(b) : '.';
    return text + " (" + midi::hexBytes(header.data(), header.size()) + ")";
}

Bytes startCommand(unsigned blockCount) {
    Bytes out{0xF0};
    out.insert(out.end(), std::begin(kCommand), std::end(kCommand));
    putCount(out, blockCount);
    out.insert(out.end(), {0x29, 0xF7});
    return out;
}

Bytes encodeGroups(const std::uint8_t* data, std::size_t size) {
    Bytes out;
    out.reserve((size + 6) / 7 * 8);
    for (std::size_t g = 0; g < size; g += 7) {
        const std::size_t n = size - g < 7 ? size - g : 7;
        std::uint8_t tops = 0;
        // For 81 02 FF the first and third top bits are set: 40 + 10 = 50 (hex), so the group goes
        // out as 50 01 02 7F.
        for (std::size_t i = 0; i < n; ++i)
            if (data[g + i] & 0x80) tops |= std::uint8_t(0x40 >> i);
        out.push_back(tops);
        for (std::size_t i = 0; i < n; ++i) out.push_back(data[g + i] & 0x7F);
    }
    return out;
}

std::uint16_t checksum(const std::uint8_t* data, std::size_t size) {
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < size; ++i) sum = std::uint16_t(sum + data[i]);
    return sum;
}

Bytes dataPacket(const FirmwareImage& image, unsigned blockIndex) {
    const std::size_t offset = std::size_t(blockIndex) * kDataBytesPerPacket;
    // The last packet may be short: a 30-byte image has 28 bytes in packet 0 and 2 in packet 1. It
    // is not padded.
    const std::size_t n =
        offset < image.data.size()
            ? std::min<std::size_t>(kDataBytesPerPacket, image.data.size() - offset)
            : 0;
    // The two zeros hold the checksum's place until the bytes it covers are written.
    Bytes out{0xF0, 0x00, 0x00};
    out.insert(out.end(), std::begin(kCommand), std::end(kCommand));
    putCount(out, image.blockCount - blockIndex);
    Bytes encoded = encodeGroups(image.data.data() + offset, n);
    out.insert(out.end(), encoded.begin(), encoded.end());
    // Covers the command, the count and the encoded bytes, not F0, the checksum itself or F7. The
    // low group goes first, unlike in putCount(): a sum of 300 is sent as 44, 2.
    const std::uint16_t sum = checksum(out.data() + 3, out.size() - 3);
    out[1] = sum & 0x7F;
    out[2] = (sum >> 7) & 0x7F;
    out.push_back(0xF7);
    return out;
}

// Keeps a reference to the image, not a copy, so the image must outlive the session.
FlashSession::FlashSession(const FirmwareImage& image, Limits limits)
    : image_(image), limits_(limits) {}

int FlashSession::waitMs() const {
    const int wait = current_ == -1 ? limits_.startTimeoutMs : limits_.replyTimeoutMs;
    // Acknowledged, with sends still unanswered: each of them gets a whole wait, since an answer
    // in between may have been lost.
    if (acked_ && answers_ < sends_) return wait * (sends_ - answers_);
    return wait;
}

// Starts the count of sends and answers afresh for a new message. The bytes stay in last_ so that
// resend() can repeat them unchanged.
void FlashSession::sendNew(Step& step, Bytes bytes, long index) {
    current_ = index;
    sends_ = 1;
    answers_ = 0;
    acked_ = false;
    last_ = std::move(bytes);
    step.send = last_;
}

// The limit includes the first send. The answers counted so far are kept, because an earlier send
// may still be answered after the repeat.
FlashSession::Step FlashSession::resend(Failure whenExhausted) {
    const int most = current_ == -1 ? limits_.maxStartSends : limits_.maxSends;
    if (sends_ >= most) return fail(whenExhausted);
    ++sends_;
    Step step;
    step.send = last_;
    return step;
}

FlashSession::Step FlashSession::fail(Failure why) {
    state_ = State::Failed;
    failure_ = why;
    Step step;
    step.notices.push_back(why == Failure::Refused ? kRefusedNotice : kNoAnswerNotice);
    return step;
}

FlashSession::Step FlashSession::start() {
    Step step;
    state_ = State::Writing;
    blockIndex_ = 0;
    sendNew(step, startCommand(image_.blockCount), -1);
    step.notices.push_back(kFlashWritingNotice);
    return step;
}

FlashSession::Step FlashSession::advance(bool acknowledged) {
    Step step;
    // The start command is -1, so packet 0 follows it. With two packets, the answer to packet 1
    // makes this 2 and ends the transfer.
    const unsigned next = current_ < 0 ? 0 : unsigned(current_) + 1;
    if (next >= image_.blockCount) {
        state_ = State::Finished;
        blockIndex_ = image_.blockCount;
        step.notices.push_back(kUpdateOkNotice);
        step.notices.push_back("Please turn off the power and restart!");
    } else {
        sendNew(step, dataPacket(image_, next), long(next));
        blockIndex_ = next + 1;
    }
    // Left unset when the start command was refused, since packet 0 then goes out without an ACK.
    if (acknowledged) step.progress = blockIndex_;
    return step;
}

FlashSession::Step FlashSession::onAnswer(Answer answer) {
    if (state_ != State::Writing || answer == Answer::None) return {};
    ++answers_;
    if (answer == Answer::Ack) acked_ = true;
    // Another send of the same message is still to be answered: take that answer (or let the
    // wait run out) before anything new goes out.
    if (answers_ < sends_) return {};
    // One ACK among the answers is enough: a NAK and an ACK to two sends move on to the next
    // packet.
    if (acked_) return advance(true);
    // Every send so far was refused. Before any packet that means packet 0; after one, the
    // same packet again.
    if (current_ == -1) return advance(false);
    return resend(Failure::Refused);
}

FlashSession::Step FlashSession::onTimeout() {
    if (state_ != State::Writing) return {};
    // Acknowledged, and the answers to its other sends did not come: they were lost.
    if (acked_) return advance(true);
    // With the default limits, a start command that is never answered goes out three times, 5000
    // ms apart, and the third time-out ends the session as Failed.
    return resend(Failure::NoAnswer);
}

}  // namespace tovrel::flash

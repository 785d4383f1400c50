// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes of the upgrade exchange and the flash transfer as a state object: it takes the
// controller's ACK, NAK or a time-out and answers with what to send next and what to report.
// Nothing here touches a port, a thread or a clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/flash/FirmwareImage.h"

namespace tovrel::flash {

// Note On, channel 1: key 51 velocity 54 asks for the next packet, key 61 velocity 0 for the
// same one again.
enum class Answer { None, Ack, Nak };
Answer classify(std::uint32_t packedShortMessage);

// F0 <header> 00 00 F7
Bytes discoveryRequest(const DeviceHeader& header);

struct DiscoveryReply {
    unsigned version = 0;   // byte 6 * 128 + byte 7
    std::uint8_t mode = 0;  // 1 or 2
};
// F0 <header> <version hi> <version lo> <mode 1|2> F7, exactly 10 bytes; anything else is
// not a reply to us.
std::optional<DiscoveryReply> parseDiscoveryReply(const std::uint8_t* data, std::size_t size,
                                                  const DeviceHeader& header);
// "2.05" for 205; nothing for 100, which leaves the shown version as it is.
std::optional<std::string> deviceVersionText(unsigned version);
// A device header for people: its printable characters and its bytes, "TOVRL (54 4F 56 52 4C)".
std::string headerText(const DeviceHeader& header);

// F0 51 54 18 <count in three 7-bit groups> 29 F7
Bytes startCommand(unsigned blockCount);

// Up to `maxBytes` data bytes from `data` in 7-bit groups: per group of up to 7 bytes, first a
// byte holding their top bits (bit 6 for the first byte, down to bit 0 for the seventh), then
// the bytes with their top bit cleared.
Bytes encodeGroups(const std::uint8_t* data, std::size_t size);
// Sum of the bytes, kept in 16 bits; the packet carries the low 14.
std::uint16_t checksum(const std::uint8_t* data, std::size_t size);
// Packet `blockIndex` of `image`: F0 <checksum lo> <checksum hi> 51 54 18 <r in three groups>
// <encoded bytes> F7 with r = blockCount - blockIndex.
Bytes dataPacket(const FirmwareImage& image, unsigned blockIndex);

struct Limits {
    int replyTimeoutMs = 1000;  // a packet unanswered this long is sent again
    int maxSends = 16;          // sends of one packet (first + repeats) before giving up
    // The loader may erase its flash before it answers the start command: that answer gets a
    // wait of its own, long enough that a slow erase is not met with a second start command.
    int startTimeoutMs = 5000;
    int maxStartSends = 3;
};

// One transfer: the start command, then one packet per ACK.
//
// ACK and NAK carry no packet number, so every answer is counted against the message that is
// out. A message sent n times (a repeat after a time-out, or after a NAK) may be answered up
// to n times: once when the first send or its answer was lost, twice when the loader was only
// slow and then answers the first send and the repeat in order. The session therefore moves
// on only when every send of the message has been answered, or, once one of them was
// acknowledged, when the message's own wait has passed without a further answer; a late
// answer to an earlier send is never taken for the answer to the next packet. What stays
// impossible to tell apart: an answer to a repeat that comes more than a whole wait after the
// answer before it looks exactly like the answer to the next packet.
class FlashSession {
public:
    enum class State { Idle, Writing, Finished, Failed };
    struct Step {
        Bytes send;                        // empty: nothing to send
        std::vector<std::string> notices;  // in order
        std::optional<unsigned> progress;  // new progress position
    };

    FlashSession(const FirmwareImage& image, Limits limits = {});

    Step start();
    Step onAnswer(Answer answer);
    // Nothing came within waitMs() of the last send or answer.
    Step onTimeout();

    enum class Failure { None, NoAnswer, Refused };

    State state() const { return state_; }
    Failure failure() const { return failure_; }
    bool done() const { return state_ == State::Finished || state_ == State::Failed; }
    // The packet to send next (the number of packets sent so far, counting each once).
    unsigned blockIndex() const { return blockIndex_; }
    const Limits& limits() const { return limits_; }
    // How long to wait for the next answer before calling onTimeout().
    int waitMs() const;

private:
    // The message out was answered: send the next packet, or end after the last.
    Step advance(bool acknowledged);
    void sendNew(Step& step, Bytes bytes, long index);
    Step resend(Failure whenExhausted);
    Step fail(Failure why);

    const FirmwareImage& image_;
    Limits limits_;
    State state_ = State::Idle;
    Failure failure_ = Failure::None;
    unsigned blockIndex_ = 0;
    Bytes last_;          // the message out
    long current_ = -2;   // -1: the start command; otherwise the packet number
    int sends_ = 0;       // sends of the message out
    int answers_ = 0;     // answers counted against it
    bool acked_ = false;  // one of them was an ACK
};

// Notices of the transfer's end when the controller stops answering or keeps refusing.
extern const char* const kNoAnswerNotice;
extern const char* const kRefusedNotice;
// Notices of the start of the writing and of its success; whoever watches the notices (a
// measurement) compares with these, never with a copy of the words.
extern const char* const kFlashWritingNotice;
extern const char* const kUpdateOkNotice;

}  // namespace tovrel::flash

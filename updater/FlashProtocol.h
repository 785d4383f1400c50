// The bytes of the upgrade exchange and the flash transfer as a state object: it takes the
// controller's ACK, NAK or a time-out and answers with what to send next and what to report.
// Nothing here touches a port, a thread or a clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FirmwareImage.h"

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
    int replyTimeoutMs = 1000;  // no answer within this: send the same message again
    int maxSends = 16;          // sends of one message (first + repeats) before giving up
};

// One transfer: the start command, then one packet per ACK.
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
    Step onTimeout();

    State state() const { return state_; }
    bool done() const { return state_ == State::Finished || state_ == State::Failed; }
    unsigned blockIndex() const { return blockIndex_; }
    const Limits& limits() const { return limits_; }

private:
    // Sends packet blockIndex_ and moves on, or ends the transfer after the last one.
    void sendPacket(Step& step);
    void send(Step& step, Bytes bytes, long index);
    Step fail(const char* notice);

    const FirmwareImage& image_;
    Limits limits_;
    State state_ = State::Idle;
    unsigned blockIndex_ = 0;
    Bytes last_;           // the message last sent
    long lastIndex_ = -2;  // -1: the start command; otherwise the packet number
    int sends_ = 0;        // sends of last_ in a row
};

// Notices of the transfer's end when the controller stops answering or keeps refusing.
extern const char* const kNoAnswerNotice;
extern const char* const kRefusedNotice;

}  // namespace tovrel::flash

// SPDX-License-Identifier: GPL-3.0-or-later
// The transfer against a loader whose answers carry no packet number, in every order of late,
// lost and refused messages the input can describe. The loader takes messages in the order they
// come, may be busy with one for a while (but, once free, gets to the next at once), and answers
// each with ACK or NAK, or not at all when the message or the answer is lost on the way. The
// property: the session reports success only when the loader holds every packet.
//
// Each step of the loader draws from the input: how long it is busy with the message (a new one up
// to three times its wait, so that the host sends it again while it waits; a repeat less than
// the wait, so that the answers to one message come within one wait of each other), whether the
// message arrives, whether it arrives damaged, and whether the answer arrives.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "core/flash/FirmwareImage.h"
#include "core/flash/FlashProtocol.h"

using namespace tovrel;
using flash::Answer;
using flash::FlashSession;

namespace {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    bool exhausted() const { return at_ >= size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_, at_ = 0;
};

struct AnswerInFlight {
    std::int64_t due;
    Answer answer;
};

// The loader's side, from the packet counts alone: a start command restarts it; the packet it
// waits for is taken, the one before it again is acknowledged, anything else refused.
struct Loader {
    unsigned blockCount = 0, next = 0;
    bool started = false;
    std::int64_t freeAt = 0;
    Bytes last;  // the message taken last

    Answer take(const Bytes& m, bool damaged) {
        if (m.size() == 9 && m[1] == 0x51) {  // start command
            blockCount = unsigned(m[4]) << 14 | unsigned(m[5]) << 7 | m[6];
            next = 0;
            started = true;
            return Answer::Ack;
        }
        if (damaged || !started) return Answer::Nak;
        const unsigned r = unsigned(m[6]) << 14 | unsigned(m[7]) << 7 | m[8];
        if (r == 0 || r > blockCount) return Answer::Nak;
        const unsigned got = blockCount - r;
        if (got == next) {
            ++next;
            return Answer::Ack;
        }
        if (next > 0 && got == next - 1) return Answer::Ack;
        return Answer::Nak;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    Input in(data, size);
    FirmwareImage image;
    image.data.assign(std::size_t(in.byte() % 40 + 1) * 28 - in.byte() % 28, 0x5A);
    image.blockCount = unsigned(blockCountFor(image.data.size()));
    const flash::Limits limits;
    FlashSession session(image, limits);

    Loader loader;
    std::deque<AnswerInFlight> toHost;
    std::int64_t now = 0;

    auto send = [&](const Bytes& message, int waitMs) {
        if (message.empty()) return;
        const std::uint8_t b = in.byte();
        if (b % 16 == 15) return;  // lost on the way
        // Often not busy at all; a new message for up to three waits, a repeat for less than one.
        const bool repeat = message == loader.last;
        const int most = repeat ? waitMs - 10 : 3 * waitMs;
        const int busy = b % 4 == 0 ? (int(in.byte()) << 8 | in.byte()) % most : 0;
        const bool damaged = b % 16 == 14;
        loader.last = message;
        // The loader works through what came in order; its answer leaves when it is done.
        const std::int64_t arrives = now + 1 + (b >> 6);
        loader.freeAt = std::max(arrives, loader.freeAt) + busy;
        const Answer a = loader.take(message, damaged);
        if (in.byte() % 16 == 15) return;  // the answer is lost
        toHost.push_back(AnswerInFlight{loader.freeAt + 1, a});
    };
    auto apply = [&](const FlashSession::Step& step) { send(step.send, session.waitMs()); };

    apply(session.start());
    std::int64_t lastEvent = now;
    for (int steps = 0; !session.done() && steps < 100000; ++steps) {
        const std::int64_t deadline = lastEvent + session.waitMs();
        if (!toHost.empty() && toHost.front().due <= deadline) {
            now = std::max(now, toHost.front().due);
            const Answer a = toHost.front().answer;
            toHost.pop_front();
            lastEvent = now;
            apply(session.onAnswer(a));
        } else {
            now = deadline;
            lastEvent = now;
            apply(session.onTimeout());
        }
    }
    if (session.state() == FlashSession::State::Finished &&
        (!loader.started || loader.next != image.blockCount ||
         loader.blockCount != image.blockCount))
        __builtin_trap();  // success reported for an image the loader does not hold
    return 0;
}

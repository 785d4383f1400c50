// SPDX-License-Identifier: GPL-3.0-or-later
// The shared detection schedule on the in-memory bus in virtual time, run with the parameters
// its two users give it: the editor's link (every output asked in one round; any answer since
// the link was reset counts and ends the wait) and the updater (each output in turn; only a
// reply after this request ends the wait; a first "restarting" answer releases the port, and
// the next attempt starts afresh).
#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "core/link/Detection.h"
#include "midi/VirtualMidiBus.h"
#include "tests/support/CaseNames.h"

using namespace tovrel::midi;
using Bytes = std::vector<std::uint8_t>;

namespace {

const Bytes kIdentifyRequest = {0xF0, 0x7E, 0x00, 0x08, 0x02, 0xF7};
const Bytes kDiscoveryRequest = {0xF0, 'S', 'K', 'L', 'D', 0x01, 0x00, 0x00, 0xF7};

// Answers `request` with a SysEx reply after `delayMs`, every time it is asked.
class AnsweringPeer : public MidiPeer {
public:
    AnsweringPeer(Bytes request, int delayMs) : request_(std::move(request)), delayMs_(delayMs) {}
    void receive(const Bytes& message, PeerOutput& out) override {
        if (message == request_) out.send({0xF0, 0x01, 0x02, 0xF7}, delayMs_);
    }

private:
    Bytes request_;
    int delayMs_;
};

enum class User { Editor, Updater };

struct Row {
    const char* what;
    User user;
    int plainPairs;     // port pairs with nothing behind them, before the controller's
    int answerDelayMs;  // -1: no controller at all
    bool restarts;      // the controller's first answer says it restarts (updater)
    bool elevenMore;    // eleven outputs more: more than the limit allows
    bool cancelled;     // cancelled before the detection starts
    ProbeEnd end;       // how the last attempt ended
    std::vector<std::pair<std::int64_t, unsigned>> sends;  // {time, output} of each request
    std::vector<std::int64_t> countReads;
    std::int64_t endMs;
};

// What a user of the engine keeps: the answer state its input callback writes.
struct UserSide {
    std::mutex mutex;
    std::condition_variable changed;
    int answerPort = 0;    // input + 1 of the last SysEx answer
    unsigned replies = 0;  // SysEx answers so far
    bool cancelled = false;
    int releases = 0;  // the updater's "restarting" answer is acted on once
};

}  // namespace

namespace {

// clang-format off
const Row kSchedules[] = {
    // what, user, plain pairs, answer delay, restarts, eleven more, cancelled,
    // how the last attempt ended, {time, output} of each request, count reads, end time
    {"editor: the controller on output 3 of 3, in one round",
     User::Editor, 2, 0, false, false, false,
     ProbeEnd::Taken, {{0, 0}, {0, 1}, {0, 2}}, {0}, 0},
    {"editor: the answer ends the round's wait",
     User::Editor, 2, 30, false, false, false,
     ProbeEnd::Taken, {{0, 0}, {0, 1}, {0, 2}}, {0}, 30},
    {"editor: a late answer ends the next round's wait at once",
     User::Editor, 0, 100, false, false, false,
     ProbeEnd::Taken, {{0, 0}, {1050, 0}}, {0, 1050}, 1050},
    {"updater: a late answer counts, but the wait is for a reply to this request",
     User::Updater, 0, 100, false, false, false,
     ProbeEnd::Kept, {{10, 0}, {1070, 0}}, {0, 1060}, 1120},
    {"updater: the first answer releases the port, the next attempt keeps it",
     User::Updater, 0, 0, true, false, false,
     ProbeEnd::Kept, {{10, 0}, {2020, 0}}, {0, 2010}, 2020},
    {"no device: ten reads a second apart, one attempt",
     User::Editor, 0, -1, false, false, false,
     ProbeEnd::NoInputDevice, {}, {0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000},
     9000},
    {"eleven outputs: nothing is sent",
     User::Updater, 0, 0, false, true, false,
     ProbeEnd::TooManyDevices, {}, {0}, 0},
    {"nobody answers: ten attempts a second apart",
     User::Updater, 1, -1, false, false, false,
     ProbeEnd::AllTried,
     {{10, 0}, {1070, 0}, {2130, 0}, {3190, 0}, {4250, 0}, {5310, 0}, {6370, 0}, {7430, 0},
      {8490, 0}, {9550, 0}},
     {0, 1060, 2120, 3180, 4240, 5300, 6360, 7420, 8480, 9540}, 9600},
    {"cancelled: nothing is sent",
     User::Editor, 0, 0, false, false, true,
     ProbeEnd::Cancelled, {}, {0}, 0},
};
// clang-format on

class DetectionSchedule : public ::testing::TestWithParam<Row> {};

}  // namespace

TEST_P(DetectionSchedule, WithEachUsersParameters) {
    const Row& row = GetParam();
    VirtualClock clock;
    VirtualMidiBus bus(clock);
    UserSide user;
    const Bytes& request = row.user == User::Editor ? kIdentifyRequest : kDiscoveryRequest;
    for (int i = 0; i < row.plainPairs; ++i) {
        bus.addInput("plain");
        bus.addOutput("plain");
    }
    if (row.answerDelayMs >= 0) {
        const unsigned in = bus.addInput("controller"), out = bus.addOutput("controller");
        bus.attach(out, in, std::make_shared<AnsweringPeer>(request, row.answerDelayMs));
    }
    for (int i = 0; i < (row.elevenMore ? 11 : 0); ++i) bus.addOutput("extra");
    user.cancelled = row.cancelled;

    Detection detection(bus, clock, user.mutex, user.changed, [&] { return user.cancelled; });
    DetectionParams p;
    p.request = request;
    p.allAtOnce = row.user == User::Editor;
    p.closeInputs = [&] {
        for (unsigned d = 0; d < 10; ++d)
            if (bus.isInputOpen(d)) bus.closeInput(d);
    };
    p.openInput = [&](unsigned d) {
        return bus.openInput(d, [&user, d](const MidiMessage& m) {
            if (!m.isSysEx) return;
            {
                std::lock_guard<std::mutex> g(user.mutex);
                user.answerPort = int(d) + 1;
                ++user.replies;
            }
            user.changed.notify_all();
        });
    };
    if (row.user == User::Editor) {
        p.awaitAnswer = [&](unsigned) {
            return std::function<bool()>([&] { return user.answerPort != 0; });
        };
        p.verdict = [&](unsigned) {
            std::lock_guard<std::mutex> g(user.mutex);
            return user.answerPort != 0 ? PortVerdict::Taken : PortVerdict::TryNext;
        };
    } else {
        p.awaitAnswer = [&](unsigned) {
            const unsigned before = user.replies;
            return std::function<bool()>([&user, before] { return user.replies != before; });
        };
        p.verdict = [&](unsigned) {
            std::lock_guard<std::mutex> g(user.mutex);
            if (user.replies == 0) return PortVerdict::TryNext;
            return row.restarts && user.releases++ == 0 ? PortVerdict::Release : PortVerdict::Keep;
        };
    }

    ProbeEnd end = ProbeEnd::AllTried;
    detection.repeat(
        10,
        [&] {
            const ProbeResult r = detection.probe(p);
            end = r.end;
            if (r.end == ProbeEnd::Kept || r.end == ProbeEnd::Taken) return 0;
            // After a release the updater lets the controller restart before the next try.
            if (r.end == ProbeEnd::Released && !detection.pause(1000)) return -1;
            return r.end == ProbeEnd::AllTried || r.end == ProbeEnd::Released ? 1 : -1;
        },
        [](int r) { return r == 1; }, -1);

    EXPECT_EQ(end, row.end);
    std::vector<std::pair<std::int64_t, unsigned>> sends;
    for (const auto& s : bus.sent()) {
        EXPECT_EQ(s.bytes, request);
        sends.emplace_back(s.timeMs, s.output);
    }
    EXPECT_EQ(sends, row.sends);
    EXPECT_EQ(bus.countReads(), row.countReads);
    EXPECT_EQ(clock.nowMs(), row.endMs);
    EXPECT_EQ(bus.isOutputOpen(), row.end == ProbeEnd::Kept) << "only a kept port stays open";
    p.closeInputs();
}

INSTANTIATE_TEST_SUITE_P(Cases, DetectionSchedule, ::testing::ValuesIn(kSchedules),
                         tovrel::testsupport::namedBy(kSchedules, &Row::what));

// A failed open or send moves on to the next output at once; a cancel ends the answer wait at
// once and the attempt with the port closed.
TEST(DetectionEngine, FailuresAndCancelMoveOnOrEnd) {
    VirtualClock clock;
    VirtualMidiBus bus(clock);
    UserSide user;
    bus.addInput("in");
    for (int o = 0; o < 3; ++o) bus.addOutput("out " + std::to_string(o));
    bus.setOutputOpenFails(0, true);
    Detection detection(bus, clock, user.mutex, user.changed, [&] { return user.cancelled; });
    std::vector<unsigned> openFailed, verdicts;
    DetectionParams p;
    p.request = kIdentifyRequest;
    p.closeInputs = [] {};
    p.openInput = [](unsigned) { return true; };
    p.outputOpenFailed = [&](unsigned o) { openFailed.push_back(o); };
    p.awaitAnswer = [&](unsigned) {
        // Called under the user's mutex: a cancel from elsewhere comes with the request to
        // output 2 of the second attempt.
        if (bus.sent().size() == 1) user.cancelled = true;
        return std::function<bool()>([] { return false; });
    };
    p.verdict = [&](unsigned o) {
        verdicts.push_back(o);
        return PortVerdict::TryNext;
    };
    bus.setSendFails(true);
    ProbeResult r = detection.probe(p);
    EXPECT_EQ(r.end, ProbeEnd::AllTried);
    EXPECT_EQ(openFailed, std::vector<unsigned>{0});
    EXPECT_TRUE(verdicts.empty()) << "no verdict on a port whose send failed";
    EXPECT_EQ(clock.nowMs(), 20) << "10 ms before each of two sends, no answer wait";

    bus.setSendFails(false);
    r = detection.probe(p);
    EXPECT_EQ(r.end, ProbeEnd::Cancelled);
    EXPECT_EQ(r.output, 2u);
    EXPECT_EQ(verdicts, std::vector<unsigned>{1}) << "output 1 asked and closed, then the cancel";
    EXPECT_EQ(bus.sent().size(), 2u);
    EXPECT_FALSE(bus.isOutputOpen());
    EXPECT_EQ(clock.nowMs(), 20 + 10 + 50 + 10) << "the cancel ends the answer wait at once";
}

// In one round an output that cannot be opened is reported and the others are asked; the wait
// lasts as long as asking them in turn would have listened, and a cancel ends it at once.
TEST(DetectionEngine, OneRoundReportsFailuresAndEndsOnCancel) {
    VirtualClock clock;
    VirtualMidiBus bus(clock);
    UserSide user;
    const unsigned in = bus.addInput("in");
    for (int o = 0; o < 3; ++o) bus.addOutput("out " + std::to_string(o));
    bus.setOutputOpenFails(0, true);
    Detection detection(bus, clock, user.mutex, user.changed, [&] { return user.cancelled; });
    std::vector<unsigned> openFailed, asked, verdicts;
    DetectionParams p;
    p.request = kIdentifyRequest;
    p.allAtOnce = true;
    p.closeInputs = [] {};
    // What comes in on the input stands for the user cancelling from another thread.
    p.openInput = [&](unsigned d) {
        return bus.isInputOpen(d) || bus.openInput(d, [&user](const MidiMessage&) {
            {
                std::lock_guard<std::mutex> g(user.mutex);
                user.cancelled = true;
            }
            user.changed.notify_all();
        });
    };
    p.outputOpenFailed = [&](unsigned o) { openFailed.push_back(o); };
    p.awaitAnswer = [&](unsigned o) {
        asked.push_back(o);
        return std::function<bool()>([] { return false; });
    };
    p.verdict = [&](unsigned o) {
        verdicts.push_back(o);
        return PortVerdict::TryNext;
    };
    ProbeResult r = detection.probe(p);
    EXPECT_EQ(r.end, ProbeEnd::AllTried);
    EXPECT_EQ(asked, (std::vector<unsigned>{0, 1, 2}));
    EXPECT_EQ(openFailed, std::vector<unsigned>{0});
    EXPECT_EQ(verdicts, std::vector<unsigned>{2}) << "one verdict for the round";
    EXPECT_EQ(bus.sent().size(), 2u);
    EXPECT_EQ(clock.nowMs(), 50 + 60) << "two outputs asked: 50 ms, and 60 for the second";

    bus.inject(in, {0x90, 0x40, 0x7F}, 30);
    r = detection.probe(p);
    EXPECT_EQ(r.end, ProbeEnd::Cancelled);
    EXPECT_EQ(verdicts.size(), 1u) << "no verdict after a cancel";
    EXPECT_FALSE(bus.isOutputOpen());
    EXPECT_EQ(clock.nowMs(), 110 + 30) << "the cancel ends the round's wait at once";
    bus.closeInput(in);
}

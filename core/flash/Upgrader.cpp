// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/flash/Upgrader.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "midi/PortsByName.h"
#include "midi/Trace.h"

namespace tovrel {

using midi::PortVerdict;
using midi::ProbeEnd;
using midi::traceStep;

namespace {
// Patterns with a single %d leave `b` unused. snprintf cuts the text at 159 characters and ends it
// with a zero, so an overlong message is shortened instead of overrunning the buffer.
std::string format(const char* pattern, int a, int b = 0) {
    char text[160];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

// What goes out now, for the trace: `lastSent` is the session's packet count at the last send
// (-1 before the start command).
std::string sendText(const flash::FlashSession& s, const FirmwareImage& image, long lastSent) {
    // Index 0 stands for the start command, so packets are counted from 1 in the trace. With
    // `lastSent` 3, index 3 gives "packet 3 of n again" and index 4 gives "packet 4 of n".
    const unsigned k = s.blockIndex();
    const std::string n = std::to_string(image.blockCount);
    if (k == 0) return lastSent < 0 ? "start command (" + n + " packets)" : "start command again";
    return "packet " + std::to_string(k) + " of " + n + (long(k) == lastSent ? " again" : "");
}
}  // namespace

// detection_ borrows this object's mutex, condition variable and stop flag, which are declared
// before it in the class so that they exist when it is built. One requestStop() therefore reaches
// both its waits and the ones made here.
Upgrader::Upgrader(midi::MidiPorts& ports, midi::Clock& clock, UpgradeView& view,
                   flash::Limits limits)
    : ports_(ports),
      clock_(clock),
      view_(view),
      limits_(limits),
      detection_(
          ports, clock, mutex_, cv_, [this] { return stop_; }, midi::DetectionTiming{kMaxPorts}) {}

// No thread is joined here, so runUpgrade has to have returned before the object goes away.
Upgrader::~Upgrader() {
    requestStop();
    closePorts();
}

// Inputs are closed by their open flags, the output without asking. runUpgrade ends by closing the
// inputs alone, so an output it chose can stay open until this call.
void Upgrader::closePorts() {
    closeInputs();
    ports_.closeOutput();
}

void Upgrader::requestStop() {
    {
        // Set under the mutex: otherwise a waiter that has just tested its condition, but does not
        // sleep yet, would miss the wake-up. Nothing in this class clears the flag again.
        std::lock_guard<std::mutex> g(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
}

UpgradeState Upgrader::state() const {
    std::lock_guard<std::mutex> g(mutex_);
    return state_;
}

void Upgrader::notice(const std::string& text) {
    view_.notice(text);
}

void Upgrader::closeInputs() {
    std::array<bool, kMaxPorts> open;
    {
        // Copying and clearing the flags under one lock makes a second call find nothing left to
        // close.
        std::lock_guard<std::mutex> g(mutex_);
        open = inputOpen_;
        inputOpen_.fill(false);
    }
    // Not under the mutex: closing waits for a callback in progress, which takes it.
    for (unsigned d = 0; d < kMaxPorts; ++d)
        if (open[d]) ports_.closeInput(d);
}

void Upgrader::resetUpgrade() {
    // Inputs go first: a callback still running for the old upgrade could otherwise fill the
    // fields again after they are cleared. The reply counters are left as they are, since they are
    // compared for a change and not for their value.
    closeInputs();
    {
        std::lock_guard<std::mutex> g(mutex_);
        modeOnePort_ = modeTwoPort_ = 0;
        state_ = UpgradeState::Idle;
        answers_.clear();
    }
    chosenOutput_ = 0;
    // -1 means that no discovery request has gone out yet; awaitAnswer puts in the time of the
    // first one, and it holds over the repeated attempts.
    firstAskMs_ = -1;
    modeOneSeen_ = false;
    view_.progressPosition(0);
}

// Runs on the MIDI callback thread. SysEx is taken as a discovery reply, short messages as ACK or
// NAK; both are left under the mutex for the worker, which is then woken.
void Upgrader::upgradeInputCallback(unsigned slot, const midi::MidiMessage& m) {
    std::optional<std::string> version;
    const std::int64_t now = clock_.nowMs();  // read before the lock: the clock has its own
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (!m.isSysEx) {
            const flash::Answer a = flash::classify(m.packed);
            // Answers outside the transfer are dropped, so an ACK heard during discovery cannot
            // count for the start command later.
            if (state_ != UpgradeState::Writing || a == flash::Answer::None) return;
            answers_.push_back(a);
        } else {
            auto reply = flash::parseDiscoveryReply(m.data, m.size, header_);
            if (!reply) return;
            version = flash::deviceVersionText(reply->version);
            (reply->mode == 2 ? modeTwoPort_ : modeOnePort_) = int(slot) + 1;
            if (reply->mode == 2) {
                // loaderAnswersAlone needs both: the time, to work out how long late replies may
                // still come, and the count, to recognise a fresh one.
                modeTwoAtMs_ = now;
                ++modeTwoReplies_;
            }
            ++discoveryReplies_;
        }
    }
    cv_.notify_all();
    // Called after the lock is released: a view that asks for state() from here would otherwise
    // block on the mutex this thread holds.
    if (version) view_.deviceVersion(*version);
}

// detection_.probe walks the ports and calls back into the functions set up here, which open the
// inputs, watch for replies and judge each output asked. Its end is then turned into the return
// code, where a value above 0 makes runUpgrade try again.
int Upgrader::discoverPorts() {
    midi::DetectionParams p;
    {
        std::lock_guard<std::mutex> g(mutex_);
        p.request = flash::discoveryRequest(header_);
    }
    p.closeInputs = [this] { closeInputs(); };
    p.openInput = [this](unsigned d) {
        if (!ports_.openInput(
                d, [this, d](const midi::MidiMessage& m) { upgradeInputCallback(d, m); })) {
            notice(format("Open MIDI In %d error", int(d)));
            return false;
        }
        std::lock_guard<std::mutex> g(mutex_);
        // Marked after a successful open, so closeInputs leaves the failed ones alone.
        inputOpen_[d] = true;
        if (d < kMaxPorts) inputNames_[d] = ports_.inputName(d);
        return true;
    };
    p.outputOpenFailed = [this](unsigned o) { notice(format("Open MIDI Out %d error", int(o))); };
    // A discovery reply that comes after this request ends the wait. Which output a loader's
    // reply belongs to is the verdict's question: a late reply answers an earlier request.
    askedOutputs_.clear();
    p.awaitAnswer = [this](unsigned o) {
        if (firstAskMs_ < 0) firstAskMs_ = clock_.nowMs();
        if (std::find(askedOutputs_.begin(), askedOutputs_.end(), o) == askedOutputs_.end())
            askedOutputs_.push_back(o);
        // The returned test looks for a count that differs from this one, so a wrap of the counter
        // does no harm.
        const unsigned before = discoveryReplies_;
        return std::function<bool()>([this, before] { return discoveryReplies_ != before; });
    };
    p.verdict = [this](unsigned o) {
        int modeOne, modeTwo;
        {
            std::lock_guard<std::mutex> g(mutex_);
            modeOne = modeOnePort_;
            modeTwo = modeTwoPort_;
        }
        // modeOnePort_ stays set until the next reset. Without modeOneSeen_, each later verdict of
        // the upgrade would release the ports again and no loader would be reached.
        if (modeOne != 0 && !modeOneSeen_) {
            // The controller restarts into its loader: let it, then enumerate afresh.
            modeOneSeen_ = true;
            return PortVerdict::Release;
        }
        // Once an output is chosen the question is settled. Otherwise the port names are tried
        // first, as they cost no further request, and asking outputs one by one comes after.
        if (modeTwo != 0 && chosenOutput_ == 0) {
            const unsigned slot = unsigned(modeTwo - 1);
            const std::string input = slot < kMaxPorts ? inputNames_[slot] : std::string();
            if (const auto paired = midi::pairedOutput(ports_, input)) {
                // The loader's own output, whichever was asked when its reply came.
                if (*paired != o) {
                    // The asked output makes way for the paired one. Asked output 2 with pair 1: 2
                    // is closed, 1 is opened and chosenOutput_ becomes 2. If it cannot be opened,
                    // chosenOutput_ stays 0 and the attempt does not count as a success.
                    ports_.closeOutput();
                    if (!ports_.openOutput(*paired)) return PortVerdict::Release;
                }
                chosenOutput_ = int(*paired) + 1;
                return PortVerdict::Taken;
            }
            // Names do not tell: the outputs asked so far, the last asked first, each alone.
            for (auto c = askedOutputs_.rbegin(); c != askedOutputs_.rend(); ++c) {
                // The previous candidate is closed before the next is opened, so that a reply can
                // be put down to one output. With 0, 1 and 2 asked, the order is 2, 1, 0.
                if (*c != o) {
                    ports_.closeOutput();
                    if (!ports_.openOutput(*c)) continue;
                }
                if (loaderAnswersAlone(*c, slot)) {
                    chosenOutput_ = int(*c) + 1;
                    return *c == o ? PortVerdict::Keep : PortVerdict::Taken;
                }
                // A stop also makes loaderAnswersAlone return false; without this test the loop
                // would go on opening the remaining outputs.
                if (detection_.cancelled()) break;
            }
            std::lock_guard<std::mutex> g(mutex_);
            modeTwoPort_ = 0;  // no output reaches it alone: asked again in the next attempt
        }
        return PortVerdict::TryNext;
    };

    const midi::ProbeResult r = detection_.probe(p);
    switch (r.end) {
        case ProbeEnd::NoInputDevice:
            notice("Can not found any MIDI devices, please plug device and restart program");
            return -1;
        case ProbeEnd::TooManyDevices:
            notice(format("Found %d MIDI In Devices and %d MIDI Out Devices", int(r.inputs),
                          int(r.outputs)));
            notice(
                "Too many MIDI devices, please remove those who do not need device and restart "
                "program");
            return -1;
        case ProbeEnd::Cancelled:
            return -2;
        case ProbeEnd::Released:
            // The restarting controller gets its pause before the next attempt lists the ports; a
            // false result means the pause was cut short by a stop.
            if (!detection_.pause(kRestartPauseMs)) return -2;
            break;
        case ProbeEnd::Kept:
        case ProbeEnd::Taken:
        case ProbeEnd::AllTried:
            break;
    }
    // A loader answer that came in after the last output port was tried leaves no port to write
    // to: that is no success yet, and the next attempt asks again.
    std::lock_guard<std::mutex> g(mutex_);
    if (modeTwoPort_ != 0 && chosenOutput_ != 0) return 0;
    return modeTwoPort_ != 0 || modeOnePort_ != 0 ? 2 : 1;
}

// Waits out late replies, asks once through the open output, then waits for a new reply on the
// same input. False covers silence, a failed send and a stop alike.
bool Upgrader::loaderAnswersAlone(unsigned output, unsigned slot) {
    // A loader answers every discovery request: once whatever earlier requests still have
    // coming is in, the same input answers again only if this output reaches it.
    std::int64_t repliedAt;
    {
        std::lock_guard<std::mutex> g(mutex_);
        repliedAt = modeTwoAtMs_;
    }
    const int waitMs = midi::lateAnswerWaitMs(detection_.timing(),
                                              std::max<std::int64_t>(0, firstAskMs_), repliedAt);
    traceStep("detection", [&] {
        return "asking output " + std::to_string(output) + " alone for input " +
               std::to_string(slot);
    });
    if (!detection_.pause(waitMs)) return false;
    std::vector<std::uint8_t> request;
    unsigned before;
    {
        // Taken after the pause, so late replies are already in the count. Clearing modeTwoPort_
        // in the same lock means that only a reply from now on can name the slot.
        std::lock_guard<std::mutex> g(mutex_);
        request = flash::discoveryRequest(header_);
        before = modeTwoReplies_;
        modeTwoPort_ = 0;
    }
    if (ports_.sendSysEx(request.data(), request.size()) != 0) {
        ports_.closeOutput();
        return false;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    clock_.waitFor(lock, cv_, waitMs, [&] {
        return stop_ || (modeTwoReplies_ != before && modeTwoPort_ == int(slot) + 1);
    });
    // Tested again under the lock instead of trusting the wait's result, so a reply that arrives
    // just at the timeout still counts. For slot 3, modeTwoPort_ has to be 4; a reply on another
    // input does not pass.
    return !stop_ && modeTwoReplies_ != before && modeTwoPort_ == int(slot) + 1;
}

// Blocks until the upgrade has ended. A null image skips discovery and transfer, leaves the
// outcome at Stopped and returns false.
bool Upgrader::runUpgrade(std::shared_ptr<const FirmwareImage> image) {
    view_.autoStartEnabled(false);
    resetUpgrade();
    unsigned repliesBefore;
    {
        // header_ has to be in place before discovery, which builds its request from it and parses
        // replies with it.
        std::lock_guard<std::mutex> g(mutex_);
        if (image) header_ = image->deviceHeader;
        repliesBefore = discoveryReplies_;
    }
    outcome_ = Outcome::Stopped;
    if (image) {
        notice("Finding MIDI device...");
        // Up to ten attempts while nobody answers (1) or the loader is restarting (2).
        const int result = detection_.repeat(
            10, [this] { return discoverPorts(); }, [](int r) { return r > 0; }, -2);
        traceStep("detection", [&] {
            return result == 0    ? "loader found on output " + std::to_string(chosenOutput_ - 1)
                   : result == -1 ? std::string("nothing found: no MIDI device, or too many")
                   : result == -2 ? std::string("stopped")
                                  : std::string("nothing found: no loader to write to");
        });
        if (result == -1) {
            notice("no found!");
            outcome_ = Outcome::NoMidi;
        }
        if (result > 0) {
            notice("ERROR:: NO found MIDI Device!!!");
            bool anyReply;
            {
                std::lock_guard<std::mutex> g(mutex_);
                anyReply = discoveryReplies_ != repliesBefore;
            }
            // Nothing answered the image's header at all: the likeliest cause is an image made
            // for another model.
            if (!anyReply)
                notice("No controller answered to the device header " +
                       flash::headerText(image->deviceHeader) +
                       " of this image; it may be an image for another model.");
            outcome_ = anyReply ? Outcome::NotReached : Outcome::NoLoader;
        }
        if (result == 0) {
            notice("Success to find midi in out device!");
            {
                // Set before the start command is sent: in any other state the callback throws ACK
                // and NAK away, and the first answer would be lost.
                std::lock_guard<std::mutex> g(mutex_);
                state_ = UpgradeState::Writing;
            }
            outcome_ = flashImage(*image);
        }
    }
    closeInputs();
    view_.autoStartEnabled(true);
    return outcome_ == Outcome::Flashed;
}

// The session decides what to send and how long to wait; this loop carries its packets out and its
// answers in, one per round, until it is done or a stop comes.
Upgrader::Outcome Upgrader::flashImage(const FirmwareImage& image) {
    flash::FlashSession session(image, limits_);
    bool stopped = false;
    int modeTwo;
    {
        std::lock_guard<std::mutex> g(mutex_);
        modeTwo = modeTwoPort_;
    }
    if (modeTwo != 0 && chosenOutput_ != 0) {
        long lastSent = -1;
        auto apply = [&](const flash::FlashSession::Step& step) {
            if (!step.send.empty()) {
                // Traced before `lastSent` is updated, because "again" is found by comparing the
                // two.
                traceStep("flash", [&] { return sendText(session, image, lastSent); });
                lastSent = long(session.blockIndex());
                ports_.sendSysEx(step.send.data(), step.send.size());
            }
            for (const auto& n : step.notices) notice(n);
            if (step.progress) view_.progressPosition(*step.progress);
        };
        apply(session.start());
        while (!session.done()) {
            flash::Answer answer = flash::Answer::None;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // The stop is looked at before the queue, so waiting answers do not delay it. One
                // answer is taken per round; a second one stays queued and is handed to the
                // session in the next round without a wait.
                clock_.waitFor(lock, cv_, session.waitMs(),
                               [this] { return stop_ || !answers_.empty(); });
                if (stop_) {
                    stopped = true;
                    traceStep("flash", "stopped");
                    break;
                }
                if (!answers_.empty()) {
                    answer = answers_.front();
                    answers_.pop_front();
                }
            }
            traceStep("flash", [&] {
                return answer == flash::Answer::Ack ? std::string("ACK")
                       : answer == flash::Answer::Nak
                           ? std::string("NAK")
                           : "no answer within " + std::to_string(session.waitMs()) + " ms";
            });
            // None here means that the wait ran out, since the callback does not queue it.
            apply(answer == flash::Answer::None ? session.onTimeout() : session.onAnswer(answer));
        }
        if (!stopped)
            traceStep("flash", [&] {
                if (session.state() == flash::FlashSession::State::Finished)
                    return std::string("finished: ") + flash::kUpdateOkNotice;
                return std::string("failed: ") +
                       (session.failure() == flash::FlashSession::Failure::Refused
                            ? flash::kRefusedNotice
                            : flash::kNoAnswerNotice);
            });
    }
    const bool flashed = session.state() == flash::FlashSession::State::Finished;
    {
        std::lock_guard<std::mutex> g(mutex_);
        // Leaving Writing also makes the callback stop queueing answers.
        state_ = flashed ? UpgradeState::Finished : UpgradeState::Idle;
    }
    // A stop returns ahead of the last progress report and "The End!", which keeps it quiet.
    if (stopped) return Outcome::Stopped;
    view_.progressPosition(session.blockIndex());
    notice("The End!");
    if (flashed) return Outcome::Flashed;
    return session.failure() == flash::FlashSession::Failure::Refused ? Outcome::Refused
                                                                      : Outcome::NoAnswer;
}

}  // namespace tovrel

/*
 * Runs one firmware upgrade from start to end: it finds the controller by sending a discovery
 * request on each output in turn, then feeds the answers that come in to a flash session and sends
 * what that session returns. Two threads meet here. The thread that calls runUpgrade does the
 * sending and waiting, while the MIDI callback only records replies and answers under the mutex
 * and wakes it through the condition variable. Ports are closed and the view is called without
 * holding that mutex. A stop request ends whichever wait is in progress.
 */
#include "Upgrader.h"

#include <cstdio>
#include <vector>

namespace tovrel {

namespace {
// Both numbers are always passed, and a pattern with one %d ignores the second. Text beyond 159
// characters is cut off.
std::string format(const char* pattern, int a, int b = 0) {
    char text[160];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}
}  // namespace

Upgrader::Upgrader(midi::MidiPorts& ports, midi::Clock& clock, UpgradeView& view,
                   flash::Limits limits)
    : ports_(ports), clock_(clock), view_(view), limits_(limits) {}

Upgrader::~Upgrader() {
    requestStop();
    closePorts();
}

void Upgrader::closePorts() {
    closeInputs();
    ports_.closeOutput();
}

void Upgrader::requestStop() {
    {
        std::lock_guard<std::mutex> g(mutex_);
        // Set under the mutex, so a thread that has just tested the flag and is about to sleep
        // cannot miss the wake-up. No method here clears it again: after a stop, later pauses fail
        // too.
        stop_ = true;
    }
    cv_.notify_all();
}

int Upgrader::upgradeState() const {
    std::lock_guard<std::mutex> g(mutex_);
    return upgradeState_;
}

void Upgrader::notice(const std::string& text) {
    view_.notice(text);
}

// True when the whole time has passed, false when a stop cut it short. A MIDI reply also wakes the
// variable, but the predicate looks only at stop_, so the pause goes on.
bool Upgrader::pause(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return !clock_.waitFor(lock, cv_, ms, [this] { return stop_; });
}

void Upgrader::closeInputs() {
    std::array<bool, kMaxPorts> open;
    {
        std::lock_guard<std::mutex> g(mutex_);
        // Taking the flags and clearing them in one locked step means each open port is closed
        // once, even if this is called again.
        open = inputOpen_;
        inputOpen_.fill(false);
    }
    // Not under the mutex: closing waits for a callback in progress, which takes it.
    for (unsigned d = 0; d < kMaxPorts; ++d)
        if (open[d]) ports_.closeInput(d);
}

void Upgrader::resetUpgrade() {
    // The inputs close first, so that no late callback can write into the state being cleared.
    closeInputs();
    {
        std::lock_guard<std::mutex> g(mutex_);
        // Ports are stored as index plus one, so 0 means none. The reply counter is left alone,
        // since it is only ever compared with an earlier reading.
        modeOnePort_ = modeTwoPort_ = 0;
        upgradeState_ = Idle;
        answers_.clear();
    }
    chosenOutput_ = 0;
    modeOneSeen_ = false;
    view_.progressPosition(0);
}

void Upgrader::upgradeInputCallback(unsigned slot, const midi::MidiMessage& m) {
    std::optional<std::string> version;
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (!m.isSysEx) {
            const flash::Answer a = flash::classify(m.packed);
            // Notes count as answers only while writing, so keys played during discovery cannot
            // pass for an ACK.
            if (upgradeState_ != Writing || a == flash::Answer::None) return;
            answers_.push_back(a);
        } else {
            auto reply = flash::parseDiscoveryReply(m.data, m.size, header_);
            // A reply that does not parse for the current image's header is ignored, as if nothing
            // had come.
            if (!reply) return;
            version = flash::deviceVersionText(reply->version);
            (reply->mode == 2 ? modeTwoPort_ : modeOnePort_) = int(slot) + 1;
            ++discoveryReplies_;
        }
    }
    cv_.notify_all();
    if (version) view_.deviceVersion(*version);
}

// One pass over the ports. Returns 0 when an output is chosen and left open, 1 when no controller
// has answered, 2 when one has but cannot be written to yet, -1 when the ports themselves rule it
// out, and -2 on a stop.
int Upgrader::discoverPorts() {
    closeInputs();
    ports_.closeOutput();

    unsigned ins = ports_.inputCount(), outs = ports_.outputCount();
    // The first read is already done, so this adds up to nine more, one second apart.
    for (int reads = 1; (ins == 0 || outs == 0) && reads < 10; ++reads) {
        if (!pause(1000)) return -2;
        ins = ports_.inputCount();
        outs = ports_.outputCount();
    }
    if (ins == 0) {
        notice("Can not found any MIDI devices, please plug device and restart program");
        return -1;
    }
    // The per-port flags have kMaxPorts entries, so a larger index must never reach them.
    if (ins > kMaxPorts || outs > kMaxPorts) {
        notice(format("Found %d MIDI In Devices and %d MIDI Out Devices", int(ins), int(outs)));
        notice(
            "Too many MIDI devices, please remove those who do not need device and restart "
            "program");
        return -1;
    }
    // All inputs listen at once, because the answer may arrive on any of them. One that fails to
    // open is reported and skipped.
    for (unsigned d = 0; d < ins; ++d) {
        if (!ports_.openInput(
                d, [this, d](const midi::MidiMessage& m) { upgradeInputCallback(d, m); })) {
            notice(format("Open MIDI In %d error", int(d)));
            continue;
        }
        std::lock_guard<std::mutex> g(mutex_);
        inputOpen_[d] = true;
    }
    Bytes request;
    {
        std::lock_guard<std::mutex> g(mutex_);
        request = flash::discoveryRequest(header_);
    }
    for (unsigned o = 0; o < outs; ++o) {
        if (!ports_.openOutput(o)) {
            notice(format("Open MIDI Out %d error", int(o)));
            continue;
        }
        if (!pause(10)) return -2;
        unsigned before;
        {
            std::lock_guard<std::mutex> g(mutex_);
            // Read before sending, so a reply that arrives before the wait begins still counts: if
            // the counter goes from 3 to 4 during the send, the wait ends at once.
            before = discoveryReplies_;
        }
        if (ports_.sendSysEx(request.data(), request.size()) != 0) {
            ports_.closeOutput();
            continue;
        }
        int modeOne, modeTwo;
        {
            // Up to 50 ms for the controller's answer.
            std::unique_lock<std::mutex> lock(mutex_);
            clock_.waitFor(lock, cv_, 50, [&] { return stop_ || discoveryReplies_ != before; });
            if (stop_) return -2;
            modeOne = modeOnePort_;
            modeTwo = modeTwoPort_;
        }
        // The mode-one port stays recorded until the next reset. Without modeOneSeen_ every later
        // pass would stop here again and never reach the loader.
        if (modeOne != 0 && !modeOneSeen_) {
            // The controller restarts into its loader: let it, then enumerate afresh.
            modeOneSeen_ = true;
            ports_.closeOutput();
            if (!pause(1000)) return -2;
            break;
        }
        if (modeTwo != 0 && chosenOutput_ == 0) {
            // Leaves the loop with this output still open, since flashImage sends on it.
            chosenOutput_ = int(o) + 1;
            break;
        }
        ports_.closeOutput();
    }
    // A loader answer that came in after the last output port was tried leaves no port to write
    // to: that is no success yet, and the next attempt asks again.
    std::lock_guard<std::mutex> g(mutex_);
    if (modeTwoPort_ != 0 && chosenOutput_ != 0) return 0;
    return modeTwoPort_ != 0 || modeOnePort_ != 0 ? 2 : 1;
}

// Resets, searches, writes and reports, in that order, and returns true only after a complete
// transfer. There is no early return, so the view always gets its start button back. A null image
// skips the work and gives false.
bool Upgrader::runUpgrade(std::shared_ptr<const FirmwareImage> image) {
    view_.autoStartEnabled(false);
    resetUpgrade();
    unsigned repliesBefore;
    {
        std::lock_guard<std::mutex> g(mutex_);
        // The header has to be in place before discovery: both the request and the check of the
        // replies use it.
        if (image) header_ = image->deviceHeader;
        repliesBefore = discoveryReplies_;
    }
    outcome_ = Outcome::Stopped;
    if (image) {
        notice("Finding MIDI device...");
        int result = 1;
        // Up to ten passes, a second apart. Results 1 and 2 try again: a controller that restarts
        // in the first pass gives 2 and can give 0 in the second.
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (attempt > 0 && !pause(1000)) result = -2;
            if (result != -2) result = discoverPorts();
            if (result == 0 || result < 0) break;
        }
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
                std::lock_guard<std::mutex> g(mutex_);
                upgradeState_ = Writing;
            }
            outcome_ = flashImage(*image);
        }
    }
    // The output stays open here; the next discovery or closePorts() closes it.
    closeInputs();
    view_.autoStartEnabled(true);
    return outcome_ == Outcome::Flashed;
}

Upgrader::Outcome Upgrader::flashImage(const FirmwareImage& image) {
    // The session keeps a reference to the image, which the caller's shared pointer holds alive
    // throughout.
    flash::FlashSession session(image, limits_);
    bool stopped = false;
    int modeTwo;
    {
        std::lock_guard<std::mutex> g(mutex_);
        modeTwo = modeTwoPort_;
    }
    if (modeTwo != 0 && chosenOutput_ != 0) {
        auto apply = [&](const flash::FlashSession::Step& step) {
            // The message goes out before the view is told, so reporting does not delay the
            // controller.
            if (!step.send.empty()) ports_.sendSysEx(step.send.data(), step.send.size());
            for (const auto& n : step.notices) notice(n);
            if (step.progress) view_.progressPosition(*step.progress);
        };
        apply(session.start());
        while (!session.done()) {
            flash::Answer answer = flash::Answer::None;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                clock_.waitFor(lock, cv_, session.waitMs(),
                               [this] { return stop_ || !answers_.empty(); });
                // A stop comes before any answers still queued.
                if (stop_) {
                    stopped = true;
                    break;
                }
                if (!answers_.empty()) {
                    answer = answers_.front();
                    answers_.pop_front();
                }
            }
            // Done without the mutex, so the callback can queue further answers during a send.
            // Finding no answer after the wait means a time-out.
            apply(answer == flash::Answer::None ? session.onTimeout() : session.onAnswer(answer));
        }
    }
    const bool flashed = session.state() == flash::FlashSession::State::Finished;
    {
        std::lock_guard<std::mutex> g(mutex_);
        // Leaving Writing makes the callback drop further notes.
        upgradeState_ = flashed ? Finished : Idle;
    }
    if (stopped) return Outcome::Stopped;
    // After a failure this shows how far the transfer got.
    view_.progressPosition(session.blockIndex());
    notice("The End!");
    if (flashed) return Outcome::Flashed;
    return session.failure() == flash::FlashSession::Failure::Refused ? Outcome::Refused
                                                                      : Outcome::NoAnswer;
}

}  // namespace tovrel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/RtMidiEndpoint.h"

#include "midi/MidiPorts.h"
#include "midi/RtMidiBackEnd.h"

namespace tovrel::midi {

using namespace detail;

RtMidiEndpoint::RtMidiEndpoint(std::string name, Receive onReceive)
    : name_(std::move(name)), onReceive_(std::move(onReceive)) {}

void RtMidiEndpoint::stopReceiving() {
    {
        std::lock_guard<std::mutex> g(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
}

RtMidiEndpoint::~RtMidiEndpoint() {
    stopReceiving();
    bool opened = in_ || out_;
    // A peer often closes its side just before this end goes (a test, then the simulator's
    // stop); unregistering our ports while libjack still handles those disconnections has been
    // seen to crash inside libjack. Let them settle first.
    if (opened) settleBeforeDestroy();
    if (in_) {
        in_->cancelCallback();
        in_->closePort();
    }
    if (out_) out_->closePort();
    if (opened) settleBeforeDestroy();
    // The clients go first: after that no callback runs, and the lock below orders the last
    // one before the members are destroyed.
    in_.reset();
    out_.reset();
    std::lock_guard<std::mutex> g(mutex_);
}

bool RtMidiEndpoint::open() {
    ErrorFlag& error = inFailure_;
    CaptureWarnings warnings;
    try {
        RtMidi::Api api = RtMidi::Api(chooseMidiApi());
        in_ = std::make_unique<RtMidiIn>(api, name_, 1000);
        out_ = std::make_unique<RtMidiOut>(api, name_);
        in_->setErrorCallback(&recordError, &error);
        out_->setErrorCallback(&recordSendError, &outFailure_);
        in_->ignoreTypes(false, true, true);
        in_->setCallback(
            [](double, std::vector<unsigned char>* bytes, void* user) {
                auto* self = static_cast<RtMidiEndpoint*>(user);
                if (!bytes || bytes->empty()) return;
                // Notified under the lock, so that the destructor's last lock orders every
                // callback before the condition variable goes.
                std::lock_guard<std::mutex> g(self->mutex_);
                if (self->stop_) return;
                self->queue_.emplace_back(bytes->begin(), bytes->end());
                self->cv_.notify_one();
            },
            this);
        // Without a server the clients report only a warning; no port would be seen.
        if (std::string said = problemText(int(api), warnings.text()); !said.empty()) {
            error.failed = true;
            error.text = said;
        } else {
            in_->openVirtualPort(name_);
            out_->openVirtualPort(name_);
        }
    } catch (const RtMidiError& e) {
        error.failed = true;
        error.text = e.getMessage();
    }
    if (error.failed || outFailure_.failed) {
        error_ = !error.text.empty()         ? error.text
                 : !outFailure_.text.empty() ? outFailure_.text
                                             : "cannot open MIDI ports";
        return false;
    }
    thread_ = std::thread([this] { pump(); });
    return true;
}

int RtMidiEndpoint::send(const std::vector<std::uint8_t>& bytes) {
    if (!out_ || bytes.empty() || bytes.size() > maxSysExBytes(chooseMidiApi())) return -1;
    std::lock_guard<std::mutex> g(sendMutex_);
    outFailure_.reset();
    out_->sendMessage(bytes.data(), bytes.size());
    return outFailure_.failed ? -1 : 0;
}

void RtMidiEndpoint::pump() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        auto bytes = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        onReceive_(std::move(bytes));
        lock.lock();
    }
}

}  // namespace tovrel::midi

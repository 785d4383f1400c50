// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/VirtualMidiBus.h"

namespace tovrel::midi {

// Carries MIDI messages between host and simulated peers through one queue ordered by due time.
// Host sends, peer answers and injected bytes all end in schedule; the bus thread in run takes
// each event once the clock reaches it, and deliver hands it to the open input's callback or the
// attached peer. One mutex guards the shared state and is released while a callback or peer runs,
// so these may call back into the bus. Callers name devices by their current number, while the
// open ports, peers and queued events hold the lasting index.
class VirtualMidiBus::Reply : public PeerOutput {
public:
    Reply(VirtualMidiBus& bus, std::optional<unsigned> input) : bus_(bus), input_(input) {}
    void send(std::vector<std::uint8_t> bytes, int delayMs) override {
        // A peer attached without an input has nowhere to answer. Empty messages are dropped
        // because deliver reads the first byte.
        if (input_ && !bytes.empty()) bus_.schedule(true, *input_, std::move(bytes), delayMs);
    }

private:
    VirtualMidiBus& bus_;
    std::optional<unsigned> input_;
};

VirtualMidiBus::VirtualMidiBus(Clock& clock)
    : clock_(clock), virtualClock_(dynamic_cast<VirtualClock*>(&clock)) {
    if (virtualClock_) virtualClock_->addSource(this);
    thread_ = std::thread([this] { run(); });
}

VirtualMidiBus::~VirtualMidiBus() {
    if (virtualClock_) virtualClock_->removeSource(this);
    {
        // stop_ changes under the mutex, so run cannot check it, miss the change and then go to
        // sleep. Events still queued are dropped. A thread cannot join itself, so the bus must not
        // be destroyed from a callback or peer.
        std::lock_guard<std::mutex> g(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

// Counts down over the devices still plugged in. With A, B (gone) and C, number 1 passes A, skips
// B and returns index 2; number 2 runs off the end and gives nullopt.
std::optional<unsigned> VirtualMidiBus::present(const std::vector<Device>& devices,
                                                unsigned visible) {
    for (unsigned i = 0; i < devices.size(); ++i) {
        if (devices[i].gone) continue;
        if (visible == 0) return i;
        --visible;
    }
    return std::nullopt;
}

namespace {
// A template because Device is a private type of the bus, which a free function cannot name.
template <typename Devices>
unsigned countPresent(const Devices& devices) {
    unsigned n = 0;
    for (const auto& d : devices) n += d.gone ? 0 : 1;
    return n;
}
}  // namespace

unsigned VirtualMidiBus::addInput(std::string name) {
    std::lock_guard<std::mutex> g(mutex_);
    inputs_.push_back(Device{std::move(name)});
    // The new device is last, so its number is the count less one. After two adds and one removal,
    // the next device has index 2 but number 1.
    return countPresent(inputs_) - 1;
}

unsigned VirtualMidiBus::addOutput(std::string name) {
    std::lock_guard<std::mutex> g(mutex_);
    outputs_.push_back(Device{std::move(name)});
    return countPresent(outputs_) - 1;
}

void VirtualMidiBus::removeInput(unsigned input) {
    std::lock_guard<std::mutex> g(mutex_);
    // Marked, not erased: open_, peers_ and queued events hold indexes into this list, which
    // erasing would shift.
    if (const auto i = present(inputs_, input)) inputs_[*i].gone = true;
}

void VirtualMidiBus::removeOutput(unsigned output) {
    std::lock_guard<std::mutex> g(mutex_);
    if (const auto o = present(outputs_, output)) outputs_[*o].gone = true;
}

void VirtualMidiBus::attach(unsigned output, std::optional<unsigned> input,
                            std::shared_ptr<MidiPeer> peer) {
    std::lock_guard<std::mutex> g(mutex_);
    const auto o = present(outputs_, output);
    if (!o) return;
    // Replaces an earlier peer of this output. An input number that is not present leaves the peer
    // without an input, so its answers are dropped.
    peers_[*o] = Peer{std::move(peer), input ? present(inputs_, *input) : std::nullopt};
}

void VirtualMidiBus::detach(unsigned output) {
    std::lock_guard<std::mutex> g(mutex_);
    // Events already queued for this output find no peer in deliver and are dropped.
    if (const auto o = present(outputs_, output)) peers_.erase(*o);
}

void VirtualMidiBus::inject(unsigned input, std::vector<std::uint8_t> bytes, int delayMs) {
    std::optional<unsigned> i;
    {
        // The lock ends before schedule is called, because schedule takes the same non-recursive
        // mutex.
        std::lock_guard<std::mutex> g(mutex_);
        i = present(inputs_, input);
    }
    if (i && !bytes.empty()) schedule(true, *i, std::move(bytes), delayMs);
}

void VirtualMidiBus::setInputOpenFails(unsigned input, bool fails) {
    std::lock_guard<std::mutex> g(mutex_);
    if (fails)
        inputFails_.insert(input);
    else
        inputFails_.erase(input);
}

void VirtualMidiBus::setOutputOpenFails(unsigned output, bool fails) {
    std::lock_guard<std::mutex> g(mutex_);
    if (fails)
        outputFails_.insert(output);
    else
        outputFails_.erase(output);
}

void VirtualMidiBus::setSendFails(bool fails) {
    std::lock_guard<std::mutex> g(mutex_);
    sendFails_ = fails;
}

std::vector<VirtualMidiBus::Sent> VirtualMidiBus::sent() const {
    std::lock_guard<std::mutex> g(mutex_);
    return sent_;
}

void VirtualMidiBus::clearSent() {
    std::lock_guard<std::mutex> g(mutex_);
    sent_.clear();
}

std::vector<std::int64_t> VirtualMidiBus::countReads() const {
    std::lock_guard<std::mutex> g(mutex_);
    return countReads_;
}

unsigned VirtualMidiBus::inputCount() {
    std::int64_t now = clock_.nowMs();
    std::lock_guard<std::mutex> g(mutex_);
    countReads_.push_back(now);
    return countPresent(inputs_);
}

unsigned VirtualMidiBus::outputCount() {
    std::lock_guard<std::mutex> g(mutex_);
    return countPresent(outputs_);
}

std::string VirtualMidiBus::inputName(unsigned device) {
    std::lock_guard<std::mutex> g(mutex_);
    const auto i = present(inputs_, device);
    return i ? inputs_[*i].name : std::string();
}

std::string VirtualMidiBus::outputName(unsigned device) {
    std::lock_guard<std::mutex> g(mutex_);
    const auto o = present(outputs_, device);
    return o ? outputs_[*o].name : std::string();
}

bool VirtualMidiBus::openInput(unsigned device, InputCallback callback) {
    std::lock_guard<std::mutex> g(mutex_);
    const auto i = present(inputs_, device);
    // open_ is keyed by number, so an input left open blocks its number even when another device
    // has since moved down to it.
    if (!i || inputFails_.count(device) || open_.count(device)) return false;
    // Shared, so that deliver can keep the callback alive after closeInput has erased the entry.
    open_[device] = OpenInput{*i, std::make_shared<InputCallback>(std::move(callback))};
    return true;
}

void VirtualMidiBus::closeInput(unsigned device) {
    std::unique_lock<std::mutex> lock(mutex_);
    open_.erase(device);
    // After closing, the callback must not run again: wait out a delivery in progress,
    // unless the callback itself is closing its port.
    if (std::this_thread::get_id() != thread_.get_id())
        idle_.wait(lock, [&] { return deliveringInput_ != int(device); });
}

// Asking also tidies up: an entry whose device is gone is erased, which frees its number for
// openInput.
bool VirtualMidiBus::isInputOpen(unsigned device) {
    std::lock_guard<std::mutex> g(mutex_);
    auto it = open_.find(device);
    if (it == open_.end()) return false;
    if (!inputs_[it->second.device].gone) return true;
    open_.erase(it);  // its device is gone: closed
    return false;
}
bool VirtualMidiBus::openOutput(unsigned device) {
    std::lock_guard<std::mutex> g(mutex_);
    // The old output is dropped first, so a failed open leaves none open.
    output_.reset();
    const auto o = present(outputs_, device);
    if (!o || outputFails_.count(device)) return false;
    output_ = *o;
    return true;
}

void VirtualMidiBus::closeOutput() {
    std::lock_guard<std::mutex> g(mutex_);
    output_.reset();
}

bool VirtualMidiBus::isOutputOpen() {
    std::lock_guard<std::mutex> g(mutex_);
    if (output_ && outputs_[*output_].gone) output_.reset();
    return output_.has_value();
}
int VirtualMidiBus::sendSysEx(const std::uint8_t* data, std::size_t size) {
    std::int64_t now = clock_.nowMs();
    unsigned output;
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (!output_ || outputs_[*output_].gone || sendFails_ || data == nullptr || size == 0 ||
            size > kMaxSysExBytes)
            return -1;
        output = *output_;
        // Logged even when no peer is attached; a refused message is not.
        sent_.push_back(Sent{now, output, std::vector<std::uint8_t>(data, data + size)});
    }
    // The bytes are copied, so the caller may reuse its buffer. Even with no delay they go through
    // the queue, and the peer runs on the bus thread instead of inside this call.
    schedule(false, output, std::vector<std::uint8_t>(data, data + size), 0);
    return 0;
}

void VirtualMidiBus::schedule(bool toHost, unsigned device, std::vector<std::uint8_t> bytes,
                              int delayMs) {
    std::int64_t due = clock_.nowMs() + (delayMs > 0 ? delayMs : 0);
    {
        std::lock_guard<std::mutex> g(mutex_);
        // seq_ keeps events due in the same millisecond in the order they were scheduled. The
        // thread is woken because the new event may be due before the one it waits for.
        queue_.push(Event{due, seq_++, toHost, device, std::move(bytes)});
    }
    wake_.notify_all();
}

void VirtualMidiBus::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        if (queue_.empty()) {
            wake_.wait(lock);
            continue;
        }
        if (queue_.top().due > clock_.nowMs()) {
            clock_.waitUntilTime(lock, wake_, queue_.top().due);
            continue;
        }
        Event ev = queue_.top();
        queue_.pop();
        // A popped event is no longer in the queue; busy_ keeps settle waiting until it has been
        // delivered.
        busy_ = true;
        deliver(ev);  // unlocks around the call out
        busy_ = false;
        idle_.notify_all();
    }
}

// Called with mutex_ held; releases it while the callback or peer runs.
void VirtualMidiBus::deliver(Event& ev) {
    // Adopts the lock run already holds; the release at the end hands it back still locked.
    std::unique_lock<std::mutex> lock(mutex_, std::adopt_lock);
    if (ev.toHost) {
        // Looks for the lasting index, not the number the input was opened under. With no such
        // input open, the event is dropped.
        auto it = open_.begin();
        while (it != open_.end() && it->second.device != ev.device) ++it;
        if (it != open_.end() && !inputs_[ev.device].gone) {
            auto callback = it->second.callback;
            deliveringInput_ = int(it->first);
            lock.unlock();
            MidiMessage msg;
            if (ev.bytes[0] == 0xF0) {
                msg.isSysEx = true;
                // Points into the event, so the callback must copy what it wants to keep.
                msg.data = ev.bytes.data();
                msg.size = ev.bytes.size();
            } else {
                // Missing data bytes count as 0: C0 05 is packed as C0, 05, 0.
                msg.packed = packShort(ev.bytes[0], ev.bytes.size() > 1 ? ev.bytes[1] : 0,
                                       ev.bytes.size() > 2 ? ev.bytes[2] : 0);
            }
            (*callback)(msg);
            lock.lock();
            deliveringInput_ = -1;
        }
    } else {
        auto it = peers_.find(ev.device);
        if (it != peers_.end()) {
            // The copy keeps the peer alive if it is detached while it runs. The reply object is
            // local, so a peer must not hold on to it after receive returns.
            Peer peer = it->second;
            lock.unlock();
            Reply reply(*this, peer.input);
            peer.peer->receive(ev.bytes, reply);
            lock.lock();
        }
    }
    lock.release();
}

std::int64_t VirtualMidiBus::nextEventMs() {
    std::lock_guard<std::mutex> g(mutex_);
    return queue_.empty() ? -1 : queue_.top().due;
}

// Waits until nothing is in delivery and nothing is due at nowMs: at 100, an event due at 100 is
// waited for, one due at 105 is not. An immediate answer is queued before busy_ clears, so it is
// waited for too. Must not be called from a callback or peer, where busy_ stays set.
void VirtualMidiBus::settle(std::int64_t nowMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.notify_all();
    idle_.wait(lock,
               [&] { return stop_ || (!busy_ && (queue_.empty() || queue_.top().due > nowMs)); });
}

void VirtualMidiBus::flush() {
    settle(clock_.nowMs());
}

// The thread may be waiting for a due time; waking it makes it read the clock again.
void VirtualMidiBus::timeMoved() {
    std::lock_guard<std::mutex> g(mutex_);
    wake_.notify_all();
}

}  // namespace tovrel::midi

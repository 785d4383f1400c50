// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/RtMidiPorts.h"

#include <RtMidi.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string_view>

#include "midi/AlsaSeqWatch.h"
#include "midi/JackMidiClient.h"
#include "midi/JackPortTracker.h"
#include "midi/RtMidiBackEnd.h"

namespace tovrel::midi {

using namespace detail;

namespace {

// Clients of the tool set's own programs are never devices.
constexpr std::string_view kOwnClients[] = {"TovrelMiniEditor", "Skelda", "tovrelctl",
                                            "tovrel-bench", "tovrel-test"};

bool startsWith(const std::string& s, std::string_view prefix) {
    return s.size() >= prefix.size() && std::string_view(s).substr(0, prefix.size()) == prefix;
}

// The ALSA loopback port echoes every message back and would pass for a controller.
bool isLoopback(const std::string& name) {
    return startsWith(name, "Midi Through");
}

// The number of the port named `name` in `midi`'s list (the count when there is none). RtMidi's
// ALSA back end looks every name up anew among all ports, so a search costs as many lookups as
// there are ports, each as many as there are: the number `hint` the list was read with is tried
// first.
unsigned portNumber(RtMidi& midi, const std::string& name, unsigned hint) {
    const unsigned count = midi.getPortCount();
    if (hint < count && midi.getPortName(hint) == name) return hint;
    for (unsigned i = 0; i < count; ++i)
        if (midi.getPortName(i) == name) return i;
    return count;
}

unsigned hintFor(const std::vector<std::string>& names, const std::vector<unsigned>& indices,
                 const std::string& name) {
    for (std::size_t k = 0; k < names.size() && k < indices.size(); ++k)
        if (names[k] == name) return indices[k];
    return ~0u;
}

MidiMessage toMessage(const std::uint8_t* bytes, std::size_t size) {
    MidiMessage m;
    if (bytes[0] == 0xF0) {
        m.isSysEx = true;
        m.data = bytes;
        m.size = size;
    } else {
        m.packed = packShort(bytes[0], size > 1 ? bytes[1] : 0, size > 2 ? bytes[2] : 0);
    }
    return m;
}

// Output connections kept over JACK, at most.
constexpr std::size_t kKeptOutputs = 16;

}  // namespace

struct RtMidiPorts::Input {
    std::unique_ptr<RtMidiIn> in;  // or, over our own JACK client:
    int jackPort = 0;
    ErrorFlag error;
    std::mutex mutex;  // taken by the delivery thread around the callback
    InputCallback callback;
    bool open = false;
    std::string port;            // the port it listens to
    std::uint64_t identity = 0;  // that port's identity when it was opened (0: unknown)

    void deliver(const std::uint8_t* bytes, std::size_t size) {
        if (!bytes || size == 0) return;
        std::lock_guard<std::mutex> g(mutex);
        if (open && callback) callback(toMessage(bytes, size));
    }
    static void onMessage(double, std::vector<unsigned char>* bytes, void* user) {
        if (bytes) static_cast<Input*>(user)->deliver(bytes->data(), bytes->size());
    }
};

struct RtMidiPorts::Output {
    std::unique_ptr<RtMidiOut> out;  // or, over our own JACK client:
    int jackPort = 0;
    ErrorFlag error;
    std::string sink;            // the port it is connected to; empty when not connected
    std::uint64_t identity = 0;  // that port's identity when it was connected
};

bool RtMidiPorts::keepsOutputsConnected() const {
#ifdef TOVREL_HAVE_JACK
    return api_ == RtMidi::UNIX_JACK;
#else
    return false;
#endif
}

JackMidiClient* RtMidiPorts::jackClient() {
    if (!keepsOutputsConnected()) return nullptr;
    std::unique_lock<std::mutex> lock(jackMutex_);
    jackMade_.wait(lock, [this] { return jackTried_; });
    return jack_ && jack_->running() ? jack_.get() : nullptr;
}

JackPortTracker* RtMidiPorts::tracker() {
    if (trackerOpener_.joinable()) trackerOpener_.join();
    return tracker_ && tracker_->running() ? tracker_.get() : nullptr;
}

std::uint64_t RtMidiPorts::portListChanges() {
    if (alsaWatch_) return alsaWatch_->changes();
    return tracker() ? tracker_->changes() : 0;
}

std::uint64_t RtMidiPorts::portIdentity(const std::string& name) {
    if (alsaWatch_) return alsaWatch_->identity(name);
    JackPortTracker* t = tracker();
    return t ? t->identity(name) : 0;
}

RtMidiPorts::RtMidiPorts(std::string clientName)
    : clientName_(std::move(clientName)), api_(chooseMidiApi()) {
    if (keepsOutputsConnected()) {
        // A JACK client costs a round trip through the server and the mapping of its shared
        // memory: our two are made on threads of their own, beside RtMidi's below and while the
        // program goes on with its start, and waited for at first use.
        trackerOpener_ =
            std::thread([this] { tracker_ = std::make_unique<JackPortTracker>(clientName_); });
        jackOpener_ = std::thread([this] {
            auto jack = std::make_unique<JackMidiClient>(clientName_);
            JackMidiClient* made = jack.get();
            {
                std::lock_guard<std::mutex> g(jackMutex_);
                jack_ = std::move(jack);
                jackTried_ = true;
            }
            jackMade_.notify_all();
            made->makePortsAhead();
        });
    }
    CaptureWarnings warnings;
    try {
        enumIn_ = std::make_unique<RtMidiIn>(RtMidi::Api(api_), clientName_);
        // Every client of ours has a name of its own: JACK renames a client whose name is taken
        // and, on a busy machine, then sometimes fails to reach it.
        out_ = std::make_unique<RtMidiOut>(RtMidi::Api(api_), clientName_ + "-out");
        enumIn_->setErrorCallback(&recordError, &enumFailure_);
        out_->setErrorCallback(&recordError, &outFailure_);
        available_ = true;
    } catch (const RtMidiError&) {
        enumIn_.reset();
        out_.reset();
    }
    if (available_ && api_ == RtMidi::LINUX_ALSA)
        alsaWatch_ = AlsaSeqWatch::start(clientName_ + "-watch");
    problem_ = problemText(api_, warnings.text());
    if (!available_ && problem_.empty()) problem_ = midiSystemName(api_) + " cannot be opened";
}

RtMidiPorts::~RtMidiPorts() {
    std::lock_guard<std::mutex> g(mutex_);
    tracker();
    if (jackOpener_.joinable()) jackOpener_.join();
    for (auto& [device, input] : inputs_) retire(std::move(input));
    inputs_.clear();
    current_ = nullptr;
    bool queued = false;
    for (auto& output : outputs_) queued = queued || output->jackPort != 0;
    // What was just sent over our JACK client goes out in the next cycle.
    if (queued) settleBeforeDestroy();
    for (auto& output : outputs_) {
        if (output->jackPort)
            jack_->closeOutput(output->jackPort);
        else if (!output->sink.empty())
            output->out->closePort();
    }
    // Destroying a client whose port was just closed can crash inside JACK; let it settle.
    if (everOpened_) settleBeforeDestroy();
    tracker_.reset();
}

std::string RtMidiPorts::apiName() const {
    return midiApiName(api_);
}

std::string RtMidiPorts::systemName() const {
    return midiSystemName(api_);
}

std::vector<std::string> RtMidiPorts::sources() {
    return devices(enumIn_.get(), cachedSources_);
}

std::vector<std::string> RtMidiPorts::sinks() {
    return devices(out_.get(), cachedSinks_);
}

std::vector<std::string> RtMidiPorts::devices(RtMidi* list, CachedList& cache) {
    // Read before the list: a change during the read makes the next call read it again.
    const std::uint64_t changes = portListChanges();
    if (changes != 0 && cache.changes == changes) return cache.names;
    std::vector<std::string> names;
    std::vector<unsigned> indices;
    if (!list) return names;
    unsigned n = list->getPortCount();
    for (unsigned i = 0; i < n; ++i) {
        std::string name = list->getPortName(i);
        bool own = startsWith(name, clientName_) || isLoopback(name);
        for (auto c : kOwnClients) own = own || startsWith(name, c);
        if (!own && !name.empty()) {
            names.push_back(name);
            indices.push_back(i);
        }
    }
    cache = CachedList{changes, names, indices};
    return names;
}

unsigned RtMidiPorts::inputCount() {
    std::lock_guard<std::mutex> g(mutex_);
    return unsigned(sources().size());
}

unsigned RtMidiPorts::outputCount() {
    std::lock_guard<std::mutex> g(mutex_);
    return unsigned(sinks().size());
}

std::string RtMidiPorts::inputName(unsigned device) {
    std::lock_guard<std::mutex> g(mutex_);
    auto names = sources();
    return device < names.size() ? names[device] : std::string();
}

std::string RtMidiPorts::outputName(unsigned device) {
    std::lock_guard<std::mutex> g(mutex_);
    auto names = sinks();
    return device < names.size() ? names[device] : std::string();
}

bool RtMidiPorts::openInput(unsigned device, InputCallback callback) {
    std::lock_guard<std::mutex> g(mutex_);
    if (!available_ || inputs_.count(device)) return false;
    auto names = sources();
    if (device >= names.size()) return false;

    if (JackMidiClient* jack = jackClient()) {
        auto input = std::make_unique<Input>();
        {
            std::lock_guard<std::mutex> ig(input->mutex);
            input->callback = std::move(callback);
            input->open = true;
        }
        Input* in = input.get();
        input->jackPort = jack->openInput(
            names[device],
            [in](const std::uint8_t* data, std::size_t size) { in->deliver(data, size); });
        if (!input->jackPort) return false;
        input->port = names[device];
        input->identity = portIdentity(names[device]);
        inputs_[device] = std::move(input);
        return true;
    }
    std::unique_ptr<Input> input;
    if (!idle_.empty()) {
        input = std::move(idle_.back());
        idle_.pop_back();
    } else {
        input = std::make_unique<Input>();
        try {
            input->in = std::make_unique<RtMidiIn>(
                RtMidi::Api(api_), clientName_ + "-in" + std::to_string(++inputClients_), 100);
        } catch (const RtMidiError&) {
            return false;
        }
        input->in->setErrorCallback(&recordError, &input->error);
        input->in->ignoreTypes(false, true, true);  // SysEx on; timing and sensing off
        input->in->setCallback(&Input::onMessage, input.get());
    }
    // Ports are opened by name: the numbering may have moved since the list was read.
    const unsigned count = input->in->getPortCount();
    const unsigned port = portNumber(*input->in, names[device],
                                     hintFor(names, cachedSources_.indices, names[device]));
    {
        std::lock_guard<std::mutex> ig(input->mutex);
        input->callback = std::move(callback);
        input->open = true;
    }
    input->error.reset();
    if (port < count) input->in->openPort(port, "in " + std::to_string(device));
    everOpened_ = true;
    if (port >= count || input->error.failed || !input->in->isPortOpen()) {
        retire(std::move(input));
        return false;
    }
    input->port = names[device];
    input->identity = portIdentity(names[device]);
    inputs_[device] = std::move(input);
    return true;
}

void RtMidiPorts::closeInput(unsigned device) {
    std::lock_guard<std::mutex> g(mutex_);
    auto it = inputs_.find(device);
    if (it == inputs_.end()) return;
    auto input = std::move(it->second);
    inputs_.erase(it);
    retire(std::move(input));
}

void RtMidiPorts::retire(std::unique_ptr<Input> input) {
    {
        std::lock_guard<std::mutex> ig(input->mutex);  // waits out a callback in progress
        input->open = false;
        input->callback = nullptr;
    }
    if (input->jackPort) {
        jack_->closeInput(input->jackPort);  // a port is cheap to make again: none is kept
        return;
    }
    input->in->closePort();
    idle_.push_back(std::move(input));
}

bool RtMidiPorts::isInputOpen(unsigned device) {
    std::lock_guard<std::mutex> g(mutex_);
    auto it = inputs_.find(device);
    if (it == inputs_.end()) return false;
    Input& input = *it->second;
    if (input.identity == 0 || portIdentity(input.port) == input.identity) return true;
    // Its port is gone (perhaps replaced by a new one of the same name): it hears nothing
    // any more, so it is closed.
    auto gone = std::move(it->second);
    inputs_.erase(it);
    retire(std::move(gone));
    return false;
}

bool RtMidiPorts::openOutput(unsigned device) {
    std::lock_guard<std::mutex> g(mutex_);
    if (!available_) return false;
    if (current_ && !keepsOutputsConnected()) {
        current_->out->closePort();
        current_->sink.clear();
    }
    current_ = nullptr;
    const auto names = sinks();
    if (device >= names.size()) return false;
    current_ = connectedOutput(names, device);
    return current_ != nullptr;
}

RtMidiPorts::Output* RtMidiPorts::connectedOutput(const std::vector<std::string>& names,
                                                  unsigned device) {
    const std::string& name = names[device];
    const std::uint64_t identity = portIdentity(name);

    // Still connected to this very port.
    Output* output = nullptr;
    for (auto& o : outputs_)
        if (o->sink == name) output = o.get();
    if (output && identity != 0 && output->identity == identity) return output;

    if (JackMidiClient* jack = jackClient()) {
        // A port of our client per destination: the one to a port that is gone goes, and so
        // does the oldest once there are as many as are kept.
        auto drop = [&](Output* o) {
            if (o->jackPort) jack->closeOutput(o->jackPort);
            outputs_.erase(std::find_if(outputs_.begin(), outputs_.end(),
                                        [o](const auto& p) { return p.get() == o; }));
        };
        if (output) drop(output);
        if (outputs_.size() >= kKeptOutputs) drop(outputs_.front().get());
        auto made = std::make_unique<Output>();
        made->jackPort = jack->openOutput(name);
        if (!made->jackPort) return nullptr;
        made->sink = name;
        made->identity = identity;
        outputs_.push_back(std::move(made));
        return outputs_.back().get();
    }

    // Otherwise a client not connected, or the one connected to a port that is gone, or the
    // least recently made one once there are as many as the devices a detection accepts.
    if (output && !output->out) output = nullptr;
    if (!output)
        for (auto& o : outputs_)
            if (o->out && (o->sink.empty() || !portIdentity(o->sink))) output = o.get();
    if (!output && outputs_.size() >= 10 && outputs_.front()->out) output = outputs_.front().get();
    if (!output) {
        auto made = std::make_unique<Output>();
        try {
            made->out = std::make_unique<RtMidiOut>(
                RtMidi::Api(api_), clientName_ + "-out" + std::to_string(++outputClients_));
        } catch (const RtMidiError&) {
            return nullptr;
        }
        made->out->setErrorCallback(&recordSendError, &made->error);
        outputs_.push_back(std::move(made));
        output = outputs_.back().get();
    }
    if (!output->sink.empty()) {
        output->out->closePort();
        output->sink.clear();
    }
    const unsigned count = output->out->getPortCount();
    const unsigned port =
        portNumber(*output->out, name, hintFor(names, cachedSinks_.indices, name));
    if (port >= count) return nullptr;
    output->error.reset();
    output->out->openPort(port, "out");
    everOpened_ = true;
    if (output->error.failed || !output->out->isPortOpen()) {
        output->out->closePort();
        return nullptr;
    }
    output->sink = name;
    output->identity = identity;
    return output;
}

void RtMidiPorts::closeOutput() {
    std::lock_guard<std::mutex> g(mutex_);
    if (current_ && !keepsOutputsConnected()) {
        current_->out->closePort();
        current_->sink.clear();
    }
    current_ = nullptr;
}

bool RtMidiPorts::isOutputOpen() {
    std::lock_guard<std::mutex> g(mutex_);
    if (current_ && current_->identity != 0 && portIdentity(current_->sink) != current_->identity)
        current_ = nullptr;  // its port is gone: what is sent reaches no one
    return current_ != nullptr;
}

int RtMidiPorts::sendSysEx(const std::uint8_t* data, std::size_t size) {
    std::lock_guard<std::mutex> g(mutex_);
    if (!current_ || data == nullptr || size == 0 || size > maxSysExBytes(api_)) return -1;
    if (current_->jackPort) return jack_ && jack_->send(current_->jackPort, data, size) ? 0 : -1;
    current_->error.reset();
    current_->out->sendMessage(data, size);
    return current_->error.failed ? -1 : 0;
}

std::vector<unsigned> RtMidiPorts::sendSysExToEach(const std::vector<unsigned>& outputs,
                                                   const std::uint8_t* data, std::size_t size) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!available_ || !jackClient()) {
        lock.unlock();
        return MidiPorts::sendSysExToEach(outputs, data, size);
    }
    current_ = nullptr;
    std::vector<unsigned> sent;
    if (data == nullptr || size == 0 || size > maxSysExBytes(api_)) return sent;
    const auto names = sinks();
    // Each message is queued as soon as its port is connected; the next process cycle sends
    // all that are queued by then.
    for (unsigned o : outputs) {
        if (o >= names.size()) continue;
        Output* output = connectedOutput(names, o);
        if (output && jack_->send(output->jackPort, data, size)) sent.push_back(o);
    }
    return sent;
}

}  // namespace tovrel::midi

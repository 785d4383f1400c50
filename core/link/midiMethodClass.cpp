// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/link/midiMethodClass.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>
#include <string>

#include "midi/PortsByName.h"
#include "midi/Trace.h"

using tovrel::midi::MidiMessage;

namespace {
using tovrel::midi::PortVerdict;
using tovrel::midi::ProbeEnd;
}  // namespace

midiMethodClass::midiMethodClass(tovrel::midi::MidiPorts& ports, tovrel::midi::Clock& clock)
    : QObject(nullptr),
      ports_(ports),
      clock_(clock),
      detection_(
          ports, clock, mutex_, changed_, [this] { return cancelled_; },
          tovrel::midi::DetectionTiming{kSlots}) {}

midiMethodClass::~midiMethodClass() {
    // The ports outlive the link: stop their callbacks from reaching a destroyed object.
    setLinkState(LinkState::NotReady);
    closeInputs();
    closeOutput();
}

LinkState midiMethodClass::linkState() const {
    std::lock_guard<std::mutex> g(mutex_);
    return linkState_;
}

void midiMethodClass::setLinkState(LinkState state) {
    std::lock_guard<std::mutex> g(mutex_);
    linkState_ = state;
}

void midiMethodClass::setLinkReady(int ready) {
    setLinkState(ready == 1 ? LinkState::Ready : LinkState::NotReady);
}

int midiMethodClass::answerPort() const {
    std::lock_guard<std::mutex> g(mutex_);
    return answerPort_;
}

int midiMethodClass::deviceCode() const {
    std::lock_guard<std::mutex> g(mutex_);
    return deviceCode_;
}

void midiMethodClass::setDeviceCode(int code) {
    std::lock_guard<std::mutex> g(mutex_);
    deviceCode_ = code;
}

bool midiMethodClass::isInputOpen(unsigned slot) const {
    return ports_.isInputOpen(slot);
}

bool midiMethodClass::isOutputOpen() const {
    return ports_.isOutputOpen();
}

midiMethodClass::Dump midiMethodClass::presetDump() const {
    std::lock_guard<std::mutex> g(mutex_);
    return dump_;
}

bool midiMethodClass::waitForDump(int ms, const std::function<bool(const Dump&)>& ready) {
    std::unique_lock<std::mutex> lock(mutex_);
    return clock_.waitFor(lock, changed_, ms, [&] { return ready(dump_); });
}

tovrel::SysExRing midiMethodClass::sysExRing() const {
    std::lock_guard<std::mutex> g(mutex_);
    return ring_;
}

void midiMethodClass::resetLink() {
    inCount_ = ports_.inputCount();
    outCount_ = ports_.outputCount();
    closeInputs();
    std::lock_guard<std::mutex> g(mutex_);
    answerPort_ = 0;
    linkState_ = LinkState::NotReady;
}

bool midiMethodClass::openInput(unsigned device) {
    if (device >= kSlots) return false;
    const std::string name = ports_.inputName(device);
    if (!ports_.openInput(device,
                          [this, device](const MidiMessage& m) { midiInputCallback(device, m); }))
        return false;
    inputNames_[device] = name;
    return true;
}

void midiMethodClass::closeMovedInputs() {
    bool anyOpen = false;
    for (unsigned s = 0; s < kSlots && !anyOpen; ++s) anyOpen = ports_.isInputOpen(s);
    if (!anyOpen) return;
    const unsigned count = ports_.inputCount();
    for (unsigned s = 0; s < kSlots; ++s) {
        if (!ports_.isInputOpen(s)) continue;
        if (s >= count || inputNames_[s].empty() || ports_.inputName(s) != inputNames_[s])
            closeInput(s);
    }
}

void midiMethodClass::openInputs() {
    for (unsigned d = 0; d < std::min(inCount_, kSlots); ++d) openInput(d);
}

void midiMethodClass::closeInputs() {
    for (unsigned s = 0; s < kSlots; ++s) closeInput(s);
}

void midiMethodClass::closeInput(unsigned slot) {
    if (slot >= kSlots) return;
    if (ports_.isInputOpen(slot)) ports_.closeInput(slot);
    inputNames_[slot].clear();
}

bool midiMethodClass::openOutput(unsigned device) {
    return ports_.openOutput(device);
}

void midiMethodClass::closeOutput() {
    ports_.closeOutput();
}

int midiMethodClass::sendLongMessage(const unsigned char* data, int length) {
    if (!data || length <= 0) return -1;
    return ports_.sendSysEx(data, std::size_t(length)) == 0 ? 0 : -1;
}

void midiMethodClass::cancelDetection() {
    {
        std::lock_guard<std::mutex> g(mutex_);
        cancelled_ = true;
    }
    changed_.notify_all();
}

void midiMethodClass::clearCancel() {
    std::lock_guard<std::mutex> g(mutex_);
    cancelled_ = false;
}

bool midiMethodClass::detectionCancelled() const {
    std::lock_guard<std::mutex> g(mutex_);
    return cancelled_;
}

tovrel::midi::DetectionParams midiMethodClass::identifyParams(const QString& model) {
    const QByteArray name = model.toUtf8();
    const auto request = tovrel::identifyRequest(name.constData());
    tovrel::midi::DetectionParams p;
    p.request.assign(request.begin(), request.end());
    // Asking who is there changes nothing on a controller: every output is asked at once.
    p.allAtOnce = true;
    {
        std::lock_guard<std::mutex> g(mutex_);
        request_ = p.request;
    }
    p.closeInputs = [this] { closeMovedInputs(); };
    p.openInput = [this](unsigned d) {
        return (ports_.isInputOpen(d) && !inputNames_[d].empty()) || openInput(d);
    };
    p.firstOutput = [this]() -> std::optional<unsigned> {
        if (preferredOutput_.empty()) return std::nullopt;
        return tovrel::midi::findOutput(ports_, preferredOutput_, tovrel::midi::NameMatch::Exact);
    };
    return p;
}

// --- which output an answer belongs to ---
//
// An identify reply proves which model is behind the input it came in on, whenever it comes;
// it does not say which output asked for it. A controller that answers late answers the request
// of an output asked before the one being asked now, so the reply is never counted for the
// output that happens to be asked when it arrives: its output is the one that pairs with its
// input by name, or, where names do not tell, the one that makes the same input answer again
// when it is asked alone, after every earlier request has had time to be answered.

std::optional<midiMethodClass::Heard> midiMethodClass::pendingIdentify(
    std::optional<unsigned> slot) const {
    std::lock_guard<std::mutex> g(mutex_);
    for (const Heard& h : heard_)
        if (h.code != 0 && (!slot || h.slot == *slot)) return h;
    return std::nullopt;
}

std::optional<midiMethodClass::Heard> midiMethodClass::pendingAnswer() const {
    // The input of the preferred output's device, by name, goes first when it answered too.
    const std::string preferred =
        preferredOutput_.empty() ? std::string() : tovrel::midi::deviceKey(preferredOutput_);
    auto rank = [&](const Heard& h) {
        const bool isPreferred = !preferred.empty() && h.slot < kSlots &&
                                 tovrel::midi::deviceKey(inputNames_[h.slot]) == preferred;
        return (h.code != 0 ? 0 : 2) + (isPreferred ? 0 : 1);
    };
    std::lock_guard<std::mutex> g(mutex_);
    const Heard* best = nullptr;
    for (const Heard& h : heard_)
        if (!best || rank(h) < rank(*best)) best = &h;
    if (!best) return std::nullopt;
    return *best;
}

void midiMethodClass::forgetHeard(std::optional<unsigned> slot) {
    std::lock_guard<std::mutex> g(mutex_);
    heard_.erase(std::remove_if(heard_.begin(), heard_.end(),
                                [&](const Heard& h) { return !slot || h.slot == *slot; }),
                 heard_.end());
}

void midiMethodClass::noteAsked(unsigned output) {
    asked_.push_back(Asked{output, ports_.outputName(output), clock_.nowMs()});
}

int midiMethodClass::answerWaitFor(const Heard& h) const {
    std::int64_t first = h.atMs;
    for (const Asked& a : asked_) first = std::min(first, a.atMs);
    return tovrel::midi::lateAnswerWaitMs(detection_.timing(), first, h.atMs);
}

bool midiMethodClass::drain(int waitMs) {
    if (asked_.empty()) return true;
    const std::int64_t until = asked_.back().atMs + waitMs;
    const std::int64_t now = clock_.nowMs();
    return until <= now || detection_.pause(int(until - now));
}

bool midiMethodClass::askAlone(unsigned output, const Heard& h, int waitMs) {
    tovrel::midi::traceStep("detection", [&] {
        return "asking output " + std::to_string(output) + " alone for input " +
               std::to_string(h.slot);
    });
    if (!ports_.openOutput(output)) return false;
    std::uint64_t mark;
    {
        std::lock_guard<std::mutex> g(mutex_);
        mark = heardSeq_;
        noteAsked(output);
    }
    if (request_.empty() || ports_.sendSysEx(request_.data(), request_.size()) != 0) {
        ports_.closeOutput();
        return false;
    }
    bool again;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        again = clock_.waitFor(lock, changed_, waitMs, [&] {
            if (cancelled_) return true;
            return std::any_of(heard_.begin(), heard_.end(), [&](const Heard& e) {
                return e.seq > mark && e.slot == h.slot && e.code == h.code;
            });
        }) && !cancelled_;
    }
    if (!again) ports_.closeOutput();
    return again;
}

std::optional<unsigned> midiMethodClass::outputOf(const Heard& h) {
    const std::string input = h.slot < kSlots ? inputNames_[h.slot] : std::string();
    if (const auto paired = tovrel::midi::pairedOutput(ports_, input)) {
        tovrel::midi::traceStep("detection", [&] {
            return "answer on input " + std::to_string(h.slot) + " pairs with output " +
                   std::to_string(*paired) + " by name";
        });
        if (ports_.isOutputOpen() && !asked_.empty() && asked_.back().output == *paired &&
            ports_.outputName(*paired) == asked_.back().name)
            return paired;  // the output asked last is open already
        ports_.closeOutput();
        if (!ports_.openOutput(*paired)) return std::nullopt;
        tovrel::midi::traceStep("detection",
                                [&] { return "output " + std::to_string(*paired) + " kept"; });
        return paired;
    }
    ports_.closeOutput();
    // The outputs asked before the answer came, the last asked first; each once.
    std::vector<unsigned> candidates;
    for (auto a = asked_.rbegin(); a != asked_.rend(); ++a) {
        if (a->atMs > h.atMs || ports_.outputName(a->output) != a->name) continue;
        if (std::find(candidates.begin(), candidates.end(), a->output) == candidates.end())
            candidates.push_back(a->output);
    }
    // An output whose name pairs with another input than this one is that input's device's:
    // it is asked last.
    std::vector<std::string> otherKeys;
    const std::string key = tovrel::midi::deviceKey(input);
    for (unsigned d = 0, n = ports_.inputCount(); d < n; ++d)
        if (const std::string k = tovrel::midi::deviceKey(ports_.inputName(d)); k != key)
            otherKeys.push_back(k);
    std::stable_partition(candidates.begin(), candidates.end(), [&](unsigned o) {
        const std::string k = tovrel::midi::deviceKey(ports_.outputName(o));
        return k.empty() || std::find(otherKeys.begin(), otherKeys.end(), k) == otherKeys.end();
    });
    const int waitMs = answerWaitFor(h);
    for (unsigned o : candidates) {
        // Whatever an earlier request still has coming is in before the next one goes out.
        if (!drain(waitMs)) return std::nullopt;
        forgetHeard(h.slot);
        if (askAlone(o, h, waitMs)) {
            tovrel::midi::traceStep("detection",
                                    [&] { return "output " + std::to_string(o) + " kept"; });
            return o;
        }
        if (detectionCancelled()) return std::nullopt;
    }
    return std::nullopt;
}

int midiMethodClass::probePorts(const QString& model) {
    tovrel::midi::DetectionParams p = identifyParams(model);
    p.awaitAnswer = [this](unsigned o) {
        noteAsked(o);
        // Anything heard and not yet dealt with ends the wait.
        return std::function<bool()>([this] { return !heard_.empty(); });
    };
    std::optional<std::pair<unsigned, int>> found;
    std::optional<unsigned> foundOutput;
    // Whatever came, whenever it came, is sorted out by the input it came in on: an identify
    // reply first (it names its model), then any other SysEx message.
    auto judge = [&] {
        while (const auto h = pendingAnswer()) {
            const auto out = outputOf(*h);
            forgetHeard(h->slot);
            if (out) {
                found = {h->slot, h->code};
                foundOutput = out;
                return true;
            }
            if (detectionCancelled()) return false;
        }
        return false;
    };
    p.verdict = [&](unsigned) { return judge() ? PortVerdict::Taken : PortVerdict::TryNext; };
    const tovrel::midi::ProbeResult r = detection_.probe(p);
    inCount_ = r.inputs;
    outCount_ = r.outputs;
    switch (r.end) {
        case ProbeEnd::NoInputDevice:
        case ProbeEnd::TooManyDevices:
        case ProbeEnd::Cancelled:
            return -1;
        case ProbeEnd::AllTried:
            // A reply that came after the wait still names its controller.
            if (judge()) break;
            return detectionCancelled() ? -1 : 1;
        default:
            break;
    }
    if (!found) return 1;
    found_ = found;
    std::lock_guard<std::mutex> g(mutex_);
    connected_ = FoundController{inputNames_[found->first],
                                 foundOutput ? ports_.outputName(*foundOutput) : std::string(),
                                 found->second};
    return 0;
}

void midiMethodClass::beginDetection() {
    inCount_ = ports_.inputCount();
    outCount_ = ports_.outputCount();
    found_.reset();
    // What was asked long ago is no help in telling where an answer comes from.
    const std::int64_t horizon = clock_.nowMs() - 2 * detection_.timing().longestLateWaitMs;
    asked_.erase(std::remove_if(asked_.begin(), asked_.end(),
                                [&](const Asked& a) { return a.atMs < horizon; }),
                 asked_.end());
    std::lock_guard<std::mutex> g(mutex_);
    answerPort_ = 0;
    linkState_ = LinkState::NotReady;
    connected_.reset();
    heard_.erase(std::remove_if(heard_.begin(), heard_.end(),
                                [&](const Heard& h) { return h.atMs < horizon; }),
                 heard_.end());
}

void midiMethodClass::connectDevice(QString model, int attempts) {
    beginDetection();
    const int result = attempts > 0 ? detection_.repeat(
                                          attempts, [&] { return probePorts(model); },
                                          [](int r) { return r == 1; }, -1)
                                    : 1;
    if (result == 0 && found_ && !detectionCancelled()) {
        // The other inputs stay open for the next detection; the receive path hears only the
        // answering one from now on, and nothing it hears changes the model found.
        {
            std::lock_guard<std::mutex> g(mutex_);
            answerPort_ = int(found_->first) + 1;
            deviceCode_ = found_->second;
            linkState_ = LinkState::Ready;
            heard_.clear();
        }
        asked_.clear();
        tovrel::midi::traceStep("detection", [&] {
            return "controller found: device code " + std::to_string(deviceCode()) + " on input " +
                   std::to_string(answerPort() - 1);
        });
        return;
    }
    tovrel::midi::traceStep(
        "detection", [&] { return detectionCancelled() ? "cancelled" : "no controller found"; });
    closeOutput();
    {
        std::lock_guard<std::mutex> g(mutex_);
        connected_.reset();
    }
    if (detectionCancelled()) setDeviceCode(0);  // a cancelled detection found nothing
}

std::vector<FoundController> midiMethodClass::findControllers(const QString& model, int attempts,
                                                              Listen listen) {
    beginDetection();
    std::vector<std::pair<unsigned, FoundController>> found;  // output, controller
    auto add = [&](unsigned output, FoundController c) {
        for (const auto& f : found)
            if (f.second.outputName == c.outputName) return;
        found.emplace_back(output, std::move(c));
    };
    auto attempt = [&] {
        tovrel::midi::DetectionParams p = identifyParams(model);
        const bool whole = listen == Listen::WholeWait;
        p.awaitAnswer = [this, whole](unsigned o) {
            noteAsked(o);
            // Every controller there is gets the whole wait to answer, or the answer wait
            // once one has.
            if (whole) return std::function<bool()>([] { return false; });
            return std::function<bool()>([this] { return !heard_.empty(); });
        };
        if (!whole) p.listenOnAfterAnswerMs = detection_.timing().answerWaitMs;
        p.verdict = [](unsigned) { return PortVerdict::TryNext; };
        const tovrel::midi::ProbeResult r = detection_.probe(p);
        inCount_ = r.inputs;
        outCount_ = r.outputs;
        if (r.end == ProbeEnd::NoInputDevice || r.end == ProbeEnd::TooManyDevices ||
            r.end == ProbeEnd::Cancelled)
            return -1;
        // Each input that answered, identify replies first: a controller that answered with a
        // message that is no identify reply as well is named by its identify reply.
        while (const auto h = pendingAnswer()) {
            const auto out = outputOf(*h);
            forgetHeard(h->slot);
            if (out && h->slot < kSlots)
                add(*out, FoundController{inputNames_[h->slot], ports_.outputName(*out), h->code});
            closeOutput();
            if (detectionCancelled()) return -1;
        }
        return found.empty() ? 1 : 0;
    };
    detection_.repeat(
        attempts, attempt, [](int r) { return r == 1; }, -1);
    closeOutput();
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<FoundController> list;
    for (auto& f : found) list.push_back(std::move(f.second));
    std::lock_guard<std::mutex> g(mutex_);
    answerPort_ = 0;
    deviceCode_ = 0;
    if (cancelled_) list.clear();
    return list;
}

bool midiMethodClass::connectTo(const FoundController& controller) {
    beginDetection();
    closeMovedInputs();
    using tovrel::midi::NameMatch;
    const auto input = tovrel::midi::findInput(ports_, controller.inputName, NameMatch::Exact);
    const auto output = tovrel::midi::findOutput(ports_, controller.outputName, NameMatch::Exact);
    if (!input || !output || *input >= kSlots ||
        !(ports_.isInputOpen(*input) || openInput(*input)) || !ports_.openOutput(*output)) {
        closeOutput();
        return false;
    }
    asked_.clear();
    std::lock_guard<std::mutex> g(mutex_);
    answerPort_ = int(*input) + 1;
    deviceCode_ = controller.deviceCode;
    connected_ = controller;
    linkState_ = LinkState::Ready;
    heard_.clear();
    return true;
}

void midiMethodClass::setPreferredOutput(const std::string& outputName) {
    preferredOutput_ = outputName;
}

std::vector<std::string> midiMethodClass::inputNames() {
    std::vector<std::string> names;
    for (unsigned d = 0, n = ports_.inputCount(); d < n; ++d) names.push_back(ports_.inputName(d));
    return names;
}

std::vector<std::string> midiMethodClass::outputNames() {
    std::vector<std::string> names;
    for (unsigned d = 0, n = ports_.outputCount(); d < n; ++d)
        names.push_back(ports_.outputName(d));
    return names;
}

std::optional<FoundController> midiMethodClass::connectedController() const {
    std::lock_guard<std::mutex> g(mutex_);
    if (linkState_ != LinkState::Ready) return std::nullopt;
    return connected_;
}

void midiMethodClass::reConnect(QString dev) {
    clearCancel();
    connectDevice(dev);
}

void midiMethodClass::midiInputCallback(unsigned slot, const MidiMessage& message) {
    {
        // Once ready, the link hears only the controller it found.
        std::lock_guard<std::mutex> g(mutex_);
        if (linkState_ == LinkState::Ready && connected_ && int(slot) + 1 != answerPort_) return;
    }
    if (!message.isSysEx) {
        if (linkState() == LinkState::Ready) emit getMidiData(message.packed);
        return;
    }
    // The link receives in pieces of at most 300 bytes, as the controller's messages are laid
    // out for; a longer message is handled piece by piece and only its first piece begins
    // with F0.
    for (std::size_t at = 0; at < message.size; at += tovrel::kDumpBytes) {
        const auto len = unsigned(std::min(tovrel::kDumpBytes, message.size - at));
        handlePiece(slot, message.data + at, len);
    }
}

void midiMethodClass::handlePiece(unsigned slot, const unsigned char* data, unsigned len) {
    if (len == 0) return;  // a buffer handed back empty carries nothing
    {
        // Our own request, echoed back by a port, is neither an answer nor a dump.
        std::lock_guard<std::mutex> g(mutex_);
        if (len == request_.size() && std::memcmp(data, request_.data(), len) == 0) return;
    }
    collectSysEx(data, len);
    const int kind = classifySysEx(data, len);
    if (kind != 0) {
        const std::int64_t now = clock_.nowMs();  // read before the lock: the clock has its own
        {
            std::lock_guard<std::mutex> g(mutex_);
            if (linkState_ != LinkState::Ready) {
                // Kept for detection to tell where it came from; a bounded number.
                if (heard_.size() >= kHeardKept) heard_.erase(heard_.begin());
                heard_.push_back(Heard{slot,
                                       kind == int(tovrel::SysExKind::IdentifyReply)
                                           ? tovrel::identifyCode(data, len)
                                           : 0,
                                       now, ++heardSeq_});
            }
            answerPort_ = int(slot) + 1;
        }
        changed_.notify_all();
    }
}

void midiMethodClass::collectSysEx(const unsigned char* data, unsigned len) {
    // The ring changes with the next piece the moment the lock is let go: the signal hands out
    // a copy taken under the lock, never the ring itself. Nothing past the ring is handed out.
    std::array<unsigned char, tovrel::kRingBytes> copy;
    const unsigned n = std::min<unsigned>(len, unsigned(tovrel::kRingBytes));
    bool announce = false;
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (len != 0) ring_.collect(data, len);
        if (linkState_ == LinkState::Ready) {
            std::copy_n(ring_.bytes().begin(), n, copy.begin());
            announce = true;
        }
    }
    if (announce) emit getMidiSysData(copy.data(), n);
}

int midiMethodClass::classifySysEx(const unsigned char* data, unsigned len) {
    const tovrel::SysExKind kind = tovrel::classifyBytes(data, len);
    if (kind == tovrel::SysExKind::NotSysEx) return 0;
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (kind == tovrel::SysExKind::IdentifyReply) {
            // Once ready, the model found stays what it is.
            if (linkState_ != LinkState::Ready) deviceCode_ = tovrel::identifyCode(data, len);
        } else {
            const std::size_t n = std::min<std::size_t>(len, tovrel::kDumpBytes);
            std::memcpy(dump_.bytes.data(), data, n);
            dump_.length = n;
            ++dump_.serial;
        }
    }
    changed_.notify_all();
    return int(kind);
}

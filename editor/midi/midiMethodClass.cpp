/*
 * Keeps the MIDI link to one controller: it asks the outputs who is there, remembers which input
 * answered, and sorts the incoming SysEx into a ring and a latest dump. A detection drives
 * detection_ with callbacks built here, while answers arrive through midiInputCallback,
 * handlePiece and classifySysEx, which fill shared fields under mutex_ and wake waiters through
 * changed_. Once the link is Ready with a known controller, input from other slots is dropped.
 * Input slots equal device numbers and the name seen at opening is kept for each, so a renumbered
 * port can be noticed. A cancel stays in force until clearCancel, which reConnect calls before
 * connectDevice.
 */
#include "midiMethodClass.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>
#include <string>

#include "Trace.h"

#include "PortsByName.h"

using tovrel::midi::MidiMessage;

namespace {
using tovrel::midi::PortVerdict;
using tovrel::midi::ProbeEnd;
}  // namespace

// detection_ shares mutex_ and changed_ with the receive path, so an arriving answer or a cancel
// can wake its waits. The cancel test reads cancelled_ without locking and therefore counts on
// mutex_ being held already; calling detectionCancelled() there would lock the same mutex twice.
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

// Only 1 means ready; 0, 2 or a negative number all make the link NotReady.
void midiMethodClass::setLinkReady(int ready) {
    setLinkState(ready == 1 ? LinkState::Ready : LinkState::NotReady);
}

// One more than the answering slot, so that 0 can mean no answer: an answer on slot 2 gives 3.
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

// The predicate looks at dump_ itself under mutex_, so it must not call presetDump() or another
// method that locks, or it would deadlock.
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
    // The inputs are closed before mutex_ is taken, because their callback needs the same mutex.
    closeInputs();
    std::lock_guard<std::mutex> g(mutex_);
    answerPort_ = 0;
    linkState_ = LinkState::NotReady;
}

bool midiMethodClass::openInput(unsigned device) {
    if (device >= kSlots) return false;
    // The name is read before opening and stored only on success, so a slot that failed to open
    // gets no new name.
    const std::string name = ports_.inputName(device);
    if (!ports_.openInput(device,
                          [this, device](const MidiMessage& m) { midiInputCallback(device, m); }))
        return false;
    inputNames_[device] = name;
    return true;
}

// Port numbers shift when a device is unplugged: if device 1 goes away, the former device 2 may
// now be listed as 1. An open slot whose number no longer carries its remembered name is closed,
// so the next detection can reopen it under the right one.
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

// Returns 0 when sent and -1 otherwise, which covers null data, a length of zero or less, and any
// nonzero result of the port.
int midiMethodClass::sendLongMessage(const unsigned char* data, int length) {
    if (!data || length <= 0) return -1;
    return ports_.sendSysEx(data, std::size_t(length)) == 0 ? 0 : -1;
}

void midiMethodClass::cancelDetection() {
    {
        // The flag changes under the lock so that a waiter cannot test it, miss the change and
        // then sleep through the notification.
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
    {
        std::lock_guard<std::mutex> g(mutex_);
        // Stored before the request goes out, since handlePiece compares incoming pieces with it
        // to drop echoes.
        request_ = p.request;
    }
    p.closeInputs = [this] { closeMovedInputs(); };
    p.openInput = [this](unsigned d) {
        // An open input with a known name is reused, which spares reopening each port on each
        // attempt.
        return (ports_.isInputOpen(d) && !inputNames_[d].empty()) || openInput(d);
    };
    p.firstOutput = [this]() -> std::optional<unsigned> {
        if (preferredOutput_.empty()) return std::nullopt;
        return tovrel::midi::findOutput(ports_, preferredOutput_, tovrel::midi::NameMatch::Exact);
    };
    return p;
}

// Returns 0 when a controller answered, 1 when none did and another attempt may help, and -1 when
// the probe ended for lack of inputs, too many devices or a cancel.
int midiMethodClass::probePorts(const QString& model) {
    tovrel::midi::DetectionParams p = identifyParams(model);
    // Any SysEx message on any input since the link was reset is the answer; one that came
    // late for an earlier port counts for the port asked now.
    p.awaitAnswer = [this] { return std::function<bool()>([this] { return answerPort_ != 0; }); };
    std::string keptOutput;
    p.verdict = [this, &keptOutput](unsigned o) {
        // Uses the locking getter, unlike the awaitAnswer test above, which reads answerPort_ bare
        // and relies on the lock being held.
        if (answerPort() == 0) return PortVerdict::TryNext;
        keptOutput = ports_.outputName(o);
        return PortVerdict::Keep;
    };
    const tovrel::midi::ProbeResult r = detection_.probe(p);
    inCount_ = r.inputs;
    outCount_ = r.outputs;
    switch (r.end) {
        case ProbeEnd::NoInputDevice:
        case ProbeEnd::TooManyDevices:
        case ProbeEnd::Cancelled:
            return -1;
        default:
            break;
    }
    const int slot = answerPort() - 1;
    if (slot < 0) return 1;
    std::lock_guard<std::mutex> g(mutex_);
    connected_ = FoundController{unsigned(slot) < kSlots ? inputNames_[slot] : std::string(),
                                 keptOutput, deviceCode_};
    return 0;
}

void midiMethodClass::beginDetection() {
    inCount_ = ports_.inputCount();
    outCount_ = ports_.outputCount();
    std::lock_guard<std::mutex> g(mutex_);
    answerPort_ = 0;
    linkState_ = LinkState::NotReady;
    connected_.reset();
}

void midiMethodClass::connectDevice(QString model, int attempts) {
    beginDetection();
    // With attempts at zero or below nothing is probed and the result is 1, which takes the path
    // for no controller.
    const int result = attempts > 0 ? detection_.repeat(
                                          attempts, [&] { return probePorts(model); },
                                          [](int r) { return r == 1; }, -1)
                                    : 1;
    if (result == 0 && !detectionCancelled()) {
        // The other inputs stay open for the next detection; the receive path hears only the
        // answering one from now on.
        setLinkState(LinkState::Ready);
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

// Lists the controllers that answer instead of stopping at the first, so the verdict asks for the
// next output even after an answer. The link is left NotReady with its output closed; an entry of
// the list can then be given to connectTo.
std::vector<FoundController> midiMethodClass::findControllers(const QString& model, int attempts) {
    beginDetection();
    std::vector<FoundController> found;
    auto attempt = [&] {
        tovrel::midi::DetectionParams p = identifyParams(model);
        // Each output's answer is its own: what came before its request is forgotten.
        p.awaitAnswer = [this] {
            answerPort_ = 0;
            deviceCode_ = 0;
            return std::function<bool()>([this] { return answerPort_ != 0; });
        };
        p.verdict = [&](unsigned o) {
            int slot, code;
            {
                std::lock_guard<std::mutex> g(mutex_);
                slot = answerPort_ - 1;
                code = deviceCode_;
            }
            // A code of 0 here means that some SysEx came back but no identify reply, because the
            // code was zeroed before this output was asked.
            if (slot >= 0 && unsigned(slot) < kSlots)
                found.push_back(FoundController{inputNames_[slot], ports_.outputName(o), code});
            return PortVerdict::TryNext;
        };
        const tovrel::midi::ProbeResult r = detection_.probe(p);
        inCount_ = r.inputs;
        outCount_ = r.outputs;
        if (r.end == ProbeEnd::NoInputDevice || r.end == ProbeEnd::TooManyDevices ||
            r.end == ProbeEnd::Cancelled)
            return -1;
        // Another attempt is made only while the list is empty, so repeating cannot enter the same
        // controller twice.
        return found.empty() ? 1 : 0;
    };
    detection_.repeat(
        attempts, attempt, [](int r) { return r == 1; }, -1);
    closeOutput();
    std::lock_guard<std::mutex> g(mutex_);
    answerPort_ = 0;
    deviceCode_ = 0;
    if (cancelled_) found.clear();
    return found;
}

// Connects by exact port names without sending a request; the device code is taken from the
// argument. On failure the link stays NotReady and inputs already open are kept.
bool midiMethodClass::connectTo(const FoundController& controller) {
    beginDetection();
    // Must come before the isInputOpen test below, so that an open slot still belongs to the port
    // with that name.
    closeMovedInputs();
    using tovrel::midi::NameMatch;
    const auto input = tovrel::midi::findInput(ports_, controller.inputName, NameMatch::Exact);
    const auto output = tovrel::midi::findOutput(ports_, controller.outputName, NameMatch::Exact);
    if (!input || !output || *input >= kSlots ||
        !(ports_.isInputOpen(*input) || openInput(*input)) || !ports_.openOutput(*output)) {
        closeOutput();
        return false;
    }
    std::lock_guard<std::mutex> g(mutex_);
    answerPort_ = int(*input) + 1;
    deviceCode_ = controller.deviceCode;
    connected_ = controller;
    linkState_ = LinkState::Ready;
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
        // Needs connected_ as well as Ready: a link made ready through setLinkReady alone, with no
        // controller recorded, hears all inputs.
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
        // A 700-byte message becomes pieces of 300, 300 and 100 bytes.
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
    // Runs before the sorting, so a slot called directly by getMidiSysData still finds the
    // previous dump in presetDump().
    collectSysEx(data, len);
    if (classifySysEx(data, len) != 0) {
        {
            std::lock_guard<std::mutex> g(mutex_);
            // Set after classifySysEx has stored the device code, so whoever wakes on a nonzero
            // answerPort_ already finds the code of an identify reply in place.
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
    // Emitted with the lock released, so slots may call the locking getters. The pointer leads to
    // a local array and is good only during the call; a receiver that needs the bytes later must
    // copy them.
    if (announce) emit getMidiSysData(copy.data(), n);
}

int midiMethodClass::classifySysEx(const unsigned char* data, unsigned len) {
    const tovrel::SysExKind kind = tovrel::classifyBytes(data, len);
    if (kind == tovrel::SysExKind::NotSysEx) return 0;
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (kind == tovrel::SysExKind::IdentifyReply) {
            deviceCode_ = tovrel::identifyCode(data, len);
        } else {
            const std::size_t n = std::min<std::size_t>(len, tovrel::kDumpBytes);
            std::memcpy(dump_.bytes.data(), data, n);
            // Bytes past this length may be left from a longer earlier dump, so readers must stop
            // at length.
            dump_.length = n;
            // Rises with each stored dump, which lets a waiter tell a new dump from an old one
            // even when the bytes are equal.
            ++dump_.serial;
        }
    }
    changed_.notify_all();
    return int(kind);
}

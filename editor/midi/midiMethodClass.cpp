#include "midiMethodClass.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>
#include <string>

#include "Trace.h"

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
    return device < kSlots && ports_.openInput(device, [this, device](const MidiMessage& m) {
        midiInputCallback(device, m);
    });
}

void midiMethodClass::openInputs() {
    for (unsigned d = 0; d < std::min(inCount_, kSlots); ++d) openInput(d);
}

void midiMethodClass::closeInputs() {
    for (unsigned s = 0; s < kSlots; ++s) closeInput(s);
}

void midiMethodClass::closeInput(unsigned slot) {
    if (slot < kSlots && ports_.isInputOpen(slot)) ports_.closeInput(slot);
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

int midiMethodClass::probePorts(const QString& model) {
    const QByteArray name = model.toUtf8();
    const auto request = tovrel::identifyRequest(name.constData());
    tovrel::midi::DetectionParams p;
    p.request.assign(request.begin(), request.end());
    p.closeInputs = [this] { closeInputs(); };
    p.openInput = [this](unsigned d) { return openInput(d); };
    // Any SysEx message on any input since the link was reset is the answer; one that came
    // late for an earlier port counts for the port asked now.
    p.awaitAnswer = [this] { return std::function<bool()>([this] { return answerPort_ != 0; }); };
    p.verdict = [this](unsigned) {
        return answerPort() != 0 ? PortVerdict::Keep : PortVerdict::TryNext;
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
            return answerPort() != 0 ? 0 : 1;
    }
}

void midiMethodClass::connectDevice(QString model, int attempts) {
    resetLink();
    const int result = attempts > 0 ? detection_.repeat(
                                          attempts, [&] { return probePorts(model); },
                                          [](int r) { return r == 1; }, -1)
                                    : 1;
    if (result == 0 && !detectionCancelled()) {
        setLinkState(LinkState::Ready);
        tovrel::midi::traceStep("detection", [&] {
            return "controller found: device code " + std::to_string(deviceCode()) + " on input " +
                   std::to_string(answerPort() - 1);
        });
        const int keep = answerPort() - 1;
        for (unsigned s = 0; s < kSlots; ++s)
            if (int(s) != keep) closeInput(s);
        return;
    }
    tovrel::midi::traceStep(
        "detection", [&] { return detectionCancelled() ? "cancelled" : "no controller found"; });
    closeInputs();
    closeOutput();
    if (detectionCancelled()) setDeviceCode(0);  // a cancelled detection found nothing
}

void midiMethodClass::reConnect(QString dev) {
    clearCancel();
    connectDevice(dev);
}

void midiMethodClass::midiInputCallback(unsigned slot, const MidiMessage& message) {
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
    collectSysEx(data, len);
    if (classifySysEx(data, len) != 0) {
        {
            std::lock_guard<std::mutex> g(mutex_);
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
            deviceCode_ = tovrel::identifyCode(data, len);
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

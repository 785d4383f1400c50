#include "midiMethodClass.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>

using tovrel::midi::MidiMessage;

midiMethodClass::midiMethodClass(tovrel::midi::MidiPorts& ports, tovrel::midi::Clock& clock)
    : QObject(nullptr), ports_(ports), clock_(clock) {}

midiMethodClass::~midiMethodClass() {
    // The ports outlive the link: stop their callbacks from reaching a destroyed object.
    setLinkReady(0);
    closeInputs();
    closeOutput();
}

int midiMethodClass::linkReady() const {
    std::lock_guard<std::mutex> g(mutex_);
    return linkReady_;
}

void midiMethodClass::setLinkReady(int ready) {
    std::lock_guard<std::mutex> g(mutex_);
    linkReady_ = ready;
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
    linkReady_ = 0;
}

void midiMethodClass::openInputs() {
    for (unsigned d = 0; d < std::min(inCount_, kSlots); ++d)
        ports_.openInput(d, [this, d](const MidiMessage& m) { midiInputCallback(d, m); });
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

bool midiMethodClass::pause(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return !clock_.waitFor(lock, changed_, ms, [this] { return cancelled_; });
}

bool midiMethodClass::waitForAnswer(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return clock_.waitFor(lock, changed_, ms, [this] { return answerPort_ != 0 || cancelled_; });
}

int midiMethodClass::probePorts(const QString& model) {
    closeInputs();
    if (ports_.isOutputOpen()) closeOutput();

    // Wait for devices to appear: at most ten reads, 1000 ms apart.
    for (int read = 1;; ++read) {
        inCount_ = ports_.inputCount();
        outCount_ = ports_.outputCount();
        if ((inCount_ != 0 && outCount_ != 0) || read == 10) break;
        if (!pause(1000)) return -1;
    }
    if (inCount_ == 0 || inCount_ > kSlots || outCount_ > kSlots) return -1;

    openInputs();
    const QByteArray name = model.toUtf8();
    const auto request = tovrel::identifyRequest(name.constData());
    for (unsigned o = 0; o < outCount_; ++o) {
        if (detectionCancelled()) return -1;
        if (!openOutput(o)) continue;
        if (!pause(10)) {
            closeOutput();
            return -1;
        }
        if (sendLongMessage(request.data(), int(request.size())) == -1) {
            closeOutput();
            continue;
        }
        waitForAnswer(50);
        if (detectionCancelled()) {
            closeOutput();
            return -1;
        }
        if (answerPort() != 0) break;  // this output port stays open
        closeOutput();
    }
    return answerPort() != 0 ? 0 : 1;
}

void midiMethodClass::connectDevice(QString model, int attempts) {
    resetLink();
    int result = 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        result = probePorts(model);
        if (result != 1) break;
        if (attempt < attempts - 1 && !pause(1000)) {
            result = -1;
            break;
        }
    }
    if (result == 0 && !detectionCancelled()) {
        setLinkReady(1);
        const int keep = answerPort() - 1;
        for (unsigned s = 0; s < kSlots; ++s)
            if (int(s) != keep) closeInput(s);
        return;
    }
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
        if (linkReady() == 1) emit getMidiData(message.packed);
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
    unsigned char* first = nullptr;
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (len != 0) ring_.collect(data, len);
        if (linkReady_ == 1) first = const_cast<unsigned char*>(ring_.bytes().data());
    }
    if (first) emit getMidiSysData(first, len);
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

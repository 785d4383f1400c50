// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/tovrelctl/Doctor.h"

#include <QSysInfo>
#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>

#include "common/Version.h"
#include "core/flash/FlashProtocol.h"
#include "core/link/Detection.h"
#include "core/link/LinkBytes.h"
#include "midi/ForwardingPorts.h"
#include "midi/PortsByName.h"
#include "midi/RtMidiPorts.h"

namespace tovrel::ctl {

using midi::MidiMessage;
using midi::NameMatch;

MidiSystem midiSystemOf(midi::RtMidiPorts& ports) {
    return MidiSystem{ports.available(), ports.problem(), ports.systemName()};
}

const char* modelName(int deviceCode) {
    const models::Descriptor* row = models::byCode(deviceCode);
    return row ? row->text : nullptr;
}

namespace {

std::string toolText() {
    return std::string("tovrelctl ") + kVersion + " (Qt " + qVersion() + ", " +
           QSysInfo::prettyProductName().toStdString() + ", " +
           QSysInfo::kernelType().toStdString() + " " + QSysInfo::kernelVersion().toStdString() +
           " " + QSysInfo::currentCpuArchitecture().toStdString() + ")";
}

// The steady clock does not jump when the system time is set, and the double keeps fractions of a
// millisecond, which short round trips need.
double steadyMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The ports with some outputs hidden: the others keep their order, numbered from 0, and are
// found by name when opened.
class OutputsExcept : public midi::ForwardingPorts {
public:
    OutputsExcept(midi::MidiPorts& inner, const std::vector<std::string>& hidden)
        : ForwardingPorts(inner) {
        // The names are copied once, so the numbering stays fixed while a detection goes through
        // it. Hiding goes by name: outputs that share a hidden name all disappear.
        for (unsigned o = 0; o < inner.outputCount(); ++o) {
            const std::string name = inner.outputName(o);
            if (!contains(hidden, name)) shown_.push_back(name);
        }
    }
    unsigned outputCount() override { return unsigned(shown_.size()); }
    std::string outputName(unsigned d) override { return d < shown_.size() ? shown_[d] : ""; }
    // `d` counts the shown outputs only: with A, B, C and B hidden, 1 means C, which is output 2
    // of the inner ports. A name that has gone since makes this return false.
    bool openOutput(unsigned d) override {
        if (d >= shown_.size()) return false;
        const auto o = midi::findOutput(inner_, shown_[d], NameMatch::Exact);
        return o && inner_.openOutput(*o);
    }

private:
    std::vector<std::string> shown_;
};

ImageCheck checkImage(const std::string& file) {
    ImageCheck c{file, loadImageFile(file), {}};
    const ImageLoad& l = c.load;
    if (l.result == ImageLoad::Accepted) return c;
    const std::string refused = "; the updater refuses it with \"Open Error!\"";
    // The order of these tests matters, since a file too short for a trailer has to be caught
    // before its trailer is judged. A 10-byte file has a dataLength of -5, and adding the 15
    // trailer bytes gives back the 10 to report.
    if (l.result == ImageLoad::CannotOpen)
        c.reason = "it cannot be opened: " + l.error;
    else if (l.dataLength < 0)
        c.reason = "it is " + std::to_string(l.dataLength + std::int64_t(kTrailerBytes)) +
                   " bytes long, shorter than the 15-byte trailer every image ends in" + refused;
    else if (!l.magicOk)
        c.reason =
            "its last 15 bytes are no image trailer (they do not end in \"Zerix\")" + refused;
    else if (l.dataLength == 0)
        c.reason = "it holds a trailer (" + l.description + ") but no image data" + refused;
    else
        c.reason = "it is too long: its packets could not be counted in a transfer" + refused;
    return c;
}

}  // namespace

// The ports and the clock are held by reference and must outlive the doctor, whose destructor
// still closes ports.
Doctor::Doctor(midi::MidiPorts& ports, midi::Clock& clock, MidiSystem system,
               std::function<double()> stopwatchMs)
    : ports_(ports),
      clock_(clock),
      system_(std::move(system)),
      stopwatch_(stopwatchMs ? std::move(stopwatchMs) : std::function<double()>(steadyMs)) {}

Doctor::~Doctor() {
    closeAll();
}

void Doctor::cancel() {
    {
        // The flag is set under the mutex the waits use, so a wait cannot miss it between testing
        // its condition and going to sleep. The lock also keeps the search object alive during the
        // call, since search() clears the pointer under it first.
        std::lock_guard<std::mutex> g(mutex_);
        cancelled_ = true;
        if (search_) search_->cancel();
    }
    changed_.notify_all();
}

bool Doctor::cancelled() const {
    std::lock_guard<std::mutex> g(mutex_);
    return cancelled_;
}

void Doctor::closeAll() {
    // The ports are closed before mutex_ is taken: the input callbacks lock it too, so a close
    // that waits for a running callback would otherwise hang.
    for (unsigned d : openInputs_) ports_.closeInput(d);
    openInputs_.clear();
    ports_.closeOutput();
    std::lock_guard<std::mutex> g(mutex_);
    awaiting_ = false;
    answeredAt_.reset();
    loaderReply_.reset();
}

Findings Doctor::examine(const QString& model, const std::string& imageFile) {
    Findings f;
    f.tool = toolText();
    f.system = system_;
    f.model = model;
    // The image is checked before the MIDI system is judged, so its result is there even when no
    // port can be used.
    if (!imageFile.empty()) f.image = checkImage(imageFile);
    if (!system_.reached || !system_.problem.empty()) return f;
    for (unsigned i = 0; i < ports_.inputCount(); ++i) f.inputs.push_back(ports_.inputName(i));
    for (unsigned o = 0; o < ports_.outputCount(); ++o) f.outputs.push_back(ports_.outputName(o));
    // With a side empty or more ports than a detection handles, the findings go back with the port
    // names and `searched` still false.
    const unsigned most = midi::DetectionTiming{}.maxDevices;
    if (f.inputs.empty() || f.outputs.empty() || f.inputs.size() > most || f.outputs.size() > most)
        return f;

    search(f);
    // The round trip goes to a controller of the model asked for, or else to the first one that
    // identified itself at all.
    const FoundController* chosen = nullptr;
    // A device code of 0 marks an answer that named no model; such a controller is never measured.
    for (const FoundController& c : f.search.controllers) {
        if (c.deviceCode == 0 || (!model.isEmpty() && model != modelName(c.deviceCode))) continue;
        chosen = &c;
        break;
    }
    // Reached without a choice only if a model was asked for and not found: the first identified
    // controller of another model is then measured instead.
    for (const FoundController& c : f.search.controllers) {
        if (!chosen && c.deviceCode != 0) chosen = &c;
    }
    if (chosen && !cancelled()) f.roundTrip = measure(*chosen);
    // An empty reason means the image was accepted, which is what allows load.image to be
    // dereferenced here.
    if (f.image && f.image->reason.empty() && !cancelled())
        askLoaders(f, f.image->load.image->deviceHeader);
    f.interrupted = cancelled();
    return f;
}

void Doctor::search(Findings& f) {
    midiMethodClass link(ports_, clock_);
    ControllerSearch s(link, clock_);
    {
        // Testing the flag and publishing the pointer under one lock leaves no gap: an earlier
        // cancel() is seen here, a later one finds the search and cancels it.
        std::lock_guard<std::mutex> g(mutex_);
        if (cancelled_) return;
        search_ = &s;
    }
    f.search = s.findAll(identifyAsks(f.model));
    f.searched = true;
    // The pointer is cleared before `s` goes out of scope, so cancel() can never reach a destroyed
    // search.
    std::lock_guard<std::mutex> g(mutex_);
    search_ = nullptr;
}

// Sends up to kExchanges identify requests one at a time and sorts each by its outcome. At the end
// `exchanges` equals the answered, late, unanswered and unsent ones together.
RoundTrip Doctor::measure(const FoundController& controller) {
    const midi::DetectionTiming timing;
    RoundTrip rt;
    rt.controller = controller;
    rt.answerWaitMs = timing.answerWaitMs;
    rt.lateLimitMs = kLateLimitMs;
    const auto in = midi::findInput(ports_, controller.inputName, NameMatch::Exact);
    const auto out = midi::findOutput(ports_, controller.outputName, NameMatch::Exact);
    auto onMessage = [this](const MidiMessage& m) {
        if (!m.isSysEx || identifyCode(m.data, m.size) == 0) return;
        // The time is taken before locking, so that waiting for the mutex does not lengthen the
        // round trip.
        const double at = stopwatch_();
        {
            std::lock_guard<std::mutex> g(mutex_);
            // Only the first answer to an awaited request counts; anything that comes during a
            // drain is dropped here.
            if (!awaiting_ || answeredAt_) return;
            answeredAt_ = at;
        }
        changed_.notify_all();
    };
    if (!in || !out || !ports_.openInput(*in, onMessage)) return rt;
    openInputs_.push_back(*in);
    if (!ports_.openOutput(*out)) {
        closeAll();
        return rt;
    }
    rt.portsOpened = true;
    const auto request = identifyRequest(modelName(controller.deviceCode));
    // Each exchange is timed by its own answer: what earlier requests (the search's, or an
    // exchange that got no answer in time) still have coming is let in and dropped first, so
    // that a late answer is never counted for the next request.
    auto drain = [this](int ms) {
        std::unique_lock<std::mutex> lock(mutex_);
        awaiting_ = false;
        // The condition is cancellation alone, so an arriving answer does not shorten the drain.
        clock_.waitFor(lock, changed_, ms, [this] { return cancelled_; });
        answeredAt_.reset();
    };
    drain(rt.lateLimitMs);
    for (int i = 0; i < Doctor::kExchanges; ++i) {
        {
            std::lock_guard<std::mutex> g(mutex_);
            if (cancelled_) break;
            // Set before the request is sent, or a very quick answer would be dropped as not
            // awaited.
            awaiting_ = true;
            answeredAt_.reset();
        }
        ++rt.exchanges;
        const double sentAt = stopwatch_();
        // A refused request needs no drain, as no answer to it can come; the next turn resets the
        // awaiting state.
        if (ports_.sendSysEx(request.data(), request.size()) != 0) {
            ++rt.notSent;
            continue;
        }
        std::optional<double> answeredAt;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            clock_.waitFor(lock, changed_, rt.lateLimitMs,
                           [this] { return answeredAt_.has_value() || cancelled_; });
            answeredAt = answeredAt_;
            awaiting_ = false;
            // An answer that arrived together with the cancellation is still recorded; the loop
            // then ends at its next check.
            if (!answeredAt && cancelled_) {
                --rt.exchanges;  // not an exchange that went unanswered
                break;
            }
        }
        if (!answeredAt) {
            ++rt.unanswered;
            drain(rt.lateLimitMs);  // its answer, should it come after all, is no one else's
            continue;
        }
        // An answer at exactly answerWaitMs is in time. Were that wait 200, a trip of 150 would go
        // to answeredMs and one of 640 to lateMs.
        const double took = *answeredAt - sentAt;
        (took <= rt.answerWaitMs ? rt.answeredMs : rt.lateMs).push_back(took);
    }
    closeAll();
    return rt;
}

// Probes the outputs that no identified controller uses with the discovery request for the image's
// device header, and collects the loaders that reply.
void Doctor::askLoaders(Findings& f, const DeviceHeader& header) {
    for (const FoundController& c : f.search.controllers)
        if (c.deviceCode != 0 && !contains(f.runningOutputs, c.outputName))
            f.runningOutputs.push_back(c.outputName);
    OutputsExcept asked(ports_, f.runningOutputs);
    // With no device to ask, a detection would wait for one to appear.
    if (asked.outputCount() == 0 || asked.inputCount() == 0) return;

    std::vector<std::string> inputNames(asked.inputCount());
    // The detection shares mutex_ and changed_ with the input callbacks below, so a loader's reply
    // wakes its wait, and so does cancel().
    midi::Detection detection(asked, clock_, mutex_, changed_, [this] { return cancelled_; });
    midi::DetectionParams p;
    p.request = flash::discoveryRequest(header);
    // The inputs stay open from one output to the next, so a late reply is still heard; openInput
    // therefore accepts a slot that is already open, and closeAll() closes them at the end.
    p.closeInputs = [] {};
    p.openInput = [&](unsigned d) {
        if (std::find(openInputs_.begin(), openInputs_.end(), d) != openInputs_.end()) return true;
        if (d < inputNames.size()) inputNames[d] = ports_.inputName(d);
        // The callback outlives this call of openInput, so it takes the slot number and the header
        // by value.
        const bool opened = ports_.openInput(d, [this, d, header](const MidiMessage& m) {
            if (!m.isSysEx) return;
            const auto reply = flash::parseDiscoveryReply(m.data, m.size, header);
            if (!reply) return;
            {
                std::lock_guard<std::mutex> g(mutex_);
                // The first valid reply is kept until verdict has read it; further ones are
                // ignored.
                if (!awaiting_ || loaderReply_) return;
                loaderReply_ = {d, LoaderAnswer{{}, {}, reply->version, reply->mode}};
            }
            changed_.notify_all();
        });
        if (opened) openInputs_.push_back(d);
        return opened;
    };
    // Called under mutex_.
    p.awaitAnswer = [this](unsigned) {
        awaiting_ = true;
        loaderReply_.reset();
        return std::function<bool()>([this] { return loaderReply_.has_value(); });
    };
    p.verdict = [&](unsigned o) {
        std::lock_guard<std::mutex> g(mutex_);
        if (loaderReply_) {
            LoaderAnswer a = loaderReply_->second;
            const unsigned slot = loaderReply_->first;
            a.inputName = slot < inputNames.size() ? inputNames[slot] : std::string();
            // A late reply answers an earlier request: the loader's output is the one that
            // pairs with its input by name, where one does.
            const auto paired = midi::pairedOutput(ports_, a.inputName);
            a.outputName = paired ? ports_.outputName(*paired) : asked.outputName(o);
            // One loader may reply to more than one request, for instance late and then again in
            // time, so it is listed once per output name.
            const bool listed = std::any_of(f.loaders.begin(), f.loaders.end(),
                                            [&](const LoaderAnswer& l) {
                                                return l.outputName == a.outputName;
                                            });
            if (!listed) f.loaders.push_back(a);
        }
        awaiting_ = false;
        loaderReply_.reset();
        // Even after a reply the probe goes on, so that every loader can be found, not just the
        // first.
        return midi::PortVerdict::TryNext;
    };
    const midi::ProbeResult r = detection.probe(p);
    // AllTried is the full round; a probe that ended otherwise, such as by cancellation, leaves
    // loadersAsked false, though loaders found so far stay listed.
    f.loadersAsked = r.end == midi::ProbeEnd::AllTried;
    closeAll();
}

}  // namespace tovrel::ctl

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

namespace {

std::string toolText() {
    return std::string("tovrelctl ") + kVersion + " (Qt " + qVersion() + ", " +
           QSysInfo::prettyProductName().toStdString() + ", " +
           QSysInfo::kernelType().toStdString() + " " + QSysInfo::kernelVersion().toStdString() +
           " " + QSysInfo::currentCpuArchitecture().toStdString() + ")";
}

double steadyMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

const char* modelName(int deviceCode) {
    const ModelRow* row = models::byCode(deviceCode);
    return row ? row->text : nullptr;
}

// The ports with some outputs hidden: the others keep their order, numbered from 0, and are
// found by name when opened.
class OutputsExcept : public midi::ForwardingPorts {
public:
    OutputsExcept(midi::MidiPorts& inner, const std::vector<std::string>& hidden)
        : ForwardingPorts(inner) {
        for (unsigned o = 0; o < inner.outputCount(); ++o) {
            const std::string name = inner.outputName(o);
            if (!contains(hidden, name)) shown_.push_back(name);
        }
    }
    unsigned outputCount() override { return unsigned(shown_.size()); }
    std::string outputName(unsigned d) override { return d < shown_.size() ? shown_[d] : ""; }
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
    if (!imageFile.empty()) f.image = checkImage(imageFile);
    if (!system_.reached || !system_.problem.empty()) return f;
    for (unsigned i = 0; i < ports_.inputCount(); ++i) f.inputs.push_back(ports_.inputName(i));
    for (unsigned o = 0; o < ports_.outputCount(); ++o) f.outputs.push_back(ports_.outputName(o));
    const unsigned most = midi::DetectionTiming{}.maxDevices;
    if (f.inputs.empty() || f.outputs.empty() || f.inputs.size() > most || f.outputs.size() > most)
        return f;

    search(f);
    // The round trip goes to a controller of the model asked for, or else to the first one that
    // identified itself at all.
    const FoundController* chosen = nullptr;
    for (const FoundController& c : f.search.controllers) {
        if (c.deviceCode == 0 || (!model.isEmpty() && model != modelName(c.deviceCode))) continue;
        chosen = &c;
        break;
    }
    for (const FoundController& c : f.search.controllers) {
        if (!chosen && c.deviceCode != 0) chosen = &c;
    }
    if (chosen && !cancelled()) f.roundTrip = measure(*chosen);
    if (f.image && f.image->reason.empty() && !cancelled())
        askLoaders(f, f.image->load.image->deviceHeader);
    f.interrupted = cancelled();
    return f;
}

void Doctor::search(Findings& f) {
    midiMethodClass link(ports_, clock_);
    ControllerSearch s(link, clock_);
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (cancelled_) return;
        search_ = &s;
    }
    f.search = s.findAll(identifyAsks(f.model));
    f.searched = true;
    std::lock_guard<std::mutex> g(mutex_);
    search_ = nullptr;
}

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
        const double at = stopwatch_();
        {
            std::lock_guard<std::mutex> g(mutex_);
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
        clock_.waitFor(lock, changed_, ms, [this] { return cancelled_; });
        answeredAt_.reset();
    };
    drain(rt.lateLimitMs);
    for (int i = 0; i < Doctor::kExchanges; ++i) {
        {
            std::lock_guard<std::mutex> g(mutex_);
            if (cancelled_) break;
            awaiting_ = true;
            answeredAt_.reset();
        }
        ++rt.exchanges;
        const double sentAt = stopwatch_();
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
        const double took = *answeredAt - sentAt;
        (took <= rt.answerWaitMs ? rt.answeredMs : rt.lateMs).push_back(took);
    }
    closeAll();
    return rt;
}

void Doctor::askLoaders(Findings& f, const DeviceHeader& header) {
    for (const FoundController& c : f.search.controllers)
        if (c.deviceCode != 0 && !contains(f.runningOutputs, c.outputName))
            f.runningOutputs.push_back(c.outputName);
    OutputsExcept asked(ports_, f.runningOutputs);
    // With no device to ask, a detection would wait for one to appear.
    if (asked.outputCount() == 0 || asked.inputCount() == 0) return;

    std::vector<std::string> inputNames(asked.inputCount());
    midi::Detection detection(asked, clock_, mutex_, changed_, [this] { return cancelled_; });
    midi::DetectionParams p;
    p.request = flash::discoveryRequest(header);
    p.closeInputs = [] {};
    p.openInput = [&](unsigned d) {
        if (std::find(openInputs_.begin(), openInputs_.end(), d) != openInputs_.end()) return true;
        if (d < inputNames.size()) inputNames[d] = ports_.inputName(d);
        const bool opened = ports_.openInput(d, [this, d, header](const MidiMessage& m) {
            if (!m.isSysEx) return;
            const auto reply = flash::parseDiscoveryReply(m.data, m.size, header);
            if (!reply) return;
            {
                std::lock_guard<std::mutex> g(mutex_);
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
            a.outputName = asked.outputName(o);
            f.loaders.push_back(a);
        }
        awaiting_ = false;
        loaderReply_.reset();
        return midi::PortVerdict::TryNext;
    };
    const midi::ProbeResult r = detection.probe(p);
    f.loadersAsked = r.end == midi::ProbeEnd::AllTried;
    closeAll();
}

// --- the report ---

namespace {

std::string quoted(const std::string& s) {
    return "\"" + s + "\"";
}

// `output 0 "Tovrel Quibo"`: the number the port has in the lists above, and its name.
std::string port(const char* kind, const std::vector<std::string>& list, const std::string& name) {
    const auto at = std::find(list.begin(), list.end(), name);
    std::string s = kind;
    if (at != list.end()) s += " " + std::to_string(at - list.begin());
    return s + " " + quoted(name);
}

std::string ms(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f ms", v);
    return b;
}

std::string controllerText(int deviceCode) {
    const char* name = modelName(deviceCode);
    return name ? std::string("a ") + name : std::string("a device that is no Tovrel controller");
}

int answersWithin(const RoundTrip& rt) {
    return int(rt.answeredMs.size());
}

std::string versionText(unsigned version) {
    const auto shown = flash::deviceVersionText(version);
    return shown ? "version " + *shown
                 : "version " + std::to_string(version) + " (the updater shows none for it)";
}

std::string modeText(std::uint8_t mode) {
    return mode == 2 ? "mode 2: its loader, ready to be written"
                     : "mode 1: its firmware, restarting into its loader";
}

}  // namespace

std::vector<ProblemLine> problemsOf(const Findings& f) {
    std::vector<ProblemLine> out;
    auto add = [&](Problem p, std::string text) { out.push_back({p, std::move(text)}); };
    if (!f.system.reached || !f.system.problem.empty()) {
        add(Problem::NoMidiSystem,
            "No MIDI system could be reached" +
                (f.system.problem.empty() ? std::string() : " (" + f.system.problem + ")") +
                ": start a JACK server (jackd, or your desktop's audio setup), or check the ALSA "
                "sequencer (/dev/snd/seq must exist: `sudo modprobe snd-seq`).");
    } else if (f.inputs.empty() || f.outputs.empty()) {
        add(Problem::NoPorts,
            "No MIDI " +
                std::string(f.inputs.empty() && f.outputs.empty() ? "ports"
                            : f.inputs.empty()                    ? "input ports"
                                                                  : "output ports") +
                ": plug in the controller's USB cable (straight into the computer) and switch it "
                "on; `tovrelctl ports` then lists its ports.");
    } else if (!f.searched && !f.interrupted) {
        add(Problem::TooManyPorts,
            std::to_string(f.inputs.size()) + " input and " + std::to_string(f.outputs.size()) +
                " output ports: the editor and the updater look for the controller on at most " +
                std::to_string(midi::DetectionTiming{}.maxDevices) +
                " of each; unplug the MIDI devices that are not needed.");
    }
    const auto& found = f.search.controllers;
    const bool identified = std::any_of(found.begin(), found.end(),
                                        [](const FoundController& c) { return c.deviceCode != 0; });
    const bool ofModel = std::any_of(found.begin(), found.end(), [&](const FoundController& c) {
        return c.deviceCode != 0 && (f.model.isEmpty() || f.model == modelName(c.deviceCode));
    });
    const auto readyLoader = std::find_if(f.loaders.begin(), f.loaders.end(),
                                          [](const LoaderAnswer& l) { return l.mode == 2; });
    if (f.searched && !f.interrupted) {
        if (found.empty() && readyLoader != f.loaders.end()) {
            add(Problem::OnlyLoaderAnswers,
                "No port answered the identify request, but a loader answered on " +
                    port("output", f.outputs, readyLoader->outputName) +
                    ": the controller sits in its loader, as an update that was cut short leaves "
                    "it; run the update again (`tovrelctl flash IMAGE`, or Skelda) to mend it.");
        } else if (found.empty()) {
            std::string text =
                "No port answered the identify request: check that the controller is switched "
                "on and its cable plugged in, and that no other program holds its port (close "
                "the editor, the updater, a DAW)";
            if (!f.model.isEmpty())
                text += ", and that it is a " + f.model.toStdString() +
                        " (leave out --model to ask as every model)";
            text += ".";
            if (!f.image)
                text +=
                    " A controller left in its loader by an update that was cut short "
                    "answers only the updater: `tovrelctl doctor --image IMAGE` asks for it.";
            add(Problem::NoAnswer, text);
        } else if (!identified) {
            add(Problem::NotAController,
                "Only something that is no Tovrel controller answered (on " +
                    port("output", f.outputs, found.front().outputName) +
                    ", with a message that is no identify reply): check which device that port "
                    "belongs to, and that the controller is plugged in and switched on.");
        } else if (!ofModel) {
            const ModelRow* row = models::byCode(f.roundTrip ? f.roundTrip->controller.deviceCode
                                                             : found.front().deviceCode);
            add(Problem::WrongModel,
                std::string(row ? row->text : "another model") + " answered, not the " +
                    f.model.toStdString() + " asked for: run with --model " +
                    (row ? QString(row->text).section(' ', 1).toLower().toStdString()
                         : std::string("M")) +
                    ", or connect the " + f.model.toStdString() + ".");
        }
    }
    if (f.roundTrip && !f.interrupted) {
        const RoundTrip& rt = *f.roundTrip;
        const int missed = rt.exchanges - answersWithin(rt);
        if (!rt.portsOpened) {
            add(Problem::PortsGone,
                "The controller's ports could not be opened again for the round trip: it was "
                "unplugged meanwhile, or another program took its port; run the doctor again.");
        } else if (missed > 0) {
            add(Problem::Unanswered,
                std::to_string(missed) + " of " + std::to_string(rt.exchanges) +
                    " identify exchanges got no answer within " + std::to_string(rt.answerWaitMs) +
                    " ms, the wait a detection gives: a bad cable or USB hub loses or delays "
                    "messages; plug the controller straight into the computer, try another "
                    "cable, and close programs that load the machine.");
        }
    }
    if (f.image && !f.image->reason.empty()) {
        add(Problem::BadImage, "The image file " + f.image->file + " is not valid (" +
                                   f.image->reason + "): get the image again.");
    }
    if (f.loadersAsked && f.loaders.empty() && f.runningOutputs.empty() && !f.interrupted) {
        add(Problem::NoLoader,
            "No loader answered the discovery request for " +
                flash::headerText(f.image->load.image->deviceHeader) +
                ": the controller is not in update mode. The updater puts it there itself: it "
                "sends this request, a controller running its firmware answers in mode 1 and "
                "restarts into its loader, which answers in mode 2 a second later; so once the "
                "controller answers the identify request, `tovrelctl flash IMAGE` or Skelda's "
                "Auto Start finds it. A controller that never answers this header may be another "
                "model than the image is for.");
    }
    if (f.interrupted) add(Problem::Interrupted, "Interrupted: what is above is incomplete.");
    return out;
}

Verdict verdictOf(const Findings& f) {
    if (f.interrupted) return Verdict::Interrupted;
    for (const ProblemLine& p : problemsOf(f)) {
        switch (p.problem) {
            case Problem::NoMidiSystem:
            case Problem::NoPorts:
            case Problem::TooManyPorts:
            case Problem::NotAController:
            case Problem::WrongModel:
            case Problem::PortsGone:
                return Verdict::NoDevice;
            case Problem::NoAnswer:
            case Problem::OnlyLoaderAnswers:
            case Problem::Unanswered:
                return Verdict::NoAnswer;
            case Problem::BadImage:
                return Verdict::BadFile;
            case Problem::Interrupted:
                return Verdict::Interrupted;
            case Problem::NoLoader:
                break;  // no fault of this computer or controller: it is not in update mode
        }
    }
    return Verdict::Ok;
}

std::string reportText(const Findings& f) {
    std::ostringstream s;
    s << "Tool: " << f.tool << "\n";
    if (!f.system.reached || !f.system.problem.empty()) {
        s << "MIDI system: none (no MIDI system could be reached"
          << (f.system.problem.empty() ? "" : ": " + f.system.problem) << ")\n";
    } else {
        s << "MIDI system: " << f.system.name << "\n";
        for (const auto* list : {&f.inputs, &f.outputs}) {
            s << "\n" << (list == &f.inputs ? "Input" : "Output") << " ports:";
            if (list->empty()) s << " none";
            s << "\n";
            for (std::size_t i = 0; i < list->size(); ++i)
                s << "  " << i << "  " << (*list)[i] << "\n";
        }
    }

    if (f.searched) {
        const SearchResult& r = f.search;
        s << "\nControllers answering the identify request (every output asked ";
        s << (f.model.isEmpty() ? std::string("as every model")
                                : "as the " + f.model.toStdString());
        s << ", " << r.attempts << (r.attempts == 1 ? " attempt" : " attempts") << "):\n";
        if (r.controllers.empty()) s << "  none\n";
        for (const FoundController& c : r.controllers) {
            const char* name = modelName(c.deviceCode);
            s << "  " << (name ? name : "no identify reply") << " on "
              << port("input", f.inputs, c.inputName) << ", "
              << port("output", f.outputs, c.outputName) << "\n";
        }
    }

    if (f.roundTrip) {
        const RoundTrip& rt = *f.roundTrip;
        s << "\nRound trip (" << Doctor::kExchanges << " identify exchanges with "
          << "the " << controllerText(rt.controller.deviceCode).substr(2) << " on "
          << port("output", f.outputs, rt.controller.outputName) << "):\n";
        if (!rt.portsOpened) {
            s << "  its ports could not be opened again\n";
        } else {
            std::vector<double> all = rt.answeredMs;
            all.insert(all.end(), rt.lateMs.begin(), rt.lateMs.end());
            std::sort(all.begin(), all.end());
            s << "  answered within " << rt.answerWaitMs << " ms: " << answersWithin(rt) << " of "
              << rt.exchanges << "\n";
            if (!rt.lateMs.empty())
                s << "  answered later (a detection misses these): " << rt.lateMs.size() << "\n";
            if (rt.unanswered > 0)
                s << "  no answer within " << rt.lateLimitMs << " ms: " << rt.unanswered << "\n";
            if (rt.notSent > 0) s << "  the port refused the request: " << rt.notSent << "\n";
            if (!all.empty()) {
                const std::size_t n = all.size();
                const double median = n % 2 ? all[n / 2] : (all[n / 2 - 1] + all[n / 2]) / 2;
                s << "  median " << ms(median) << ", worst " << ms(all.back()) << "\n";
            }
        }
    }

    if (f.image) {
        const ImageCheck& c = *f.image;
        s << "\nFirmware image " << c.file << ":\n";
        if (!c.reason.empty()) {
            s << "  not valid: " << c.reason << "\n";
        } else {
            const FirmwareImage& image = *c.load.image;
            s << "  valid: " << c.load.description << " (" << image.data.size() << " data bytes, "
              << image.blockCount << " packets)\n";
            s << "  device header: " << flash::headerText(image.deviceHeader) << "\n";
            s << "\nLoaders answering the discovery request for "
              << flash::headerText(image.deviceHeader) << ":\n";
            for (const LoaderAnswer& l : f.loaders)
                s << "  " << port("output", f.outputs, l.outputName) << " (answer on "
                  << port("input", f.inputs, l.inputName) << "): " << versionText(l.version) << ", "
                  << modeText(l.mode) << "\n";
            for (const std::string& o : f.runningOutputs) {
                const auto c =
                    std::find_if(f.search.controllers.begin(), f.search.controllers.end(),
                                 [&](const FoundController& fc) { return fc.outputName == o; });
                s << "  not asked: " << port("output", f.outputs, o) << ", where "
                  << controllerText(c->deviceCode)
                  << " runs its firmware (the request would restart it into its loader; the "
                     "updater does that itself)\n";
            }
            if (f.loaders.empty() && f.runningOutputs.empty())
                s << (f.loadersAsked ? "  none\n" : "  not asked\n");
        }
    }

    s << "\nProblems found:\n";
    const auto problems = problemsOf(f);
    if (problems.empty()) s << "  none\n";
    for (const ProblemLine& p : problems) s << "  - " << p.text << "\n";
    return s.str();
}

}  // namespace tovrel::ctl

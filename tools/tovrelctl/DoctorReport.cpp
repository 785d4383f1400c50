// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/tovrelctl/DoctorReport.h"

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

namespace {

// Turns the doctor's findings into plain text and into one exit verdict. problemsOf is the core:
// it walks the findings in the order of the report's sections and yields a line of advice for each
// problem it sees. reportText prints the sections and ends with those lines, while verdictOf maps
// the first line that carries a status to a Verdict. Both work from the same Findings, which
// nothing here changes, so the text and the exit status agree.
std::string quoted(const std::string& s) {
    return "\"" + s + "\"";
}

// `output 0 "Tovrel Quibo"`: the number the port has in the lists above, and its name.
std::string port(const char* kind, const std::vector<std::string>& list, const std::string& name) {
    // The number is a position counted from 0. A name that is missing from the list is still
    // printed, just without a number; of two equal names the first one's position is given.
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

// Both results start with "a ", which reportText relies on when it cuts two characters off to put
// "the" in front. A code for which modelName gives null is worded as a foreign device.
std::string controllerText(int deviceCode) {
    const char* name = modelName(deviceCode);
    return name ? std::string("a ") + name : std::string("a device that is no Tovrel controller");
}

// Counts only the answers that came within the wait; late ones are kept apart in lateMs. The
// problem line and the report share this count, so their numbers match.
int answersWithin(const RoundTrip& rt) {
    return int(rt.answeredMs.size());
}

// Where the updater has no text for a version, the raw number is printed, so an odd value still
// reaches the reader.
std::string versionText(unsigned version) {
    const auto shown = flash::deviceVersionText(version);
    return shown ? "version " + *shown
                 : "version " + std::to_string(version) + " (the updater shows none for it)";
}

// Only 2 is tested: any other value gets the mode 1 text, so a further mode would need its own
// branch.
std::string modeText(std::uint8_t mode) {
    return mode == 2 ? "mode 2: its loader, ready to be written"
                     : "mode 1: its firmware, restarting into its loader";
}

}  // namespace

// The first chain yields at most one problem, since a missing system explains missing ports, and
// missing ports explain a search that did not run. The order of the lines matters to verdictOf,
// which takes its status from the first that has one.
std::vector<ProblemLine> problemsOf(const Findings& f) {
    std::vector<ProblemLine> out;
    auto add = [&](Problem p, std::string text) { out.push_back({p, std::move(text)}); };
    // A system that was reached but still reported a problem counts as missing too. reportText
    // tests the same condition, and the two have to stay alike.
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
        // Ports exist here, yet no search ran and nobody interrupted it, so the number of ports is
        // taken as the cause. The limit is read from DetectionTiming, so the text follows a change
        // there.
        add(Problem::TooManyPorts,
            std::to_string(f.inputs.size()) + " input and " + std::to_string(f.outputs.size()) +
                " output ports: the editor and the updater look for the controller on at most " +
                std::to_string(midi::DetectionTiming{}.maxDevices) +
                " of each; unplug the MIDI devices that are not needed.");
    }
    const auto& found = f.search.controllers;
    // A device code of 0 marks an answer that was no identify reply.
    const bool identified = std::any_of(found.begin(), found.end(),
                                        [](const FoundController& c) { return c.deviceCode != 0; });
    // With an empty f.model any identified controller will do; otherwise one of the asked model is
    // enough, whatever else answered.
    const bool ofModel = std::any_of(found.begin(), found.end(), [&](const FoundController& c) {
        return c.deviceCode != 0 && (f.model.isEmpty() || f.model == modelName(c.deviceCode));
    });
    // Mode 2 is required, since an answer in mode 1 comes from a controller that is still running
    // its firmware.
    const auto readyLoader = std::find_if(f.loaders.begin(), f.loaders.end(),
                                          [](const LoaderAnswer& l) { return l.mode == 2; });
    // At most one branch applies. An interrupted search proves nothing by its silence, so it is
    // left out. The loader case has to come before the plain empty case, which would otherwise
    // swallow it and give the wrong advice.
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
            // The hint is only of use without an image, because the discovery request needs an
            // image's device header.
            if (!f.image)
                text +=
                    " A controller left in its loader by an update that was cut short "
                    "answers only the updater: `tovrelctl doctor --image IMAGE` asks for it.";
            add(Problem::NoAnswer, text);
        } else if (!identified) {
            // found is not empty from this branch on, so front() has an element.
            add(Problem::NotAController,
                "Only something that is no Tovrel controller answered (on " +
                    port("output", f.outputs, found.front().outputName) +
                    ", with a message that is no identify reply): check which device that port "
                    "belongs to, and that the controller is plugged in and switched on.");
        } else if (!ofModel) {
            // The controller of the round trip is named if there was one, else the first that
            // answered. A code without a row leaves row null, and the text falls back to "another
            // model" and "--model M".
            const models::Descriptor* row = models::byCode(
                f.roundTrip ? f.roundTrip->controller.deviceCode : found.front().deviceCode);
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
        // Whatever is not an answer within the wait counts as missed, a late answer too. With 20
        // exchanges, 18 in time, 1 late and 1 without an answer, missed is 2.
        const int missed = rt.exchanges - answersWithin(rt);
        // Without open ports a count of missed answers would say nothing about the cable, so this
        // case comes first.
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
    // A loader is only reported missing if the request was made and no output was left out for a
    // controller running its firmware. loadersAsked has to imply an accepted image, whose header
    // is read here.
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
    // Has to stay last, since its text speaks of what is above.
    if (f.interrupted) add(Problem::Interrupted, "Interrupted: what is above is incomplete.");
    return out;
}

// An interruption outranks the other problems, since an incomplete run proves little. Otherwise
// order decides: with a silent controller and a bad image the result is NoAnswer, because
// problemsOf puts the search before the image. NoLoader leaves only the switch, so the loop goes
// on; alone it ends in Ok.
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

// A section is printed only if its part of the examination took place, so the report also shows
// how far the doctor got. The port numbers in later sections refer to the lists printed first.
std::string reportText(const Findings& f) {
    std::ostringstream s;
    s << "Tool: " << f.tool << "\n";
    if (!f.system.reached || !f.system.problem.empty()) {
        s << "MIDI system: none (no MIDI system could be reached"
          << (f.system.problem.empty() ? "" : ": " + f.system.problem) << ")\n";
    } else {
        s << "MIDI system: " << f.system.name << "\n";
        // The list's address also tells which heading it gets, so the loop has to run over
        // pointers to the two members and not over copies.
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
        // The heading gives the doctor's fixed number of exchanges, the line below it the number
        // recorded in rt. substr(2) cuts off the "a " that controllerText puts in front.
        s << "\nRound trip (" << Doctor::kExchanges << " identify exchanges with "
          << "the " << controllerText(rt.controller.deviceCode).substr(2) << " on "
          << port("output", f.outputs, rt.controller.outputName) << "):\n";
        if (!rt.portsOpened) {
            s << "  its ports could not be opened again\n";
        } else {
            // Late answers are merged in, so the median and the worst time describe every answer
            // that came, not just those in time. Exchanges without an answer have no time and stay
            // out.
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
            // Without a single answer there is no median, and all.back() would have no element.
            if (!all.empty()) {
                const std::size_t n = all.size();
                // An even count takes the mean of the two middle times: 1.0, 2.0, 3.0 and a late
                // 40.0 give a median of 2.5 ms and a worst of 40.0 ms.
                const double median = n % 2 ? all[n / 2] : (all[n / 2 - 1] + all[n / 2]) / 2;
                s << "  median " << ms(median) << ", worst " << ms(all.back()) << "\n";
            }
        }
    }

    if (f.image) {
        const ImageCheck& c = *f.image;
        s << "\nFirmware image " << c.file << ":\n";
        // An empty reason stands for an accepted image, so load.image is read only in the other
        // branch.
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
                // Gets the device code back from the output's name. Each name in runningOutputs
                // must belong to a controller in f.search, since the result is used at once.
                const auto c =
                    std::find_if(f.search.controllers.begin(), f.search.controllers.end(),
                                 [&](const FoundController& fc) { return fc.outputName == o; });
                s << "  not asked: " << port("output", f.outputs, o) << ", where "
                  << controllerText(c->deviceCode)
                  << " runs its firmware (the request would restart it into its loader; the "
                     "updater does that itself)\n";
            }
            // Two empty lists can mean that nothing replied or that no request went out;
            // loadersAsked tells them apart.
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

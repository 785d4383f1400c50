// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/tovrelctl/Device.h"

#include <unistd.h>

#include <cstdio>

#include "core/models/ModelDescriptor.h"
#include "midi/Trace.h"
#include "tools/tovrelctl/PortSubset.h"

namespace tovrel::ctl {

// The input and output ports by number, as `ports` lists them.
std::string portList(midi::MidiPorts& p) {
    // Numbers start at 0 in both sections, as --port-in and --port-out take them; with no ports
    // the text is still the two headings.
    std::string text = "Inputs:\n";
    for (unsigned i = 0; i < p.inputCount(); ++i)
        text += "  " + std::to_string(i) + "  " + p.inputName(i) + "\n";
    text += "Outputs:\n";
    for (unsigned i = 0; i < p.outputCount(); ++i)
        text += "  " + std::to_string(i) + "  " + p.outputName(i) + "\n";
    return text;
}

namespace {

// The two ports that --port, or --port-in and --port-out, name.
int chooseNamedPorts(const Options& o, Ports& p) {
    // A non-empty --port wins: portIn and portOut are then not looked at.
    if (!o.port.empty()) {
        const auto in = midi::findInput(p.all, o.port), out = midi::findOutput(p.all, o.port);
        if (!in || !out) {
            const char* missing = !in && !out ? "no input and no output port"
                                  : !in       ? "no input port"
                                              : "no output port";
            std::string list = portList(p.all);
            if (!list.empty() && list.back() == '\n') list.pop_back();
            return fail(NoDevice, "%s has \"%s\" in its name; the ports are:\n%s", missing,
                        o.port.c_str(), list.c_str());
        }
        // The pair gets the full names of the ports found, since the user may have typed only a
        // part of them.
        p.subset = std::make_unique<midi::NamedPortPair>(p.all, p.all.inputName(*in),
                                                         p.all.outputName(*out));
        return Ok;
    }
    // Both numbers negative means neither was given: subset stays null and Ports::use() falls back
    // to all the ports.
    if (o.portIn < 0 && o.portOut < 0) return Ok;
    // The cast turns a negative number into a huge one (-1 becomes 4294967295 with 32-bit
    // unsigned), so this one comparison refuses it along with numbers past the end.
    if (unsigned(o.portIn) >= p.all.inputCount())
        return fail(NoDevice, "there is no input port %d (see tovrelctl ports)", o.portIn);
    if (unsigned(o.portOut) >= p.all.outputCount())
        return fail(NoDevice, "there is no output port %d (see tovrelctl ports)", o.portOut);
    p.subset = std::make_unique<ctl::PortSubset>(p.all, unsigned(o.portIn), unsigned(o.portOut));
    return Ok;
}

}  // namespace

int choosePorts(const Options& o, Ports& p) {
    if (!p.all.available()) return fail(NoDevice, "no MIDI system could be reached");
    if (!p.all.problem().empty()) return fail(NoDevice, "%s", p.all.problem().c_str());
    if (int e = chooseNamedPorts(o, p)) return e;
    // The trace wraps whatever was chosen above, so this has to come after chooseNamedPorts;
    // wrapped earlier, it would bypass the subset.
    if (midi::processTrace().enabled())
        p.traced = std::make_unique<midi::TracingPorts>(
            p.subset ? *p.subset : static_cast<midi::MidiPorts&>(p.all));
    return Ok;
}

// Built bottom up: the link uses the ports, and the transfer uses the link. A failure in choosing
// the ports leaves link, transfer and stop null.
int openLink(const Options& o, Device& d) {
    if (int e = choosePorts(o, d.ports)) return e;
    d.link = std::make_unique<midiMethodClass>(d.ports.use(), d.clock);
    d.transfer = std::make_unique<preset::PresetTransfer>(*d.link);
    // The hook holds raw pointers to the link and the transfer, so it must be destroyed before
    // them; it stops both, as it does not know which one is running.
    d.stop = std::make_unique<StopHook>([link = d.link.get(), transfer = d.transfer.get()] {
        link->cancelDetection();
        transfer->cancel();
    });
    return Ok;
}

int connect(const Options& o, Device& d) {
    if (int e = openLink(o, d)) return e;
    midiMethodClass& link = *d.link;
    // Without --model the first model of the table is asked for; which model really answered is
    // settled from the device code below.
    link.connectDevice(o.model.isEmpty() ? QString(models::all().front()->text) : o.model);
    // Tested before the link's state, or an interrupted detection would be reported as a missing
    // device or a missing answer.
    if (gInterrupted) return fail(Interrupted, "interrupted");
    if (link.linkReady() != 1) {
        if (link.inputDeviceCount() == 0 || link.outputDeviceCount() == 0)
            return fail(NoDevice, "no MIDI device found");
        return fail(NoAnswer, "no controller answered");
    }
    const models::Descriptor* row = models::byCode(link.deviceCode());
    if (!row) return fail(NoDevice, "an unknown device answered (code %d)", link.deviceCode());
    // Without --model the row's own name is passed, so the model that answered is compared with
    // itself; with --model a different controller is refused here.
    const auto ready =
        preset::readyModel(link.deviceCode(), o.model.isEmpty() ? row->text : o.model);
    if (!ready) return fail(NoDevice, "%s is connected, not %s", row->text, c(o.model));
    d.model = *ready;
    return Ok;
}

// To be called with a failed status only: whatever is neither a cancellation nor NoAnswer is
// reported as a message that could not be sent.
int transferError(Status s, int presetItem, const char* doing) {
    if (isatty(STDERR_FILENO)) std::fputc('\n', stderr);
    if (gInterrupted || s == Status::Cancelled) return fail(Interrupted, "interrupted");
    if (s == Status::NoAnswer)
        return fail(NoAnswer, "preset %d: no answer while %s", presetItem, doing);
    return fail(TransferFailed, "preset %d: the message could not be sent while %s", presetItem,
                doing);
}

// Users count presets from 1 and the transfer from 0, so preset 1 is requested as 0. When the
// request fails, `rows` is left as it was.
int readDevicePreset(Device& d, int presetItem, PresetValues& rows) {
    const preset::Fetched f =
        d.transfer->request(d.model, presetItem - 1, preset::waitsOf(d.model).backup);
    if (f.status != Status::Ok) return transferError(f.status, presetItem, "reading");
    preset::decodeBody(d.model, f.dump, rows);
    return Ok;
}

int sendable(const preset::EncodedPreset& write, Model m, int presetItem) {
    if (write.unsendable.isEmpty()) return Ok;
    return fail(BadFile, "preset %d: the %s cannot store what these controls are set to: %s",
                presetItem, c(preset::modelText(m)),
                c(write.unsendable.join(QStringLiteral(", "))));
}

// Encodes, sends, reads back and encodes again. Nothing is sent when a control cannot be stored,
// so the controller's preset is then untouched.
int writeAndCheck(Device& d, int presetItem, const PresetValues& rows) {
    const preset::EncodedPreset write = preset::presetWrite(d.model, presetItem - 1, rows);
    if (int e = sendable(write, d.model, presetItem)) return e;
    const Status s = d.transfer->download(d.model, write.message);
    if (s != Status::Ok) return transferError(s, presetItem, "writing");
    // Fields the controller never gives back (the channel of some buttons) count as written.
    PresetValues back = rows;
    if (int e = readDevicePreset(d, presetItem, back)) return e;
    // Messages are compared, not rows, so differences that the encoding does not carry do not
    // count as a failed write.
    if (preset::presetWrite(d.model, presetItem - 1, back).message != write.message) {
        // The trace numbers presets from 0 and the messages to the user from 1: preset 5 is
        // "preset 4" here.
        midi::traceStep("transfer", [&] {
            return "preset " + std::to_string(presetItem - 1) + " failed: read back different";
        });
        return fail(TransferFailed, "preset %d: the controller holds something else after writing",
                    presetItem);
    }
    midi::traceStep("transfer", [&] {
        return "preset " + std::to_string(presetItem - 1) + " verified: read back equal";
    });
    return Ok;
}

bool writable(Model m, int presetItem) {
    const models::Descriptor& mb = models::describe(m);
    // The model's bounds count from 0 and are both inclusive: bounds of 0 and 127 would admit
    // presets 1 to 128.
    return presetItem - 1 >= mb.firstWrite && presetItem - 1 <= mb.lastWrite;
}

bool readable(Model m, int presetItem) {
    const models::Descriptor& mb = models::describe(m);
    return presetItem - 1 >= mb.firstRead && presetItem - 1 <= mb.lastRead;
}

int presetRangeError(Model m, bool write) {
    const models::Descriptor& mb = models::describe(m);
    const int lo = (write ? mb.firstWrite : mb.firstRead) + 1,
              hi = (write ? mb.lastWrite : mb.lastRead) + 1;
    return fail(Usage, "the %s has presets %d to %d to %s", c(preset::modelText(m)), lo, hi,
                write ? "write" : "read");
}

}  // namespace tovrel::ctl

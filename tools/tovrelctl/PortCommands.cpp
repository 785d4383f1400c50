// SPDX-License-Identifier: GPL-3.0-or-later
// The commands about ports and controllers: ports, detect (--all) and doctor.
#include <unistd.h>

#include <cstdio>

#include "core/link/ControllerSearch.h"
#include "core/models/ModelDescriptor.h"
#include "tools/tovrelctl/Commands.h"
#include "tools/tovrelctl/Device.h"
#include "tools/tovrelctl/Doctor.h"
#include "tools/tovrelctl/DoctorReport.h"

namespace tovrel::ctl {

// Having no MIDI system and having a system that reports a problem both end in NoDevice. The list
// is printed only when neither holds.
int ports(const Options&) {
    midi::RtMidiPorts p(clientName());
    if (!p.available()) return fail(NoDevice, "no MIDI system could be reached");
    if (!p.problem().empty()) return fail(NoDevice, "%s", p.problem().c_str());
    std::printf("MIDI system: %s\n", p.systemName().c_str());
    std::fputs(portList(p).c_str(), stdout);
    return Ok;
}

namespace {

int detect(const Options& o) {
    Device d;
    if (int e = connect(o, d)) return e;
    std::printf("%s\n", c(preset::modelText(d.model)));
    return Ok;
}

// Every controller that answers, one a line.
int detectAll(const Options& o) {
    Device d;
    if (int e = openLink(o, d)) return e;
    d.stop.reset();  // the search stops the link itself
    ctl::ControllerSearch search(*d.link, d.clock);
    // The hook refers to search, so it is declared after it and is destroyed first; an interrupt
    // never reaches a search that is gone.
    StopHook stop([&search] { search.cancel(); });
    const ctl::SearchResult r = search.findAll(ctl::identifyAsks(o.model));
    // Tested before the results are printed, so an interrupted search gives no partial list.
    if (gInterrupted) return fail(Interrupted, "interrupted");
    for (const FoundController& c : r.controllers) {
        // byCode gives null for a code without a descriptor; the ports of such a controller are
        // still printed.
        const models::Descriptor* row = models::byCode(c.deviceCode);
        std::printf("%s  in \"%s\"  out \"%s\"\n", row ? row->text : "(no identify reply)",
                    c.inputName.c_str(), c.outputName.c_str());
    }
    // The order sorts the outcomes: one controller is enough for Ok. With none found, 2 inputs and
    // 0 outputs give NoDevice, while 2 and 1 give NoAnswer.
    if (!r.controllers.empty()) return Ok;
    if (r.inputs == 0 || r.outputs == 0) return fail(NoDevice, "no MIDI device found");
    return fail(NoAnswer, "no controller answered");
}

}  // namespace

int detectCommand(const Options& o) {
    return o.all ? detectAll(o) : detect(o);
}

int doctor(const Options& o) {
    midi::RtMidiPorts ports(clientName());
    midi::SystemClock clock;
    ctl::Doctor doctor(ports, clock, ctl::midiSystemOf(ports));
    ctl::Findings findings;
    // Written only when standard error is a terminal; the report itself goes to standard output.
    if (isatty(STDERR_FILENO))
        std::fprintf(stderr, "Asking every MIDI output (up to %d attempts a second apart)...\n",
                     ctl::ControllerSearch::kAttempts);
    {
        // The inner block ends the hook before the report is made, while doctor still exists.
        StopHook stop([&doctor] { doctor.cancel(); });
        findings = doctor.examine(o.model, o.image);
    }
    std::fputs(ctl::reportText(findings).c_str(), stdout);
    // The report is printed for every verdict, an interrupted one included; the switch only picks
    // the exit status.
    switch (ctl::verdictOf(findings)) {
        case ctl::Verdict::Ok:
            return Ok;
        case ctl::Verdict::NoDevice:
            return NoDevice;
        case ctl::Verdict::NoAnswer:
            return NoAnswer;
        case ctl::Verdict::BadFile:
            return BadFile;
        case ctl::Verdict::Interrupted:
            break;
    }
    return Interrupted;
}

}  // namespace tovrel::ctl

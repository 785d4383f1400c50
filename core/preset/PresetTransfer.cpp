// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/preset/PresetTransfer.h"

#include <algorithm>
#include <string>

#include "core/link/LinkBytes.h"
#include "core/messages/MessageMeaning.h"
#include "core/link/midiMethodClass.h"
#include "midi/ManufacturerId.h"
#include "midi/Trace.h"

namespace tovrel::preset {

using midi::traceStep;

// This text also serves as a key: readyModel compares the user's choice with it and importJson the
// "model" field, so changing it affects both.
QString modelText(Model model) {
    return QString::fromLatin1(models::describe(model).text);
}

// An unknown device code gives no descriptor and so no model. The comparison with the selected
// text is exact, including case.
std::optional<Model> readyModel(int deviceCode, const QString& selectedModel) {
    const models::Descriptor* d = models::byCode(deviceCode);
    if (d && selectedModel == QLatin1String(d->text)) return d->model;
    return std::nullopt;
}

const Waits& waitsOf(Model model) {
    return models::describe(model).waits;
}

// The range is that of the presets that can be written, both ends included: 0 to 19 gives 20
// numbers. A preset that can only be read is not in it.
std::vector<int> backupPresets(Model model) {
    const models::Descriptor& mb = models::describe(model);
    std::vector<int> n;
    for (int p = mb.firstWrite; p <= mb.lastWrite; ++p) n.push_back(p);
    return n;
}

bool isAnswer(Model model, int number, const std::uint8_t* b, std::size_t length) {
    const models::Descriptor& mb = models::describe(model);
    // The length is checked before any byte is read. The limit of kDumpSize ensures that dumpFrom
    // later copies the answer without cutting it.
    if (!b || length != mb.writeLength || length > kDumpSize) return false;
    return b[0] == 0xF0 && std::equal(ManufacturerId.begin(), ManufacturerId.end(), b + 1) &&
           b[4] == 0x00 && b[5] == mb.modelByte && b[length - 1] == 0xF7 &&
           (!mb.writeNumbered || b[9] == number);
}

Fetched PresetTransfer::request(Model model, int number, int waitMs) {
    Fetched f;
    f.preset = number;
    if (cancelled_) {
        f.status = Status::Cancelled;
        return f;
    }
    const Bytes message = presetRequest(model, number);
    // The serial is taken before sending, so an answer that arrives before the wait begins still
    // counts. If it is 7 here, dump 7 is old and only 8 or later can be the answer.
    const std::uint64_t before = link_.presetDump().serial;
    traceStep("transfer", [&] { return presetRequestWords(number); });
    // An empty message means the model has no such preset, and it ends as SendFailed without
    // anything being sent.
    if (message.empty() || link_.sendLongMessage(message.data(), int(message.size())) != 0) {
        traceStep("transfer", "the request could not be sent");
        f.status = Status::SendFailed;
        return f;
    }
    const int expected = models::describe(model).writeNumbered ? number : 0;
    // Returning false keeps the wait going, so a foreign or incomplete message does not end it.
    // The bytes are copied inside the test, so the dump kept is the very one that was checked.
    const bool answered = link_.waitForDump(waitMs, [&](const midiMethodClass::Dump& d) {
        if (d.serial <= before || !isAnswer(model, expected, d.bytes.data(), d.length))
            return false;
        f.dump = dumpFrom(d.bytes.data(), d.length);
        return true;
    });
    // A complete answer counts even if cancel() was called meanwhile. The flag only decides how a
    // wait without an answer is reported.
    f.status = answered ? Status::Ok : cancelled_ ? Status::Cancelled : Status::NoAnswer;
    traceStep("transfer", [&] {
        const std::string n = std::to_string(number);
        return f.status == Status::Ok ? presetDumpWords(number) + " received"
               : f.status == Status::Cancelled
                   ? presetRequestWords(number) + " cancelled"
                   : "no answer for preset " + n + " within " + std::to_string(waitMs) + " ms";
    });
    return f;
}

Fetched PresetTransfer::upload(Model model, int number) {
    const int wait = waitsOf(model).upload;
    // A negative lead-in means there is none, as 0 is a valid preset number.
    if (const int leadIn = models::describe(model).uploadLeadIn; leadIn >= 0) {
        // Asked for the lead-in preset first; only the second answer is used.
        const Fetched first = request(model, leadIn, wait);
        // A lead-in that merely gets no answer does not stop the upload. The result carries the
        // number the caller asked for, not that of the lead-in.
        if (first.status == Status::SendFailed || first.status == Status::Cancelled) {
            Fetched f = first;
            f.preset = number;
            return f;
        }
    }
    return request(model, number, wait);
}

// The size is tested before write[9] is read for the trace. The test given to the closing wait
// refuses every dump, so incoming messages do not shorten the pause.
Status PresetTransfer::download(Model model, const Bytes& write) {
    if (cancelled_) return Status::Cancelled;
    traceStep("transfer", [&] {
        const bool numbered = models::describe(model).writeNumbered && write.size() > 9;
        return "write of " + (numbered ? "preset " + std::to_string(write[9]) : "the preset") +
               " (" + std::to_string(write.size()) + " bytes)";
    });
    if (write.empty() || link_.sendLongMessage(write.data(), int(write.size())) != 0) {
        traceStep("transfer", "the write could not be sent");
        return Status::SendFailed;
    }
    // The controller stores the preset meanwhile; nothing comes back to wait for.
    if (const int pause = waitsOf(model).afterWrite; pause > 0)
        link_.waitForDump(pause, [](const midiMethodClass::Dump&) { return false; });
    // Ok means the write was sent and the pause made. It does not confirm that the controller
    // stored it.
    return Status::Ok;
}

// All or nothing: the dumps read so far are dropped at the first failure, so a partial backup is
// never returned.
BackupResult PresetTransfer::backup(Model model, const std::function<void(int, int)>& step) {
    BackupResult r;
    const std::vector<int> numbers = backupPresets(model);
    for (int number : numbers) {
        // With 20 presets the calls run from (0, 20) to (19, 20), and the one after the loop
        // reports (20, 20).
        if (step) step(int(r.dumps.size()), int(numbers.size()));
        Fetched f = request(model, number, waitsOf(model).backup);
        if (f.status != Status::Ok) {
            r.status = f.status;
            r.failedPreset = number;
            traceStep("transfer",
                      [&] { return "backup failed at preset " + std::to_string(number); });
            r.dumps.clear();
            return r;
        }
        r.dumps.push_back(f.dump);
    }
    if (step) step(int(numbers.size()), int(numbers.size()));
    traceStep("transfer",
              [&] { return "backup complete: " + std::to_string(numbers.size()) + " presets"; });
    // Must be set explicitly, as a new result starts out as NoAnswer.
    r.status = Status::Ok;
    return r;
}

}  // namespace tovrel::preset

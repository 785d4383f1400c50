// SPDX-License-Identifier: GPL-3.0-or-later
// The flash command: a backup of the presets first, then the image.
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "core/flash/Upgrader.h"
#include "core/link/ControllerSearch.h"
#include "core/models/ModelDescriptor.h"
#include "core/preset/SafetyBackup.h"
#include "tools/tovrelctl/Commands.h"
#include "tools/tovrelctl/Device.h"
#include "tools/tovrelctl/Recorder.h"

namespace tovrel::ctl {

namespace {

// Writes a firmware image to a controller and reports the result as an exit status. flashImage
// checks the image file, has backupBeforeFlash save the presets, then picks the ports and runs an
// Upgrader, whose outcome it turns into a message. This view is what the Upgrader talks to
// meanwhile: it prints notices and the progress bar on stderr. Its mutex keeps the bar's state and
// the printed lines together when calls come from different threads.
class FlashView : public UpgradeView {
public:
    explicit FlashView(unsigned total) : total_(total) {}
    void notice(const std::string& text) override {
        std::lock_guard<std::mutex> g(mutex_);
        // An unfinished bar leaves the cursor on its line, so the line is ended first; otherwise
        // the notice would run on behind the bar.
        if (barOpen_) std::fputc('\n', stderr);
        barOpen_ = false;
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    void progressPosition(unsigned position) override {
        std::lock_guard<std::mutex> g(mutex_);
        if (position == 0 || position == shown_) return;  // drawn already
        shown_ = position;
        progress("flash", position, total_);
        // Only a terminal leaves a line open, and only until the last packet: at position 99 of
        // 100 the bar is open, at 100 it is not.
        barOpen_ = isatty(STDERR_FILENO) && position < total_;
    }
    void autoStartEnabled(bool) override {}
    void deviceVersion(const std::string& text) override {
        std::lock_guard<std::mutex> g(mutex_);
        std::fprintf(stderr, "Device version: %s\n", text.c_str());
    }

private:
    std::mutex mutex_;
    // shown_ is the last position drawn, so a repeated position costs no output.
    unsigned total_, shown_ = 0;
    bool barOpen_ = false;
};

// Backs up every preset of the controller before a flash. Ok also when no controller answers
// the editor's identify exchange (one left in its loader by an interrupted update does not):
// then there is nothing to back up.
int backupBeforeFlash(const Options& o) {
    std::fprintf(stderr, "Backing up the presets first (--no-backup skips this)...\n");
    Device d;
    if (int e = openLink(o, d)) return e;
    // One look for each form of the identify request (the Zunic's differs) is enough: a
    // controller that answers does so at once.
    for (const QString& ask : ctl::identifyAsks(o.model)) {
        d.link->connectDevice(ask, 1);
        // Tested before the link state, so an interrupt ends the backup even if a controller has
        // just answered.
        if (gInterrupted) return fail(Interrupted, "interrupted");
        if (d.link->linkReady() == 1) break;
    }
    const models::Descriptor* row =
        d.link->linkReady() == 1 ? models::byCode(d.link->deviceCode()) : nullptr;
    const auto model = row ? preset::readyModel(row->deviceCode, row->text) : std::nullopt;
    // Empty when no controller answered, when its code has no row, or when readyModel gives no
    // model. In each case the flash may go on, so this is Ok and not a failure.
    if (!model) {
        std::fprintf(stderr,
                     "No controller answered as the editor finds one: no presets to back up.\n");
        return Ok;
    }
    const auto result = d.transfer->backup(
        *model, [](int done, int total) { progress("backup", unsigned(done), unsigned(total)); });
    // failedPreset counts from 0 and the message from 1, so preset 0 is reported as 1.
    if (result.status != Status::Ok)
        return transferError(result.status, result.failedPreset + 1, "backing up");
    // The file comes before the library records: it is the backup proper, and a failure here makes
    // flashImage ask before it goes on. The recording below does not affect the returned status.
    const preset::SafetyBackup saved = preset::writeSafetyBackup(*model, result.dumps);
    if (!saved.ok) return fail(BadFile, "backup: %s", c(saved.error));
    std::fprintf(stderr, "%s: %zu presets backed up to %s\n", c(preset::modelText(*model)),
                 result.dumps.size(), c(saved.path));
    d.model = *model;
    Recorder rec(o);
    const std::vector<int> numbers = preset::backupPresets(*model);
    // Dump i belongs to numbers[i]; the loop stops at the shorter of the two, so neither is read
    // past its end.
    for (std::size_t i = 0; i < result.dumps.size() && i < numbers.size(); ++i) {
        PresetValues rows;
        preset::decodeBody(*model, result.dumps[i], rows);
        rec.add(*model, rows, library::Origin::ReadFromController,
                onController(d, numbers[i] + 1, saved.path),
                QStringLiteral("%1 preset %2").arg(shortModelName(*model)).arg(numbers[i] + 1));
    }
    rec.finish();
    return Ok;
}

// After a failed backup: go on only when the user at the terminal says so.
bool flashAnyway() {
    // The question goes to stderr and the answer comes from stdin, so both must be terminals. A
    // script gets a plain no instead of a wait.
    if (!isatty(STDIN_FILENO) || !isatty(STDERR_FILENO)) return false;
    std::fprintf(stderr, "The presets could not be backed up. Flash anyway? [y/N] ");
    char answer[16] = {};
    if (!std::fgets(answer, sizeof answer, stdin)) return false;
    // Only the first character counts: "yes" agrees, while a bare Enter or a leading blank
    // declines.
    return answer[0] == 'y' || answer[0] == 'Y';
}

}  // namespace

int flashImage(const Options& o) {
    const std::string& file = o.args[0];
    const ImageLoad load = loadImageFile(file);
    // The image is checked before any controller is contacted, so a wrong file costs neither a
    // backup nor a restart.
    if (load.result != ImageLoad::Accepted)
        return fail(BadFile, "%s: %s", file.c_str(),
                    load.result == ImageLoad::CannotOpen ? "cannot open"
                                                         : "not a firmware image for this loader");
    std::fprintf(stderr, "Image: %s, %u packets\n", load.description.c_str(),
                 load.image->blockCount);
    if (!o.noBackup) {
        const int e = backupBeforeFlash(o);
        // An interrupted backup ends the command without the question; other failures may be
        // overruled by the user.
        if (e == Interrupted) return e;
        if (e != Ok && !flashAnyway())
            return fail(e,
                        "nothing was flashed, since the presets could not be backed up "
                        "(--no-backup flashes without a backup)");
    }
    // The backup's Device was local to backupBeforeFlash and is gone by now, so the ports are
    // chosen afresh for the update.
    Ports p;
    if (int e = choosePorts(o, p)) return e;
    midi::SystemClock clock;
    FlashView view(load.image->blockCount);
    Upgrader::Outcome outcome;
    {
        Upgrader upgrader(p.use(), clock, view);
        // The hook holds a reference to upgrader. Declared after it, the hook is destroyed first,
        // so no stop request can reach an upgrader that is gone. The block ends both before the
        // outcome is judged.
        StopHook stop([&upgrader] { upgrader.requestStop(); });
        upgrader.runUpgrade(load.image);
        outcome = upgrader.outcome();
    }
    // An interrupt decides the status before the outcome is looked at.
    if (gInterrupted) return fail(Interrupted, "interrupted");
    switch (outcome) {
        case Upgrader::Outcome::Flashed:
            std::printf("flash: %u packets written and acknowledged\n", load.image->blockCount);
            return Ok;
        case Upgrader::Outcome::NoMidi:
            return fail(NoDevice, "no controller found: no MIDI device, or too many");
        case Upgrader::Outcome::NoLoader:
            return fail(NoDevice,
                        "no controller answered to this image's device header %s; the image may "
                        "be for another model",
                        flash::headerText(load.image->deviceHeader).c_str());
        case Upgrader::Outcome::NotReached:
            return fail(NoDevice,
                        "the controller's loader answered, but no port to it stayed open");
        case Upgrader::Outcome::NoAnswer:
            return fail(TransferFailed, "the flash failed: the controller stopped answering");
        case Upgrader::Outcome::Refused:
            return fail(TransferFailed, "the flash failed: the controller kept refusing a packet");
        // A stop leaves the switch and ends in the same message as an interrupt.
        case Upgrader::Outcome::Stopped:
            break;
    }
    return fail(Interrupted, "interrupted");
}

}  // namespace tovrel::ctl

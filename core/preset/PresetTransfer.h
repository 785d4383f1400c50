// SPDX-License-Identifier: GPL-3.0-or-later
// Moving one preset, or every stored preset, between the controller and the editor. The
// service knows the link and the clock, never a widget: the window asks the user, runs these
// calls off its own thread and decodes or reports the outcome.
//
// A request waits until a complete answer of the expected model, length and preset number has
// arrived after it was sent, or until the model's wait has passed; the waits are upper bounds.
// A stale dump, a foreign message or a short answer is never handed out as the preset.
#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

#include "core/preset/PresetMessages.h"

class midiMethodClass;

namespace tovrel::preset {

// The model that is ready for a transfer: the controller's code and the user's choice agree.
std::optional<Model> readyModel(int deviceCode, const QString& selectedModel);
// "Tovrel Quibo" ...
QString modelText(Model model);

// The waits of each model, in milliseconds, from its descriptor.
using Waits = models::Waits;
const Waits& waitsOf(Model model);

// Preset numbers a backup reads, in file order.
std::vector<int> backupPresets(Model model);

// True when `bytes` (of which `length` are the message) is the complete answer of `model` to
// a request for `number`.
bool isAnswer(Model model, int number, const std::uint8_t* bytes, std::size_t length);

enum class Status { Ok, SendFailed, NoAnswer, Cancelled };

struct Fetched {
    Status status = Status::NoAnswer;
    Dump dump{};      // the answer from its F0, 00 past its end
    int preset = -1;  // the preset number that failed (or the last one read)
};

struct BackupResult {
    Status status = Status::NoAnswer;
    std::vector<Dump> dumps;  // one per preset of backupPresets, when status is Ok
    int failedPreset = -1;
};

class PresetTransfer {
public:
    explicit PresetTransfer(midiMethodClass& link) : link_(link) {}

    // One request and its wait.
    Fetched request(Model model, int number, int waitMs);
    // The upload of preset `number` (after the model's lead-in request, if it has one: the
    // Quibo first asks for preset 3; the Orlek always asks for 0).
    Fetched upload(Model model, int number);
    // Sends a complete write, then makes the model's pause after a write.
    Status download(Model model, const Bytes& write);
    // Reads every preset of backupPresets(model) in turn; stops at the first that fails.
    // `step(done, total)` is told before each request and once all have arrived.
    BackupResult backup(Model model, const std::function<void(int, int)>& step = {});

    // Ends a running transfer at its next step, from any thread; stays until clearCancel().
    void cancel() { cancelled_ = true; }
    void clearCancel() { cancelled_ = false; }

private:
    midiMethodClass& link_;
    std::atomic<bool> cancelled_{false};
};

}  // namespace tovrel::preset

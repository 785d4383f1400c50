// SPDX-License-Identifier: GPL-3.0-or-later
// What every tovrelctl command shares: the exit statuses, the options as parsed, messages to the
// user, the progress bar, and stopping on Ctrl-C or SIGTERM.
#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "core/models/Model.h"
#include "core/preset/PresetTransfer.h"

namespace tovrel::ctl {

using Model = tovrel::Model;
using preset::Status;

enum Exit {
    Ok = 0,
    Differ = 1,
    Usage = 2,
    NoDevice = 3,
    NoAnswer = 4,
    BadFile = 5,
    TransferFailed = 6,
    Interrupted = 130  // SIGINT or SIGTERM stopped the exchange
};

struct Options {
    std::string command;
    std::vector<std::string> args;
    QString model;  // "Tovrel Zunic", or empty
    int preset = -1;
    int portIn = -1, portOut = -1;
    std::string port;   // --port: a piece of the ports' names
    std::string trace;  // --trace: the file the trace goes to
    bool json = false;
    bool noBackup = false;  // flash: no backup of the presets first
    bool all = false;       // detect: every controller
    std::string image;      // doctor: the image file to check
    std::string library;    // --library: the preset library file instead of the shared one
    bool noLibrary = false;  // --no-library: record nothing in the preset library
    QString search, tag;     // library list: a piece of a name, tag or notes; one tag
    bool trash = false;      // library list: the presets in the trash
};

// The MIDI client's name: "tovrelctl-PID".
std::string clientName();

// Prints "tovrelctl: " and the message to standard error; returns `code`.
__attribute__((format(printf, 2, 3))) int fail(int code, const char* format, ...);

// UTF-8 for printf; a few may be used in one call.
const char* c(const QString& s);

// A progress bar on standard error when it is a terminal.
void progress(const char* what, unsigned done, unsigned total);

// "zunic" or "Tovrel Zunic" -> "Tovrel Zunic"; empty when no model has that name.
QString modelText(const std::string& name);

// The model of a text that modelText() gave.
Model modelNamed(const QString& text);

// The model a backup file is read as: --model, or the first model.
Model fileModel(const Options& o);

// Ctrl-C and SIGTERM reach a thread of their own, which stops the running exchange at its next
// step; the program then ends the usual way and closes its ports (a JACK client that just
// vanishes leaves the server's bookkeeping behind). A second signal ends the program at once.
void takeStopSignals();
extern std::atomic<bool> gInterrupted;

// While it lives, a signal runs `stop`.
class StopHook {
public:
    explicit StopHook(std::function<void()> stop);
    ~StopHook();
    StopHook(const StopHook&) = delete;
    StopHook& operator=(const StopHook&) = delete;
};

}  // namespace tovrel::ctl

// SPDX-License-Identifier: GPL-3.0-or-later
// What the commands record in the preset library by themselves: every preset a command read
// from or wrote to a controller or a file. A failure to record never changes what the command
// does or its exit status: it is said once, on standard error.
#pragma once

#include <QString>
#include <vector>

#include "core/library/Library.h"
#include "tools/tovrelctl/Cli.h"

namespace tovrel::ctl {

struct Device;

// The library file the options name: --library FILE, or the one the tools share.
QString libraryPath(const Options& o);

// The controller as a place presets come from or go to: its model and input port, and the
// preset `presetItem` (as the lists number them).
library::Where onController(Device& d, int presetItem, const QString& file = QString());

class Recorder {
public:
    // Records nothing with --no-library or when the setting library/record is off.
    explicit Recorder(const Options& o);

    // A preset to record; `name` names it when it is new to the library.
    void add(Model model, const PresetValues& values, library::Origin origin,
             const library::Where& where, const QString& name, qint64 preset = 0);
    // Records what was added, in one transaction. Says once why, when it cannot.
    void finish();

private:
    void problem(const QString& why);
    bool on_;
    QString path_;
    std::vector<library::Recording> items_;
    bool said_ = false;
};

// "Zunic": the model's text without the make, for the names of new presets.
QString shortModelName(Model model);

}  // namespace tovrel::ctl

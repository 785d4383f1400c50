// SPDX-License-Identifier: GPL-3.0-or-later
// The sheet without a window:
//   TovrelMiniEditor --sheet OUT.pdf|.svg|.png [--model M] [--paper a4|letter] [FILE]
// FILE is a backup file (one page per preset it holds; the model comes from --model) or a JSON
// preset (its model is in it); without FILE the page of a fresh preset of --model.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "editor/sheet/Sheet.h"

namespace tovrel::sheet {

// Exit statuses, as tovrelctl has them.
enum Exit { Done = 0, Usage = 2, BadFile = 5 };

// Whether the command line asks for a sheet, looked at before any application exists.
bool sheetAsked(int argc, char** argv);

// The model `text` names: "quibo", "Zunic" or "Tovrel Zunic" (case ignored).
std::optional<Model> modelNamed(const QString& text);

// The presets of a backup file of `model` or of a JSON preset (of `model`, when one is given).
struct Loaded {
    std::vector<Preset> presets;
    QString error;  // empty when the file was read
};
Loaded loadPresets(const QString& path, std::optional<Model> model);

// Runs the command (`arguments` as QCoreApplication::arguments() gives them); messages go to
// standard output and error; returns the exit status.
int runSheetCommand(const QStringList& arguments);

}  // namespace tovrel::sheet

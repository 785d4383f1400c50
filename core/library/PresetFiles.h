// SPDX-License-Identifier: GPL-3.0-or-later
// Presets in files from outside, as the library takes them in: backup files (the model found
// from their records, or given) and JSON presets, one at a time or a whole folder. Nothing
// here trusts a file: a file that is not wholly a backup of one model, or not a JSON preset
// this tool can use, is refused with the reason and gives no preset.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "core/library/Library.h"

namespace tovrel::library {

// Larger files are no preset files (a backup holds at most a few records).
constexpr qint64 kMostPresetFileBytes = 1 << 20;

struct FilePresets {
    QString problem;                 // why the file gives no preset; empty when it gives some
    std::vector<Recording> presets;  // LoadedFromFile or ImportedFromJson, named after the
                                     // file (and the preset's number in a backup file)
};

// The presets in the bytes of a file named `path` (for names and where they came from).
// `model`: the model of a backup file, where its records do not tell.
FilePresets presetsIn(const QByteArray& bytes, const QString& path,
                      std::optional<Model> model = std::nullopt);
// The same, read from the file.
FilePresets presetsInFile(const QString& path, std::optional<Model> model = std::nullopt);

// The files to take in for `paths`: a file as it is, a folder's .bin and .json files (with
// its subfolders'), in name order.
QStringList presetFilesUnder(const QStringList& paths);

}  // namespace tovrel::library

// SPDX-License-Identifier: GPL-3.0-or-later
// Preset backup files: a plain run of records, one per stored preset, each the 300 dump bytes
// of the preset followed by one 00 byte. No header, no model tag: the model selected when the
// file is loaded decides how a record is read.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "core/preset/PresetMessages.h"

namespace tovrel::preset {

constexpr std::size_t kRecordSize = kDumpSize + 1;

// The file image of a backup: the records in the order given.
Bytes backupImage(const std::vector<Dump>& dumps);

// Writes `image` to `path` through a temporary file in the same folder that replaces the
// target only once it is complete. False (and the target untouched) on any failure.
bool writeBackup(const QString& path, const Bytes& image);

// Records a load may choose from, and the list item text number of the first ("Preset 1" for
// the Quibo, "Preset 2" for Tesmar and Zunic). The Orlek has one record and no choice.
int loadRecords(Model model);
int firstLoadItem(Model model);

enum class LoadError {
    None,
    CannotOpen,
    TooShort,     // the file holds fewer records than the one asked for
    WrongLength,  // the file is not a whole number of the model's records
    NotAPreset,   // the record is not a preset dump of the model
};
struct LoadedRecord {
    LoadError error = LoadError::CannotOpen;
    Dump dump{};
    QString problem;  // what is wrong, in words, for every error but CannotOpen
};

// Whether a backup file of `size` bytes can hold presets of `model`: one record or more, each
// of kRecordSize bytes, and no more records than the model's backup writes.
bool backupSizeFits(Model model, qint64 size);
// Why `dump` is not a preset dump of `model` (F0 first, the model's model byte at byte 5 and
// F7 where the model's dump ends); empty when it is one.
QString recordProblem(Model model, const Dump& dump);

// Reads record `record` of the file. The file must fit the model (backupSizeFits) and every
// record in it must be a preset dump of the model (recordProblem): a file with one damaged
// record is refused whole, whichever record is asked for. Otherwise nothing is decoded from it
// and `problem` says why. Editor and tovrelctl load every record through here.
LoadedRecord readRecord(const QString& path, Model model, int record);

}  // namespace tovrel::preset

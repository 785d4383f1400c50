// Preset backup files: a plain run of records, one per stored preset, each the 300 dump bytes
// of the preset followed by one 00 byte. No header, no model tag: the model selected when the
// file is loaded decides how a record is read.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "PresetMessages.h"

namespace tovrel::preset {

constexpr std::size_t kRecordSize = kDumpSize + 1;
// The Orlek branch reads only the first bytes of a file.
constexpr std::size_t kOrlekLoadBytes = 26;

// The file image of a backup: the records in the order given.
Bytes backupImage(const std::vector<Dump>& dumps);

// Writes `image` to `path` through a temporary file in the same folder that replaces the
// target only once it is complete. False (and the target untouched) on any failure.
bool writeBackup(const QString& path, const Bytes& image);

// The layout a load uses for `selectedModel`: "wrong device" reads as a Quibo file; any text
// that names no model gives nothing.
std::optional<Model> loadModel(const QString& selectedModel);

// Records a load may choose from, and the list item text number of the first ("Preset 1" for
// the Quibo, "Preset 2" for Tesmar and Zunic). The Orlek has one record and no choice.
int loadRecords(Model model);
int firstLoadItem(Model model);

enum class LoadError { None, CannotOpen, TooShort };
struct LoadedRecord {
    LoadError error = LoadError::CannotOpen;
    Dump dump{};
};
// Reads record `record` of the file (the Orlek: its first 26 bytes). A record that does not
// lie wholly inside the file is refused.
LoadedRecord readRecord(const QString& path, Model model, int record);

}  // namespace tovrel::preset

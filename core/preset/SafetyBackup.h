// SPDX-License-Identifier: GPL-3.0-or-later
// The backup taken before a firmware update: every stored preset of the controller, written to
// a dated file in the program's data folder, so that an update that goes wrong costs no preset.
#pragma once

#include <QDateTime>
#include <QString>
#include <vector>

#include "core/preset/PresetTransfer.h"

namespace tovrel::preset {

// <data folder>/backups/<Model>-<yyyyMMdd-HHmmss>.bin, e.g.
// ".../backups/Quibo-20261214-135501.bin".
QString safetyBackupPath(Model model, const QDateTime& when = QDateTime::currentDateTime());

struct SafetyBackup {
    bool ok = false;
    QString path;   // where it was (or was to be) written
    QString error;  // why not, when !ok
};
// Writes the dumps as a backup file at safetyBackupPath(model), making the folder first.
SafetyBackup writeSafetyBackup(Model model, const std::vector<Dump>& dumps);

}  // namespace tovrel::preset

// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/preset/SafetyBackup.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "core/preset/BackupFile.h"

namespace tovrel::preset {

// The time goes from year down to second in fixed widths, so the files of one model sort by age
// when sorted by name.
QString safetyBackupPath(Model model, const QDateTime& when) {
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/backups";
    // "Tovrel Quibo" -> "Quibo"
    const QString name = modelText(model).section(QLatin1Char(' '), -1);
    return folder + "/" + name + "-" + when.toString(QStringLiteral("yyyyMMdd-HHmmss")) + ".bin";
}

SafetyBackup writeSafetyBackup(Model model, const std::vector<Dump>& dumps) {
    SafetyBackup b;
    // The path is built once and kept, since a second call could give a later time. It is set
    // before anything can fail, so an error can also name it.
    b.path = safetyBackupPath(model);
    const QString folder = QFileInfo(b.path).absolutePath();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) {
        b.error = QStringLiteral("cannot make the folder %1").arg(folder);
        return b;
    }
    if (!writeBackup(b.path, backupImage(dumps))) {
        b.error = QStringLiteral("cannot write %1").arg(b.path);
        return b;
    }
    b.ok = true;
    return b;
}

}  // namespace tovrel::preset

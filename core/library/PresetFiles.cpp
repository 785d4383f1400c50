// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/library/PresetFiles.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "core/models/ModelDescriptor.h"
#include "core/preset/BackupFile.h"
#include "core/preset/PresetLayouts.h"
#include "core/preset/PresetText.h"
#include "core/preset/PresetTransfer.h"

namespace tovrel::library {

namespace {

// Whether every record of `bytes` is a preset of `model`.
bool wholeBackupOf(Model model, const QByteArray& bytes) {
    // The loop below looks at whole records only, so it would pass an empty file and skip a
    // partial last record. Judging such sizes rests with this check, which has to come first.
    if (!preset::backupSizeFits(model, bytes.size())) return false;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    for (qint64 at = 0; at + qint64(preset::kRecordSize) <= bytes.size(); at += preset::kRecordSize)
        if (!preset::recordProblem(model, preset::dumpFrom(data + at, preset::kDumpSize)).isEmpty())
            return false;
    return true;
}

// Gives either a problem or exactly one recording. Reading `*imported.model` relies on
// importJson() setting a model whenever it reports no errors.
FilePresets fromJson(const QByteArray& bytes, const QString& path) {
    FilePresets out;
    PresetValues values;
    const preset::Imported imported = preset::importJson(bytes, values);
    if (!imported.errors.isEmpty()) {
        out.problem = imported.errors.join(QStringLiteral("; "));
        return out;
    }
    Recording r;
    // The values are encoded again as the model's own write message, so a JSON preset and a backup
    // record with the same settings get the same fingerprint.
    r.contents = contentsOf(*imported.model, values);
    if (r.contents.body.isEmpty()) {
        out.problem = QStringLiteral("the %1 cannot store what these controls are set to: %2")
                          .arg(preset::modelText(*imported.model),
                               r.contents.unsendable.join(QStringLiteral(", ")));
        return out;
    }
    r.origin = Origin::ImportedFromJson;
    r.where.file = path;
    // -1 stands for a JSON preset that names no preset number.
    r.where.slot = imported.presetItem.value_or(-1);
    // Only the last suffix goes: "lead.v2.json" gives "lead.v2".
    r.name = QFileInfo(path).completeBaseName();
    out.presets.push_back(std::move(r));
    return out;
}

FilePresets fromBackup(const QByteArray& bytes, const QString& path, std::optional<Model> model) {
    FilePresets out;
    if (!model) {
        // The search goes on after the first match, because a second one means the records cannot
        // tell the models apart. Then the file is refused rather than given to whichever model is
        // listed first.
        for (const models::Descriptor* d : models::all()) {
            if (!wholeBackupOf(d->model, bytes)) continue;
            if (model) {
                out.problem = QStringLiteral("its records fit more than one model; give the model");
                return out;
            }
            model = d->model;
        }
        if (!model) {
            out.problem = QStringLiteral("not a backup file of any model (nor a JSON preset)");
            return out;
        }
    } else if (!wholeBackupOf(*model, bytes)) {
        out.problem = QStringLiteral("not a backup file of the %1").arg(preset::modelText(*model));
        return out;
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    const QString file = QFileInfo(path).fileName();
    const int records = int(bytes.size() / qint64(preset::kRecordSize));
    for (int k = 0; k < records; ++k) {
        // Fresh values for each record, so a field the decoder leaves alone cannot carry over from
        // the record before.
        PresetValues values;
        preset::decodeBody(
            *model, preset::dumpFrom(data + qint64(k) * preset::kRecordSize, preset::kDumpSize),
            values);
        Recording r;
        r.contents = contentsOf(*model, values);
        if (r.contents.body.isEmpty()) continue;  // a record no controller could hold
        // Counted from the record's position, not from the presets kept. With a first item of 1
        // and three records of which the second is skipped, the presets are numbered 1 and 3.
        const int item = preset::firstLoadItem(*model) + k;
        r.origin = Origin::LoadedFromFile;
        r.where.file = path;
        r.where.slot = item;
        r.name = QStringLiteral("%1 preset %2").arg(file).arg(item);
        out.presets.push_back(std::move(r));
    }
    // Skipped records are reported only when none is left; otherwise the caller just gets fewer
    // presets.
    if (out.presets.empty()) out.problem = QStringLiteral("no record holds a preset");
    return out;
}

}  // namespace

FilePresets presetsIn(const QByteArray& bytes, const QString& path, std::optional<Model> model) {
    if (bytes.size() > kMostPresetFileBytes)
        return {QStringLiteral("too large for a preset file"), {}};
    // The first byte that is not white space decides, not the file's suffix. A given `model` plays
    // no part for JSON, which names its own.
    if (bytes.trimmed().startsWith('{')) return fromJson(bytes, path);
    return fromBackup(bytes, path, model);
}

FilePresets presetsInFile(const QString& path, std::optional<Model> model) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {QStringLiteral("cannot open"), {}};
    if (f.size() > kMostPresetFileBytes) return {QStringLiteral("too large for a preset file"), {}};
    // Reading one byte past the limit lets presetsIn() refuse a file that grew after the size
    // check, instead of taking its first 1048576 bytes as the whole.
    return presetsIn(f.read(kMostPresetFileBytes + 1), QFileInfo(path).absoluteFilePath(), model);
}

QStringList presetFilesUnder(const QStringList& paths) {
    QStringList out;
    for (const QString& p : paths) {
        // A path that is no folder passes through whatever its suffix, even if nothing exists
        // there; opening it later reports that.
        if (!QFileInfo(p).isDir()) {
            out << p;
            continue;
        }
        QStringList found;
        QDirIterator it(p, {QStringLiteral("*.bin"), QStringLiteral("*.json")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) found << it.next();
        // QDirIterator promises no order. Sorting each folder's list by itself keeps the order of
        // `paths`.
        found.sort();
        out << found;
    }
    return out;
}

}  // namespace tovrel::library

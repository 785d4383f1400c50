// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/preset/BackupFile.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>

#include "core/link/LinkBytes.h"
#include "core/preset/PresetTransfer.h"
#include "midi/Trace.h"

namespace tovrel::preset {

// Packs preset dumps into a backup image, writes it to disk, and reads single records back.
// backupImage sets the record spacing that readRecord relies on. readRecord first checks the file
// size with backupSizeFits, then runs recordProblem over every record, and only then picks the one
// asked for. The list of presets from backupPresets sets both the highest record count and the
// number shown for the first record.
Bytes backupImage(const std::vector<Dump>& dumps) {
    Bytes image;
    image.reserve(dumps.size() * kRecordSize);
    for (const Dump& d : dumps) {
        image.insert(image.end(), d.begin(), d.end());
        // Fills the record up to kRecordSize. With 301 bytes per record, the third starts at byte
        // 602; without this byte later records would be read from shifted positions.
        image.push_back(0x00);
    }
    return image;
}

bool writeBackup(const QString& path, const Bytes& image) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const auto size = qint64(image.size());
    // A short write counts as a failure, and cancelling drops the temporary file so the old target
    // stays.
    if (file.write(reinterpret_cast<const char*>(image.data()), size) != size) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

int loadRecords(Model model) {
    return int(backupPresets(model).size());
}

int firstLoadItem(Model model) {
    // Preset numbers are stored from 0 and shown from 1. front() needs a list with at least one
    // preset.
    return backupPresets(model).front() + 1;
}

bool backupSizeFits(Model model, qint64 size) {
    const auto record = qint64(kRecordSize);
    // The lower bound is needed because an empty file also passes the remainder test. 602 bytes
    // are two records; 603 are refused.
    return size >= record && size % record == 0 && size / record <= loadRecords(model);
}

QString recordProblem(Model model, const Dump& dump) {
    const models::Descriptor& mb = models::describe(model);
    const QString name = modelText(model);
    auto hex = [](std::uint8_t b) { return QString::fromStdString(midi::hexBytes(&b, 1)); };
    if (dump[0] != 0xF0) return QStringLiteral("byte 0 is %1, not F0").arg(hex(dump[0]));
    if (dump[5] != mb.modelByte)
        return QStringLiteral("byte 5 is %1, not the %2's model byte %3")
            .arg(hex(dump[5]), name, hex(mb.modelByte));
    // The end depends on the model: a Zunic write has 281 bytes, so F7 is expected at byte 280.
    // Bytes after it are not checked.
    const std::size_t end = mb.writeLength - 1;
    if (dump[end] != 0xF7)
        return QStringLiteral("byte %1 is %2, not the F7 that ends a %3 preset")
            .arg(end)
            .arg(hex(dump[end]), name);
    return {};
}

LoadedRecord readRecord(const QString& path, Model model, int record) {
    LoadedRecord r;
    QFile file(path);
    // The result starts out as CannotOpen, so this return reports that error without any text.
    if (!file.open(QIODevice::ReadOnly)) return r;
    const QString name = modelText(model);
    const qint64 size = file.size();
    if (!backupSizeFits(model, size)) {
        r.error = LoadError::WrongLength;
        const int most = loadRecords(model);
        r.problem = QStringLiteral("its %1 bytes are not %2 of %3 bytes, as a %4 backup holds")
                        .arg(size)
                        .arg(most == 1 ? QStringLiteral("one record")
                                       : QStringLiteral("1 to %1 records").arg(most))
                        .arg(kRecordSize)
                        .arg(name);
        return r;
    }
    // A file with one damaged record is no backup of this model: it is refused whole, whichever
    // record is asked for.
    const QByteArray all = file.read(size);
    // An incomplete read also ends as CannotOpen; going on would let the loop run past the bytes
    // received.
    if (all.size() != size) return r;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(all.constData());
    const int records = int(size / qint64(kRecordSize));
    for (int n = 0; n < records; ++n) {
        const QString problem =
            recordProblem(model, dumpFrom(bytes + std::size_t(n) * kRecordSize, kDumpSize));
        if (problem.isEmpty()) continue;
        r.error = LoadError::NotAPreset;
        r.problem = QStringLiteral("Preset %1 in it is not a %2 preset: %3")
                        .arg(firstLoadItem(model) + n)
                        .arg(name, problem);
        return r;
    }
    const int item = firstLoadItem(model) + record;
    // `record` counts from 0 within the file. A negative one is reported as TooShort too.
    if (record < 0 || record >= records) {
        r.error = LoadError::TooShort;
        r.problem = QStringLiteral("it is too short to hold Preset %1").arg(item);
        return r;
    }
    const Dump dump = dumpFrom(bytes + std::size_t(record) * kRecordSize, kDumpSize);
    r.dump = dump;
    r.error = LoadError::None;
    return r;
}

}  // namespace tovrel::preset

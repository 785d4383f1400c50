/*
 * Turns dumped presets into one file image and fetches single presets back from it. On the way
 * out, backupImage builds the bytes and writeBackup puts them on disk. On the way in, loadModel
 * turns the selected text into a model, which readRecord uses to place and size its read. No state
 * is kept between calls.
 */
#include "BackupFile.h"

#include <QFile>
#include <QSaveFile>

#include "LinkBytes.h"
#include "PresetTransfer.h"

namespace tovrel::preset {

Bytes backupImage(const std::vector<Dump>& dumps) {
    Bytes image;
    image.reserve(dumps.size() * kRecordSize);
    for (const Dump& d : dumps) {
        image.insert(image.end(), d.begin(), d.end());
        image.push_back(0x00);
    }
    return image;
}

bool writeBackup(const QString& path, const Bytes& image) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const auto size = qint64(image.size());
    if (file.write(reinterpret_cast<const char*>(image.data()), size) != size) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

std::optional<Model> loadModel(const QString& selectedModel) {
    if (selectedModel == QLatin1String(kWrongDevice)) return Model::Quibo;
    for (Model m : {Model::Quibo, Model::Orlek, Model::Tesmar, Model::Zunic})
        if (selectedModel == modelText(m)) return m;
    return std::nullopt;
}

int loadRecords(Model model) {
    return int(backupPresets(model).size());
}

int firstLoadItem(Model model) {
    // front() needs a non-empty preset list. A first preset of 1 gives item 2.
    return backupPresets(model).front() + 1;
}

LoadedRecord readRecord(const QString& path, Model model, int record) {
    LoadedRecord r;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return r;
    const bool orlek = model == Model::Orlek;
    if (record < 0 || record >= loadRecords(model)) {
        r.error = LoadError::TooShort;
        return r;
    }
    // Record 2 starts at 602 and needs the file to reach 902. Its closing 00 is not read, so a
    // file that ends just before that byte still loads.
    const qint64 at = qint64(kRecordSize) * record;
    const qint64 want = orlek ? qint64(kOrlekLoadBytes) : qint64(kDumpSize);
    QByteArray bytes;
    if (file.seek(at)) bytes = file.read(want);
    if (bytes.size() != want) {
        r.error = LoadError::TooShort;
        return r;
    }
    r.dump = dumpFrom(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                      std::size_t(bytes.size()));
    r.error = LoadError::None;
    return r;
}

}  // namespace tovrel::preset

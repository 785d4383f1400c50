// SPDX-License-Identifier: GPL-3.0-or-later
// The commands about presets: backup, restore, show, export, import and diff.
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "core/preset/BackupFile.h"
#include "core/preset/PresetText.h"
#include "midi/Trace.h"
#include "tools/tovrelctl/Commands.h"
#include "tools/tovrelctl/Device.h"
#include "tools/tovrelctl/Recorder.h"

namespace tovrel::ctl {

namespace {

// Takes the bytes of the argument in the local 8-bit encoding; the names and paths stored in the
// library are made from this.
QString fileText(const std::string& file) {
    return QString::fromLocal8Bit(file.c_str());
}

// "before.bin preset 3", the name of a preset first met in a file.
QString inFile(const std::string& file, int presetItem) {
    return QStringLiteral("%1 preset %2").arg(QFileInfo(fileText(file)).fileName()).arg(presetItem);
}

// "Zunic preset 3", the name of a preset first met in a controller.
QString inController(Model m, int presetItem) {
    return QStringLiteral("%1 preset %2").arg(shortModelName(m)).arg(presetItem);
}

}  // namespace

// Receives all presets first, writes the file next and records in the library last. A transfer
// that fails part way therefore leaves the file unwritten, and trouble with the library comes too
// late to cost the user the backup.
int backup(const Options& o) {
    Device d;
    if (int e = connect(o, d)) return e;
    const auto result = d.transfer->backup(
        d.model, [](int done, int total) { progress("backup", unsigned(done), unsigned(total)); });
    // failedPreset counts from 0 and the message from 1, so index 2 is reported as preset 3.
    if (result.status != Status::Ok)
        return transferError(result.status, result.failedPreset + 1, "backing up");
    const auto image = preset::backupImage(result.dumps);
    const std::string& file = o.args[0];
    if (!preset::writeBackup(QString::fromStdString(file), image))
        return fail(BadFile, "cannot write %s", file.c_str());
    std::printf("%s: %zu preset%s (%zu bytes) written to %s\n", c(preset::modelText(d.model)),
                result.dumps.size(), result.dumps.size() == 1 ? "" : "s", image.size(),
                file.c_str());
    Recorder rec(o);
    // numbers runs parallel to result.dumps: entry i tells which preset dump i is. Its entries
    // count from 0, hence the + 1 below, and the loop stops at the shorter of the two lists.
    const std::vector<int> numbers = preset::backupPresets(d.model);
    for (std::size_t i = 0; i < result.dumps.size() && i < numbers.size(); ++i) {
        PresetValues rows;
        preset::decodeBody(d.model, result.dumps[i], rows);
        rec.add(d.model, rows, library::Origin::ReadFromController,
                onController(d, numbers[i] + 1, QFileInfo(fileText(file)).absoluteFilePath()),
                inController(d.model, numbers[i] + 1));
    }
    rec.finish();
    return Ok;
}

// Preset `presetItem` of a backup file, decoded.
int loadFromFile(const std::string& file, Model m, int presetItem, PresetValues& rows) {
    // Records count from 0 and start at the first loadable preset. If that is 1 and the file holds
    // 3 records, preset 3 is record 2, while preset 4 gives record 3 and is refused; the message
    // then names 1 to 3, from 1 + 3 - 1.
    const int record = presetItem - preset::firstLoadItem(m);
    if (record < 0 || record >= preset::loadRecords(m))
        return fail(Usage, "a %s backup holds presets %d to %d", c(preset::modelText(m)),
                    preset::firstLoadItem(m),
                    preset::firstLoadItem(m) + preset::loadRecords(m) - 1);
    // Every load error ends in BadFile; only the wording differs. rows is filled only after all of
    // these checks, so a caller must not use it when the result is not Ok.
    const auto loaded = preset::readRecord(QString::fromStdString(file), m, record);
    if (loaded.error == preset::LoadError::CannotOpen)
        return fail(BadFile, "%s: cannot open", file.c_str());
    if (loaded.error == preset::LoadError::TooShort)
        return fail(BadFile, "%s: too short for preset %d", file.c_str(), presetItem);
    if (loaded.error != preset::LoadError::None)
        return fail(BadFile, "%s: not loaded, because %s", file.c_str(), c(loaded.problem));
    preset::decodeBody(m, loaded.dump, rows);
    return Ok;
}

// The preset numbers of a backup file, or the one asked for.
std::vector<int> filePresets(const Options& o, Model m) {
    // A negative o.preset means that --preset was not given. Otherwise the single number is
    // returned unchecked; loadFromFile, readable or writable judge it later.
    if (o.preset >= 0) return {o.preset};
    std::vector<int> all;
    for (int n : preset::backupPresets(m)) all.push_back(n + 1);
    return all;
}

int restore(const Options& o) {
    // Opens the file only to see that it can be read. The temporary QFile closes it again at the
    // end of the condition, before any controller is contacted.
    if (!QFile(QString::fromStdString(o.args[0])).open(QIODevice::ReadOnly))
        return fail(BadFile, "%s: cannot open", o.args[0].c_str());
    if (!o.model.isEmpty()) {
        // The model is known: a file that is no backup of it is refused before anything is sent.
        PresetValues checked;
        const Model m = modelNamed(o.model);
        // Numbers that cannot be written are skipped here, not refused; the loop after connect
        // refuses them once the controller's own model is known. checked is scratch space,
        // overwritten for each preset.
        for (int n : filePresets(o, m))
            if (writable(m, n))
                if (int e = loadFromFile(o.args[0], m, n, checked)) return e;
    }
    Device d;
    if (int e = connect(o, d)) return e;
    // Every record is read and checked before the first is written.
    const std::vector<int> numbers = filePresets(o, d.model);
    // Filled in step with numbers: presets[i] holds the values for preset numbers[i], and the
    // writing loop relies on that.
    std::vector<std::unique_ptr<PresetValues>> presets;
    for (int n : numbers) {
        // One number that cannot be written refuses the whole restore, and at this point the
        // controller still holds its old presets.
        if (!writable(d.model, n)) return presetRangeError(d.model, true);
        presets.push_back(std::make_unique<PresetValues>());
        if (int e = loadFromFile(o.args[0], d.model, n, *presets.back())) return e;
        // Builds the write message just to test it. presetWrite takes the index from 0, so preset
        // 3 is passed as 2, while sendable takes the number the user sees.
        if (int e = sendable(preset::presetWrite(d.model, n - 1, *presets.back()), d.model, n))
            return e;
    }
    Recorder rec(o);
    const QString path = QFileInfo(fileText(o.args[0])).absoluteFilePath();
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // Reports the presets finished so far, so three presets show 0, 1 and 2 of 3 here, and the
        // call after the loop shows 3 of 3.
        progress("restore", unsigned(i), unsigned(numbers.size()));
        // The first failure stops the restore. Presets written earlier stay in the controller,
        // which is why they are still recorded before the error is returned.
        if (int e = writeAndCheck(d, numbers[i], *presets[i])) {
            rec.finish();  // those written before
            return e;
        }
        rec.add(d.model, *presets[i], library::Origin::WrittenToController,
                onController(d, numbers[i], path), inFile(o.args[0], numbers[i]));
    }
    rec.finish();
    progress("restore", unsigned(numbers.size()), unsigned(numbers.size()));
    std::printf("%s: %zu preset%s restored from %s and read back equal\n",
                c(preset::modelText(d.model)), numbers.size(), numbers.size() == 1 ? "" : "s",
                o.args[0].c_str());
    return Ok;
}

// With a file argument no controller is contacted. Tables are printed as each preset is decoded,
// so a failure at a later preset leaves the earlier tables on standard output.
int show(const Options& o) {
    if (!o.args.empty()) {
        const Model m = fileModel(o);
        for (int n : filePresets(o, m)) {
            PresetValues rows;
            if (int e = loadFromFile(o.args[0], m, n, rows)) return e;
            std::fputs(c(preset::presetTable(m, n, rows)), stdout);
        }
        return Ok;
    }
    Device d;
    if (int e = connect(o, d)) return e;
    // Only a number given by the user needs this test; the default numbers come from the model's
    // own backup list.
    if (o.preset >= 0 && !readable(d.model, o.preset)) return presetRangeError(d.model, false);
    for (int n : filePresets(o, d.model)) {
        PresetValues rows;
        if (int e = readDevicePreset(d, n, rows)) return e;
        std::fputs(c(preset::presetTable(d.model, n, rows)), stdout);
    }
    return Ok;
}

// Without --preset it exports the first loadable preset, not all of them. The JSON is printed
// before anything is recorded, and the recorder speaks on standard error, so standard output
// carries the JSON alone.
int exportJson(const Options& o) {
    PresetValues rows;
    if (!o.args.empty()) {
        const Model m = fileModel(o);
        const int n = o.preset >= 0 ? o.preset : preset::firstLoadItem(m);
        if (int e = loadFromFile(o.args[0], m, n, rows)) return e;
        std::fputs(preset::exportJson(m, n, rows).constData(), stdout);
        Recorder rec(o);
        // Device and port stay empty because the preset came from a file; only its number and
        // absolute path say where it was found.
        rec.add(m, rows, library::Origin::LoadedFromFile,
                {QString(), QString(), n, QFileInfo(fileText(o.args[0])).absoluteFilePath()},
                inFile(o.args[0], n));
        rec.finish();
        return Ok;
    }
    Device d;
    if (int e = connect(o, d)) return e;
    const int n = o.preset >= 0 ? o.preset : preset::firstLoadItem(d.model);
    if (!readable(d.model, n)) return presetRangeError(d.model, false);
    if (int e = readDevicePreset(d, n, rows)) return e;
    std::fputs(preset::exportJson(d.model, n, rows).constData(), stdout);
    Recorder rec(o);
    rec.add(d.model, rows, library::Origin::ReadFromController, onController(d, n),
            inController(d.model, n));
    rec.finish();
    return Ok;
}

// False means that the file could not be opened. An empty file gives true and empty bytes.
bool readFile(const std::string& path, QByteArray& bytes) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return false;
    bytes = f.readAll();
    return true;
}

// Prints every error on a line of its own before the closing message. Use it only before the first
// write, since that message says nothing was sent.
int reportImport(const std::string& file, const preset::Imported& imported) {
    for (const QString& e : imported.errors) std::fprintf(stderr, "%s: %s\n", file.c_str(), c(e));
    return fail(BadFile, "%s: not a preset this tool can use; nothing was sent", file.c_str());
}

// Parses the document twice: first into scratch values, to find errors and the model before
// connecting, then over the values read from the controller. Whatever the second pass leaves
// untouched in rows is written back as the controller had it.
int importJson(const Options& o) {
    QByteArray json;
    if (!readFile(o.args[0], json)) return fail(BadFile, "%s: cannot open", o.args[0].c_str());
    {
        PresetValues scratch;  // check the whole document before touching the controller
        const preset::Imported checked = preset::importJson(json, scratch);
        if (!checked.errors.isEmpty()) return reportImport(o.args[0], checked);
        // A copy carries the document's model to connect, so that the connection is made for that
        // model even without --model. o keeps what the user typed, and a different --model is
        // refused below.
        Options withModel = o;
        withModel.model = preset::modelText(*checked.model);
        if (!o.model.isEmpty() && o.model != withModel.model)
            return fail(BadFile, "%s: the preset is for the %s", o.args[0].c_str(),
                        c(withModel.model));
        Device d;
        if (int e = connect(withModel, d)) return e;
        // --preset wins over the number in the document, which wins over the first loadable
        // preset. With --preset 5 and a document that says 2, preset 5 is written.
        const int n =
            o.preset >= 0 ? o.preset : checked.presetItem.value_or(preset::firstLoadItem(d.model));
        if (!writable(d.model, n)) return presetRangeError(d.model, true);
        PresetValues rows;
        if (int e = readDevicePreset(d, n, rows)) return e;
        const preset::Imported applied = preset::importJson(json, rows, d.model);
        if (!applied.errors.isEmpty()) return reportImport(o.args[0], applied);
        if (int e = writeAndCheck(d, n, rows)) return e;
        std::printf("%s: preset %d written from %s and read back equal\n",
                    c(preset::modelText(d.model)), n, o.args[0].c_str());
        Recorder rec(o);
        // This json hides the byte array of the same name, which is no longer needed here.
        // completeBaseName drops only the last suffix: "lead.v2.json" is recorded as "lead.v2".
        const QFileInfo json(fileText(o.args[0]));
        rec.add(d.model, rows, library::Origin::WrittenToController,
                onController(d, n, json.absoluteFilePath()), json.completeBaseName());
        rec.finish();
    }
    return Ok;
}

// One side of a diff: the presets of a backup file or the one preset of a JSON file.
struct Side {
    std::string file;
    bool json = false;
    QByteArray bytes;
    std::optional<Model> model;  // JSON files name theirs
    int jsonPreset = -1;
};

int loadSide(Side& s) {
    if (!readFile(s.file, s.bytes)) return fail(BadFile, "%s: cannot open", s.file.c_str());
    // A file whose first byte after white space is "{" counts as JSON, and anything else as a
    // backup. A backup is not checked here; loadFromFile does that for each preset compared.
    s.json = s.bytes.trimmed().startsWith('{');
    if (!s.json) return Ok;
    PresetValues scratch;
    const preset::Imported i = preset::importJson(s.bytes, scratch);
    if (!i.errors.isEmpty()) return reportImport(s.file, i);
    s.model = i.model;
    s.jsonPreset = i.presetItem.value_or(preset::firstLoadItem(*i.model));
    return Ok;
}

// A JSON side is parsed again from the bytes kept in memory, now for the model of the diff, and
// ignores n. A backup side is read from its file for each preset.
int rowsOf(const Side& s, Model m, int n, PresetValues& rows) {
    if (s.json) return preset::importJson(s.bytes, rows, m).errors.isEmpty() ? Ok : BadFile;
    return loadFromFile(s.file, m, n, rows);
}

int diff(const Options& o) {
    Side a, b;
    a.file = o.args[0];
    b.file = o.args[1];
    if (int e = loadSide(a)) return e;
    if (int e = loadSide(b)) return e;
    // Starts from the options; a JSON side then replaces the model with its own, unless --model
    // was given and disagrees. Two JSON files of different models pass the loop when --model is
    // absent, so they are compared afterwards.
    Model m = fileModel(o);
    for (const Side* s : {&a, &b}) {
        if (!s->model) continue;
        if (!o.model.isEmpty() && *s->model != m)
            return fail(BadFile, "%s holds a %s preset", s->file.c_str(),
                        c(preset::modelText(*s->model)));
        m = *s->model;
    }
    if (a.model && b.model && *a.model != *b.model)
        return fail(BadFile, "%s and %s are presets of different models", a.file.c_str(),
                    b.file.c_str());
    std::vector<std::pair<int, int>> pairs;
    if (a.json || b.json) {
        // A backup takes --preset, or else the number of the JSON side; a JSON side always keeps
        // its own. With JSON preset 3 as a and a backup as b the pair is (3, 3), and --preset 5
        // makes it (3, 5). Two JSON files with presets 1 and 4 give (1, 4), whatever --preset
        // says.
        const int na = a.json ? a.jsonPreset : b.jsonPreset, nb = b.json ? b.jsonPreset : na;
        pairs.emplace_back(o.preset >= 0 && !a.json ? o.preset : na,
                           o.preset >= 0 && !b.json ? o.preset : nb);
    } else {
        for (int n : filePresets(o, m)) pairs.emplace_back(n, n);
    }
    bool differ = false;
    for (const auto& [na, nb] : pairs) {
        PresetValues ra, rb;
        if (int e = rowsOf(a, m, na, ra)) return e;
        if (int e = rowsOf(b, m, nb, rb)) return e;
        const QStringList lines = preset::diffControls(m, ra, rb);
        // Equal presets print nothing, so two equal files give no output and the status Ok. One
        // differing pair is enough for Differ at the end.
        if (lines.isEmpty()) continue;
        differ = true;
        if (na == nb)
            std::printf("%s, preset %d:\n", c(preset::modelText(m)), na);
        else
            std::printf("%s, preset %d and preset %d:\n", c(preset::modelText(m)), na, nb);
        for (const QString& l : lines) std::printf("  %s\n", c(l));
    }
    return differ ? Differ : Ok;
}

}  // namespace tovrel::ctl

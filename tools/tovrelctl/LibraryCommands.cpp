// SPDX-License-Identifier: GPL-3.0-or-later
// The library command: the presets the tools have recorded, listed, shown, compared, taken in
// from files, sent to a controller and exported; and the mending of a damaged library file.
#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/library/Library.h"
#include "core/library/PresetFiles.h"
#include "core/preset/BackupFile.h"
#include "core/preset/PresetLayouts.h"
#include "core/preset/PresetText.h"
#include "tools/tovrelctl/Commands.h"
#include "tools/tovrelctl/Device.h"
#include "tools/tovrelctl/Recorder.h"

namespace tovrel::ctl {

using namespace tovrel::library;

namespace {

using Args = std::vector<std::string>;

// Runs the subcommands of the library command. libraryCommand looks the name up in kSubs, checks
// the number of arguments and calls the handler, whose result is the exit status. Handlers that
// name a preset turn "ID" or "ID@VERSION" into a Pick, which carries the preset, the version and
// its decoded values. send and export let go of the library once they have their picks, and record
// what they did through a Recorder after the write has succeeded. Helpers return Ok, which is
// zero, or the status to pass on.
int openLibrary(const Options& o, Library& lib) {
    if (!lib.open(libraryPath(o))) return fail(BadFile, "%s", c(lib.error()));
    return Ok;
}

// Local time for the reader's tables; isoTime serves the JSON output.
QString when(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// UTC with milliseconds, so that the JSON does not depend on the computer's time zone: 0 gives
// 1970-01-01T00:00:00.000Z.
QString isoTime(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toUTC().toString(Qt::ISODateWithMs);
}

// The indented form already ends in a line break, so none is added.
void printJson(const QJsonDocument& doc) {
    std::fputs(doc.toJson(QJsonDocument::Indented).constData(), stdout);
}

// "12" or "12@3": a preset and one of its versions (its last without @).
struct Pick {
    PresetInfo preset;
    VersionInfo version;
    // Only a starting value: pick sets the model together with the values.
    Model model = Model::Quibo;
    // Created along with the Pick, so pick can fill *values without a null test. The unique_ptr
    // makes a Pick movable but not copyable.
    std::unique_ptr<PresetValues> values = std::make_unique<PresetValues>();
    QString label() const {
        // Gives, say, 12@3 "Lead". The name is filled in last, so a "%1" inside a name is not
        // taken for a place marker.
        return QStringLiteral("%1@%2 \"%3\"").arg(preset.id).arg(version.number).arg(preset.name);
    }
};

// Fills out and returns Ok, or reports the reason and returns its status. After a failure out may
// be half filled, so callers must not use it.
int pick(Library& lib, const std::string& text, Pick& out) {
    char* end = nullptr;
    const long long id = std::strtoll(text.c_str(), &end, 10);
    long long number = 0;
    // "12@3" gives id 12 and number 3; "12" leaves number at 0, which means the last version. In
    // both cases end has to reach the end of the text.
    if (end != text.c_str() && *end == '@') number = std::strtoll(end + 1, &end, 10);
    // Refuses what the parse left over, as in "12x" or "@3", and an ID below 1. The search for '@'
    // catches "12@" and "12@0", whose number 0 would otherwise pass for the last version.
    if (text.empty() || *end || id <= 0 || number < 0 ||
        (text.find('@') != std::string::npos && number == 0))
        return fail(Usage, "%s is no preset of the library: give ID or ID@VERSION", text.c_str());
    const auto p = lib.preset(id);
    if (!p) {
        // A missing result has two causes: a library that could not be read is a file error, an
        // unknown ID a usage error.
        if (lib.fault() != Fault::None) return fail(BadFile, "%s", c(lib.error()));
        return fail(Usage, "the library has no preset %lld", id);
    }
    const std::vector<VersionInfo> h = lib.history(id);
    // Needed before h.back() below, which must have an element.
    if (h.empty()) return fail(BadFile, "preset %lld has no version", id);
    if (number > qint64(h.size()))
        return fail(Usage, "preset %lld has versions 1 to %zu", id, h.size());
    out.preset = *p;
    // Takes the history as running from version 1 upward without gaps, so version 3 is h[2]. The
    // check above keeps the index in range.
    out.version = number ? h[std::size_t(number - 1)] : h.back();
    if (!lib.values(out.version.contents, out.model, *out.values))
        return fail(BadFile, "%s: the contents of preset %lld version %d cannot be read",
                    c(lib.path()), id, out.version.number);
    return Ok;
}

// Describes a version's source from the fields that are set; a negative slot means none. A device
// with slot 5 and a port gives "DEVICE preset 5 on "PORT"", a file alone with slot 5 gives "FILE
// preset 5". With both, the slot goes with the device and the file is added by its bare name.
QString whereText(const VersionInfo& v) {
    QStringList parts;
    if (!v.where.device.isEmpty()) {
        QString s = v.where.slot >= 0
                        ? QStringLiteral("%1 preset %2").arg(v.where.device).arg(v.where.slot)
                        : v.where.device;
        if (!v.where.port.isEmpty()) s += QStringLiteral(" on \"%1\"").arg(v.where.port);
        parts << s;
    }
    if (!v.where.file.isEmpty()) {
        parts << (v.where.device.isEmpty() && v.where.slot >= 0
                      ? QStringLiteral("%1 preset %2").arg(v.where.file).arg(v.where.slot)
                      : v.where.file);
    }
    return parts.join(QStringLiteral(", "));
}

// Shared by list and show, so a preset has the same keys in both. "versions" is a count, not a
// list.
QJsonObject presetJson(const PresetInfo& p) {
    return QJsonObject{{QStringLiteral("id"), p.id},
                       {QStringLiteral("model"), preset::modelText(p.model)},
                       {QStringLiteral("name"), p.name},
                       {QStringLiteral("tags"), QJsonArray::fromStringList(p.tags)},
                       {QStringLiteral("notes"), p.notes},
                       {QStringLiteral("trashed"), p.trashed},
                       {QStringLiteral("changed"), isoTime(p.changed)},
                       {QStringLiteral("versions"), p.versions}};
}

QJsonObject versionJson(const VersionInfo& v) {
    QJsonObject o{{QStringLiteral("version"), v.number},
                  {QStringLiteral("time"), isoTime(v.time)},
                  {QStringLiteral("origin"), originCode(v.origin)},
                  {QStringLiteral("fingerprint"), QString::fromLatin1(v.fingerprint)}};
    // Unset fields are left out rather than written empty, so a reader of the JSON must expect
    // these keys to be missing.
    if (!v.where.device.isEmpty()) o.insert(QStringLiteral("device"), v.where.device);
    if (!v.where.port.isEmpty()) o.insert(QStringLiteral("port"), v.where.port);
    if (v.where.slot >= 0) o.insert(QStringLiteral("preset"), v.where.slot);
    if (!v.where.file.isEmpty()) o.insert(QStringLiteral("file"), v.where.file);
    return o;
}

int list(const Options& o, const Args&) {
    Library lib;
    if (int e = openLibrary(o, lib)) return e;
    Filter f;
    if (!o.model.isEmpty()) f.model = modelNamed(o.model);
    f.search = o.search;
    f.tag = o.tag;
    f.trashed = o.trash;
    const std::vector<PresetInfo> found = lib.list(f);
    // Tells a failed read from a search without matches; the latter prints only the table's
    // heading, or an empty array as JSON.
    if (lib.fault() != Fault::None) return fail(BadFile, "%s", c(lib.error()));
    if (o.json) {
        QJsonArray a;
        for (const PresetInfo& p : found) a.append(presetJson(p));
        printJson(QJsonDocument(a));
        return Ok;
    }
    // The column widths here and in the row format below must stay alike. 19 is the length of a
    // time as when() writes it.
    std::printf("%6s  %-13s %8s  %-19s  %s\n", "ID", "Model", "Versions", "Last change", "Name");
    for (const PresetInfo& p : found) {
        QString name = p.name;
        if (!p.tags.isEmpty())
            name += QStringLiteral("  [") + p.tags.join(QStringLiteral(", ")) + QLatin1Char(']');
        std::printf("%6lld  %-13s %8d  %-19s  %s\n", p.id, c(preset::modelText(p.model)),
                    p.versions, c(when(p.changed)), c(name));
    }
    return Ok;
}

int show(const Options& o, const Args& a) {
    Library lib;
    if (int e = openLibrary(o, lib)) return e;
    Pick p;
    if (int e = pick(lib, a[0], p)) return e;
    // The controllers' presets that held these contents when last seen.
    std::vector<SlotInfo> heldBy;
    // Compares contents, not preset IDs, so the holders belong to the picked version: asking for
    // an old version lists the slots that held that one.
    for (const SlotInfo& s : lib.slotStates())
        if (s.contents == p.version.contents) heldBy.push_back(s);
    if (o.json) {
        QJsonObject out = presetJson(p.preset);
        out.insert(QStringLiteral("shown"), versionJson(p.version));
        QJsonArray held;
        for (const SlotInfo& s : heldBy)
            held.append(QJsonObject{{QStringLiteral("device"), s.device},
                                    {QStringLiteral("port"), s.port},
                                    {QStringLiteral("preset"), s.slot},
                                    {QStringLiteral("since"), isoTime(s.since)},
                                    {QStringLiteral("seen"), isoTime(s.seen)}});
        out.insert(QStringLiteral("heldBy"), held);
        // The exported text is parsed back, so the preset is nested as an object and not as one
        // long string.
        out.insert(
            QStringLiteral("preset"),
            QJsonDocument::fromJson(preset::exportJson(p.model, std::nullopt, *p.values)).object());
        printJson(QJsonDocument(out));
        return Ok;
    }
    std::printf("Preset %lld: %s\n", p.preset.id, c(p.preset.name));
    std::printf("  Model:    %s\n", c(preset::modelText(p.model)));
    if (!p.preset.tags.isEmpty())
        std::printf("  Tags:     %s\n", c(p.preset.tags.join(QStringLiteral(", "))));
    if (!p.preset.notes.isEmpty()) std::printf("  Notes:    %s\n", c(p.preset.notes));
    if (p.preset.trashed) std::printf("  In the trash\n");
    std::printf("  Version:  %d of %d, %s, %s\n", p.version.number, p.preset.versions,
                c(when(p.version.time)), c(originText(p.version.origin)));
    for (const SlotInfo& s : heldBy)
        std::printf("  Held by:  %s preset %d on \"%s\" since %s (last seen %s)\n", c(s.device),
                    s.slot, c(s.port), c(when(s.since)), c(when(s.seen)));
    // The table of controls without its title line.
    const QString table = preset::presetTable(p.model, 0, *p.values);
    // Starts after the first line break. If there were none, indexOf would give -1 and mid(0) the
    // whole table.
    std::fputs(c(table.mid(table.indexOf(QLatin1Char('\n')) + 1)), stdout);
    return Ok;
}

int history(const Options& o, const Args& a) {
    Library lib;
    if (int e = openLibrary(o, lib)) return e;
    Pick p;
    // Only the preset matters here: a version after @ has to exist, but the whole history is shown
    // either way.
    if (int e = pick(lib, a[0], p)) return e;
    const std::vector<VersionInfo> h = lib.history(p.preset.id);
    if (o.json) {
        QJsonArray out;
        for (const VersionInfo& v : h) out.append(versionJson(v));
        printJson(QJsonDocument(out));
        return Ok;
    }
    std::printf("Preset %lld: %s\n", p.preset.id, c(p.preset.name));
    QByteArray previous;
    for (const VersionInfo& v : h) {
        // Compares the whole fingerprint with that of the version just before, though only 12
        // characters are printed. Contents that return after a change, as in A, B, A, are not
        // marked.
        const bool same = v.fingerprint == previous;
        previous = v.fingerprint;
        std::printf("  %3d  %s  %-25s  %s  %s\n", v.number, c(when(v.time)),
                    c(originText(v.origin)),
                    c(QString::fromLatin1(v.fingerprint.left(12)) +
                      (same ? QStringLiteral(" (same)") : QString())),
                    c(whereText(v)));
    }
    return Ok;
}

int add(const Options& o, const Args& a) {
    Library lib;
    if (int e = openLibrary(o, lib)) return e;
    QStringList paths;
    for (const std::string& s : a) paths << QString::fromLocal8Bit(s.c_str());
    std::optional<Model> model;
    // Left empty without --model, so presetsInFile is told that no model was asked for.
    if (!o.model.isEmpty()) model = modelNamed(o.model);
    int files = 0, added = 0, fresh = 0, refused = 0;
    for (const QString& file : presetFilesUnder(paths)) {
        const FilePresets found = presetsInFile(file, model);
        if (!found.problem.isEmpty()) {
            std::fprintf(stderr, "%s: %s\n", c(file), c(found.problem));
            // A refused file does not stop the others; it only makes the final status BadFile.
            ++refused;
            continue;
        }
        // One transaction per file: an import cut short keeps every file it finished.
        std::vector<Recorded> done;
        if (!lib.record(found.presets, &done)) return fail(BadFile, "%s", c(lib.error()));
        ++files;
        for (const Recorded& r : done) {
            ++added;
            // added counts what was recorded, fresh those whose contents were new. Five presets
            // from one file, two of them known, give "5 presets from 1 file: 3 new, 2 already in
            // the library".
            if (!r.knownContents) ++fresh;
        }
    }
    std::printf("%d preset%s from %d file%s: %d new, %d already in the library\n", added,
                added == 1 ? "" : "s", files, files == 1 ? "" : "s", fresh, added - fresh);
    // Comes after the summary, since the files that were accepted have been recorded all the same.
    if (refused) return fail(BadFile, "%d file%s refused", refused, refused == 1 ? "" : "s");
    return Ok;
}

int send(const Options& o, const Args& a) {
    // A negative number means that none was given. Checked first, so the mistake shows before the
    // library or a controller is touched.
    if (o.preset < 0) return fail(Usage, "give the controller's preset to write with --preset N");
    Pick p;
    {
        // The inner block ends the Library object before the controller is contacted; p keeps what
        // the rest needs.
        Library lib;
        if (int e = openLibrary(o, lib)) return e;
        if (int e = pick(lib, a[0], p)) return e;
    }
    Options withModel = o;
    // The preset decides which model to connect to, so --model is not needed; if given, it must
    // name the same one.
    withModel.model = preset::modelText(p.model);
    if (!o.model.isEmpty() && o.model != withModel.model)
        return fail(Usage, "preset %lld is a %s preset", p.preset.id, c(withModel.model));
    Device d;
    if (int e = connect(withModel, d)) return e;
    // Can only be tested once connected, since the range depends on the model of the controller,
    // and has to come before the write.
    if (!writable(d.model, o.preset)) return presetRangeError(d.model, true);
    // Nothing is recorded unless the preset was written and read back equal.
    if (int e = writeAndCheck(d, o.preset, *p.values)) return e;
    std::printf("%s: preset %d written from the library's %s and read back equal\n",
                c(preset::modelText(d.model)), o.preset, c(p.label()));
    Recorder rec(o);
    rec.add(d.model, *p.values, Origin::WrittenToController, onController(d, o.preset),
            p.preset.name, p.preset.id);
    rec.finish();
    return Ok;
}

int exportPresets(const Options& o, const Args& a) {
    const std::string& file = a.back();
    // Made absolute because the path is also recorded, and a relative one would lose its meaning
    // in another directory.
    const QString path = QFileInfo(QString::fromLocal8Bit(file.c_str())).absoluteFilePath();
    const bool json = path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive);
    // The last argument is the file, the others are presets. kSubs asks for at least two
    // arguments, so there is at least one pick and picks[0] exists.
    std::vector<Pick> picks(a.size() - 1);
    if (json && picks.size() != 1)
        return fail(Usage, "a JSON file holds one preset; give a .bin file for a bank");
    {
        Library lib;
        // All picks are resolved before a file is written, so a wrong ID leaves no half-made
        // export.
        if (int e = openLibrary(o, lib)) return e;
        for (std::size_t i = 0; i + 1 < a.size(); ++i)
            if (int e = pick(lib, a[i], picks[i])) return e;
    }
    const Model m = picks[0].model;
    for (const Pick& p : picks)
        if (p.model != m)
            return fail(Usage, "a bank holds presets of one model: %s is a %s preset", c(p.label()),
                        c(preset::modelText(p.model)));
    Recorder rec(o);
    if (json) {
        const QByteArray text = preset::exportJson(m, std::nullopt, *picks[0].values);
        if (!preset::writeBackup(path, preset::Bytes(text.begin(), text.end())))
            return fail(BadFile, "cannot write %s", file.c_str());
        std::printf("%s written to %s\n", c(picks[0].label()), file.c_str());
        // The slot is -1 because a JSON file holds one preset without a number.
        rec.add(m, *picks[0].values, Origin::ExportedToJson, {{}, {}, -1, path},
                picks[0].preset.name, picks[0].preset.id);
        rec.finish();
        return Ok;
    }
    const std::vector<int> numbers = preset::backupPresets(m);
    // Each pick needs a number of its own from the list. Fewer picks than numbers are accepted.
    if (picks.size() > numbers.size())
        return fail(Usage, "a %s backup holds %zu presets", c(preset::modelText(m)),
                    numbers.size());
    std::vector<preset::Dump> dumps;
    for (std::size_t i = 0; i < picks.size(); ++i) {
        // The order of the arguments decides the place: the first pick is encoded for numbers[0],
        // the second for numbers[1]. A preset given twice takes two places.
        const preset::EncodedPreset w = preset::presetWrite(m, numbers[i], *picks[i].values);
        dumps.push_back(preset::dumpFrom(w.message.data(), w.message.size()));
    }
    if (!preset::writeBackup(path, preset::backupImage(dumps)))
        return fail(BadFile, "cannot write %s", file.c_str());
    // Runs only after the bank has been written, so the library does not record an export that
    // failed. The numbers count from 0 and are shown and recorded from 1.
    for (std::size_t i = 0; i < picks.size(); ++i) {
        std::printf("%s: %s as preset %d\n", file.c_str(), c(picks[i].label()), numbers[i] + 1);
        rec.add(m, *picks[i].values, Origin::SavedToFile, {{}, {}, numbers[i] + 1, path},
                picks[i].preset.name, picks[i].preset.id);
    }
    rec.finish();
    return Ok;
}

int diff(const Options& o, const Args& a) {
    Library lib;
    if (int e = openLibrary(o, lib)) return e;
    Pick x, y;
    if (int e = pick(lib, a[0], x)) return e;
    if (int e = pick(lib, a[1], y)) return e;
    // The values are compared under one model, x's, so both picks must share it.
    if (x.model != y.model)
        return fail(BadFile, "%s and %s are presets of different models", c(x.label()),
                    c(y.label()));
    const QStringList lines = preset::diffControls(x.model, *x.values, *y.values);
    // Equal controls print nothing and return Ok; differences return Differ, so a script can tell
    // by the status.
    if (lines.isEmpty()) return Ok;
    std::printf("%s and %s:\n", c(x.label()), c(y.label()));
    for (const QString& l : lines) std::printf("  %s\n", c(l));
    return Differ;
}

// Hands the path straight to Library::repair instead of using openLibrary, whose failure would end
// the command on a file that needs mending. The report is printed whether or not the repair
// succeeds.
int repair(const Options& o, const Args&) {
    QString report;
    bool wasSound = false;
    const bool done = Library::repair(libraryPath(o), report, wasSound);
    std::printf("%s\n", c(report));
    return done ? Ok : BadFile;
}

struct Sub {
    const char* name;
    // Bounds for the arguments after the subcommand's name, both included.
    std::size_t least, most;
    int (*run)(const Options& o, const Args& args);
};

// The handlers index their arguments without checks of their own, so the lower bounds here must
// cover what they read: diff uses a[0] and a[1] and asks for exactly 2.
const Sub kSubs[] = {
    {"list", 0, 0, &list},    {"show", 1, 1, &show},     {"history", 1, 1, &history},
    {"add", 1, 100000, &add}, {"send", 1, 1, &send},     {"export", 2, 100000, &exportPresets},
    {"diff", 2, 2, &diff},    {"repair", 0, 0, &repair},
};

}  // namespace

int libraryCommand(const Options& o) {
    const std::string& name = o.args[0];
    // Drops the subcommand's name, so a[0] in a handler is the first real argument. o.args must
    // hold at least that name.
    const Args args(o.args.begin() + 1, o.args.end());
    for (const Sub& s : kSubs) {
        if (name != s.name) continue;
        if (args.size() < s.least || args.size() > s.most) {
            std::fprintf(stderr, "tovrelctl: wrong number of arguments for library %s\n%s", s.name,
                         helpOf("library"));
            return Usage;
        }
        return s.run(o, args);
    }
    // Reached only when no row of kSubs has the name, since a match returns from inside the loop.
    std::fprintf(stderr, "tovrelctl: unknown library command %s\n%s", name.c_str(),
                 helpOf("library"));
    return Usage;
}

}  // namespace tovrel::ctl

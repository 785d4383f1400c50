// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/sheet/SheetCommand.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstring>

#include "core/models/ModelDescriptor.h"
#include "core/preset/BackupFile.h"
#include "core/preset/PresetLayouts.h"
#include "core/preset/PresetText.h"
#include "core/preset/PresetTransfer.h"
#include "editor/sheet/SheetFiles.h"

namespace tovrel::sheet {

namespace {

// A JSON preset is a few kilobytes; anything far larger is not one.
constexpr qint64 kMaxJson = 1 << 20;

// Takes the last word of each model's text in lower case, so "Tovrel Zunic" gives "zunic", and
// joins them with "|". modelNamed accepts these same last words, so whatever a message offers here
// can be typed after --model.
QString modelChoices() {
    QStringList names;
    for (const models::Descriptor* d : models::all())
        names << QString::fromLatin1(d->text).section(QLatin1Char(' '), -1).toLower();
    return names.join(QLatin1Char('|'));
}

// Hands `status` back unchanged, so that a caller can report and leave in one return statement.
// The text goes out in the local 8-bit encoding, on standard error, which keeps standard output
// for the help and the success line.
int failWith(int status, const QString& text) {
    std::fprintf(stderr, "TovrelMiniEditor: %s\n", text.toLocal8Bit().constData());
    return status;
}

}  // namespace

// Works on the raw arguments because no QCoreApplication exists yet to parse them. The scan starts
// at 1 to pass over the program name.
bool sheetAsked(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--sheet") == 0 || std::strncmp(argv[i], "--sheet=", 8) == 0)
            return true;
    return false;
}

// The first descriptor that matches wins, by its full text or by its last word. An unknown name
// gives nullopt, which runSheetCommand turns into a usage error.
std::optional<Model> modelNamed(const QString& text) {
    for (const models::Descriptor* d : models::all()) {
        const QString name = QString::fromLatin1(d->text);
        if (text.compare(name, Qt::CaseInsensitive) == 0 ||
            text.compare(name.section(QLatin1Char(' '), -1), Qt::CaseInsensitive) == 0)
            return d->model;
    }
    return std::nullopt;
}

// Either every preset is returned with an empty error, or an error with no presets. The content
// decides the kind of file, not its suffix.
Loaded loadPresets(const QString& path, std::optional<Model> model) {
    Loaded out;
    const QString native = QDir::toNativeSeparators(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.error = QStringLiteral("%1: cannot open").arg(native);
        return out;
    }
    // A JSON preset starts with its object; a backup file with the F0 of its first record.
    const QByteArray head = file.peek(64).trimmed();
    if (head.startsWith('{')) {
        // Checked before readAll, so that an oversized file is turned away without being loaded
        // into memory. A file of exactly 1048576 bytes still passes.
        if (file.size() > kMaxJson) {
            out.error = QStringLiteral("%1: too large for a preset").arg(native);
            return out;
        }
        Preset p;
        // The values go straight into `p`, which is dropped if there are errors. `model` may be
        // empty here, since a JSON preset brings its own.
        const preset::Imported imported = preset::importJson(file.readAll(), p.values, model);
        if (!imported.errors.isEmpty()) {
            out.error = QStringLiteral("%1: not a preset: %2")
                            .arg(native, imported.errors.join(QStringLiteral("; ")));
            return out;
        }
        p.model = *imported.model;
        const QString name = QFileInfo(path).fileName();
        // A preset item of 2 in preset3.json gives "Preset 2 (preset3.json)"; without one the file
        // name stands alone. The number is filled in before the name, so a "%" in the file name is
        // not taken for a placeholder.
        p.name = imported.presetItem
                     ? QStringLiteral("Preset %1 (%2)").arg(*imported.presetItem).arg(name)
                     : name;
        out.presets.push_back(std::move(p));
        return out;
    }
    // From here on the file is treated as a backup, and both its size check and its decoding
    // depend on the model, so it must be known first.
    if (!model) {
        out.error = QStringLiteral(
                        "%1: a backup file does not say its model: name it with "
                        "--model %2")
                        .arg(native, modelChoices());
        return out;
    }
    // The size is taken while the file is open; the handle is then closed because readRecord opens
    // the file again by its path.
    const qint64 size = file.size();
    file.close();
    if (!preset::backupSizeFits(*model, size)) {
        out.error = QStringLiteral(
                        "%1: not a backup of the %2 (%3 bytes is not a whole number "
                        "of its records)")
                        .arg(native, preset::modelText(*model))
                        .arg(size);
        return out;
    }
    const std::vector<int> numbers = preset::backupPresets(*model);
    const int records = int(size / qint64(preset::kRecordSize));
    // Record r belongs to the preset at numbers[r], so the loop ends at whichever runs out first,
    // the records or the numbers. Records beyond the last number are not read.
    for (int r = 0; r < records && r < int(numbers.size()); ++r) {
        const preset::LoadedRecord loaded = preset::readRecord(path, *model, r);
        if (loaded.error != preset::LoadError::None) {
            // One bad record drops the pages already gathered, so that a caller never gets part of
            // a backup.
            out.presets.clear();
            out.error =
                loaded.error == preset::LoadError::CannotOpen
                    ? QStringLiteral("%1: cannot open").arg(native)
                    : QStringLiteral("%1: not read, because %2").arg(native, loaded.problem);
            return out;
        }
        Preset p;
        p.model = *model;
        preset::decodeBody(*model, loaded.dump, p.values);
        // The stored numbers count from 0 and the page names from 1: a number of 4 is shown as
        // "Preset 5".
        p.name = QStringLiteral("Preset %1 (%2)")
                     .arg(numbers[std::size_t(r)] + 1)
                     .arg(QFileInfo(path).fileName());
        out.presets.push_back(std::move(p));
    }
    return out;
}

// Options are all checked before a preset file is opened. Mistakes in the command line return
// Usage; trouble reading the presets or writing the sheet returns BadFile.
int runSheetCommand(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes the assignment sheet of presets: the panel picture with what each "
                       "control sends, and a table of the same."));
    const QCommandLineOption sheetOption(QStringLiteral("sheet"),
                                         QStringLiteral("Write the sheet to FILE (.pdf, .svg or "
                                                        ".png; one file per page for .svg and "
                                                        ".png)."),
                                         QStringLiteral("FILE"));
    const QCommandLineOption modelOption(
        QStringLiteral("model"),
        QStringLiteral("The model (%1): needed for a backup file.").arg(modelChoices()),
        QStringLiteral("M"));
    const QCommandLineOption paperOption(
        QStringLiteral("paper"), QStringLiteral("a4 or letter (by default what the locale uses)."),
        QStringLiteral("SIZE"));
    parser.addOptions({sheetOption, modelOption, paperOption});
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("A backup file (.bin) or a JSON preset."),
                                 QStringLiteral("[FILE]"));
    parser.addHelpOption();
    // parse only reports an error, where process would end the program itself; this way the exit
    // status stays with this function.
    if (!parser.parse(arguments)) return failWith(Usage, parser.errorText());
    // Help comes before the check for a file name, so --help works without --sheet.
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
        return Done;
    }
    const QString out = parser.value(sheetOption);
    // Empty both when the option is absent and when it is given as "--sheet=".
    if (out.isEmpty()) return failWith(Usage, QStringLiteral("--sheet needs a file name"));
    if (!formatOf(out))
        return failWith(Usage, QStringLiteral("%1: the sheet is written as .pdf, .svg or .png")
                                   .arg(QDir::toNativeSeparators(out)));
    if (parser.positionalArguments().size() > 1)
        return failWith(Usage, QStringLiteral("one backup file or JSON preset at a time"));

    std::optional<Model> model;
    if (parser.isSet(modelOption)) {
        model = modelNamed(parser.value(modelOption));
        if (!model)
            return failWith(Usage, QStringLiteral("unknown model \"%1\": one of %2")
                                       .arg(parser.value(modelOption), modelChoices()));
    }
    // The locale's paper holds unless --paper replaces it below.
    QPageSize paper(localePaper());
    if (parser.isSet(paperOption)) {
        const QString p = parser.value(paperOption).toLower();
        if (p == QLatin1String("a4"))
            paper = QPageSize(QPageSize::A4);
        else if (p == QLatin1String("letter"))
            paper = QPageSize(QPageSize::Letter);
        else
            return failWith(Usage, QStringLiteral("--paper is a4 or letter, not \"%1\"")
                                       .arg(parser.value(paperOption)));
    }

    std::vector<Preset> presets;
    if (parser.positionalArguments().isEmpty()) {
        if (!model)
            return failWith(Usage, QStringLiteral("name a backup file or a JSON preset, or the "
                                                  "model of a fresh page with --model %1")
                                       .arg(modelChoices()));
        // The values stay as PresetValues sets them by default; only the model and the name are
        // filled in.
        Preset fresh;
        fresh.model = *model;
        fresh.name = QStringLiteral("A fresh preset");
        presets.push_back(std::move(fresh));
    } else {
        Loaded loaded = loadPresets(parser.positionalArguments().front(), model);
        if (!loaded.error.isEmpty()) return failWith(BadFile, loaded.error);
        presets = std::move(loaded.presets);
    }
    // An empty list of presets is refused in here, so front() below has a preset to take the model
    // from.
    const QString error = writeSheet(out, presets, paper);
    if (!error.isEmpty()) return failWith(BadFile, error);
    // Built by the same function writeSheet uses, so the message names the files really written:
    // three presets to out.svg are reported as out-1.svg, out-2.svg and out-3.svg.
    const QStringList files = fileNames(out, presets.size());
    std::printf(
        "%s: %zu page%s written to %s\n",
        preset::modelText(presets.front().model).toLocal8Bit().constData(), presets.size(),
        presets.size() == 1 ? "" : "s",
        QDir::toNativeSeparators(files.join(QStringLiteral(", "))).toLocal8Bit().constData());
    return Done;
}

}  // namespace tovrel::sheet

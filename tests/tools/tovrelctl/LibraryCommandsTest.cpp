// SPDX-License-Identifier: GPL-3.0-or-later
// tovrelctl library, as a process of its own, on files: taking in backup files, JSON presets
// and folders, listing, showing, comparing and exporting what the library holds, and refusing
// a library file it cannot use without touching it. (Sending to a controller: LibraryE2eTest.)
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <string>

#include "core/library/Library.h"
#include "core/models/ModelDescriptor.h"
#include "core/preset/BackupFile.h"
#include "core/preset/PresetLayouts.h"
#include "core/preset/PresetText.h"
#include "core/preset/PresetTransfer.h"
#include "sim/PresetStore.h"
#include "tests/support/SimProcess.h"

using namespace tovrel;

namespace {

// For the shell: any text as one word.
std::string quoted(const QString& text) {
    // Inside single quotes the shell takes every character literally except the single quote
    // itself, so that is the one character to treat. Each one closes the word, adds an escaped
    // quote and opens the word again: it's becomes 'it'\''s'.
    std::string s = text.toStdString(), out = "'";
    for (char ch : s) out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return out + "'";
}

// ASSERT_TRUE returns from this helper only, so a failed open marks the test as failed but the
// caller carries on. The bytes are flushed when f goes out of scope, before a child process reads
// the file.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that can't be opened reads as empty, so comparing two results can't tell a missing file
// from an empty one.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The result follows the order of backupPresets, so an index is a position in the backup and not a
// preset number: zunic[1] below is the second record, which is preset 3. The cast needs both Model
// enums to number the models alike.
std::vector<preset::Dump> factoryDumps(Model m) {
    std::vector<preset::Dump> dumps;
    for (int k : preset::backupPresets(m)) {
        const auto d = sim::factoryDump(sim::Model(int(m)), k);
        dumps.push_back(preset::dumpFrom(d.data(), d.size()));
    }
    return dumps;
}

// A folder of presets as a player keeps them: a backup of each model, one preset of those also
// as JSON (the same contents as a backup's record), an edited JSON preset, and a stray file.
struct Presets {
    // Must stay the first member: members are initialised in order of declaration, and the two
    // paths below are built from dir.path(). The directory goes with everything in it when the
    // fixture is destroyed.
    QTemporaryDir dir;
    QString folder = dir.path() + QStringLiteral("/presets");
    QString library = dir.path() + QStringLiteral("/library.sqlite");
    // Counted while the backups are written, so the totals the tests expect follow the models'
    // record counts instead of being fixed numbers.
    int backupRecords = 0;

    Presets() {
        // Creates the presets folder and its subfolder in one go; the writes below create no
        // directories.
        QDir().mkpath(folder + QStringLiteral("/zunic"));
        for (const models::Descriptor* d : models::all()) {
            // Keeps what follows the first space, in lower case: "Tovrel Zunic" gives "zunic", and
            // so the file zunic.bin.
            const QString name =
                QString::fromLatin1(d->text).section(QLatin1Char(' '), 1).toLower();
            // One backup lies a level deeper, so adding the folder finds all records only if
            // subfolders are searched too.
            const QString sub =
                d->model == Model::Zunic ? QStringLiteral("/zunic/") : QStringLiteral("/");
            const auto dumps = factoryDumps(d->model);
            backupRecords += int(dumps.size());
            preset::writeBackup(folder + sub + name + QStringLiteral(".bin"),
                                preset::backupImage(dumps));
        }
        PresetValues v;
        const auto zunic = factoryDumps(Model::Zunic);
        preset::decodeBody(Model::Zunic, zunic[1], v);
        // Written before v is edited, so that its contents equal those of the backup's second
        // record. The 3 is that record's preset number, which the history test expects to see
        // again.
        writeFile(folder + QStringLiteral("/zunic/same-as-record-2.json"),
                  preset::exportJson(Model::Zunic, 3, v));
        // The only change between the two JSON files, so a diff of them has exactly this knob's CC
        // to report.
        v.zunicKnobRows[0].setCC(74);
        writeFile(folder + QStringLiteral("/edited.json"), preset::exportJson(Model::Zunic, 3, v));
        writeFile(folder + QStringLiteral("/readme.txt"), "not a preset, and not looked at\n");
    }

    // The arguments reach the shell as they are, so a path among them must go through quoted()
    // first. Naming the library here keeps every call on this fixture's own file.
    testsupport::Outcome ctl(const std::string& args) const {
        return testsupport::runCommand(testsupport::programPath("tovrelctl") + " " + args +
                                       " --library " + quoted(library));
    }
};

TEST(LibraryCommands, AddTakesInAFolderAndFindsWhatItHoldsAlready) {
    Presets p;
    testsupport::Outcome r = p.ctl("library add " + quoted(p.folder));
    ASSERT_EQ(r.status, 0) << r.output;
    // Every backup record and both JSON presets; the JSON twin of a record is no new preset.
    const int added = p.backupRecords + 2;
    const std::size_t files = models::all().size() + 2;  // a backup of each model, two JSON
    EXPECT_NE(
        r.output.find(std::to_string(added) + " presets from " + std::to_string(files) +
                      " files: " + std::to_string(added - 1) + " new, 1 already in the library"),
        std::string::npos)
        << r.output;
    r = p.ctl("library add " + quoted(p.folder));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("0 new, " + std::to_string(added) + " already"), std::string::npos)
        << r.output;

    library::Library lib;
    ASSERT_TRUE(lib.open(p.library));
    EXPECT_EQ(lib.counts().contents, added - 1);
    EXPECT_EQ(lib.counts().presets, added - 1);
    EXPECT_EQ(lib.counts().versions, 2 * added);
}

TEST(LibraryCommands, AFileThatIsNoPresetIsRefusedByNameAndTheOthersAreTakenIn) {
    Presets p;
    const QString bad = p.dir.path() + QStringLiteral("/bad.json");
    writeFile(bad, R"({"model": "Tovrel Zunic", "controls": [{"control": "Knob 99", "cc": 1}]})");
    const QString edited = p.folder + QStringLiteral("/edited.json");
    // The bad file is named first, which shows that a refusal doesn't stop the files after it from
    // being taken in.
    const testsupport::Outcome r = p.ctl("library add " + quoted(bad) + " " + quoted(edited));
    // One refused file is enough for status 5, although the other was added; the summary counts
    // only the file that was taken in.
    EXPECT_EQ(r.status, 5) << r.output;
    EXPECT_NE(r.output.find("bad.json: "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("1 preset from 1 file: 1 new"), std::string::npos) << r.output;
}

struct CommandCase {
    const char* name;
    const char* args;
    int status;
    // An empty string is found in any output, so a case with "" here checks the status and `never`
    // alone.
    const char* says;   // a piece of what it prints
    const char* never;  // what it must not print, or ""
};

// Over the folder above, taken in name order: preset 1 is edited.json (a Zunic preset), 2 the
// Orlek's backup record.
class LibraryCommand : public ::testing::TestWithParam<CommandCase> {
protected:
    // Runs once for all cases, which then share one library. A command added to the table must
    // therefore not change what another case relies on, such as the ids or the number of versions.
    static void SetUpTestSuite() {
        presets = new Presets;
        const auto r = presets->ctl("library add " + quoted(presets->folder));
        ASSERT_EQ(r.status, 0) << r.output;
    }
    static void TearDownTestSuite() {
        // Also removes the temporary directory, through the destructor of Presets.
        delete presets;
        presets = nullptr;
    }
    // Static because googletest makes a new fixture object for each case, while the library has to
    // outlast them all.
    static Presets* presets;
};
Presets* LibraryCommand::presets = nullptr;

TEST_P(LibraryCommand, ExitStatusAndOutput) {
    const Presets* p = presets;
    const CommandCase& c = GetParam();
    const testsupport::Outcome r = p->ctl(c.args);
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    // An empty `never` has to be skipped: searching for "" succeeds at position 0, so the check
    // below would fail.
    if (*c.never) {
        EXPECT_EQ(r.output.find(c.never), std::string::npos) << r.output;
    }
}

// The ids depend on the names in the folder: a file sorting before edited.json or orlek.bin would
// shift them. In these cases status 2 goes with a wrong call or an unknown id, and 5 with presets
// that can't be compared. A list without matches still prints its header, hence "Name" without
// "preset".
const CommandCase kCommands[] = {
    {"List", "library list", 0, "edited", ""},
    {"ListOneModel", "library list --model quibo", 0, "quibo.bin preset 1", "Zunic"},
    {"ListSearch", "library list --search EDIT", 0, "edited", "quibo.bin"},
    {"ListTagNoneYet", "library list --tag live", 0, "Name", "preset"},
    {"ListTrash", "library list --trash", 0, "Name", "preset"},
    {"Show", "library show 1", 0, "Version:  1 of ", ""},
    {"ShowVersion", "library show 1@1", 0, "Model:", ""},
    {"ShowNoSuchPreset", "library show 9999", 2, "no preset 9999", ""},
    {"ShowNoSuchVersion", "library show 1@7", 2, "versions 1 to", ""},
    {"ShowNotAnId", "library show one", 2, "ID or ID@VERSION", ""},
    {"History", "library history 2", 0, "loaded from a backup file", ""},
    {"DiffSame", "library diff 1 1@1", 0, "", "Knob"},
    {"DiffModels", "library diff 1 2", 5, "presets of different models", ""},
    {"DiffNoSuchPreset", "library diff 1 9999", 2, "no preset 9999", ""},
    {"SendNeedsPreset", "library send 1", 2, "--preset N", ""},
    {"ExportJsonOfTwo", "library export 1 2 two.json", 2, "one preset", ""},
    {"Unknown", "library frobnicate", 2, "unknown library command frobnicate", ""},
    {"NoSubcommand", "library", 2, "wrong number of arguments", ""},
    {"TooMany", "library show 1 2", 2, "wrong number of arguments for library show", ""},
};

INSTANTIATE_TEST_SUITE_P(Commands, LibraryCommand, ::testing::ValuesIn(kCommands),
                         [](const ::testing::TestParamInfo<CommandCase>& i) {
                             // The name becomes part of the test's name, so it must be unique in
                             // the table and hold only letters and digits.
                             return std::string(i.param.name);
                         });

// The id of the preset named `name`, from `library list --json`.
qint64 idNamed(const Presets& p, const QString& name) {
    // Output that isn't a JSON array parses to an empty one, so a failed command ends in the same
    // 0 as a name that isn't there. If several presets share the name, the first one listed is
    // taken.
    const auto r = p.ctl("library list --json");
    for (const QJsonValue& v : QJsonDocument::fromJson(QByteArray::fromStdString(r.output)).array())
        if (v.toObject()[QStringLiteral("name")].toString() == name)
            return qint64(v.toObject()[QStringLiteral("id")].toDouble());
    return 0;
}

TEST(LibraryCommands, JsonForScriptsAndTheDiffOfAnEdit) {
    Presets p;
    ASSERT_EQ(p.ctl("library add " + quoted(p.folder)).status, 0);
    // The JSON twin of the Zunic backup's second record comes first in name order and names it.
    const qint64 record2 = idNamed(p, QStringLiteral("same-as-record-2"));
    const qint64 edited = idNamed(p, QStringLiteral("edited"));
    // Stops here if a name wasn't found, as the commands below would otherwise be run with id 0.
    ASSERT_GT(record2, 0);
    ASSERT_GT(edited, 0);

    auto r = p.ctl("library show " + std::to_string(edited) + " --json");
    ASSERT_EQ(r.status, 0) << r.output;
    const QJsonObject shown = QJsonDocument::fromJson(QByteArray::fromStdString(r.output)).object();
    EXPECT_EQ(shown[QStringLiteral("model")].toString(), QStringLiteral("Tovrel Zunic"));
    EXPECT_EQ(shown[QStringLiteral("shown")].toObject()[QStringLiteral("origin")].toString(),
              QStringLiteral("imported"));
    EXPECT_FALSE(
        shown[QStringLiteral("preset")].toObject()[QStringLiteral("controls")].toArray().isEmpty());

    r = p.ctl("library history " + std::to_string(record2) + " --json");
    ASSERT_EQ(r.status, 0) << r.output;
    const QJsonArray h = QJsonDocument::fromJson(QByteArray::fromStdString(r.output)).array();
    // Oldest first: same-as-record-2.json sorts before zunic.bin in the same folder, so the import
    // is h[0] and the backup's record h[1].
    ASSERT_EQ(h.size(), 2);  // from the JSON file and from its twin in the backup file
    EXPECT_EQ(h[0].toObject()[QStringLiteral("origin")].toString(), QStringLiteral("imported"));
    EXPECT_EQ(h[1].toObject()[QStringLiteral("origin")].toString(), QStringLiteral("loaded"));
    EXPECT_EQ(h[1].toObject()[QStringLiteral("preset")].toInt(), 3);
    EXPECT_TRUE(
        h[1].toObject()[QStringLiteral("file")].toString().endsWith(QStringLiteral("zunic.bin")));

    r = p.ctl("library diff " + std::to_string(record2) + " " + std::to_string(edited));
    // Status 1 means that the presets differ; equal ones give 0, and presets of different models
    // 5.
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("Knob 1: sends"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("74"), std::string::npos) << r.output;
}

TEST(LibraryCommands, ExportedBankAndJsonReadBackAsTheSamePresets) {
    Presets p;
    ASSERT_EQ(p.ctl("library add " + quoted(p.folder)).status, 0);
    // `a` and `b` are both Zunic presets and can share a bank; `quibo` is there for the export
    // that mixes models.
    const qint64 a = idNamed(p, QStringLiteral("zunic.bin preset 4")),
                 b = idNamed(p, QStringLiteral("edited")),
                 quibo = idNamed(p, QStringLiteral("quibo.bin preset 1"));
    const QString bank = p.dir.path() + QStringLiteral("/bank.bin"),
                  one = p.dir.path() + QStringLiteral("/one.json");
    auto r =
        p.ctl("library export " + std::to_string(a) + " " + std::to_string(b) + " " + quoted(bank));
    ASSERT_EQ(r.status, 0) << r.output;
    r = p.ctl("library export " + std::to_string(b) + " " + quoted(one));
    ASSERT_EQ(r.status, 0) << r.output;
    r = p.ctl("library export " + std::to_string(a) + " " + std::to_string(quibo) + " " +
              quoted(p.dir.path() + QStringLiteral("/mixed.bin")));
    // A backup file holds presets of one model, so the mixed export is refused as a wrong call.
    EXPECT_EQ(r.status, 2) << r.output;

    // The bank is a backup file the other commands read, in the order given.
    r = testsupport::runCommand(testsupport::programPath("tovrelctl") + " diff " + quoted(bank) +
                                " " + quoted(one) + " --model zunic --preset 3");
    // `edited` was given second, so it is the bank's second record, which is preset 3 on a Zunic.
    // Status 0 says that it equals the JSON export of the same preset.
    EXPECT_EQ(r.status, 0) << r.output;
    r = p.ctl("library add " + quoted(bank) + " " + quoted(one));
    ASSERT_EQ(r.status, 0) << r.output;
    // Two presets from the bank and one from the JSON file, with contents the library already
    // holds.
    EXPECT_NE(r.output.find("3 presets from 2 files: 0 new"), std::string::npos) << r.output;
    // Each export is in the history of what it exported.
    r = p.ctl("library history " + std::to_string(b));
    EXPECT_NE(r.output.find("exported as JSON"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("saved to a backup file"), std::string::npos) << r.output;
}

TEST(LibraryCommands, AFileNameIsKeptAsItIs) {
    Presets p;
    // The apostrophe would end a string in SQL if the name were pasted into a statement. It would
    // also end a word in the shell, which quoted() prevents.
    const QString name = QStringLiteral("x'); DROP TABLE presets;--");
    const QString file = p.dir.path() + QLatin1Char('/') + name + QStringLiteral(".json");
    QFile::copy(p.folder + QStringLiteral("/edited.json"), file);
    // This file has to be added before the folder: its contents equal those of edited.json, and
    // the preset keeps the name it was first taken in under.
    ASSERT_EQ(p.ctl("library add " + quoted(file)).status, 0);
    ASSERT_EQ(p.ctl("library add " + quoted(p.folder)).status, 0);
    const auto r = p.ctl("library list --search " + quoted(QStringLiteral("DROP TABLE")));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(name.toStdString()), std::string::npos) << r.output;
    // Finding another preset shows that the table is still there and still filled.
    EXPECT_NE(idNamed(p, QStringLiteral("quibo.bin preset 2")), 0);
}

struct BadLibrary {
    const char* name;
    // A plain function pointer, so the lambdas given for it can't capture anything; the path is
    // all they get.
    void (*make)(const QString& path);
    const char* says;
};

class UnusableLibrary : public ::testing::TestWithParam<BadLibrary> {};

// The library commands refuse the file, say what to do, and leave it as it was; the preset
// commands do their job and say once that nothing was recorded.
TEST_P(UnusableLibrary, IsRefusedUntouched) {
    Presets p;
    // Presets only chooses the library's path, so the file doesn't exist until this call makes it.
    GetParam().make(p.library);
    const QByteArray before = readFile(p.library);
    auto r = p.ctl("library list");
    EXPECT_EQ(r.status, 5) << r.output;
    EXPECT_NE(r.output.find(p.library.toStdString()), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(GetParam().says), std::string::npos) << r.output;
    // Compared byte by byte, so even a changed header or an added table would show.
    EXPECT_EQ(readFile(p.library), before);

    r = testsupport::runCommand(testsupport::programPath("tovrelctl") + " export --json " +
                                quoted(p.folder + QStringLiteral("/quibo.bin")) + " --library " +
                                quoted(p.library));
    // The export itself succeeded, so the unusable library costs a message but not the exit
    // status.
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("not recorded in the preset library"), std::string::npos) << r.output;
    EXPECT_EQ(readFile(p.library), before);
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnusableLibrary,
    ::testing::Values(BadLibrary{"Text", [](const QString& path) { writeFile(path, "my notes\n"); },
                                 "not an SQLite file"},
                      BadLibrary{"Newer",
                                 [](const QString& path) {
                                     {
                                         // The inner block ends the lives of db and q before
                                         // removeDatabase is called; Qt warns that the connection
                                         // is still in use if either is left.
                                         QSqlDatabase db = QSqlDatabase::addDatabase(
                                             QStringLiteral("QSQLITE"), QStringLiteral("newer"));
                                         db.setDatabaseName(path);
                                         ASSERT_TRUE(db.open());
                                         QSqlQuery q(db);
                                         ASSERT_TRUE(q.exec(
                                             QStringLiteral("CREATE TABLE presets (id INTEGER)")));
                                         // The version number alone makes this a library from a
                                         // newer tool set; the file itself is a valid SQLite
                                         // database.
                                         ASSERT_TRUE(
                                             q.exec(QStringLiteral("PRAGMA user_version = 3")));
                                         db.close();
                                     }
                                     QSqlDatabase::removeDatabase(QStringLiteral("newer"));
                                 },
                                 "newer version of the tool set"}),
    [](const ::testing::TestParamInfo<BadLibrary>& i) { return std::string(i.param.name); });

TEST(LibraryCommands, NoLibraryRecordsNothing) {
    Presets p;
    const auto r =
        testsupport::runCommand(testsupport::programPath("tovrelctl") + " export --json " +
                                quoted(p.folder + QStringLiteral("/quibo.bin")) +
                                " --no-library --library " + quoted(p.library));
    EXPECT_EQ(r.status, 0) << r.output;
    // Has to be checked before the next command, which creates the file.
    EXPECT_FALSE(QFile::exists(p.library));
    // Without --no-library the same command records.
    EXPECT_EQ(p.ctl("export --json " + quoted(p.folder + QStringLiteral("/quibo.bin"))).status, 0);
    library::Library lib;
    ASSERT_TRUE(lib.open(p.library));
    // One exported preset leaves one version, so the earlier run with --no-library added nothing.
    EXPECT_EQ(lib.counts().versions, 1);
}

TEST(LibraryCommands, RepairMovesADamagedLibraryAside) {
    Presets p;
    ASSERT_EQ(p.ctl("library add " + quoted(p.folder)).status, 0);
    {
        // The block closes the file, so the damage is written out before it is read back and
        // before the next process opens it.
        QFile f(p.library);
        // ReadWrite keeps the existing contents; WriteOnly alone would empty the file.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Leaves the first 4096 bytes, with the SQLite header, as they were and overwrites bytes
        // 4096 to 16383. The file still looks like a database, unlike the text file refused above.
        f.seek(4096);
        f.write(QByteArray(3 * 4096, char(0x33)));
    }
    const QByteArray damaged = readFile(p.library);
    auto r = p.ctl("library list");
    EXPECT_EQ(r.status, 5) << r.output;
    EXPECT_NE(r.output.find("library repair"), std::string::npos) << r.output;
    r = p.ctl("library repair");
    ASSERT_EQ(r.status, 0) << r.output;
    // The end of the name is chosen by the repair, so the file is looked up by pattern.
    const QStringList aside =
        QDir(p.dir.path()).entryList({QStringLiteral("library.sqlite.damaged-*")}, QDir::Files);
    ASSERT_FALSE(aside.isEmpty());
    // The damaged file is kept byte for byte, so the repair discards nothing of it.
    EXPECT_EQ(readFile(p.dir.path() + QLatin1Char('/') + aside.first()), damaged);
    // A usable library is in place again at the old path, so a second repair finds nothing to move
    // and reports it as sound.
    EXPECT_EQ(p.ctl("library list").status, 0);
    r = p.ctl("library repair");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("sound"), std::string::npos) << r.output;
}

}  // namespace

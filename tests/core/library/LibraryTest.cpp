// SPDX-License-Identifier: GPL-3.0-or-later
// The preset library's file: what it keeps, that the same contents are kept once whatever they
// came from, that names are stored as typed, the way an older layout is brought up to date, and
// that a file it cannot use is refused and left exactly as it was.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <algorithm>
#include <iterator>
#include <string>

#include "core/library/Library.h"
#include "core/library/PresetContents.h"
#include "core/models/ModelDescriptor.h"
#include "core/preset/BackupFile.h"
#include "core/preset/PresetLayouts.h"
#include "core/preset/PresetText.h"
#include "core/preset/PresetTransfer.h"
#include "sim/PresetStore.h"
#include "tests/support/EachModel.h"
#include "tests/support/RowFixtures.h"

using namespace tovrel;
using namespace tovrel::library;

namespace {

// A library in a folder of its own.
struct Fixture {
    QTemporaryDir dir;
    QString path = dir.path() + QStringLiteral("/library.sqlite");
    Library lib;
    Fixture() { EXPECT_TRUE(lib.open(path)) << lib.error().toStdString(); }
};

// The factory preset `n` of `model` as the controller sends it, decoded.
PresetValues factoryValues(Model model, int n) {
    const auto dump = sim::factoryDump(sim::Model(int(model)), n);
    PresetValues v;
    preset::decodeBody(model, preset::dumpFrom(dump.data(), dump.size()), v);
    return v;
}

Recording recording(Model model, const PresetValues& v, Origin origin, Where where = {},
                    QString name = {}) {
    Recording r;
    r.contents = contentsOf(model, v);
    r.origin = origin;
    r.where = std::move(where);
    r.name = std::move(name);
    return r;
}

QByteArray fileHash(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Runs an SQL script (one statement per `;`) on a plain SQLite file.
void runScript(const QString& file, const QByteArray& script) {
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("script"));
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const QString& s : QString::fromUtf8(script).split(QLatin1Char(';'))) {
            QString statement;
            for (const QString& line : s.split(QLatin1Char('\n')))
                if (!line.trimmed().startsWith(QLatin1String("--")))
                    statement += line + QLatin1Char('\n');
            if (statement.trimmed().isEmpty()) continue;
            ASSERT_TRUE(q.exec(statement)) << statement.toStdString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("script"));
}

// ---- contents ----------------------------------------------------------------------------

class EachModelContents : public ::testing::TestWithParam<Model> {};

// The same preset reaches the library from a controller, from a backup file and from a JSON
// file; each source adds its own bytes around it (a dump's header, a file's record byte, a JSON
// document's preset number), and none may make it a second set of contents.
TEST_P(EachModelContents, DeviceReadBackupFileAndJsonAreStoredOnce) {
    const Model m = GetParam();
    const models::Descriptor& d = models::describe(m);
    const int n = d.lastWrite;  // a stored preset other than the first
    const auto dump = sim::factoryDump(sim::Model(int(m)), n);
    ASSERT_FALSE(dump.empty());

    PresetValues fromDevice;
    preset::decodeBody(m, preset::dumpFrom(dump.data(), dump.size()), fromDevice);

    QTemporaryDir dir;
    const QString bin = dir.path() + QStringLiteral("/bank.bin");
    std::vector<preset::Dump> dumps;
    for (int k : preset::backupPresets(m)) {
        const auto dk = sim::factoryDump(sim::Model(int(m)), k);
        dumps.push_back(preset::dumpFrom(dk.data(), dk.size()));
    }
    ASSERT_TRUE(preset::writeBackup(bin, preset::backupImage(dumps)));
    const int record = n - d.firstWrite;
    const preset::LoadedRecord loaded = preset::readRecord(bin, m, record);
    ASSERT_EQ(loaded.error, preset::LoadError::None) << loaded.problem.toStdString();
    PresetValues fromFile;
    preset::decodeBody(m, loaded.dump, fromFile);

    PresetValues scratch = fromDevice;
    const QByteArray json = preset::exportJson(m, n + 1, scratch);
    PresetValues fromJson;
    ASSERT_TRUE(preset::importJson(json, fromJson, m).errors.isEmpty());

    Fixture f;
    std::vector<Recorded> done;
    ASSERT_TRUE(f.lib.record(
        {recording(m, fromDevice, Origin::ReadFromController,
                   {QString::fromLatin1(d.text), QStringLiteral("port"), n + 1, {}}),
         recording(m, fromFile, Origin::LoadedFromFile, {{}, {}, n + 1, bin}),
         recording(m, fromJson, Origin::ImportedFromJson, {{}, {}, -1, QStringLiteral("p.json")})},
        &done))
        << f.lib.error().toStdString();
    const Library::Counts c = f.lib.counts();
    EXPECT_EQ(c.contents, 1);
    EXPECT_EQ(c.presets, 1);
    EXPECT_EQ(c.versions, 3);
    EXPECT_TRUE(done[0].newPreset);
    EXPECT_TRUE(done[1].knownContents && done[2].knownContents);
}

// What the library gives back is what went in: kept contents decode to values whose contents
// are the same again.
TEST_P(EachModelContents, KeptContentsDecodeToTheSameValues) {
    const Model m = GetParam();
    for (int n : preset::backupPresets(m)) {
        const Contents first = contentsOf(m, factoryValues(m, n));
        ASSERT_FALSE(first.body.isEmpty()) << first.unsendable.join(", ").toStdString();
        PresetValues back;
        ASSERT_TRUE(valuesOf(m, first.body, back));
        EXPECT_EQ(contentsOf(m, back).fingerprint, first.fingerprint) << "preset " << n;
    }
}

// Every value a preset sets comes back from the library, also those a controller is told but
// never gives back (the channel of some buttons): a JSON preset that sets them is kept whole,
// and sending it from the library sends what the file said.
TEST_P(EachModelContents, EveryValueAPresetSetsComesBack) {
    const Model m = GetParam();
    for (int step = 1; step <= 7; ++step) {
        PresetValues v;
        test::fillSendable(m, v, step);
        for (const models::Record& r : preset::layout(m, v))
            (r.channelRow ? *r.channelRow : *r.row)
                .setChannel(std::uint8_t((step + r.offset) % 17));
        const Contents kept = contentsOf(m, v);
        ASSERT_FALSE(kept.body.isEmpty());
        PresetValues back;
        ASSERT_TRUE(valuesOf(m, kept.body, back));
        EXPECT_EQ(preset::exportJson(m, std::nullopt, back), preset::exportJson(m, std::nullopt, v))
            << "step " << step;
    }
}

// Bytes that are no write message of the model are refused, and the values stay as they were.
TEST_P(EachModelContents, ForeignBodiesAreRefused) {
    const Model m = GetParam();
    const QByteArray good = contentsOf(m, factoryValues(m, models::describe(m).firstWrite)).body;
    QByteArray highByte = good;
    highByte[highByte.size() / 2] = char(0x90);
    QByteArray otherModel = good;
    otherModel[5] = char(otherModel[5] ^ 0x01);
    for (const QByteArray& bad :
         {QByteArray(), good.left(good.size() - 1), good + '\0', highByte, otherModel}) {
        PresetValues v = factoryValues(m, models::describe(m).firstWrite);
        const QByteArray before = contentsOf(m, v).fingerprint;
        EXPECT_FALSE(valuesOf(m, bad, v));
        EXPECT_EQ(contentsOf(m, v).fingerprint, before);
    }
}

INSTANTIATE_TEST_SUITE_P(EachModel, EachModelContents,
                         ::testing::ValuesIn(testsupport::everyModel()),
                         testsupport::ModelCaseName());

// The same values as presets of two models are two sets of contents.
TEST(Contents, TheModelIsPartOfTheFingerprint) {
    const PresetValues v;
    EXPECT_NE(contentsOf(Model::Tesmar, v).fingerprint, contentsOf(Model::Zunic, v).fingerprint);
}

// ---- what is kept ------------------------------------------------------------------------

// Names, tags and notes are kept exactly as typed and found by what they hold, whatever SQL
// or LIKE would make of them.
class StoredAsTyped : public ::testing::TestWithParam<const char*> {};

TEST_P(StoredAsTyped, NameTagAndNotes) {
    const QString text = QString::fromUtf8(GetParam());
    Fixture f;
    std::vector<Recorded> done;
    ASSERT_TRUE(f.lib.record({recording(Model::Orlek, factoryValues(Model::Orlek, 0),
                                        Origin::ImportedFromJson, {}, text),
                              recording(Model::Quibo, factoryValues(Model::Quibo, 0),
                                        Origin::ImportedFromJson, {}, QStringLiteral("plain"))},
                             &done));
    const qint64 id = done[0].preset;
    ASSERT_TRUE(f.lib.setTags(id, {text}));
    ASSERT_TRUE(f.lib.setNotes(id, text));
    const auto p = f.lib.preset(id);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->name, text);
    EXPECT_EQ(p->tags, QStringList{text});
    EXPECT_EQ(p->notes, text);
    EXPECT_EQ(f.lib.counts().presets, 2);  // and the table is still there

    Filter bySearch;
    bySearch.search = text;
    const auto found = f.lib.list(bySearch);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, id);
    Filter byTag;
    byTag.tag = text;
    EXPECT_EQ(f.lib.list(byTag).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Texts, StoredAsTyped,
                         ::testing::Values("x'); DROP TABLE presets;--", "100%", "a_b",
                                           "back\\slash", "\"quoted\" 'and' `ticked`", "Grüße ☃"));

TEST(Library, KnownContentsAddAVersionToTheirPresetAndNewOnesStartAPreset) {
    Fixture f;
    const PresetValues a = factoryValues(Model::Zunic, 1), b = factoryValues(Model::Zunic, 2);
    std::vector<Recorded> first, second;
    ASSERT_TRUE(
        f.lib.record({recording(Model::Zunic, a, Origin::LoadedFromFile, {}, "A")}, &first));
    ASSERT_TRUE(f.lib.record({recording(Model::Zunic, a, Origin::SavedToFile, {}, "ignored"),
                              recording(Model::Zunic, b, Origin::LoadedFromFile, {}, "B")},
                             &second));
    EXPECT_EQ(second[0].preset, first[0].preset);
    EXPECT_FALSE(second[0].newPreset);
    EXPECT_TRUE(second[1].newPreset);
    EXPECT_EQ(f.lib.preset(first[0].preset)->name, QStringLiteral("A"));
    EXPECT_EQ(f.lib.history(first[0].preset).size(), 2u);

    // A caller that knows the preset (a page opened from the library) adds a version to it,
    // even with other contents.
    Recording edited = recording(Model::Zunic, b, Origin::SavedInEditor);
    edited.preset = first[0].preset;
    std::vector<Recorded> third;
    ASSERT_TRUE(f.lib.record({edited}, &third));
    EXPECT_EQ(third[0].preset, first[0].preset);
    const auto h = f.lib.history(first[0].preset);
    ASSERT_EQ(h.size(), 3u);
    EXPECT_EQ(h[2].origin, Origin::SavedInEditor);
    EXPECT_EQ(h[2].number, 3);
    Model m;
    PresetValues back;
    ASSERT_TRUE(f.lib.values(h[2].contents, m, back));
    EXPECT_EQ(m, Model::Zunic);
    EXPECT_EQ(contentsOf(m, back).fingerprint, contentsOf(Model::Zunic, b).fingerprint);
}

TEST(Library, ASlotKnowsWhatItHeldAndSinceWhen) {
    Fixture f;
    const Where slot2{QStringLiteral("Tovrel Quibo"), QStringLiteral("Tovrel Quibo MIDI 1"), 2, {}};
    const PresetValues a = factoryValues(Model::Quibo, 1), b = factoryValues(Model::Quibo, 2);
    ASSERT_TRUE(f.lib.record({recording(Model::Quibo, a, Origin::ReadFromController, slot2)}));
    const SlotInfo before = f.lib.slotStates().at(0);
    ASSERT_TRUE(f.lib.record({recording(Model::Quibo, a, Origin::ReadFromController, slot2)}));
    const SlotInfo again = f.lib.slotStates().at(0);
    EXPECT_EQ(again.since, before.since);
    EXPECT_GE(again.seen, before.seen);
    ASSERT_TRUE(f.lib.record({recording(Model::Quibo, b, Origin::WrittenToController, slot2)}));
    const auto after = f.lib.slotStates(QStringLiteral("Tovrel Quibo"));
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after[0].contents, before.contents);
    EXPECT_GE(after[0].since, before.seen);
    // A file's preset number is no controller slot.
    ASSERT_TRUE(f.lib.record({recording(Model::Quibo, b, Origin::LoadedFromFile,
                                        {{}, {}, 3, QStringLiteral("x.bin")})}));
    EXPECT_EQ(f.lib.slotStates().size(), 1u);
}

TEST(Library, FiltersByModelTagAndSearchAndKeepsTheTrashApart) {
    Fixture f;
    std::vector<Recorded> done;
    ASSERT_TRUE(f.lib.record({recording(Model::Tesmar, factoryValues(Model::Tesmar, 1),
                                        Origin::LoadedFromFile, {}, "Drums live"),
                              recording(Model::Tesmar, factoryValues(Model::Tesmar, 2),
                                        Origin::LoadedFromFile, {}, "Drums studio"),
                              recording(Model::Zunic, factoryValues(Model::Zunic, 1),
                                        Origin::LoadedFromFile, {}, "Mixer")},
                             &done));
    ASSERT_TRUE(
        f.lib.setTags(done[1].preset, {QStringLiteral("live"), QStringLiteral(" studio ")}));
    ASSERT_TRUE(f.lib.setNotes(done[2].preset, QStringLiteral("the live mixer")));
    const auto names = [&](Filter filter) {
        QStringList out;
        for (const PresetInfo& p : f.lib.list(filter)) out << p.name;
        out.sort();
        return out.join(QLatin1Char('|')).toStdString();
    };
    Filter tesmar;
    tesmar.model = Model::Tesmar;
    EXPECT_EQ(names(tesmar), "Drums live|Drums studio");
    Filter live;
    live.search = QStringLiteral("LIVE");
    EXPECT_EQ(names(live), "Drums live|Drums studio|Mixer");  // name, tag, notes
    Filter tag;
    tag.tag = QStringLiteral("stud");  // a tag is matched whole
    EXPECT_EQ(names(tag), "");
    tag.tag = QStringLiteral("studio");
    EXPECT_EQ(names(tag), "Drums studio");
    EXPECT_FALSE(f.lib.setTags(done[0].preset, {QStringLiteral("a,b")}));

    ASSERT_TRUE(f.lib.setTrashed({done[0].preset}, true));
    EXPECT_EQ(names(tesmar), "Drums studio");
    Filter trash;
    trash.trashed = true;
    EXPECT_EQ(names(trash), "Drums live");
    ASSERT_TRUE(f.lib.setTrashed({done[0].preset}, false));
    EXPECT_EQ(names(tesmar), "Drums live|Drums studio");
    ASSERT_TRUE(f.lib.setTrashed({done[0].preset}, true));
    ASSERT_TRUE(f.lib.emptyTrash());
    EXPECT_FALSE(f.lib.preset(done[0].preset));
    const Library::Counts c = f.lib.counts();
    EXPECT_EQ(c.presets, 2);
    EXPECT_EQ(c.versions, 2);
    EXPECT_EQ(c.contents, 2);
}

// ---- layouts and faults ------------------------------------------------------------------

TEST(Library, AnOlderLayoutIsCopiedAsideThenBroughtUpToDate) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/library.sqlite");
    QFile script(QStringLiteral(TOVREL_TEST_DATA "/layout1.sql"));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    runScript(path, script.readAll());
    const QByteArray before = fileHash(path);

    Library lib;
    ASSERT_TRUE(lib.open(path)) << lib.error().toStdString();
    const auto copies = QDir(dir.path()).entryList({QStringLiteral("library.sqlite.layout1-*")});
    ASSERT_EQ(copies.size(), 1);
    {
        // The copy is the old file's contents, in its old layout.
        Library old;
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("copy"));
        db.setDatabaseName(dir.path() + QLatin1Char('/') + copies[0]);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA user_version")) && q.next());
        EXPECT_EQ(q.value(0).toInt(), 1);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM versions")) && q.next());
        EXPECT_EQ(q.value(0).toInt(), 2);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("copy"));
    EXPECT_FALSE(before.isEmpty());

    const auto p = lib.preset(1);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->name, QStringLiteral("Live set"));
    EXPECT_EQ(p->tags, QStringList{QStringLiteral("live")});
    EXPECT_EQ(p->notes, QStringLiteral("for the Friday gig"));
    EXPECT_FALSE(p->trashed);
    const auto h = lib.history(1);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].origin, Origin::ReadFromController);
    EXPECT_EQ(h[0].where.port, QStringLiteral("Tovrel Orlek MIDI 1"));
    EXPECT_EQ(lib.slotStates().size(), 1u);
    ASSERT_TRUE(lib.setTrashed({2}, true));  // what the new layout adds works
    lib.close();

    // Opened again: up to date, nothing more to copy.
    ASSERT_TRUE(lib.open(path));
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("library.sqlite.layout1-*")}).size(), 1);
}

struct Refused {
    const char* name;
    Fault fault;
    void (*make)(const QString& path);
};

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

const Refused kRefused[] = {
    {"TextFile", Fault::NotSqlite,
     [](const QString& p) { writeBytes(p, "these are my notes, not a library\n"); }},
    {"TruncatedHeader", Fault::NotSqlite,
     [](const QString& p) { writeBytes(p, QByteArray("SQLite format", 13)); }},
    {"OtherSqliteFile", Fault::NotALibrary,
     [](const QString& p) { runScript(p, "CREATE TABLE accounts (id INTEGER, secret TEXT)"); }},
    {"NegativeLayout", Fault::NotALibrary,
     [](const QString& p) {
         runScript(p, "CREATE TABLE presets (id INTEGER);PRAGMA user_version = -1");
     }},
    {"NewerLayout", Fault::NewerSchema,
     [](const QString& p) {
         runScript(p, "CREATE TABLE presets (id INTEGER);PRAGMA user_version = 99");
     }},
    {"CutShort", Fault::Damaged,
     [](const QString& p) {
         {
             Library lib;
             ASSERT_TRUE(lib.open(p));
         }
         QFile f(p);
         ASSERT_TRUE(f.resize(115));  // SQLite would take what is left for a new file
     }},
    {"DamagedWithoutWal", Fault::Damaged,
     [](const QString& p) {
         {
             Library lib;
             ASSERT_TRUE(lib.open(p));
             std::vector<Recording> many;
             for (int i = 0; i < 200; ++i) {
                 PresetValues v;
                 v.zunicKnobRows[0].setCC(std::uint8_t(i % 120));
                 v.zunicKnobRows[1].setCC(std::uint8_t(i / 120));
                 many.push_back(recording(Model::Zunic, v, Origin::LoadedFromFile, {},
                                          QStringLiteral("preset %1").arg(i)));
             }
             ASSERT_TRUE(lib.record(many));
         }
         // As a copy made by another program would be: a rollback journal, not WAL (opening it
         // turns it to WAL, which writes its header).
         runScript(p, "PRAGMA journal_mode = DELETE");
         QFile f(p);
         ASSERT_TRUE(f.open(QIODevice::ReadWrite));
         f.seek(f.size() - 3 * 4096);
         f.write(QByteArray(2 * 4096, char(0x5a)));
     }},
    {"DamagedPages", Fault::Damaged,
     [](const QString& p) {
         {
             Library lib;
             ASSERT_TRUE(lib.open(p));
             std::vector<Recording> many;
             for (int i = 0; i < 200; ++i) {
                 PresetValues v;
                 v.zunicKnobRows[0].setCC(std::uint8_t(i % 120));
                 v.zunicKnobRows[1].setCC(std::uint8_t(i / 120));
                 many.push_back(recording(Model::Zunic, v, Origin::LoadedFromFile, {},
                                          QStringLiteral("preset %1").arg(i)));
             }
             ASSERT_TRUE(lib.record(many));
         }  // closed: everything is in the file itself
         QFile f(p);
         ASSERT_TRUE(f.open(QIODevice::ReadWrite));
         ASSERT_GT(f.size(), 8 * 4096);
         // Page 2 onwards: the first pages of the tables' trees.
         f.seek(4096);
         f.write(QByteArray(4 * 4096, char(0x5a)));
     }},
};

class RefusedFile : public ::testing::TestWithParam<Refused> {};

// A file the library cannot use is refused with a message naming it, and not one byte of it
// changes.
TEST_P(RefusedFile, IsLeftAsItWas) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/library.sqlite");
    GetParam().make(path);
    if (::testing::Test::HasFatalFailure()) return;
    const QByteArray before = fileHash(path);
    const QStringList filesBefore = QDir(dir.path()).entryList(QDir::Files);

    Library lib;
    bool opened = lib.open(path);
    if (opened && GetParam().fault == Fault::Damaged) {
        // Damage deep in a table shows when the table is read.
        lib.list(Filter{});
        opened = lib.fault() == Fault::None;
    }
    EXPECT_FALSE(opened);
    EXPECT_EQ(lib.fault(), GetParam().fault) << lib.error().toStdString();
    EXPECT_TRUE(lib.error().contains(path)) << lib.error().toStdString();
    lib.close();
    EXPECT_EQ(fileHash(path), before);
    QStringList filesAfter = QDir(dir.path()).entryList(QDir::Files);
    filesAfter.removeAll(QStringLiteral("library.sqlite-shm"));  // SQLite's own, for reading
    filesAfter.removeAll(QStringLiteral("library.sqlite-wal"));
    EXPECT_EQ(filesAfter, filesBefore);
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedFile, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<Refused>& i) {
                             return std::string(i.param.name);
                         });

TEST(Library, AChangeWaitsForAnotherThenSaysTheFileIsLocked) {
    Fixture f;
    {
        QSqlDatabase other =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(f.path);
        ASSERT_TRUE(other.open());
        QSqlQuery hold(other);
        ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN IMMEDIATE")));
        EXPECT_FALSE(f.lib.record(
            {recording(Model::Orlek, factoryValues(Model::Orlek, 0), Origin::LoadedFromFile)}));
        EXPECT_EQ(f.lib.fault(), Fault::Locked);
        EXPECT_TRUE(f.lib.error().contains(f.path));
        ASSERT_TRUE(hold.exec(QStringLiteral("ROLLBACK")));
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    EXPECT_TRUE(f.lib.record(
        {recording(Model::Orlek, factoryValues(Model::Orlek, 0), Origin::LoadedFromFile)}));
}

TEST(Library, RepairMovesADamagedFileAsideAndKeepsWhatCanBeRead) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/library.sqlite");
    const Refused& damaged =
        *std::find_if(std::begin(kRefused), std::end(kRefused),
                      [](const Refused& r) { return std::string(r.name) == "DamagedPages"; });
    damaged.make(path);
    const QByteArray before = fileHash(path);

    QString report;
    bool wasSound = true;
    ASSERT_TRUE(Library::repair(path, report, wasSound)) << report.toStdString();
    EXPECT_FALSE(wasSound);
    const auto aside =
        QDir(dir.path()).entryList({QStringLiteral("library.sqlite.damaged-*")}, QDir::Files);
    ASSERT_FALSE(aside.isEmpty());
    EXPECT_EQ(
        fileHash(dir.path() + QLatin1Char('/') + aside.filter(QRegularExpression("\\d$")).value(0)),
        before);
    EXPECT_TRUE(report.contains(aside.filter(QRegularExpression("\\d$")).value(0)))
        << report.toStdString();

    Library lib;
    ASSERT_TRUE(lib.open(path)) << lib.error().toStdString();
    lib.list(Filter{});
    EXPECT_EQ(lib.fault(), Fault::None);
    // A second repair finds nothing to do.
    lib.close();
    ASSERT_TRUE(Library::repair(path, report, wasSound));
    EXPECT_TRUE(wasSound);
}

}  // namespace

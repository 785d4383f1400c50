// SPDX-License-Identifier: GPL-3.0-or-later
// The preset library: one SQLite file (through Qt SQL) that the editor and tovrelctl share.
// It keeps every preset the tools have seen, each with its history of versions (what it held,
// when, and where it came from or went), the contents of each version once per fingerprint,
// and for every controller slot which contents it held when last seen and since when.
//
// Every change is one transaction; every value goes into SQL as a bound parameter. A file
// that is not a library, is damaged, or was written by a newer version is refused and left as
// it is; an older layout is copied aside before it is brought up to date.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "core/library/PresetContents.h"
#include "core/models/Model.h"

class QSqlQuery;

namespace tovrel::library {

// Where a version came from or went.
enum class Origin {
    ReadFromController,   // uploaded, backed up or exported from a controller
    WrittenToController,  // downloaded, restored or imported into a controller
    LoadedFromFile,       // read from a backup file
    SavedToFile,          // written to a backup file
    ImportedFromJson,     // read from a JSON preset
    ExportedToJson,       // written as a JSON preset
    SavedInEditor,        // edited in the editor and kept in the library
};
// The word kept in the file ("read", "written", ...) and back; nullopt for an unknown word.
QString originCode(Origin origin);
std::optional<Origin> originFromCode(const QString& code);
// "read from the controller", ...
QString originText(Origin origin);

struct Where {
    QString device;  // the controller's model text, "Tovrel Zunic"; empty for none
    QString port;    // the controller's MIDI input port name
    int slot = -1;   // the preset number as the lists number them; -1 for none
    QString file;    // the backup or JSON file; empty for none
};

// One version to record.
struct Recording {
    Contents contents;  // from contentsOf(); must have a body
    Origin origin = Origin::LoadedFromFile;
    Where where;
    qint64 preset = 0;  // the preset it is a version of, when the caller knows; else 0
    QString name;       // the name of a new preset, when the contents start one
};

struct Recorded {
    qint64 preset = 0, version = 0;
    bool newPreset = false;      // the contents started a preset
    bool knownContents = false;  // the library held these contents already
};

struct PresetInfo {
    qint64 id = 0;
    Model model = Model::Quibo;
    QString name;
    QStringList tags;
    QString notes;
    bool trashed = false;
    qint64 changed = 0;  // ms since the epoch, UTC
    int versions = 0;
};

struct VersionInfo {
    qint64 id = 0;
    int number = 0;  // 1 for the preset's first version
    qint64 contents = 0;
    QByteArray fingerprint;
    qint64 time = 0;
    Origin origin = Origin::LoadedFromFile;
    Where where;
};

struct SlotInfo {
    QString device, port;
    int slot = 0;
    qint64 contents = 0;
    qint64 since = 0, seen = 0;
};

// How many presets a list view asks for at once: the last changed first; a search narrows it.
constexpr int kShownAtOnce = 1000;

struct Filter {
    std::optional<Model> model;
    QString search;        // a piece of the name, a tag or the notes
    QString tag;           // one whole tag
    bool trashed = false;  // the trash instead of the presets
    int limit = -1;
};

// What went wrong with the file, for tests and for choosing what to say.
enum class Fault {
    None,
    CannotOpen,
    NotSqlite,
    NotALibrary,
    Damaged,
    NewerSchema,
    ReadOnly,
    Locked,
    DiskFull,
    Other
};

class Library {
public:
    // The layout this version writes.
    static constexpr int kSchema = 2;
    // How long a change waits for another program's change to end.
    static constexpr int kBusyTimeoutMs = 5000;

    Library();
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // The library file the tools share: "Tovrel/library.sqlite" in the user's data folder.
    static QString defaultPath();
    // Whether the tools record by themselves (the setting library/record, on by default), and
    // the setting's change.
    static bool recordingWanted();
    static void setRecordingWanted(bool wanted);

    // Opens (or creates) the library at `path`. False, with the fault and a message that
    // names the file and says what to do, when it cannot be used.
    bool open(const QString& path);
    bool isOpen() const;
    void close();
    const QString& path() const { return path_; }
    Fault fault() const { return fault_; }
    const QString& error() const { return error_; }

    // Records the versions in one transaction: all or none.
    bool record(const std::vector<Recording>& items, std::vector<Recorded>* done = nullptr);

    std::vector<PresetInfo> list(const Filter& filter);
    std::optional<PresetInfo> preset(qint64 id);
    std::vector<VersionInfo> history(qint64 id);
    // The contents kept as `contentsId`, decoded; false when there are none or they are not
    // readable.
    bool values(qint64 contentsId, Model& model, PresetValues& values);
    // What the controller's slots held when last seen.
    std::vector<SlotInfo> slotStates(const QString& device = QString(),
                                     const QString& port = QString());

    bool rename(qint64 id, const QString& name);
    // Tags are trimmed; empty ones are dropped; a tag may not hold a comma.
    bool setTags(qint64 id, const QStringList& tags);
    bool setNotes(qint64 id, const QString& notes);
    bool setTrashed(const std::vector<qint64>& ids, bool trashed);
    // Removes the presets in the trash with their versions, and contents no version holds.
    bool emptyTrash();

    // How many presets, versions and contents the library holds.
    struct Counts {
        qint64 presets = 0, versions = 0, contents = 0;
    };
    Counts counts();

    // Moves a damaged library at `path` aside under a dated name and makes a new one at `path`
    // from what can still be read of it. `report` says what was done (and where the old file
    // went); false when nothing needed doing or it could not be done (`report` says why).
    static bool repair(const QString& path, QString& report, bool& wasSound);

private:
    bool fail(Fault fault, const QString& what);
    bool failQuery(const QSqlQuery& query, const QString& doing);
    bool createOrMigrate(int version);
    bool begin();
    bool commit();
    void rollback();

    QString path_, connection_;
    Fault fault_ = Fault::None;
    QString error_;
    bool readOnly_ = false;
};

// The message for a fault of the file at `path`, with what to do about it.
QString faultMessage(Fault fault, const QString& path, const QString& detail = QString());

}  // namespace tovrel::library

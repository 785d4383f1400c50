// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/library/Library.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>
#include <QVariant>

#include "core/models/ModelDescriptor.h"

namespace tovrel::library {

namespace {

// Each layout step, from the one before it. Step 0 makes the first layout in an empty file;
// a new file goes through every step, so the way an old file takes is the way every file took.
// Only fixed text here: values always go in as bound parameters.
const char* const kSteps[] = {
    // 1: presets, the contents kept once, versions and the controllers' slots.
    "CREATE TABLE contents (id INTEGER PRIMARY KEY, model TEXT NOT NULL,"
    " fingerprint TEXT NOT NULL UNIQUE, body BLOB NOT NULL);"
    "CREATE TABLE presets (id INTEGER PRIMARY KEY, model TEXT NOT NULL, name TEXT NOT NULL,"
    " tags TEXT NOT NULL DEFAULT '', notes TEXT NOT NULL DEFAULT '', changed INTEGER NOT NULL);"
    "CREATE INDEX presets_by_change ON presets(changed);"
    "CREATE TABLE versions (id INTEGER PRIMARY KEY,"
    " preset INTEGER NOT NULL REFERENCES presets(id) ON DELETE CASCADE,"
    " contents INTEGER NOT NULL REFERENCES contents(id), time INTEGER NOT NULL,"
    " origin TEXT NOT NULL, device TEXT NOT NULL DEFAULT '', port TEXT NOT NULL DEFAULT '',"
    " slot INTEGER NOT NULL DEFAULT -1, file TEXT NOT NULL DEFAULT '');"
    "CREATE INDEX versions_by_preset ON versions(preset, id);"
    "CREATE INDEX versions_by_contents ON versions(contents);"
    "CREATE TABLE slots (device TEXT NOT NULL, port TEXT NOT NULL, slot INTEGER NOT NULL,"
    " contents INTEGER NOT NULL REFERENCES contents(id), since INTEGER NOT NULL,"
    " seen INTEGER NOT NULL, PRIMARY KEY (device, port, slot));",
    // 2: a trash that can be emptied and restored.
    "ALTER TABLE presets ADD COLUMN trashed INTEGER NOT NULL DEFAULT 0;",
};
// kSteps[n] takes a file from layout n to n + 1, so a new step at the end has to go with a raised
// kSchema. Existing steps must stay as they are, as files in use have already gone through them.
static_assert(sizeof kSteps / sizeof kSteps[0] == Library::kSchema, "one step per layout");

// Indexed by the number of the Origin, so the order here has to follow the enum. These words are
// stored in versions.origin: changing one would make existing rows unknown to originFromCode.
const char* const kOriginCodes[] = {"read",     "written",  "loaded", "saved",
                                    "imported", "exported", "edited"};
// Same order as the codes. These are for display and are not stored by this class, so their
// wording can change freely.
const char* const kOriginTexts[] = {"read from the controller",  "written to the controller",
                                    "loaded from a backup file", "saved to a backup file",
                                    "imported from JSON",        "exported as JSON",
                                    "saved in the editor"};

// Milliseconds since 1970 in UTC, the unit of the time columns, so a change of time zone does not
// disturb their order.
qint64 now() {
    return QDateTime::currentMSecsSinceEpoch();
}

// SQLite's primary result codes, as Qt's driver reports them.
enum SqliteCode {
    kBusy = 5,
    kLocked = 6,
    kReadOnly = 8,
    kIoErr = 10,
    kCorrupt = 11,
    kFull = 13,
    kCantOpen = 14,
    kNotADb = 26
};

// Maps a driver error to the few causes that have advice of their own in faultMessage; the rest
// become Other.
Fault faultOf(const QSqlError& e) {
    bool ok = false;
    // SQLite's extended codes keep the primary code in the low byte: 517, a busy snapshot, gives
    // 517 & 0xff = 5 and so counts as Locked.
    const int code = e.nativeErrorCode().toInt(&ok) & 0xff;
    // An error without a number, such as one raised by Qt itself, has no SQLite cause to map.
    if (!ok) return Fault::Other;
    switch (code) {
        case kBusy:
        case kLocked:
            return Fault::Locked;
        case kReadOnly:
            return Fault::ReadOnly;
        case kCorrupt:
            return Fault::Damaged;
        case kFull:
            return Fault::DiskFull;
        case kCantOpen:
            return Fault::CannotOpen;
        case kNotADb:
            return Fault::NotSqlite;
        case kIoErr:
            return Fault::Other;
        default:
            return Fault::Other;
    }
}

// Runs `sql`, and again while another connection holds a lock SQLite does not wait for by
// itself (while it turns a new file to WAL, or recovers one), until the busy timeout.
bool execWaiting(QSqlQuery& q, const QString& sql) {
    // Blocks the calling thread. The time is tested between tries, and a try begun just before the
    // limit may itself wait for SQLite's busy timeout, so the whole can take close to twice
    // kBusyTimeoutMs.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (q.exec(sql)) return true;
        // Other faults would not pass by waiting, so they end the loop after the first try.
        if (faultOf(q.lastError()) != Fault::Locked || waited.elapsed() >= Library::kBusyTimeoutMs)
            return false;
        QThread::msleep(5);
    }
}

// The outer commas let list() look for a whole tag: "live" and "bass" become ",live,bass,", where
// ",bass," is found, while ",bassline," would not match it. A tag with a comma would fall into
// two, which setTags prevents.
QString joinTags(const QStringList& tags) {
    return tags.isEmpty() ? QString()
                          : QLatin1Char(',') + tags.join(QLatin1Char(',')) + QLatin1Char(',');
}

// Skipping empty parts drops what lies outside the outer commas, and gives an empty list for ''.
QStringList splitTags(const QString& stored) {
    return stored.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// LIKE '%text%' with the text's own % and _ taken as they are.
QString likePattern(const QString& text) {
    QString escaped = text;
    // The backslash goes first; done later, it would double the ones just put before % and _. The
    // text 50%_a becomes %50\%\_a%, and the query has to name the backslash in its ESCAPE clause.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// What the file's first bytes say before SQLite reads it (and might write it): None for a new
// library (no file, or an empty one) or a whole SQLite file; NotSqlite without SQLite's header;
// Damaged for a header whose file is cut short (SQLite would take it for a new one).
Fault headerFault(const QString& path) {
    // Reads the file without SQLite, so a refused file is not touched.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return Fault::None;  // let SQLite say why
    const qint64 size = f.size();
    if (size == 0) return Fault::None;
    // SQLite's header is 100 bytes long; a file that starts rightly but ends before that is cut
    // short.
    const QByteArray head = f.read(100);
    // The length is given because the signature's 16th byte is a zero, which a plain string
    // conversion would leave out.
    if (!head.startsWith(QByteArray("SQLite format 3\0", 16))) return Fault::NotSqlite;
    if (head.size() < 100) return Fault::Damaged;
    // The page size is stored high byte first: 0x10 0x00 is 4096.
    int pageSize = (std::uint8_t(head[16]) << 8) | std::uint8_t(head[17]);
    // 65536 does not fit into two bytes, so the format writes it as 1.
    if (pageSize == 1) pageSize = 65536;
    const bool powerOfTwo = pageSize >= 512 && (pageSize & (pageSize - 1)) == 0;
    // A database file consists of whole pages. With 4096-byte pages, a file of 10000 bytes leaves
    // a rest of 1808 and is taken as cut short.
    if (!powerOfTwo || size < pageSize || size % pageSize != 0) return Fault::Damaged;
    return Fault::None;
}

// Qt keeps its connections in one table for the whole process, by name; a number per Library keeps
// two of them from sharing one. It is atomic so that libraries can be made on different threads.
QAtomicInteger<quint64> gConnections;

// Qt binds a null string as NULL; the library's texts are never NULL, an empty one is ''.
QString text(const QString& s) {
    // Needed for the NOT NULL columns, and for the filters too: in SQL, NULL = '' is not true, so
    // an unset filter bound as NULL would hide rows instead of letting them through.
    return s.isNull() ? QStringLiteral("") : s;
}

}  // namespace

// The number is used as an index unchecked, so it must be one of the enum's values.
QString originCode(Origin origin) {
    return QString::fromLatin1(kOriginCodes[int(origin)]);
}

// An unknown code gives nullopt and leaves the choice of a substitute to the caller; history()
// picks LoadedFromFile.
std::optional<Origin> originFromCode(const QString& code) {
    for (int i = 0; i < int(sizeof kOriginCodes / sizeof kOriginCodes[0]); ++i)
        if (code == QLatin1String(kOriginCodes[i])) return Origin(i);
    return std::nullopt;
}

QString originText(Origin origin) {
    return QString::fromLatin1(kOriginTexts[int(origin)]);
}

// Gives the text shown to the user: what happened, to which file, and what can be done about it.
// None gives an empty string.
QString faultMessage(Fault fault, const QString& path, const QString& detail) {
    QString m;
    switch (fault) {
        case Fault::None:
            return QString();
        case Fault::CannotOpen:
            m = QStringLiteral(
                "%1: the preset library cannot be opened; check that its folder "
                "exists and can be written, or give another file with --library");
            break;
        case Fault::NotSqlite:
            m = QStringLiteral(
                "%1 is not a preset library (not an SQLite file); it was left as it "
                "is: move it away, or give another file with --library");
            break;
        case Fault::NotALibrary:
            m = QStringLiteral(
                "%1 is an SQLite file but not a preset library; it was left as it "
                "is: move it away, or give another file with --library");
            break;
        case Fault::Damaged:
            m = QStringLiteral(
                "%1: the preset library is damaged; it was left as it is: "
                "`tovrelctl library repair` moves it aside and keeps what can "
                "still be read");
            break;
        case Fault::NewerSchema:
            m = QStringLiteral(
                "%1 was written by a newer version of the tool set; it was left as "
                "it is: use that version, or give another file with --library");
            break;
        case Fault::ReadOnly:
            m = QStringLiteral(
                "%1: the preset library cannot be written (read-only); check the "
                "permissions of the file and of its folder");
            break;
        case Fault::Locked:
            m = QStringLiteral(
                    "%1: the preset library stayed locked by another program for more "
                    "than ") +
                QString::number(Library::kBusyTimeoutMs / 1000) +
                QStringLiteral(" s; let the other program finish (or close it) and try again");
            break;
        case Fault::DiskFull:
            m = QStringLiteral(
                "%1: the disk that holds the preset library is full; free some "
                "space and try again");
            break;
        case Fault::Other:
            m = QStringLiteral("%1: the preset library could not be used");
            break;
    }
    // The path is filled in before the detail is added, so a %1 inside an error text is not
    // replaced by the path.
    m = m.arg(path);
    if (!detail.isEmpty()) m += QStringLiteral(" (") + detail + QLatin1Char(')');
    return m;
}

// Reserves a connection name without opening anything; open() has to come before the other calls,
// which otherwise return false or an empty result.
Library::Library()
    : connection_(QStringLiteral("tovrel-library-%1").arg(gConnections.fetchAndAddRelaxed(1))) {}

Library::~Library() {
    close();
}

QString Library::defaultPath() {
    // The editor and tovrelctl each have a data folder of their own; the library they share
    // sits beside them, in the tool set's.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Tovrel/library.sqlite");
}

// Recording counts as wanted while the key is missing. record() does not look at this setting, so
// the choice has to be applied by its callers.
bool Library::recordingWanted() {
    // The tool set's settings file (~/.config/Tovrel/tovrel.conf), which the programs share.
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                             QStringLiteral("Tovrel"), QStringLiteral("tovrel"));
    return settings.value(QStringLiteral("library/record"), true).toBool();
}

void Library::setRecordingWanted(bool wanted) {
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tovrel"),
                       QStringLiteral("tovrel"));
    settings.setValue(QStringLiteral("library/record"), wanted);
}

// Returns false so that a caller can leave with `return fail(...)`. The message names path_, which
// open() sets before its first check.
bool Library::fail(Fault fault, const QString& what) {
    fault_ = fault;
    error_ = faultMessage(fault, path_, what);
    return false;
}

bool Library::failQuery(const QSqlQuery& query, const QString& doing) {
    const QSqlError e = query.lastError();
    Fault f = faultOf(e);
    // In a library opened read-only, an error without a clear cause is reported as ReadOnly, whose
    // message says what to check.
    if (f == Fault::ReadOnly || (readOnly_ && f == Fault::Other)) f = Fault::ReadOnly;
    // The driver's text is added for Other alone; the other faults have messages that explain
    // themselves.
    return fail(f, f == Fault::Other ? doing + QStringLiteral(": ") + e.text() : QString());
}

// The false keeps database() from opening the connection, which it would do by default: a mere
// question must not change the state.
bool Library::isOpen() const {
    return QSqlDatabase::contains(connection_) &&
           QSqlDatabase::database(connection_, false).isOpen();
}

void Library::close() {
    if (!QSqlDatabase::contains(connection_)) return;
    {
        // The block ends `db` before removeDatabase, which expects that no handle to the
        // connection is still in use. After it, isOpen() is false and the name is free for the
        // next open().
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

// The checks go from the harmless to the lasting: the raw header, the layout number, the journal,
// then the layout update. A file refused on the way is thus left before the steps that would
// rewrite it. On failure the connection is closed, and fault_ and error_ tell why.
bool Library::open(const QString& path) {
    // Makes it possible to open another file with the same object; the connection name can be
    // registered just once.
    close();
    path_ = path;
    fault_ = Fault::None;
    error_.clear();
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return fail(Fault::CannotOpen, QStringLiteral("Qt's SQLite driver is not installed"));
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return fail(Fault::CannotOpen, QStringLiteral("not a file"));
    if (const Fault f = headerFault(path); f != Fault::None) return fail(f, QString());
    // The folder is made for a new library alone, so the first start works without any setting up.
    if (!info.exists() && !QDir().mkpath(info.absolutePath()))
        return fail(Fault::CannotOpen, QString());
    // A file or folder that cannot be written is read without changing anything.
    readOnly_ =
        info.exists() && (!info.isWritable() || !QFileInfo(info.absolutePath()).isWritable());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
        db.setDatabaseName(path);
        // The timeout is how long SQLite itself waits for a lock. The read-only flag is added when
        // the file or its folder cannot be written.
        db.setConnectOptions(
            QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1%2")
                .arg(kBusyTimeoutMs)
                .arg(readOnly_ ? QStringLiteral(";QSQLITE_OPEN_READONLY") : QString()));
        if (!db.open()) {
            fault_ = faultOf(db.lastError());
            // At this point an unknown error means the file did not open, and CannotOpen gives
            // better advice than the general message.
            if (fault_ == Fault::Other) fault_ = Fault::CannotOpen;
            error_ = faultMessage(fault_, path_, db.lastError().text());
            close();
            return false;
        }
    }
    QSqlQuery q(QSqlDatabase::database(connection_));
    // The layout number and whether anything is in the file, read at one moment: another
    // program may be making the library meanwhile.
    if (!execWaiting(q, QStringLiteral("SELECT user_version, (SELECT count(*) FROM sqlite_master)"
                                       " FROM pragma_user_version")) ||
        !q.next()) {
        failQuery(q, QStringLiteral("reading its layout"));
        close();
        return false;
    }
    // Layout 0 with nothing in the file is a new library; 0 with tables is somebody else's
    // database, since createOrMigrate numbers the layout in the same transaction that makes the
    // tables.
    const int version = q.value(0).toInt();
    const int tables = q.value(1).toInt();
    if (version < 0) {  // no layout of ours was ever numbered so
        fail(Fault::NotALibrary, QStringLiteral("layout %1").arg(version));
        close();
        return false;
    }
    // A newer layout may hold things this code would not keep, so the file is not used, not even
    // for reading.
    if (version > kSchema) {
        fail(Fault::NewerSchema,
             QStringLiteral("layout %1; this version reads up to %2").arg(version).arg(kSchema));
        close();
        return false;
    }
    if (version == 0 && tables != 0) {  // only a file with nothing in it becomes a library
        fail(Fault::NotALibrary, QString());
        close();
        return false;
    }
    // Ends the SELECT: while it is active it holds a read on the file, which stands in the way of
    // the switch to WAL.
    q.finish();
    if (!readOnly_) {
        QSqlQuery setup(QSqlDatabase::database(connection_));
        // WAL lets a reader and a writer work at once (the editor and tovrelctl); the busy
        // timeout makes a writer wait for another instead of failing. Turning a file to WAL
        // writes its header: a file with anything in it is checked first, so that a damaged
        // one is refused as it was.
        if (!execWaiting(setup, QStringLiteral("PRAGMA journal_mode")) || !setup.next()) {
            failQuery(setup, QStringLiteral("reading its journal"));
            close();
            return false;
        }
        const bool wal =
            setup.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
        setup.finish();
        // WAL mode is stored in the file, so this check, which reads the whole database, is
        // normally paid once and not at each start. A file of size 0 has nothing to check.
        if (!wal && QFileInfo(path).size() > 0) {
            // quick_check answers with the single row "ok" or with a list of findings, the first
            // of which becomes the detail of the message.
            if (!execWaiting(setup, QStringLiteral("PRAGMA quick_check")) || !setup.next() ||
                setup.value(0).toString() != QLatin1String("ok")) {
                fail(Fault::Damaged, setup.lastError().isValid() ? setup.lastError().text()
                                                                 : setup.value(0).toString());
                close();
                return false;
            }
            setup.finish();
        }
        // The journal mode stays with the file, while the other two hold for this connection and
        // have to be set at each open. foreign_keys must come before a transaction begins, as
        // SQLite ignores it inside one; without it the REFERENCES and ON DELETE rules of the
        // tables have no effect. With WAL, synchronous=NORMAL may lose the last commits in a power
        // cut but keeps the database consistent.
        for (const char* pragma :
             {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA foreign_keys=ON"}) {
            if (!execWaiting(setup, QString::fromLatin1(pragma))) {
                failQuery(setup, QStringLiteral("setting it up"));
                close();
                return false;
            }
        }
    }
    // `version` may be out of date by now; createOrMigrate reads it again once it holds the write
    // lock.
    if (version < kSchema) {
        // Older layouts lack columns that the queries name, so the file cannot be used without the
        // update, not even for reading.
        if (readOnly_) {
            fail(Fault::ReadOnly,
                 version == 0 ? QString() : QStringLiteral("its older layout needs an update"));
            close();
            return false;
        }
        if (!createOrMigrate(version)) {
            close();
            return false;
        }
    }
    return true;
}

// Takes the file from `version` to kSchema in one transaction, with the new number in it: either
// the whole way is kept or the file stays in its old layout.
bool Library::createOrMigrate(int version) {
    QSqlDatabase db = QSqlDatabase::database(connection_);
    if (version > 0) {
        // Never change an older file without a copy of it: a consistent one, through SQLite.
        const QString copy =
            path_ +
            QStringLiteral(".layout%1-%2")
                .arg(version)
                .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
        // SQLite does not run VACUUM inside a transaction, so the copy comes before begin(). For
        // layout 1 its name is the library's path, then ".layout1-" and the local date and time.
        QSqlQuery vacuum(db);
        vacuum.prepare(QStringLiteral("VACUUM INTO ?"));
        vacuum.addBindValue(copy);
        // VACUUM INTO refuses a target that already has content. A copy under this name stems from
        // the same second and the same layout, so it is kept and no new one is made.
        if (!QFileInfo::exists(copy) && !vacuum.exec())
            return failQuery(vacuum,
                             QStringLiteral("copying it aside before its update to ") + copy);
    }
    if (!begin()) return false;
    QSqlQuery q(db);
    // Another program may have done it meanwhile.
    if (!execWaiting(q, QStringLiteral("PRAGMA user_version")) || !q.next()) {
        failQuery(q, QStringLiteral("reading its layout"));
        rollback();
        return false;
    }
    // If another program has finished the update meanwhile, this is kSchema: no step runs, the
    // number is not written again, and the commit ends an empty transaction.
    const int current = q.value(0).toInt();
    if (current < 0 || current > kSchema) {  // changed meanwhile to what this version cannot use
        fail(current < 0 ? Fault::NotALibrary : Fault::NewerSchema,
             QStringLiteral("layout %1").arg(current));
        rollback();
        return false;
    }
    // From layout 1, kSteps[1] alone runs and adds the trashed column; from 0, both steps run in
    // turn.
    for (int step = current; step < kSchema; ++step) {
        // Qt's SQLite driver runs one statement per call, hence the split. It knows nothing of
        // SQL, so a step must not hold a semicolon inside a text or a trigger body.
        for (const QString& statement :
             QString::fromLatin1(kSteps[step]).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (!q.exec(statement)) {
                failQuery(q, QStringLiteral("updating its layout"));
                rollback();
                return false;
            }
        }
    }
    if (current < kSchema && !q.exec(QStringLiteral("PRAGMA user_version=%1").arg(kSchema))) {
        failQuery(q, QStringLiteral("updating its layout"));
        rollback();
        return false;
    }
    return commit();
}

bool Library::begin() {
    // IMMEDIATE: take the write lock (waiting up to the busy timeout) before reading, so that a
    // transaction never has to give up half way because another wrote meanwhile.
    QSqlQuery q(QSqlDatabase::database(connection_));
    // After true, the caller owes one commit() or rollback(); SQLite does not nest transactions,
    // so a begin() left open would make the next one fail.
    if (!execWaiting(q, QStringLiteral("BEGIN IMMEDIATE")))
        return failQuery(q, QStringLiteral("starting a change"));
    return true;
}

bool Library::commit() {
    QSqlQuery q(QSqlDatabase::database(connection_));
    // A COMMIT that fails may leave the transaction open, so it is rolled back here and callers
    // need not clean up after a false.
    if (q.exec(QStringLiteral("COMMIT"))) return true;
    failQuery(q, QStringLiteral("keeping a change"));
    rollback();
    return false;
}

void Library::rollback() {
    QSqlQuery q(QSqlDatabase::database(connection_));
    // The result is left out of account: after some errors SQLite has already rolled back by
    // itself and this statement fails. fault_ is not touched, so the first cause stays on record.
    q.exec(QStringLiteral("ROLLBACK"));
}

// Stores a batch as a whole or not at all. For each item the contents are found or added, then a
// preset is found or made, then a version joins the two, and for controller traffic the slot's
// state follows. The order matters, as the later rows refer to the ids of the earlier ones.
bool Library::record(const std::vector<Recording>& items, std::vector<Recorded>* done) {
    if (!isOpen()) return false;
    if (readOnly_) return fail(Fault::ReadOnly, QString());
    // Checked for the whole batch before begin(), so an item without a body turns it down before
    // the write lock is taken.
    for (const Recording& r : items)
        if (r.contents.body.isEmpty())
            return fail(Fault::Other, QStringLiteral("a preset the model cannot store: ") +
                                          r.contents.unsendable.join(QStringLiteral(", ")));
    if (!begin()) return false;
    QSqlDatabase db = QSqlDatabase::database(connection_);
    // Prepared once and run for each item. Binding starts again at the first placeholder after
    // each exec, so the values must be added in the order of the question marks.
    QSqlQuery findContents(db), addContents(db), ofPreset(db), findPreset(db), addPreset(db),
        addVersion(db), touch(db), findSlot(db), seeSlot(db), setSlot(db), lastContents(db);
    findContents.prepare(QStringLiteral("SELECT id FROM contents WHERE fingerprint = ?"));
    addContents.prepare(
        QStringLiteral("INSERT INTO contents (model, fingerprint, body) VALUES (?, ?, ?)"));
    ofPreset.prepare(QStringLiteral("SELECT id FROM presets WHERE id = ? AND model = ?"));
    // Of the presets that have held these contents, one outside the trash comes first, since
    // trashed is 0 or 1, and among those the one with the newest version.
    findPreset.prepare(QStringLiteral(
        "SELECT v.preset FROM versions v JOIN presets p ON p.id = v.preset WHERE v.contents = ?"
        " ORDER BY p.trashed, v.id DESC LIMIT 1"));
    addPreset.prepare(
        QStringLiteral("INSERT INTO presets (model, name, changed) VALUES (?, ?, ?)"));
    lastContents.prepare(
        QStringLiteral("SELECT contents FROM versions WHERE preset = ? ORDER BY id DESC LIMIT 1"));
    addVersion.prepare(QStringLiteral(
        "INSERT INTO versions (preset, contents, time, origin, device, port, slot, file)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    touch.prepare(QStringLiteral("UPDATE presets SET changed = ? WHERE id = ?"));
    findSlot.prepare(
        QStringLiteral("SELECT contents FROM slots WHERE device = ? AND port = ? AND slot = ?"));
    seeSlot.prepare(
        QStringLiteral("UPDATE slots SET seen = ? WHERE device = ? AND port = ? AND slot = ?"));
    setSlot.prepare(
        QStringLiteral("INSERT OR REPLACE INTO slots (device, port, slot, contents, since, seen)"
                       " VALUES (?, ?, ?, ?, ?, ?)"));
    // Notes the cause, then undoes the batch; use it for a failure at any point after begin().
    const auto failed = [&](QSqlQuery& q) {
        failQuery(q, QStringLiteral("recording a version"));
        rollback();
        return false;
    };
    std::vector<Recorded> out;
    // One time for the whole batch, so presets recorded together sort together.
    const qint64 time = now();
    for (const Recording& r : items) {
        Recorded rec;
        const QString model = QString::fromLatin1(models::describe(r.contents.model).text);
        // The fingerprint is the identity of the contents: equal ones share a row, which the
        // UNIQUE column enforces. Rows added earlier in this batch are found as well, so two equal
        // items store one body.
        findContents.addBindValue(QString::fromLatin1(r.contents.fingerprint));
        if (!findContents.exec()) return failed(findContents);
        qint64 contents = 0;
        if (findContents.next()) {
            contents = findContents.value(0).toLongLong();
            rec.knownContents = true;
        } else {
            addContents.addBindValue(model);
            addContents.addBindValue(QString::fromLatin1(r.contents.fingerprint));
            addContents.addBindValue(r.contents.body);
            if (!addContents.exec()) return failed(addContents);
            contents = addContents.lastInsertId().toLongLong();
        }
        // Resets the statement so that it holds no open result when it is next used.
        findContents.finish();
        // 0 or less means that the caller names no preset. An id that does not exist or belongs to
        // another model is not an error: rec.preset stays 0 and the search below decides.
        if (r.preset > 0) {
            ofPreset.addBindValue(r.preset);
            ofPreset.addBindValue(model);
            if (!ofPreset.exec()) return failed(ofPreset);
            if (ofPreset.next()) rec.preset = r.preset;
            ofPreset.finish();
        }
        // Contents just added cannot have a version yet, so there is nothing to search. Known
        // contents may have none either, for instance when a slot alone still refers to them after
        // the trash was emptied; then a new preset is made.
        if (rec.preset == 0 && rec.knownContents) {
            findPreset.addBindValue(contents);
            if (!findPreset.exec()) return failed(findPreset);
            if (findPreset.next()) rec.preset = findPreset.value(0).toLongLong();
            findPreset.finish();
        }
        bool changed = true;
        if (rec.preset == 0) {
            addPreset.addBindValue(model);
            // Without a name, the model's text stands in, so the preset is not listed blank.
            addPreset.addBindValue(r.name.isEmpty() ? model : r.name);
            addPreset.addBindValue(time);
            if (!addPreset.exec()) return failed(addPreset);
            rec.preset = addPreset.lastInsertId().toLongLong();
            rec.newPreset = true;
        } else {
            lastContents.addBindValue(rec.preset);
            if (!lastContents.exec()) return failed(lastContents);
            // Compares with the newest version alone: after contents 4, 5 and then 4 again, the
            // last one counts as a change.
            changed = !lastContents.next() || lastContents.value(0).toLongLong() != contents;
            lastContents.finish();
        }
        // Written even if the contents are the same, so the history shows each read, write, export
        // and so on. What an unchanged preset does not get is a new `changed` time, which keeps
        // its place in the list.
        addVersion.addBindValue(rec.preset);
        addVersion.addBindValue(contents);
        addVersion.addBindValue(time);
        addVersion.addBindValue(originCode(r.origin));
        addVersion.addBindValue(text(r.where.device));
        addVersion.addBindValue(text(r.where.port));
        addVersion.addBindValue(r.where.slot);
        addVersion.addBindValue(text(r.where.file));
        if (!addVersion.exec()) return failed(addVersion);
        rec.version = addVersion.lastInsertId().toLongLong();
        // A new preset already got this time when it was inserted.
        if (changed && !rec.newPreset) {
            touch.addBindValue(time);
            touch.addBindValue(rec.preset);
            if (!touch.exec()) return failed(touch);
        }
        // Loading, saving, importing, exporting and editing say nothing about what the controller
        // holds, so they leave the slots alone.
        const bool onController =
            r.origin == Origin::ReadFromController || r.origin == Origin::WrittenToController;
        // Without a device name or with a negative slot there is no place to keep the state under;
        // the version is still recorded.
        if (onController && !r.where.device.isEmpty() && r.where.slot >= 0) {
            findSlot.addBindValue(text(r.where.device));
            findSlot.addBindValue(text(r.where.port));
            findSlot.addBindValue(r.where.slot);
            if (!findSlot.exec()) return failed(findSlot);
            const bool same = findSlot.next() && findSlot.value(0).toLongLong() == contents;
            findSlot.finish();
            // `seen` is the last time the slot was looked at, `since` the time its present
            // contents were first met. Contents 7 at times 100 and 200 give since 100, seen 200;
            // contents 9 at 300 then give 300 for both.
            if (same) {
                seeSlot.addBindValue(time);
                seeSlot.addBindValue(text(r.where.device));
                seeSlot.addBindValue(text(r.where.port));
                seeSlot.addBindValue(r.where.slot);
                if (!seeSlot.exec()) return failed(seeSlot);
            } else {
                // In the order of the INSERT's columns, with `time` for both since and seen.
                // REPLACE works because device, port and slot form the primary key, so the old row
                // of the slot goes.
                for (const QVariant& v :
                     {QVariant(text(r.where.device)), QVariant(text(r.where.port)),
                      QVariant(r.where.slot), QVariant(contents), QVariant(time), QVariant(time)})
                    setSlot.addBindValue(v);
                if (!setSlot.exec()) return failed(setSlot);
            }
        }
        out.push_back(rec);
    }
    if (!commit()) return false;
    // Filled after the commit, so on failure the caller's vector is unchanged and holds no ids of
    // rows that were undone.
    if (done) *done = std::move(out);
    return true;
}

namespace {

// Reads the columns by position, in the order of kPresetColumns; the two have to be changed
// together. The query must stand on a row.
PresetInfo presetFrom(const QSqlQuery& q) {
    PresetInfo p;
    p.id = q.value(0).toLongLong();
    const models::Descriptor* d = models::byText(q.value(1).toString().toUtf8().constData());
    // A model text that byText does not know is listed as Quibo, so the row still appears with its
    // name and notes; values() refuses such contents.
    p.model = d ? d->model : Model::Quibo;
    p.name = q.value(2).toString();
    p.tags = splitTags(q.value(3).toString());
    p.notes = q.value(4).toString();
    p.trashed = q.value(5).toInt() != 0;
    p.changed = q.value(6).toLongLong();
    p.versions = q.value(7).toInt();
    return p;
}

// Ends after FROM with a space, so that callers can add their WHERE. The version count is worked
// out per row and not stored, so it cannot go out of step.
const char* const kPresetColumns =
    "SELECT p.id, p.model, p.name, p.tags, p.notes, p.trashed, p.changed,"
    " (SELECT count(*) FROM versions v WHERE v.preset = p.id) FROM presets p ";

}  // namespace

// Newest change first. An empty result can also mean a failure, in which case fault_ and error_
// are set; a closed library gives an empty list without setting them.
std::vector<PresetInfo> Library::list(const Filter& filter) {
    std::vector<PresetInfo> out;
    if (!isOpen()) return out;
    QSqlQuery q(QSqlDatabase::database(connection_));
    // Rows are read once from front to back, so Qt need not keep the earlier ones.
    q.setForwardOnly(true);
    // Filters that are not set are switched off inside the SQL by the (? = '' OR ...) form, so one
    // fixed statement serves every combination. The price is that such a value is bound twice.
    q.prepare(
        QString::fromLatin1(kPresetColumns) +
        QStringLiteral("WHERE p.trashed = ? AND (? = '' OR p.model = ?)"
                       " AND (? = '' OR p.name LIKE ? ESCAPE '\\' OR p.tags LIKE ? ESCAPE '\\'"
                       " OR p.notes LIKE ? ESCAPE '\\')"
                       " AND (? = '' OR instr(p.tags, ?) > 0)"
                       " ORDER BY p.changed DESC, p.id DESC LIMIT ?"));
    const QString model =
        filter.model ? QString::fromLatin1(models::describe(*filter.model).text) : QString();
    const QString search = filter.search.trimmed();
    const QString like = likePattern(search);
    const QString tag = filter.tag.trimmed();
    // Ten values for ten placeholders, in their order. The tag is looked for between commas,
    // "bass" as ",bass,", which matches whole tags and minds the case; LIKE in the search ignores
    // the case of ASCII letters. SQLite takes a negative limit as no limit.
    for (const QVariant& v :
         {QVariant(filter.trashed ? 1 : 0), QVariant(text(model)), QVariant(text(model)),
          QVariant(text(search)), QVariant(like), QVariant(like), QVariant(like),
          QVariant(text(tag)), QVariant(QLatin1Char(',') + tag + QLatin1Char(',')),
          QVariant(filter.limit)})
        q.addBindValue(v);
    if (!q.exec()) {
        failQuery(q, QStringLiteral("listing presets"));
        return out;
    }
    while (q.next()) out.push_back(presetFrom(q));
    return out;
}

// Finds trashed presets too. Both an unknown id and a failed query give nullopt, but the failed
// query alone sets the fault.
std::optional<PresetInfo> Library::preset(qint64 id) {
    if (!isOpen()) return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(connection_));
    q.prepare(QString::fromLatin1(kPresetColumns) + QStringLiteral("WHERE p.id = ?"));
    q.addBindValue(id);
    if (!q.exec()) {
        failQuery(q, QStringLiteral("reading a preset"));
        return std::nullopt;
    }
    if (!q.next()) return std::nullopt;
    return presetFrom(q);
}

// Oldest version first, by id, because versions recorded in one batch share their time.
std::vector<VersionInfo> Library::history(qint64 id) {
    std::vector<VersionInfo> out;
    if (!isOpen()) return out;
    QSqlQuery q(QSqlDatabase::database(connection_));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral(
        "SELECT v.id, v.contents, c.fingerprint, v.time, v.origin, v.device, v.port, v.slot,"
        " v.file FROM versions v JOIN contents c ON c.id = v.contents WHERE v.preset = ?"
        " ORDER BY v.id"));
    q.addBindValue(id);
    if (!q.exec()) {
        failQuery(q, QStringLiteral("reading a history"));
        return out;
    }
    while (q.next()) {
        VersionInfo v;
        v.id = q.value(0).toLongLong();
        // Counted from 1 while reading and not stored. The id is what identifies a version; the
        // number is its place in this preset's history.
        v.number = int(out.size()) + 1;
        v.contents = q.value(1).toLongLong();
        v.fingerprint = q.value(2).toString().toLatin1();
        v.time = q.value(3).toLongLong();
        v.origin = originFromCode(q.value(4).toString()).value_or(Origin::LoadedFromFile);
        v.where.device = q.value(5).toString();
        v.where.port = q.value(6).toString();
        v.where.slot = q.value(7).toInt();
        v.where.file = q.value(8).toString();
        out.push_back(v);
    }
    return out;
}

// The body is decoded by the rules of the model stored beside it. `model` is set on success alone;
// an unknown id, an unknown model or a body that valuesOf turns down returns false without a new
// fault.
bool Library::values(qint64 contentsId, Model& model, PresetValues& values) {
    if (!isOpen()) return false;
    QSqlQuery q(QSqlDatabase::database(connection_));
    q.prepare(QStringLiteral("SELECT model, body FROM contents WHERE id = ?"));
    q.addBindValue(contentsId);
    if (!q.exec()) return failQuery(q, QStringLiteral("reading contents"));
    if (!q.next()) return false;
    const models::Descriptor* d = models::byText(q.value(0).toString().toUtf8().constData());
    if (!d || !valuesOf(d->model, q.value(1).toByteArray(), values)) return false;
    model = d->model;
    return true;
}

// An empty device or port stands for all of them, so two empty texts list everything known.
std::vector<SlotInfo> Library::slotStates(const QString& device, const QString& port) {
    std::vector<SlotInfo> out;
    if (!isOpen()) return out;
    QSqlQuery q(QSqlDatabase::database(connection_));
    q.prepare(
        QStringLiteral("SELECT device, port, slot, contents, since, seen FROM slots"
                       " WHERE (? = '' OR device = ?) AND (? = '' OR port = ?)"
                       " ORDER BY device, port, slot"));
    for (const QVariant& v : {QVariant(text(device)), QVariant(text(device)), QVariant(text(port)),
                              QVariant(text(port))})
        q.addBindValue(v);
    if (!q.exec()) {
        failQuery(q, QStringLiteral("reading the slots"));
        return out;
    }
    while (q.next())
        out.push_back(SlotInfo{q.value(0).toString(), q.value(1).toString(), q.value(2).toInt(),
                               q.value(3).toLongLong(), q.value(4).toLongLong(),
                               q.value(5).toLongLong()});
    return out;
}

// The new time in `changed` brings the preset to the top of list(). Spaces around the name are cut
// off, and an empty name is accepted.
bool Library::rename(qint64 id, const QString& name) {
    if (!isOpen()) return false;
    if (readOnly_) return fail(Fault::ReadOnly, QString());
    if (!begin()) return false;
    QSqlQuery q(QSqlDatabase::database(connection_));
    q.prepare(QStringLiteral("UPDATE presets SET name = ?, changed = ? WHERE id = ?"));
    q.addBindValue(text(name.trimmed()));
    q.addBindValue(now());
    q.addBindValue(id);
    // An unknown id is no SQL error, it just changes no row. That case returns false as well, but
    // leaves the fault as it was, because there is no driver error to report.
    if (!q.exec() || q.numRowsAffected() != 1) {
        if (q.lastError().isValid()) failQuery(q, QStringLiteral("renaming"));
        rollback();
        return false;
    }
    return commit();
}

// Replaces the whole set of tags; an empty list clears it.
bool Library::setTags(qint64 id, const QStringList& tags) {
    if (!isOpen()) return false;
    QStringList clean;
    for (const QString& t : tags) {
        const QString s = t.trimmed();
        // The comma separates tags in the stored text, so one inside a tag would come back as two.
        // It is refused before anything is written.
        if (s.contains(QLatin1Char(',')))
            return fail(Fault::Other, QStringLiteral("a tag may not hold a comma: ") + s);
        // The first of equal tags is kept, with case making a difference: " live", "live" and ""
        // leave one tag and are stored as ",live,".
        if (!s.isEmpty() && !clean.contains(s)) clean << s;
    }
    if (readOnly_) return fail(Fault::ReadOnly, QString());
    if (!begin()) return false;
    QSqlQuery q(QSqlDatabase::database(connection_));
    q.prepare(QStringLiteral("UPDATE presets SET tags = ?, changed = ? WHERE id = ?"));
    q.addBindValue(text(joinTags(clean)));
    q.addBindValue(now());
    q.addBindValue(id);
    if (!q.exec() || q.numRowsAffected() != 1) {
        if (q.lastError().isValid()) failQuery(q, QStringLiteral("tagging"));
        rollback();
        return false;
    }
    return commit();
}

// Unlike a name, the notes are stored as typed, with their spaces and line breaks.
bool Library::setNotes(qint64 id, const QString& notes) {
    if (!isOpen()) return false;
    if (readOnly_) return fail(Fault::ReadOnly, QString());
    if (!begin()) return false;
    QSqlQuery q(QSqlDatabase::database(connection_));
    q.prepare(QStringLiteral("UPDATE presets SET notes = ?, changed = ? WHERE id = ?"));
    q.addBindValue(text(notes));
    q.addBindValue(now());
    q.addBindValue(id);
    if (!q.exec() || q.numRowsAffected() != 1) {
        if (q.lastError().isValid()) failQuery(q, QStringLiteral("writing notes"));
        rollback();
        return false;
    }
    return commit();
}

// Serves both ways, into the trash and back, for the whole list or not at all. Unlike rename(), it
// passes over unknown ids silently.
bool Library::setTrashed(const std::vector<qint64>& ids, bool trashed) {
    if (!isOpen()) return false;
    if (readOnly_) return fail(Fault::ReadOnly, QString());
    if (!begin()) return false;
    QSqlQuery q(QSqlDatabase::database(connection_));
    q.prepare(QStringLiteral("UPDATE presets SET trashed = ?, changed = ? WHERE id = ?"));
    // The same time for the batch; as `changed` is updated too, the presets trashed last come
    // first in the trash's list.
    const qint64 time = now();
    for (qint64 id : ids) {
        q.addBindValue(trashed ? 1 : 0);
        q.addBindValue(time);
        q.addBindValue(id);
        if (!q.exec()) {
            failQuery(q, QStringLiteral("moving to the trash"));
            rollback();
            return false;
        }
    }
    return commit();
}

// Deletes for good. Presets outside the trash keep their versions and contents, even where a
// trashed preset shared those contents.
bool Library::emptyTrash() {
    if (!isOpen()) return false;
    if (readOnly_) return fail(Fault::ReadOnly, QString());
    if (!begin()) return false;
    QSqlQuery q(QSqlDatabase::database(connection_));
    // The order follows the references: versions point to presets and contents, so they go first,
    // and contents go last, once it is known which ones nobody uses. Those a slot still refers to
    // are kept, or the foreign key would refuse the deletion and slotStates() would lose its
    // target.
    for (const char* sql :
         {"DELETE FROM versions WHERE preset IN (SELECT id FROM presets WHERE trashed = 1)",
          "DELETE FROM presets WHERE trashed = 1",
          "DELETE FROM contents WHERE id NOT IN (SELECT contents FROM versions)"
          " AND id NOT IN (SELECT contents FROM slots)"}) {
        if (!q.exec(QString::fromLatin1(sql))) {
            failQuery(q, QStringLiteral("emptying the trash"));
            rollback();
            return false;
        }
    }
    return commit();
}

// Presets in the trash are counted too. A closed library or a failed query returns the fresh
// Counts without setting a fault.
Library::Counts Library::counts() {
    Counts c;
    if (!isOpen()) return c;
    QSqlQuery q(QSqlDatabase::database(connection_));
    if (q.exec(QStringLiteral("SELECT (SELECT count(*) FROM presets), (SELECT count(*) FROM "
                              "versions), (SELECT count(*) FROM contents)")) &&
        q.next()) {
        c.presets = q.value(0).toLongLong();
        c.versions = q.value(1).toLongLong();
        c.contents = q.value(2).toLongLong();
    }
    return c;
}

}  // namespace tovrel::library

// SPDX-License-Identifier: GPL-3.0-or-later
// Mending a damaged library: the file goes aside under a dated name, untouched, and a new one
// takes its place with every row SQLite can still read from it.
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include "core/library/Library.h"

namespace tovrel::library {

namespace {

// The tables in the order their rows can go in (what a row refers to goes first), with the
// columns kept. A column missing from an older layout is read as its default.
struct Table {
    const char* name;
    const char* columns;  // as read from the damaged file
    const char* insert;   // into the new one
};
const Table kTables[] = {
    {"contents", "id, model, fingerprint, body",
     "INSERT INTO contents (id, model, fingerprint, body) VALUES (?, ?, ?, ?)"},
    {"presets", "id, model, name, tags, notes, changed, trashed",
     "INSERT INTO presets (id, model, name, tags, notes, changed, trashed)"
     " VALUES (?, ?, ?, ?, ?, ?, ?)"},
    {"versions", "id, preset, contents, time, origin, device, port, slot, file",
     "INSERT INTO versions (id, preset, contents, time, origin, device, port, slot, file)"
     " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"},
    {"slots", "rowid, device, port, slot, contents, since, seen",
     "INSERT INTO slots (device, port, slot, contents, since, seen) VALUES (?, ?, ?, ?, ?, ?)"},
};

// Whether the file opens as a library and SQLite finds nothing wrong in it.
bool sound(const QString& path, Fault& fault, QString& why) {
    Library probe;
    if (!probe.open(path)) {
        fault = probe.fault();
        why = probe.error();
        return false;
    }
    probe.close();
    const QString name = QStringLiteral("tovrel-library-check");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.exec(QStringLiteral("PRAGMA quick_check")) && q.next() &&
                 q.value(0).toString() == QLatin1String("ok");
            if (!ok) why = q.lastError().isValid() ? q.lastError().text() : q.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    fault = ok ? Fault::None : Fault::Damaged;
    return ok;
}

}  // namespace

bool Library::repair(const QString& path, QString& report, bool& wasSound) {
    wasSound = false;
    if (!QFileInfo::exists(path)) {
        report = path + QStringLiteral(": there is no library there");
        return false;
    }
    Fault fault = Fault::None;
    QString why;
    if (sound(path, fault, why)) {
        wasSound = true;
        report = path + QStringLiteral(" is sound; nothing was changed");
        return true;
    }
    // Only damage is mended here: a newer layout, a lock or a read-only file are not damage,
    // and the file stays where it is.
    if (fault != Fault::Damaged && fault != Fault::NotSqlite && fault != Fault::Other) {
        report = why;
        return false;
    }
    const QString aside = path + QStringLiteral(".damaged-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (QFileInfo::exists(aside) || !QFile::rename(path, aside)) {
        report = path + QStringLiteral(": could not be moved aside to ") + aside +
                 QStringLiteral("; nothing was changed");
        return false;
    }
    for (const char* side : {"-wal", "-shm"})
        if (QFileInfo::exists(path + QLatin1String(side)))
            QFile::rename(path + QLatin1String(side), aside + QLatin1String(side));

    Library fresh;
    if (!fresh.open(path)) {
        report = path + QStringLiteral(" was moved aside to ") + aside +
                 QStringLiteral(", but no new library could be made: ") + fresh.error();
        return false;
    }
    const QString oldName = QStringLiteral("tovrel-library-damaged");
    QStringList kept;
    {
        QSqlDatabase old = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), oldName);
        old.setDatabaseName(aside);
        old.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        old.open();
        QSqlDatabase db = QSqlDatabase::database(fresh.connection_);
        fresh.begin();
        for (const Table& t : kTables) {
            QSqlQuery read(old), write(db);
            write.prepare(QString::fromLatin1(t.insert));
            QString columns = QString::fromLatin1(t.columns);
            // An older layout's presets have no trash flag.
            if (!read.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE rowid > ? ORDER BY rowid")
                                  .arg(columns, QLatin1String(t.name))))
                columns.replace(QStringLiteral(", trashed"), QStringLiteral(", 0"));
            qint64 good = 0, lost = 0, last = -1;
            int misses = 0;
            // Walk the rows from the last one read; where a row cannot be read, step past it.
            while (misses < 1000) {
                read.prepare(
                    QStringLiteral("SELECT %1, rowid FROM %2 WHERE rowid > ? ORDER BY rowid")
                        .arg(columns, QLatin1String(t.name)));
                read.addBindValue(last);
                if (!read.exec()) {
                    ++misses;
                    ++last;
                    continue;
                }
                bool moved = false;
                while (read.next()) {
                    moved = true;
                    misses = 0;
                    const int n = read.record().count() - 1;
                    last = read.value(n).toLongLong();
                    const bool slotRows = QLatin1String(t.name) == QLatin1String("slots");
                    for (int i = slotRows ? 1 : 0; i < n; ++i) write.addBindValue(read.value(i));
                    if (write.exec())
                        ++good;
                    else
                        ++lost;
                }
                if (!read.lastError().isValid()) break;  // the end of the table
                if (!moved) ++last;
                ++misses;
            }
            kept << QStringLiteral("%1 %2").arg(good).arg(QLatin1String(t.name));
            if (lost)
                kept.last() += QStringLiteral(" (%1 that refer to lost rows dropped)").arg(lost);
        }
        fresh.commit();
        old.close();
    }
    QSqlDatabase::removeDatabase(oldName);
    report = path + QStringLiteral(" was damaged (") + why +
             QStringLiteral(").\nIt was moved to ") + aside +
             QStringLiteral(", untouched.\nThe new library keeps what could be read: ") +
             kept.join(QStringLiteral(", ")) + QLatin1Char('.');
    return true;
}

}  // namespace tovrel::library

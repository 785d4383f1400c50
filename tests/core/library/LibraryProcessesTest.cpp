// SPDX-License-Identifier: GPL-3.0-or-later
// The library shared by programs: two writing at once lose nothing and never give up on a
// lock, and a program killed in the middle of a bulk import leaves a sound file that holds
// every transaction it finished.
#include <gtest/gtest.h>

#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include "core/library/Library.h"

using namespace tovrel::library;

namespace {

const QString kWriter = QStringLiteral(TOVREL_BIN_DIR "/library_writer");

void startWriter(QProcess& p, const QString& file, const QString& tag, int count, int batch) {
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(kWriter, {file, tag, QString::number(count), QString::number(batch)});
}

// The names of the presets in the library.
QSet<QString> names(Library& lib) {
    QSet<QString> out;
    for (const PresetInfo& p : lib.list(Filter{})) out.insert(p.name);
    return out;
}

QString integrity(const QString& file) {
    QString result;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next())
                result = q.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return result;
}

TEST(LibraryProcesses, TwoWritingAtOnceLoseNothing) {
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/library.sqlite");
    QProcess a, b;
    startWriter(a, file, QStringLiteral("left"), 1000, 1);
    startWriter(b, file, QStringLiteral("right"), 1000, 1);
    ASSERT_TRUE(a.waitForFinished(-1) && b.waitForFinished(-1));
    for (QProcess* p : {&a, &b}) {
        const QString err = QString::fromLocal8Bit(p->readAllStandardError());
        EXPECT_EQ(p->exitCode(), 0) << err.toStdString();
        EXPECT_FALSE(err.contains(QStringLiteral("locked"))) << err.toStdString();
    }
    Library lib;
    ASSERT_TRUE(lib.open(file)) << lib.error().toStdString();
    const QSet<QString> kept = names(lib);
    for (const char* tag : {"left", "right"})
        for (int i = 0; i < 1000; ++i)
            ASSERT_TRUE(kept.contains(QStringLiteral("%1 %2").arg(QLatin1String(tag)).arg(i)))
                << tag << " " << i;
    EXPECT_EQ(lib.counts().versions, 2000);
}

TEST(LibraryProcesses, AKillInTheMiddleOfAnImportKeepsEveryFinishedTransaction) {
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/library.sqlite");
    QProcess w;
    startWriter(w, file, QStringLiteral("bulk"), 100000, 25);
    // Wait for a few transactions, then kill it without warning while it writes the next.
    int committed = 0;
    while (committed < 200 && w.waitForReadyRead(-1)) {
        while (w.canReadLine()) {
            const QByteArray line = w.readLine().trimmed();
            if (line.startsWith("committed ")) committed = line.mid(10).toInt();
        }
    }
    ASSERT_GE(committed, 200);
    w.kill();  // SIGKILL
    ASSERT_TRUE(w.waitForFinished(-1));
    // Lines printed after the last read were committed too.
    for (const QByteArray& line : w.readAllStandardOutput().split('\n'))
        if (line.startsWith("committed ")) committed = line.mid(10).toInt();
    EXPECT_EQ(w.exitStatus(), QProcess::CrashExit);

    EXPECT_EQ(integrity(file), QStringLiteral("ok"));
    Library lib;
    ASSERT_TRUE(lib.open(file)) << lib.error().toStdString();
    const QSet<QString> kept = names(lib);
    for (int i = 0; i < committed; ++i)
        ASSERT_TRUE(kept.contains(QStringLiteral("bulk %1").arg(i))) << i;
    // Whole transactions only: what is there beyond is a finished batch, never part of one.
    EXPECT_EQ(kept.size() % 25, 0);
    const Library::Counts c = lib.counts();
    EXPECT_EQ(c.versions, c.presets);
    EXPECT_EQ(c.contents, c.presets);
}

}  // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop conventions of the windowed programs, on a home folder of the test's own.
#include <signal.h>

#include <QDialog>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "desktop/Desktop.h"

using namespace tovrel;

class DesktopTest : public QObject {
    Q_OBJECT
    QTemporaryDir home_;

private slots:
    void initTestCase() {
        QVERIFY(home_.isValid());
        qputenv("HOME", home_.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (home_.path() + "/.config").toLocal8Bit());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           home_.path() + "/.config");
    }

    // The first dialog starts in the documents folder (the home folder where there is none),
    // later ones where the user last chose a file; each program keeps its own.
    void dialogFoldersStartInDocumentsThenInTheLastFolder() {
        const QString home = home_.path(), documents = home + "/Documents";
        QCOMPARE(dialogFolder("editor"), home);
        QVERIFY(QDir().mkpath(documents));
        QCOMPARE(dialogFolder("editor"), documents);

        QVERIFY(QDir().mkpath(home + "/presets"));
        rememberDialogFolder("editor", home + "/presets/live.bin");
        QCOMPARE(dialogFolder("editor"), home + "/presets");
        QCOMPARE(dialogFolder("updater"), documents);
        rememberDialogFolder("editor", QString());  // a cancelled dialog
        QCOMPARE(dialogFolder("editor"), home + "/presets");

        // Remembered across runs (a fresh settings object reads the file).
        QSettings again(QSettings::NativeFormat, QSettings::UserScope, "Tovrel", "tovrel");
        QCOMPARE(again.value("editor/dialogFolder").toString(), home + "/presets");

        // A folder that has gone since: the documents folder again.
        QVERIFY(QDir(home + "/presets").removeRecursively());
        QCOMPARE(dialogFolder("editor"), documents);
    }

    void windowsComeBackWhereTheyWereLeft() {
        QWidget first;
        first.setGeometry(123, 77, 300, 200);
        first.show();
        QVERIFY(QTest::qWaitForWindowExposed(&first));
        saveWindowPlace(first, "updater");

        QWidget next;
        restoreWindowPlace(next, "updater");
        QCOMPARE(next.geometry(), QRect(123, 77, 300, 200));

        QWidget other;  // nothing remembered: left as it is
        other.setGeometry(5, 6, 70, 80);
        restoreWindowPlace(other, "nobody");
        QCOMPARE(other.geometry(), QRect(5, 6, 70, 80));
    }

    // The working folder first, as the programs always read it; then the installed data
    // folder beside the programs' folder.
    void dataFilesFromTheWorkingFolderThenTheInstalledOne() {
        QTemporaryDir prefix;
        QVERIFY(QDir().mkpath(prefix.path() + "/bin"));
        QVERIFY(QDir().mkpath(prefix.path() + "/share/tovrel"));
        const QString bin = prefix.path() + "/bin";
        const QString installed = prefix.path() + "/share/tovrel/logo.bmp";

        QTemporaryDir work;
        const QString here = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work.path()));
        QCOMPARE(dataFile("logo.bmp", bin), QString());
        QFile(installed).open(QIODevice::WriteOnly);
        QCOMPARE(dataFile("logo.bmp", bin), installed);
        QFile("logo.bmp").open(QIODevice::WriteOnly);
        QCOMPARE(dataFile("logo.bmp", bin), QString("logo.bmp"));
        QVERIFY(QDir::setCurrent(here));
    }

    // SIGTERM closes the windows the usual way, also a modal dialog before the event loop.
    // The command line's --trace wins over TOVREL_TRACE (the menu's way); the last --trace
    // counts; a --trace with no file is noted, not taken for the next argument's absence.
    void traceFileFromTheCommandLineThenTheEnvironment_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("missing");
        QTest::newRow("none") << QStringList{"Skelda"} << ""
                              << "" << false;
        QTest::newRow("environment") << QStringList{"Skelda"} << "/tmp/e"
                                     << "/tmp/e" << false;
        QTest::newRow("option") << QStringList{"Skelda", "--trace", "/tmp/a"} << ""
                                << "/tmp/a" << false;
        QTest::newRow("option wins") << QStringList{"Skelda", "--trace=/tmp/a"} << "/tmp/e"
                                     << "/tmp/a" << false;
        QTest::newRow("last option")
            << QStringList{"Skelda", "--trace", "/tmp/a", "--trace=/tmp/b"} << ""
            << "/tmp/b" << false;
        QTest::newRow("no file") << QStringList{"Skelda", "--trace"} << "/tmp/e"
                                 << "" << true;
        QTest::newRow("empty file") << QStringList{"Skelda", "--trace="} << ""
                                    << "" << true;
    }
    void traceFileFromTheCommandLineThenTheEnvironment() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, environment);
        QFETCH(QString, file);
        QFETCH(bool, missing);
        bool noFile = !missing;
        QCOMPARE(traceFileAsked(arguments, environment, &noFile), file);
        QCOMPARE(noFile, missing);
    }

    void terminateClosesTheWindows() {
        closeWindowsOnTerminate();
        QWidget window;
        window.show();
        QDialog dialog;
        QTimer::singleShot(0, [] { raise(SIGTERM); });
        const int result = dialog.exec();
        QCOMPARE(result, int(QDialog::Rejected));
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 60000);
        QVERIFY(terminateRequested());
    }
};

QTEST_MAIN(DesktopTest)
#include "DesktopTest.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The updater's dialog, offscreen: its controls, the states of its buttons, the notice list and
// the progress bar, with the file dialog and the message boxes replaced by scripted answers.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "common/Version.h"
#include "midi/VirtualMidiBus.h"
#include "sim/Bootloader.h"
#include "sim/SimPeer.h"
#include "updater/CAboutDlg.h"
#include "updater/CSkeldaDlg.h"

using namespace tovrel;

namespace {

// The limit of a wait for what the worker thread brings about (it comes at once unless the
// machine is very busy).
constexpr int kWaitMs = 60000;

// Stands in for the user: it feeds file choices to the dialog and records the boxes shown. The
// callbacks made by seams() hold a pointer to this object, so it must stay in place and outlive
// the dialog; every test declares it before the dialog for that reason.
struct Scripted {
    QStringList files;                     // answers of the open-file dialog, in turn
    QList<QPair<QString, QString>> boxes;  // (title, text) of every message box
    int aboutShown = 0;

    SkeldaSeams seams() {
        SkeldaSeams s;
        // An empty queue returns an empty name, which the dialog takes as a cancelled file choice.
        s.chooseFile = [this](QWidget*) { return files.isEmpty() ? QString() : files.takeFirst(); };
        s.messageBox = [this](QWidget*, const QString& title, const QString& text) {
            boxes.append({title, text});
        };
        s.aboutBox = [this](QWidget* parent) {
            ++aboutShown;
            CAboutDlg about(parent);
            // Queued before exec(), so the modal loop itself runs the accept and returns; without
            // it the test would block on the open box.
            QTimer::singleShot(0, &about, &QDialog::accept);
            about.exec();
        };
        return s;
    }
};

// Builds a firmware image: the data bytes, then a 15-byte trailer of header (5), version digits
// (3), two zero bytes and magic (5). imageFile(1000) is thus 1015 bytes long, and imageFile(0) is
// a trailer alone. The magic must have at least five characters; one other than "Zerix" gives a
// file that the dialog refuses.
QByteArray imageFile(int dataLength, const char* magic = "Zerix") {
    QByteArray f;
    for (int i = 0; i < dataLength; ++i) f.append(char(i * 13 + 1));
    f.append("SKLD\x01", 5);
    // Appended apart from the header because digits straight after \x01 in one literal would be
    // read as part of the hex escape. The dialog shows these three as V1.07.
    f.append("107");
    // The explicit length is needed: without it the append would stop at the first zero byte and
    // add nothing.
    f.append("\0\0", 2);
    f.append(magic, 5);
    return f;
}

// A snapshot of the notice list from top to bottom. Lines caused by the worker arrive later, so a
// test that expects one has to call this again inside a QTRY macro.
QStringList noticeLines(CSkeldaDlg& d) {
    auto* list = qobject_cast<QListWidget*>(d.control(CSkeldaDlg::IdNotices));
    QStringList lines;
    for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
    return lines;
}

// A Quibo on the bus whose loader answers to the images these tests write (header SKLD 01).
// The loader stays with the controller on the bus; the pointer is for looking at it.
const sim::Bootloader* plugLoader(midi::VirtualMidiBus& bus, sim::BootloaderConfig config = {}) {
    config.header = {'S', 'K', 'L', 'D', 0x01};
    auto loader = std::make_unique<sim::Bootloader>(config);
    // Taken before the move: moving the unique_ptr hands over ownership but leaves the loader at
    // the same address, so the returned pointer holds as long as the controller keeps the loader.
    const sim::Bootloader& l = *loader;
    sim::plugIn(bus, sim::Model::Quibo)->addFeature(std::move(loader));
    return &l;
}

}  // namespace

// Each test builds its own clock, bus, script and dialog, in that order, so that the dialog goes
// first on destruction and never outlives what it refers to. Buttons are clicked directly. Message
// boxes are checked right after the click, while effects of the worker thread are waited for with
// QTRY macros.
class SkeldaDlgTest : public QObject {
    Q_OBJECT

private:
    // Shared by all tests of the run and removed with the test object. The tests use different
    // file names so that none overwrites another's image.
    QTemporaryDir dir;
    // Returns the full path. The file is closed on return, so its bytes are on disk before the
    // dialog opens it.
    QString write(const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }
    // The id must belong to a push button: for another control the cast gives null, and the
    // callers use the result unchecked.
    QPushButton* button(CSkeldaDlg& d, int id) { return qobject_cast<QPushButton*>(d.control(id)); }
    QString text(CSkeldaDlg& d, int id) { return qobject_cast<QLineEdit*>(d.control(id))->text(); }

private slots:
    void startState() {
        midi::VirtualClock clock;
        midi::VirtualMidiBus bus(clock);
        Scripted script;
        CSkeldaDlg d(bus, clock, script.seams());
        QCOMPARE(d.windowTitle(), QStringLiteral("Skelda"));
        // The tests address controls by number: 1000 device version, 1001 file version, 1003 Open
        // File, 1004 Auto Start, 1005 file description, 1007 notices, 1008 progress bar.
        for (int id : {1000, 1001, 1003, 1004, 1005, 1007, 1008})
            QVERIFY2(d.control(id), qPrintable(QString::number(id)));
        QCOMPARE(button(d, 1003)->text(), QStringLiteral("Open File"));
        QCOMPARE(button(d, 1004)->text(), QStringLiteral("Auto Start"));
        QVERIFY(!button(d, 1004)->isEnabled());
        QVERIFY(button(d, 1003)->isEnabled());
        for (int id : {1000, 1001, 1005})
            QVERIFY(qobject_cast<QLineEdit*>(d.control(id))->isReadOnly());
        QCOMPARE(noticeLines(d), QStringList{"Please Open a bin file."});
        QStringList labels;
        for (auto* l : d.findChildren<QLabel*>()) labels << l->text();
        for (const char* t : {"Device Firmware Ver:", "File Ver:", "Step 1:", "Step 2:",
                              "File Descripe:", "Pregress:", "Notice:"})
            QVERIFY2(labels.contains(QString::fromUtf8(t)), t);
        // The worker is created by the first file chosen, not with the dialog.
        QVERIFY(!d.worker());
    }

    void cancelCreatesNoWorker() {
        midi::VirtualClock clock;
        midi::VirtualMidiBus bus(clock);
        Scripted script;
        CSkeldaDlg d(bus, clock, script.seams());
        button(d, 1003)->click();
        QVERIFY(!d.worker());
        QVERIFY(script.boxes.isEmpty());
        QCOMPARE(noticeLines(d), QStringList{"Please Open a bin file."});
    }

    void acceptedAndRejectedFiles() {
        midi::VirtualClock clock;
        midi::VirtualMidiBus bus(clock);
        Scripted script;
        CSkeldaDlg d(bus, clock, script.seams());
        const QString bad = write("bad.bin", imageFile(50, "zerix"));
        const QString good = write("good.bin", imageFile(2801));
        const QString empty = write("empty.bin", imageFile(0));
        script.files = QStringList{bad, good, empty, dir.filePath("missing.bin")};

        // A rejected first file still creates the worker.
        button(d, 1003)->click();
        CRunUpgrade* worker = d.worker();
        QVERIFY(worker);
        QCOMPARE(script.boxes.last(), qMakePair(QStringLiteral("Open File"),
                                                QStringLiteral("File can not be accepted!")));
        // The box above is there as soon as the click returns, but this notice comes by way of the
        // worker, so the event loop must run until it appears.
        QTRY_COMPARE_WITH_TIMEOUT(noticeLines(d).last(), QStringLiteral("Open Error!"), kWaitMs);
        QVERIFY(!button(d, 1004)->isEnabled());
        QCOMPARE(text(d, 1001), QString());

        button(d, 1003)->click();
        // Later files reuse the worker made for the first one.
        QCOMPARE(d.worker(), worker);
        QCOMPARE(script.boxes.last(),
                 qMakePair(QStringLiteral("Open File"), QStringLiteral("File Loaded OK!")));
        QVERIFY(button(d, 1004)->isEnabled());
        QCOMPARE(text(d, 1001), QStringLiteral("V1.07"));
        QCOMPARE(text(d, 1005), QStringLiteral("SKLD\x01,V1.07,Firmware,no init"));
        // The trailer is not counted: the file has 2816 bytes, 15 of them trailer.
        QCOMPARE(worker->dataLength, 2801);
        auto* progress = qobject_cast<QProgressBar*>(d.control(1008));
        // The expected maximum fits one step for every 28 data bytes, rounded up: 2801 is 100 * 28
        // + 1, so 101 steps.
        QTRY_COMPARE_WITH_TIMEOUT(progress->maximum(), 101, kWaitMs);
        QCOMPARE(progress->minimum(), 0);
        QStringList lines = noticeLines(d);
        // Only the last three lines are compared, since the refused file before has left its own
        // notices above them.
        QCOMPARE(lines.mid(lines.size() - 3), (QStringList{"File Loaded OK and file path:", good,
                                                           "Please click 'Auto Start'!"}));
        auto accepted = d.image();

        // A trailer-only file: texts shown, refused; the image accepted before stays whole, but
        // Auto Start is disarmed: it would write an image the user did not just choose.
        button(d, 1003)->click();
        QCOMPARE(script.boxes.last().second, QStringLiteral("File can not be accepted!"));
        QCOMPARE(d.image(), accepted);
        QCOMPARE(d.image()->data.size(), std::size_t(2801));
        QCOMPARE(worker->dataLength, 2801);
        QVERIFY(!button(d, 1004)->isEnabled());
        // Clicking a disabled button does nothing, so the handler is called directly to test its
        // own check.
        d.OnAutoStart();  // as a key press would: nothing starts
        // A run disables Open File as well, so finding it enabled shows that none began.
        QVERIFY(button(d, 1003)->isEnabled());

        // A good file arms it again; a bad one after it disarms it again.
        script.files = QStringList{good, bad};
        button(d, 1003)->click();
        QVERIFY(button(d, 1004)->isEnabled());
        // Taken again because loading good.bin a second time may have replaced the image; the
        // comparison at the end needs the latest one.
        accepted = d.image();
        button(d, 1003)->click();
        QVERIFY(!button(d, 1004)->isEnabled());
        // bad.bin left this field empty when it was opened first, so the text here is the one from
        // good.bin, kept through the refusal.
        QCOMPARE(text(d, 1001), QStringLiteral("V1.07"));
        script.files = QStringList{dir.filePath("missing.bin")};

        // An unreadable file: the file-error box only.
        const int boxes = script.boxes.size();
        button(d, 1003)->click();
        QCOMPARE(script.boxes.size(), boxes + 1);
        QCOMPARE(script.boxes.last().first, QStringLiteral("Skelda"));
        QVERIFY(script.boxes.last().second.contains("missing.bin"));
        // Neither the refused file nor the unreadable one has touched the accepted image.
        QCOMPARE(d.image(), accepted);
    }

    // Through the dialog against the simulated loader: the notices of a whole run, progress
    // reset at the start and full at the end, the buttons back on.
    void autoStartWritesTheImage() {
        midi::VirtualClock clock;
        midi::VirtualMidiBus bus(clock);
        const QByteArray file = imageFile(1000);
        sim::BootloaderConfig config;
        // Cuts off the 15-byte trailer, leaving the 1000 data bytes that the loader should
        // receive.
        config.expected = Bytes(file.begin(), file.end() - 15);
        const sim::Bootloader& l = *plugLoader(bus, config);

        Scripted script;
        CSkeldaDlg d(bus, clock, script.seams());
        const QString path = write("fw.bin", file);
        script.files = QStringList{path};
        button(d, 1003)->click();
        auto* progress = qobject_cast<QProgressBar*>(d.control(1008));
        // 1000 bytes are 35 full steps of 28 and a rest of 20, hence 36. Waiting here also matters
        // for the next line: a value set before the range is in place could be refused or reset.
        QTRY_COMPARE_WITH_TIMEOUT(progress->maximum(), 36, kWaitMs);
        // Moves the bar off zero so that the reset at the start emits valueChanged; setting 0 on a
        // bar already at 0 would emit nothing. The spy is attached afterwards so that this 20 is
        // not recorded.
        progress->setValue(20);
        QSignalSpy positions(progress, &QProgressBar::valueChanged);
        button(d, 1004)->click();
        // Both buttons must be off as soon as the click returns, before any event is processed, so
        // that a second click cannot start another run or change the file.
        QVERIFY(!button(d, 1004)->isEnabled());
        QVERIFY(!button(d, 1003)->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(button(d, 1004)->isEnabled(), kWaitMs);
        QVERIFY(button(d, 1003)->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(noticeLines(d).last(), QStringLiteral("The End!"), kWaitMs);
        // The whole list is compared, so an extra, missing or reordered notice fails the test.
        QCOMPARE(noticeLines(d),
                 (QStringList{"Please Open a bin file.", "File Loaded OK and file path:", path,
                              "Please click 'Auto Start'!", "Finding MIDI device...",
                              "Success to find midi in out device!", "Flash writing", "Update OK!",
                              "Please turn off the power and restart!", "The End!"}));
        auto* list = qobject_cast<QListWidget*>(d.control(1007));
        // The newest notice is the selected row.
        QCOMPARE(list->currentRow(), list->count() - 1);
        QCOMPARE(progress->value(), 36);
        QVERIFY(!positions.isEmpty());
        QCOMPARE(positions.first().at(0).toInt(), 0);
        // The version read from the device, not the 1.07 of the file.
        QCOMPARE(text(d, 1000), QStringLiteral("2.05"));
        QVERIFY(l.status().verified);
        QCOMPARE(d.worker()->noticeText(), QStringLiteral("The End!"));
    }

    // A good image, then a refused one: Auto Start writes nothing, even when asked directly.
    void refusedImageAfterAnAcceptedOneFlashesNothing() {
        midi::VirtualClock clock;
        midi::VirtualMidiBus bus(clock);
        const sim::Bootloader& l = *plugLoader(bus);
        Scripted script;
        CSkeldaDlg d(bus, clock, script.seams());
        script.files =
            QStringList{write("ok.bin", imageFile(300)), write("no.bin", imageFile(9, "Zerox"))};
        button(d, 1003)->click();
        button(d, 1003)->click();
        // Lets the worker's notice for the refused file arrive first; otherwise it could come
        // after the direct call below and blur what that call did.
        QTRY_COMPARE_WITH_TIMEOUT(noticeLines(d).last(), QStringLiteral("Open Error!"), kWaitMs);
        QVERIFY(!button(d, 1004)->isEnabled());
        d.OnAutoStart();
        // Gives anything the call might have queued a chance to show up before the checks.
        QCoreApplication::processEvents();
        QVERIFY(button(d, 1003)->isEnabled());
        QCOMPARE(noticeLines(d).last(), QStringLiteral("Open Error!"));
        // The loader's own counters show that not even a search for the device reached it.
        QCOMPARE(l.status().discoveries, 0u);
        QCOMPARE(l.status().packets, 0u);
    }

    // A failed upgrade sets the bar back to its start; the bar shows its percentage.
    void failedUpgradeResetsTheBar() {
        midi::VirtualClock clock;
        midi::VirtualMidiBus bus(clock);
        sim::BootloaderConfig config;
        // The loader stops answering partway, so writing begins but cannot finish.
        config.faults.silentFrom = 5;
        plugLoader(bus, config);
        Scripted script;
        CSkeldaDlg d(bus, clock, script.seams());
        script.files = QStringList{write("fw3.bin", imageFile(1000))};
        button(d, 1003)->click();
        auto* progress = qobject_cast<QProgressBar*>(d.control(1008));
        QVERIFY(progress->isTextVisible());
        QTRY_COMPARE_WITH_TIMEOUT(progress->maximum(), 36, kWaitMs);
        // 18 of 36 steps is exactly 50%, which checks the text and leaves the bar away from zero
        // for the reset.
        progress->setValue(18);
        QCOMPARE(progress->text(), QStringLiteral("50%"));
        QSignalSpy positions(progress, &QProgressBar::valueChanged);
        button(d, 1004)->click();
        // This notice closes failed runs too, so success has to be told by "Update OK!", checked
        // below.
        QTRY_COMPARE_WITH_TIMEOUT(noticeLines(d).last(), QStringLiteral("The End!"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(button(d, 1004)->isEnabled(), kWaitMs);
        QVERIFY(noticeLines(d).contains("Flash writing"));
        QVERIFY(!noticeLines(d).contains("Update OK!"));
        // A final 0 alone would also fit a bar that never moved. The highest recorded position
        // proves that it advanced before it was set back; the 18 above came before the spy and
        // does not count.
        int highest = 0;
        for (const auto& p : positions) highest = std::max(highest, p.at(0).toInt());
        QVERIFY(highest > 0);
        QTRY_COMPARE_WITH_TIMEOUT(progress->value(), 0, kWaitMs);
        QCOMPARE(progress->text(), QStringLiteral("0%"));
    }

    void aboutBoxFromTheContextMenu() {
        midi::VirtualClock clock;
        midi::VirtualMidiBus bus(clock);
        Scripted script;
        CSkeldaDlg d(bus, clock, script.seams());
        QAction* entry = nullptr;
        for (QAction* a : d.actions())
            if (a->text() == QString::fromUtf8("关于 Skelda(&A)...")) entry = a;
        QVERIFY(entry);
        // With this policy Qt builds the context menu from the widget's actions, so an entry found
        // in actions() is one the user gets.
        QCOMPARE(d.contextMenuPolicy(), Qt::ActionsContextMenu);
        // Returns only after the scripted About box has opened and closed itself.
        entry->trigger();
        QCOMPARE(script.aboutShown, 1);
        QCOMPARE(noticeLines(d), QStringList{"Please Open a bin file."});

        // The box shown by the script is already destroyed, so a second one is built to look at
        // its texts; it need not be shown.
        CAboutDlg about;
        QCOMPARE(about.windowTitle(), QString::fromUtf8("关于 Skelda"));
        QStringList texts;
        for (auto* l : about.findChildren<QLabel*>()) texts << l->text();
        QVERIFY(texts.contains(QString::fromUtf8("Skelda 1.0 版")));
        // ...and the build's version under it, the one `Skelda --version` prints.
        QVERIFY(texts.contains(QStringLiteral("Version ") + QString::fromLatin1(tovrel::kVersion)));
        QVERIFY(texts.contains(QStringLiteral("Licence: GPL-3.0-or-later")));
        auto* ok = about.findChild<QPushButton*>();
        QCOMPARE(ok->text(), QString::fromUtf8("确定"));
        QVERIFY(ok->isDefault());
        // The Chinese texts have a face that draws them.
        QVERIFY(QFontMetrics(about.font()).inFont(QChar(0x5173)));
    }

    // Closing during an upgrade stops the worker and closes the ports.
    void closingDuringAnUpgrade() {
        // Real time here, unlike the other tests: the worker's waits for the silent loader then
        // really last, so that closing meets an upgrade still under way.
        midi::SystemClock clock;
        midi::VirtualMidiBus bus(clock);
        sim::BootloaderConfig config;
        config.startsInLoader = true;
        config.faults.silentFrom = 3;
        plugLoader(bus, config);
        Scripted script;
        auto d = std::make_unique<CSkeldaDlg>(bus, clock, script.seams());
        script.files = QStringList{write("fw2.bin", imageFile(500))};
        button(*d, 1003)->click();
        button(*d, 1004)->click();
        d->show();
        // Closing earlier could come before the worker has opened the ports and begun writing.
        QTRY_VERIFY_WITH_TIMEOUT(noticeLines(*d).contains("Flash writing"), kWaitMs);
        d->close();
        // Checked with no wait in between: close() itself must not return before the thread has
        // ended. The dialog still exists here, so its worker can be asked.
        QVERIFY(d->worker()->isFinished());
        QVERIFY(!bus.isInputOpen(0));
        QVERIFY(!bus.isOutputOpen());
        // Destroying the dialog after the interrupted run is part of the test, while the bus and
        // clock it refers to are still alive.
        d.reset();
    }
};

// Runs the private slots in the order declared, on one SkeldaDlgTest object, with the application
// object that widgets need.
QTEST_MAIN(SkeldaDlgTest)
#include "SkeldaDlgTest.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The main window offscreen: its form, the model choice, detection with its boxes and status
// messages, the progress dialog, the updater launch.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "common/Version.h"
#include <memory>

#include "editor/TovrelMiniEditor.h"
#include "editor/ui/BusyRunner.h"
#include "editor/ui/RowSets.h"
#include "editor/ui/customTab.h"
#include "sim/SimPeer.h"
#include "tests/support/SpineSupport.h"
#include "tests/support/WindowRig.h"

using namespace tovrel;
using FakePrompts = tovrel::testsupport::ScriptedPrompts;

namespace {

// The box of a failed detection: its title, its first line as it always was, what to check, and
// how to mend an interrupted firmware update.
const QString kConnectErrorBox =
    "Connection|Connect Error!\n"
    "Check that the controller is plugged in by its cable and switched on, that it is the model "
    "you selected, and that no other program is using its MIDI port.\n"
    "If a firmware update of the controller was interrupted, run the update again from the "
    "Firmware menu to mend it.";

// What is attached to the bus for one case.
enum class Setup { Controller, OtherSysEx, Silent, NoDevices, TooManyDevices };

// Answers every message with a SysEx message that is not an identify reply.
class ForeignPeer : public midi::MidiPeer {
public:
    // The request is ignored, so the same framed message, from F0 to F7, goes back each time. The
    // outcomes table expects this to count as a connection with device code 0.
    void receive(const std::vector<std::uint8_t>&, midi::PeerOutput& out) override {
        out.send({0xF0, 0x00, 0x21, 0x5C, 0x00, 0x35, 0x01, 0x00, 0x54, 0x00, 0xF7});
    }
};

// Adds to the shared rig a way to fill its bus. A case calls setUp before it starts detection,
// since the window finds only what is attached by then.
struct EditorRig : testsupport::WindowRig {
    // The model matters only for Controller and Silent, where a simulated controller is plugged
    // in. The other setups ignore it.
    void setUp(Setup setup, sim::Model model = sim::Model::Quibo) {
        switch (setup) {
            case Setup::Controller:
                sim::plugIn(bus, model);
                break;
            case Setup::Silent:
                // The controller is plugged in as in the Controller case, so its ports exist and
                // only its answers are missing. That keeps "no answer" apart from an empty bus.
                sim::plugIn(bus, model, sim::SimFaults{true, 0});
                break;
            case Setup::OtherSysEx:
                // A bare port pair with the foreign peer behind it: the ports are there and
                // something answers, but no simulated controller is involved.
                bus.attach(bus.addOutput("foreign"), bus.addInput("foreign"),
                           std::make_shared<ForeignPeer>());
                break;
            case Setup::NoDevices:
                break;
            case Setup::TooManyDevices:
                bus.addInput("in");
                // One input and eleven outputs, "out 0" to "out 10", with no peer attached to
                // them. The outcomes table expects this to end like a failed detection.
                for (int o = 0; o < 11; ++o) bus.addOutput("out " + std::to_string(o));
                break;
        }
    }
    QString status() const { return window->ui.statusBar->currentMessage(); }
};

// Runs `check` on the modal widget of type W once it shows (polled from the event loop).
template <typename W>
void whenModal(std::function<void(W*)> check) {
    // Call this before the code that opens the dialog: that call blocks in its own event loop, and
    // the timer fires inside it. The dialog must show while the variables captured by `check`
    // still exist.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, check] {
        // The cast gives null both when no modal widget is up and when it is of another type, so
        // polling simply goes on until a W appears.
        if (auto* w = qobject_cast<W*>(QApplication::activeModalWidget())) {
            // Stopped before `check` runs, because `check` may spin the event loop itself and a
            // further tick would call it a second time.
            timer->stop();
            // Deleting the timer directly would destroy the lambda that is still running, so the
            // deletion waits for the event loop.
            timer->deleteLater();
            check(w);
        }
    });
    timer->start();
}

}  // namespace

// Qt Test stores table values in QVariant, so both enums need a metatype before addColumn and
// QFETCH use them. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(sim::Model)

class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void formAndMenus();
    // Qt Test pairs this with outcomes() by the _data suffix and runs that slot once for each row.
    // It is not a test of its own.
    void outcomes_data();
    void outcomes();
    void cancelledChoiceRunsNoDetection();
    void deviceSlotStartsAfresh();
    void reconnectAfterAMismatchReportsItAgain();
    void progressDialogKeepsCommandsOutAndCancels();
    void qtPromptsShowTheExactDialogs();
    void firmwareSlotStartsTheUpdaterBesideTheEditor();
    void closingTheWindowStopsPassingMessagesOn();
};

// Pins names, sizes, menu entries and shortcuts of a fresh window, then triggers commands that
// must refuse to work without a model. The later steps rely on no detection having run.
void WindowTest::formAndMenus() {
    EditorRig rig;
    TovrelMiniEditor& w = *rig.window;
    QCOMPARE(w.objectName(), QString("Quibo_TestClass"));
    QCOMPARE(w.windowTitle(), QString("Tovrel Mini Editor"));
    QCOMPARE(w.size(), QSize(897, 683));
    // The width is fixed at its start value from above, while the height may grow by 15 pixels,
    // from 683 to 698.
    QCOMPARE(w.maximumSize(), QSize(897, 698));
    QCOMPARE(w.centralWidget()->objectName(), QString("centralWidget"));
    auto* tab = w.findChild<customTab*>("tabWidget");
    QVERIFY(tab);
    QCOMPARE(tab, w.ui.tabWidget);
    // Geometry is relative to the parent, so the negative origin pushes the left and top edges out
    // of sight. With x at -2 and a width of 903, the right edge lies beyond the window's 897
    // pixels too.
    QCOMPARE(tab->geometry(), QRect(-2, -16, 903, 289));
    // That the tab bar stays in the 16 hidden pixels is checked with the form (ui_form_tests).
    auto* stack = w.findChild<QStackedWidget*>("stackedWidget");
    QVERIFY(stack);
    QCOMPARE(stack->geometry(), QRect(0, 272, 895, 369));
    QCOMPARE(w.menuBar()->objectName(), QString("menuBar"));
    QCOMPARE(w.menuBar()->geometry(), QRect(0, 0, 897, 21));
    QCOMPARE(w.statusBar()->objectName(), QString("statusBar"));
    QVERIFY(w.statusBar()->currentMessage().isEmpty());

    // Each entry is written as "object name|text" in menu order. A separator has neither name nor
    // text, so it comes out as a bare "|".
    const QList<QPair<QString, QStringList>> menus = {
        {"menuMenu|Menu",
         {"actionSelect_Device_2|Select Device", "actionReConnect|Reconnect",
          "actionUpload|Upload from Device", "actionDownLoad|Download to Device",
          "actionCompare|Compare with controller..."}},
        {"menuFile|File",
         {"actionSave_to_file|Save to file", "actionLoad_from_file|Load from file", "|",
          "actionImport_preset|Import preset...", "actionExport_preset|Export preset...",
          "actionLibrary|Library...", "|", "actionExport_sheet|Export sheet...",
          "actionPrint|Print...", "|", "actionQuit|Quit"}},
        {"menuEdit|Edit",
         {"actionUndo|Undo", "actionRedo|Redo", "|", "actionSetChannel|Set channel...",
          "actionNumberConsecutively|Number consecutively..."}},
        {"menuView|View",
         {"actionFindTouched|Find touched controls", "actionMidiMonitor|MIDI monitor..."}},
        {"menuFirmware|Firmware", {"actionUpgrad_Firmware|Upgrade Firmware"}},
        {"menuHelp|Help", {"actionAbout|About TovrelMiniEditor"}},
    };
    const auto barActions = w.menuBar()->actions();
    // A failed QCOMPARE returns from the test, so the loop below cannot index past the end of
    // either list.
    QCOMPARE(barActions.size(), menus.size());
    for (int i = 0; i < menus.size(); ++i) {
        QMenu* menu = barActions[i]->menu();
        QCOMPARE(menu->objectName() + "|" + menu->title(), menus[i].first);
        QStringList entries;
        for (QAction* a : menu->actions()) {
            // Added before the separator check, so separators count in the comparison and a moved
            // or missing one is noticed.
            entries << a->objectName() + "|" + a->text();
            if (a->isSeparator()) continue;
            // The actions belong to the window and not to the menu that shows them, which is also
            // why findChild on the window can reach them.
            QCOMPARE(a->parent(), &w);
            // The View menu's switches are the only entries that stay on or off.
            QVERIFY(a->icon().isNull() && a->isCheckable() == (a == w.ui.actionFindTouched));
        }
        QCOMPARE(entries, menus[i].second);
    }
    // The standard keys where they fit: open and save for the page's preset file, print and
    // quit.
    const QList<QPair<QAction*, QKeySequence::StandardKey>> keys = {
        {w.ui.actionImport_preset, QKeySequence::Open},
        {w.ui.actionExport_preset, QKeySequence::Save},
        {w.ui.actionPrint, QKeySequence::Print},
        {w.ui.actionQuit, QKeySequence::Quit},
        {w.findChild<QAction*>("actionUndo"), QKeySequence::Undo},
        {w.findChild<QAction*>("actionRedo"), QKeySequence::Redo}};
    // Both sides resolve the standard key through the platform, so the table names no key
    // combinations and holds wherever the test runs.
    for (const auto& [action, key] : keys) QCOMPARE(action->shortcut(), QKeySequence(key));
    QCOMPARE(w.ui.actionLibrary->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    for (QAction* a : {w.ui.actionSelect_Device_2, w.ui.actionReConnect, w.ui.actionUpload,
                       w.ui.actionDownLoad, w.ui.actionSave_to_file, w.ui.actionLoad_from_file,
                       w.ui.actionUpgrad_Firmware, w.ui.actionCompare, w.ui.actionAbout})
        QVERIFY(a->shortcut().isEmpty());

    // Help > About names the version and the licence.
    w.ui.actionAbout->trigger();
    // The scripted prompts record each box as "title|text". The count is checked first because the
    // next lines read boxes[0].
    QCOMPARE(rig.prompts.boxes.size(), 1);
    QVERIFY(rig.prompts.boxes[0].startsWith("About TovrelMiniEditor|TovrelMiniEditor " +
                                            QString::fromLatin1(tovrel::kVersion)));
    QVERIFY(rig.prompts.boxes[0].contains("GPL-3.0-or-later"));
    // The check further down compares the whole list, so the About box must not be left in it.
    rig.prompts.boxes.clear();

    // With no model chosen the preset commands send nothing, and each says why.
    for (QAction* a : {w.ui.actionUpload, w.ui.actionDownLoad, w.ui.actionSave_to_file,
                       w.ui.actionLoad_from_file})
        a->trigger();
    // The refusals go to message boxes alone: the status bar stays empty, nothing reaches the bus
    // and no file dialog is opened.
    QCOMPARE(w.statusBar()->currentMessage(), QString());
    QVERIFY(rig.bus.sent().empty());
    QVERIFY(rig.prompts.fileDialogs.isEmpty());
    const QString choose = "\nChoose the controller's model under Menu > Select Device.";
    // One box per triggered action, in trigger order. The extra parentheses keep the preprocessor
    // from splitting the braced list at its commas.
    QCOMPARE(rig.prompts.boxes,
             (QStringList{
                 "Upload from Tovrel|No Tovrel controller is ready, so there is nothing "
                 "to upload." +
                     choose,
                 "Download to Tovrel|No Tovrel controller is ready, so nothing was sent." + choose,
                 "Save to file|No Tovrel controller is ready, so there is nothing to "
                 "save.\nNo file was written.",
                 "Load from file|No controller model is selected, so a file cannot be "
                 "read.\nChoose the model under Menu > Select Device first."}));
}

// Each row names the model the user picks, what is on the bus, and the state expected afterwards.
// Column names and types must match the QFETCH lines in outcomes().
void WindowTest::outcomes_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<sim::Model>("model");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("selectedAfter");
    // 1 means that something answered, even the wrong model or a foreign device. It is 0 in the
    // rows where nothing answers or the ports are unusable.
    QTest::addColumn<int>("linkReady");
    // The code belongs to the controller that answered and not to the one chosen. It stays 0 when
    // no identify reply came.
    QTest::addColumn<int>("deviceCode");

    const QString error = kConnectErrorBox;
    const QString mismatch =
        "Device|%1 is connected, but you have selected another device.  "
        "You will not be able to save settings to the device.";
    struct Own {
        const char* text;
        sim::Model model;
        int code;
    } own[] = {{"Tovrel Quibo", sim::Model::Quibo, 25},
               {"Tovrel Orlek", sim::Model::Orlek, 32},
               {"Tovrel Tesmar", sim::Model::Tesmar, 13},
               {"Tovrel Zunic", sim::Model::Zunic, 8}};
    // Makes one row per model in which choice and controller agree, such as "Tovrel Quibo answers"
    // with code 25 and the box "Tovrel Quibo connected."
    for (const Own& o : own)
        QTest::addRow("%s answers", o.text)
            << o.text << Setup::Controller << o.model
            << QStringList{QString("Device|%1 connected.").arg(o.text)} << "Connect OK" << o.text
            << 1 << o.code;
    // The code is 32, that of Orlek, although Quibo was chosen. The link is ready all the same,
    // but the selection is replaced by "wrong device", which later steps can tell from a model
    // name.
    QTest::newRow("Quibo chosen, Orlek answers")
        << "Tovrel Quibo" << Setup::Controller << sim::Model::Orlek
        << QStringList{mismatch.arg("Tovrel Orlek")} << "Connect Error"
        << "wrong device" << 1 << 32;
    QTest::newRow("Tesmar chosen, Quibo answers")
        << "Tovrel Tesmar" << Setup::Controller << sim::Model::Quibo
        << QStringList{mismatch.arg("Tovrel Quibo")} << "Connect Error"
        << "wrong device" << 1 << 25;
    QTest::newRow("Zunic chosen, Tesmar answers")
        << "Tovrel Zunic" << Setup::Controller << sim::Model::Tesmar
        << QStringList{mismatch.arg("Tovrel Tesmar")} << "Connect Error"
        << "wrong device" << 1 << 13;
    // No box appears and the selection stays as chosen, yet the status is "Connect OK". The model
    // column only fills the row here, as this setup does not use it.
    QTest::newRow("a SysEx answer that is not an identify reply")
        << "Tovrel Orlek" << Setup::OtherSysEx << sim::Model::Quibo << QStringList{} << "Connect OK"
        << "Tovrel Orlek" << 1 << 0;
    // This row and the two after it fail in different ways but must look alike to the user: same
    // box, same status, link not ready, and the chosen model kept for another try.
    QTest::newRow("no answer") << "Tovrel Tesmar" << Setup::Silent << sim::Model::Tesmar
                               << QStringList{error} << "Connect Error"
                               << "Tovrel Tesmar" << 0 << 0;
    QTest::newRow("no device") << "Tovrel Zunic" << Setup::NoDevices << sim::Model::Zunic
                               << QStringList{error} << "Connect Error"
                               << "Tovrel Zunic" << 0 << 0;
    QTest::newRow("too many devices") << "Tovrel Quibo" << Setup::TooManyDevices
                                      << sim::Model::Quibo << QStringList{error} << "Connect Error"
                                      << "Tovrel Quibo" << 0 << 0;
}

void WindowTest::outcomes() {
    QFETCH(QString, chosen);
    QFETCH(Setup, setup);
    QFETCH(sim::Model, model);
    QFETCH(QStringList, boxes);
    QFETCH(QString, status);
    QFETCH(QString, selectedAfter);
    QFETCH(int, linkReady);
    QFETCH(int, deviceCode);

    EditorRig rig;
    rig.setUp(setup, model);
    // The scripted prompts answer as soon as they are asked, so the answer has to be in place
    // before selectDevice() is called.
    rig.prompts.answer = chosen;
    rig.window->selectDevice();

    QCOMPARE(int(rig.prompts.choices.size()), 1);
    const auto& choice = rig.prompts.choices[0];
    QCOMPARE(choice.parent, rig.window.get());
    QCOMPARE(choice.title, QString("Select Device"));
    QCOMPARE(choice.label, QString("Select Device:"));
    QCOMPARE(choice.items,
             (QStringList{"Tovrel Quibo", "Tovrel Orlek", "Tovrel Tesmar", "Tovrel Zunic"}));
    // Index 0 preselects the first entry, "Tovrel Quibo", whatever the row goes on to choose.
    QCOMPARE(choice.current, 0);

    // An empty list in the row demands that no box was shown at all, so a surplus box fails as
    // surely as a missing one.
    QCOMPARE(rig.prompts.boxes, boxes);
    QCOMPARE(rig.status(), status);
    QCOMPARE(rig.session.selectedModel, selectedAfter);
    QCOMPARE(rig.link.linkReady(), linkReady);
    QCOMPARE(rig.link.deviceCode(), deviceCode);
    // The output port is open exactly when the link is ready; a failed detection must not keep it
    // open.
    QCOMPARE(rig.link.isOutputOpen(), linkReady == 1);
    // selectDevice() returns only when detection has ended, so the busy state must already be
    // lifted.
    QVERIFY(!rig.window->busy());
}

void WindowTest::cancelledChoiceRunsNoDetection() {
    EditorRig rig;
    sim::plugIn(rig.bus, sim::Model::Zunic);
    std::vector<int> panels;
    int pages = 0;
    // The window reports its panel and first page through these two hooks, which lets the test
    // record calls without the real pages.
    rig.window->showPanel = [&](int p) { panels.push_back(p); };
    rig.window->showFirstPage = [&](const models::Descriptor&) { ++pages; };
    // An empty optional stands for the user pressing Cancel.
    rig.prompts.answer.reset();
    rig.window->selectDevice();
    // Cancelling still sets the model to "Tovrel Quibo" and shows panel 0, but no first page is
    // shown and the bus is not touched, not even to count devices.
    QCOMPARE(rig.session.selectedModel, QString("Tovrel Quibo"));
    QCOMPARE(panels, std::vector<int>{0});
    QCOMPARE(pages, 0);
    QVERIFY(rig.bus.sent().empty());
    QVERIFY(rig.bus.countReads().empty());
    QVERIFY(rig.prompts.boxes.isEmpty());
    QVERIFY(rig.status().isEmpty());

    // Confirmed, the model's panel and first page are shown before detection.
    panels.clear();
    // Stays -1 if the hook is never called, so the comparison below cannot pass by accident.
    int shown = -1;
    rig.window->showFirstPage = [&](const models::Descriptor& m) {
        shown = int(m.model);
        // Run inside the hook, this proves the order: the page is up before the first message goes
        // out. A failure here leaves only the lambda, but the test is still marked as failed.
        QVERIFY(rig.bus.sent().empty());
    };
    rig.prompts.answer = "Tovrel Zunic";
    rig.window->selectDevice();
    // Panels follow the order of the choice list: Quibo is 0 and Zunic, the fourth entry, is 3.
    QCOMPARE(panels, std::vector<int>{3});
    QCOMPARE(shown, int(Model::Zunic));
    QCOMPARE(rig.status(), QString("Connect OK"));
}

void WindowTest::deviceSlotStartsAfresh() {
    EditorRig rig;
    sim::plugIn(rig.bus, sim::Model::Orlek);
    rig.prompts.answer = "Tovrel Orlek";
    // A real connection comes first, so that there is an open input and a device code of 32 for
    // the menu action to clear.
    rig.window->selectDevice();
    QCOMPARE(rig.link.deviceCode(), 32);
    QVERIFY(rig.link.isInputOpen(0));

    // Each start value differs from the one expected below, so the checks fail if the hook never
    // runs.
    QString seenModel = "unset";
    int seenCode = -1;
    bool seenOpen = true;
    // The hook runs in the middle of the action, which makes visible that the link was closed and
    // its code cleared by then, and not only at the end.
    rig.window->showPanel = [&](int) {
        seenModel = rig.session.selectedModel;
        seenCode = rig.link.deviceCode();
        seenOpen = rig.link.isInputOpen(0);
    };
    rig.prompts.answer.reset();
    rig.window->ui.actionSelect_Device_2->trigger();
    QCOMPARE(seenModel, QString("Tovrel Quibo"));  // set by the cancelled choice just before
    QCOMPARE(seenCode, 0);
    QVERIFY(!seenOpen);
    QCOMPARE(int(rig.prompts.choices.size()), 2);
    QCOMPARE(rig.link.deviceCode(), 0);
    QCOMPARE(rig.session.selectedModel, QString("Tovrel Quibo"));
}

void WindowTest::reconnectAfterAMismatchReportsItAgain() {
    EditorRig rig;
    // The peer is kept so that the same controller can be silenced later while its ports stay on
    // the bus.
    auto tesmar = sim::plugIn(rig.bus, sim::Model::Tesmar);
    rig.prompts.answer = "Tovrel Quibo";
    rig.window->selectDevice();
    QCOMPARE(rig.session.selectedModel, QString("wrong device"));
    rig.prompts.boxes.clear();
    // Reconnecting detects again without asking for a model. The selection is still "wrong
    // device", so Tesmar counts as a mismatch once more and the box returns.
    rig.window->ui.actionReConnect->trigger();
    QCOMPARE(rig.prompts.boxes.size(), 1);
    QVERIFY(rig.prompts.boxes[0].startsWith("Device|Tovrel Tesmar is connected, but"));
    QCOMPARE(rig.status(), QString("Connect Error"));
    QCOMPARE(rig.link.linkReady(), 1);

    // With the controller gone: no box at all ("wrong device" names no model), status only.
    rig.prompts.boxes.clear();
    tesmar->setFaults(sim::SimFaults{true, 0});
    rig.window->reconnectSlot();
    QVERIFY(rig.prompts.boxes.isEmpty());
    QCOMPARE(rig.status(), QString("Connect Error"));
    // The earlier ready state of 1 and the code of Tesmar, 13, must not outlive a detection that
    // got no answer.
    QCOMPARE(rig.link.linkReady(), 0);
    QCOMPARE(rig.link.deviceCode(), 0);
}

void WindowTest::progressDialogKeepsCommandsOutAndCancels() {
    // Real time: no device, so detection would poll the device counts for ten seconds.
    midi::SystemClock clock;
    // Built by hand because this case needs the real clock. The window holds on to the objects
    // declared before it, so they must be destroyed after it, which this order ensures.
    midi::VirtualMidiBus bus(clock);
    midiMethodClass link(bus, clock);
    EditorSession session{"Tovrel Quibo"};
    RowSets rows;
    FakePrompts prompts;
    TovrelMiniEditor w(link, session, rows, prompts);
    // If the firmware action were not refused while busy, starting this missing program would
    // leave a message in the status bar, and statusWhileBusy would show it.
    w.setUpdaterProgram("/nonexistent/Skelda");
    w.show();

    QString label, cancelText;
    bool wasBusy = false, modal = false;
    QString statusWhileBusy = "unset";
    int gapBelowBar = -1;
    // Armed before StatusInit() blocks. The findings are copied out and mostly compared after the
    // dialog has gone.
    whenModal<QProgressDialog>([&](QProgressDialog* p) {
        label = p->labelText();
        // QRect::bottom() is the last row inside the bar, hence the extra 1. With a bar ending at
        // row 59 and a button starting at 70, 10 rows are free. Without a bar or button the gap
        // stays -1 and fails the check below.
        if (auto* bar = p->findChild<QProgressBar*>())
            if (auto* cancel = p->findChild<QPushButton*>())
                gapBelowBar = cancel->geometry().top() - bar->geometry().bottom() - 1;
        modal = p->windowModality() == Qt::ApplicationModal;
        QCOMPARE(p->objectName(), QString(kProgressObjectName));
        auto* button = p->findChild<QPushButton*>();
        if (button) cancelText = button->text();
        wasBusy = w.busy();
        w.ui.actionUpgrad_Firmware->trigger();  // refused while busy: no status message
        w.ui.actionReConnect->trigger();
        statusWhileBusy = w.statusBar()->currentMessage();
        // Closing must be refused during detection, since StatusInit() is still running on this
        // window further up the stack.
        QVERIFY(!w.close());
        // The click comes last because it cancels detection; the checks above need the window to
        // be busy still.
        if (button) QTest::mouseClick(button, Qt::LeftButton);
    });
    QElapsedTimer elapsed;
    elapsed.start();
    w.StatusInit();
    // Left alone, polling would last ten seconds, so returning in under five shows that the click
    // ended it.
    QVERIFY2(elapsed.elapsed() < 5000, "cancel ends detection");
    QCOMPARE(label, QString("Looking for the controller…"));
    QCOMPARE(cancelText, QString("Cancel"));
    QVERIFY2(gapBelowBar >= 10,
             qPrintable(QString::number(gapBelowBar)));  // the button keeps clear
    QVERIFY(modal);
    QVERIFY(wasBusy);
    QCOMPARE(statusWhileBusy, QString());
    // A cancelled detection is reported like a failed one. The single box also shows that the
    // Reconnect triggered meanwhile did not start a second detection.
    QCOMPARE(prompts.boxes, QStringList{kConnectErrorBox});
    QCOMPARE(w.statusBar()->currentMessage(), QString("Connect Error"));
    QCOMPARE(link.linkReady(), 0);
    QVERIFY(!w.busy());
    QVERIFY(!w.findChild<QProgressDialog*>());
}

void WindowTest::qtPromptsShowTheExactDialogs() {
    QtPrompts prompts;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    // A dummy value that is never dereferenced. It only makes the later comparison with nullptr
    // prove that the callback stored the box's real parent.
    QWidget* parent = reinterpret_cast<QWidget*>(1);
    whenModal<QMessageBox>([&](QMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->standardButtons();
        parent = box->parentWidget();
        // information() blocks until the box is closed, so without this click the test would hang.
        box->button(QMessageBox::Ok)->click();
    });
    prompts.information("Device", "Tovrel Zunic connected.");
    QCOMPARE(title, QString("Device"));
    QCOMPARE(text, QString("Tovrel Zunic connected."));
    QCOMPARE(icon, QMessageBox::Information);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(parent, nullptr);

    QWidget owner;
    // Runs the same dialog twice, once confirmed and once cancelled. `seen` is declared inside the
    // loop, so each pass starts with an empty list.
    for (bool accept : {true, false}) {
        QStringList seen;
        whenModal<QInputDialog>([&](QInputDialog* d) {
            seen << d->windowTitle() << d->labelText() << d->comboBoxItems().join(",")
                 << QString::number(d->isComboBoxEditable())
                 << d->findChild<QComboBox*>()->currentText();
            QCOMPARE(d->parentWidget(), &owner);
            if (accept) {
                // Picks an entry other than the preselected one, so the result shows that the
                // user's choice is returned and not the default.
                d->setTextValue("Tovrel Tesmar");
                d->accept();
            } else {
                d->reject();
            }
        });
        auto chosen = tovrel::chooseModel(prompts, &owner);
        QCOMPARE(seen, (QStringList{"Select Device", "Select Device:",
                                    "Tovrel Quibo,Tovrel Orlek,Tovrel Tesmar,Tovrel Zunic", "0",
                                    "Tovrel Quibo"}));
        QCOMPARE(chosen, accept ? std::optional<QString>("Tovrel Tesmar") : std::nullopt);
    }
}

void WindowTest::firmwareSlotStartsTheUpdaterBesideTheEditor() {
    EditorRig rig;
    TovrelMiniEditor& w = *rig.window;
    // By default the updater is looked for in the directory of the running executable, here that
    // of the test program.
    QCOMPARE(w.updaterProgram(), QDir(QCoreApplication::applicationDirPath()).filePath("Skelda"));

    w.setUpdaterProgram("/nonexistent/Skelda");
    w.ui.actionUpgrad_Firmware->trigger();
    // A failed start is reported in the status bar with the full path, and no box is needed.
    QCOMPARE(w.statusBar()->currentMessage(),
             QString("Cannot start the firmware updater /nonexistent/Skelda"));

    // A stand-in updater that leaves a mark with its arguments; started twice, waited for by
    // nobody. With a trace open the updater gets the trace file, to append to it as well.
    QTemporaryDir dir;
    const QString program = dir.filePath("Skelda");
    QFile script(program);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // Appending with >> keeps the lines of both runs. "$*" joins the arguments, so a run without
    // any writes "started " with a trailing space, as expected below.
    script.write(
        QString("#!/bin/sh\necho \"started $*\" >> '%1'\n").arg(dir.filePath("marks")).toUtf8());
    // The script has to be flushed and closed before it is run; Linux refuses to execute a file
    // that is still open for writing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Removes the failure message from the first attempt, so that an empty status bar afterwards
    // means both starts worked.
    w.statusBar()->clearMessage();
    w.setUpdaterProgram(program);
    w.firmwareSlot();
    w.setUpdaterArguments({"--trace", "/tmp/trace.jsonl"});
    w.firmwareSlot();
    QVERIFY(w.statusBar()->currentMessage().isEmpty());
    // The file does not exist until an updater has written to it, which reads as an empty list.
    // Sorting is needed because the two processes run independently and may finish in either
    // order.
    auto marks = [&] {
        QFile f(dir.filePath("marks"));
        QStringList lines = f.open(QIODevice::ReadOnly)
                                ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)
                                : QStringList();
        lines.sort();
        return lines;
    };
    // Polls, since the editor does not wait for the updaters. Waiting here also keeps the
    // temporary directory, which is deleted at the end of the test, until both have written.
    QTRY_COMPARE_WITH_TIMEOUT(marks(),
                              (QStringList{"started ", "started --trace /tmp/trace.jsonl"}), 60000);
}

void WindowTest::closingTheWindowStopsPassingMessagesOn() {
    EditorRig rig;
    // Set by hand to stand for a connected controller without running a detection.
    rig.link.setLinkReady(1);
    // Destroys the window while the link, which belongs to the rig, lives on. The window must
    // therefore reset the ready state itself, or the link would go on as if someone were
    // listening.
    rig.window.reset();
    QCOMPARE(rig.link.linkReady(), 0);
}

// Creates the QApplication that the widgets and their event loops need, then runs the private
// slots in order of declaration. The moc include after it is required because the Q_OBJECT class
// is defined in a .cpp file.
QTEST_MAIN(WindowTest)
#include "WindowTest.moc"

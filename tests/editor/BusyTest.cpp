// SPDX-License-Identifier: GPL-3.0-or-later
// While a backup waits for its answers (real time), the window shows the modal progress dialog,
// refuses every other command, and Cancel ends the backup without a file or a message.
#include <QAction>
#include <QFileDialog>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "desktop/Desktop.h"
#include "tests/support/TransferSupport.h"

using namespace tovrel;
using namespace transfer;

// Tests what happens while a modal dialog holds up the caller. fileSave and the file name prompts
// keep the test waiting until their dialog closes, so a timer is started first; its callback runs
// in the dialog's event loop, records what is on screen and closes the dialog. The first test
// backs up a simulated controller over a virtual bus, the second opens the real Qt file dialogs.
TEST(Busy, BackupShowsProgressRefusesOtherCommandsAndCancels) {
    midi::SystemClock clock;
    midi::VirtualMidiBus bus(clock);
    midiMethodClass link(bus, clock);
    auto sim = sim::plugIn(bus, sim::Model::Zunic);
    sim::addPresetStore(*sim).setFaults({false, 150, std::nullopt, 0});
    link.connectDevice("Tovrel Zunic");
    ASSERT_EQ(link.deviceCode(), 8);
    EditorSession session{"Tovrel Zunic"};
    ScriptedPrompts prompts;
    QTemporaryDir dir;
    // Both names are filled in so that a command let through during the backup would go ahead and
    // leave a trace in fileDialogs.
    prompts.saveName = dir.filePath("backup.bin");
    prompts.openName = dir.filePath("other.bin");
    RowSets rows;
    TovrelMiniEditor w(link, session, rows, prompts);
    // With no delay the dialog need not wait to appear, so the poll can meet it before the backup
    // is over.
    w.setProgressDelayMs(0);
    w.show();

    bool sawProgress = false, wasBusy = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* p = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        if (!p) return;
        // Stopping first keeps the callback from running again while the commands below are
        // triggered.
        poll.stop();
        sawProgress = true;
        wasBusy = w.busy();
        // The single Save As entry checked at the end shows that none of these opened a file
        // dialog of its own.
        for (QAction* a : {w.ui.actionUpload, w.ui.actionDownLoad, w.ui.actionSave_to_file,
                           w.ui.actionLoad_from_file})
            a->trigger();
        if (auto* button = p->findChild<QPushButton*>()) QTest::mouseClick(button, Qt::LeftButton);
    });
    poll.start();
    // Drops whatever connecting has put on the bus, so that the count below covers the backup
    // alone.
    bus.clearSent();
    const QString folder = dialogFolder("editor");
    w.fileSave();
    EXPECT_TRUE(sawProgress);
    EXPECT_TRUE(wasBusy);
    EXPECT_FALSE(w.busy());
    EXPECT_TRUE(prompts.choices.empty());
    EXPECT_EQ(prompts.fileDialogs, QStringList{"Save As|" + folder + "|Binary Files (*.bin)"});
    EXPECT_TRUE(prompts.boxes.isEmpty());
    EXPECT_LT(bus.sent().size(), 4u) << "the backup stopped before its last request";
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{});
}

// The Qt file dialogs of the commands: title, start folder, filter; a cancelled one gives an
// empty name.
TEST(Busy, QtFileDialogsShowTitleFolderAndFilter) {
    struct Seen {
        QString title, folder;
        QStringList filters;
    };
    for (bool save : {true, false}) {
        Seen seen;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!d) return;
            poll.stop();
            seen = {d->windowTitle(), d->directory().absolutePath(), d->nameFilters()};
            // Rejecting acts as a cancel: it lets the waiting prompt return, and the name must
            // then be empty.
            d->reject();
        });
        // Has to come before the prompt is opened, since that call does not return while the
        // dialog is up.
        poll.start();
        QtPrompts prompts;
        const QString title = save ? "Save As" : "Open";
        const QString name =
            save ? prompts.saveFileName(nullptr, title, ".", "Binary Files (*.bin)")
                 : prompts.openFileName(nullptr, title, ".", "Binary Files (*.bin)");
        EXPECT_EQ(name, QString());
        EXPECT_EQ(seen.title, title);
        EXPECT_EQ(seen.folder, QDir(".").absolutePath());
        EXPECT_EQ(seen.filters, QStringList{"Binary Files (*.bin)"});
    }
}

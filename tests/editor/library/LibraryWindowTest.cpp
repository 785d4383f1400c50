// SPDX-License-Identifier: GPL-3.0-or-later
// The editor and the preset library, offscreen, with the simulated controller on the in-memory
// bus: what the window's commands record, and the Library window over what they recorded.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>

#include "core/library/Library.h"
#include "core/preset/BackupFile.h"
#include "core/preset/PresetLayouts.h"
#include "core/preset/PresetText.h"
#include "editor/library/EditorLibrary.h"
#include "editor/library/LibraryWindow.h"
#include "tests/support/TransferSupport.h"

using namespace tovrel;
using namespace transfer;
using library::Origin;

namespace {

// A window beside a Zunic, with a library file of its own.
struct LibraryRig : Rig {
    QTemporaryDir dir;
    // The library path is set before a test can trigger a command, so whatever the window records
    // goes into this rig's temporary folder and each test starts with an empty library.
    LibraryRig(std::optional<Model> plugged = Model::Zunic) : Rig(plugged) {
        window->library().setPath(dir.filePath(QStringLiteral("library.sqlite")));
    }
    // Dereferences what library() returns without checking it, so it needs a library that could be
    // opened. The test that points the window to a text file uses neither this nor versions().
    library::Library& lib() { return *window->library().library(); }
    // Collects the versions of every listed preset into one sequence. The tests read it as the
    // order of recording: back() is what the last command added.
    std::vector<library::VersionInfo> versions() {
        std::vector<library::VersionInfo> all;
        for (const auto& p : lib().list(library::Filter{}))
            for (const auto& v : lib().history(p.id)) all.push_back(v);
        // The histories arrive preset by preset, so ids 1 and 3 of one preset and 2 of another
        // would come out as 1, 3, 2. Sorting by id puts a version added to an early preset at the
        // end, where back() looks for it.
        std::sort(all.begin(), all.end(), [](auto& a, auto& b) { return a.id < b.id; });
        return all;
    }
    // Opens the window through its menu action and then fetches it. Call this before child(),
    // which searches the window that the action brings up.
    LibraryWindow& libraryWindow() {
        window->ui.actionLibrary->trigger();
        return *window->libraryWindow();
    }
    template <class W>
    W* child(const char* name) {
        // Looks the widget up by object name and by type, and gives nullptr if either does not
        // match. Most callers use the result unchecked, so renaming a widget in the window crashes
        // a test instead of failing an expectation.
        return window->libraryWindow()->findChild<W*>(QString::fromLatin1(name));
    }
};

TEST(EditorLibrary, UploadDownloadExportAndImportAreRecordedAsOnePresetsHistory) {
    LibraryRig rig;
    // The answer is queued before the command is triggered, because trigger() runs the whole
    // command, its question included, before it returns. Each command that asks for a preset needs
    // one answer of its own.
    rig.prompts.answers.push_back(QStringLiteral("Preset 3"));
    rig.window->ui.actionUpload->trigger();
    ASSERT_EQ(rig.versions().size(), 1u);
    library::VersionInfo v = rig.versions().back();
    EXPECT_EQ(v.origin, Origin::ReadFromController);
    EXPECT_EQ(v.where.device, QStringLiteral("Tovrel Zunic"));
    EXPECT_EQ(v.where.slot, 3);
    EXPECT_FALSE(v.where.port.isEmpty());

    // An edit written to another preset is the next version of the same kept preset.
    rig.rows().zunicKnobRows[0].setCC(rig.rows().zunicKnobRows[0].getCC() == 74 ? 75 : 74);
    // The upload came from Preset 3 and this goes to Preset 4: the kept preset follows the page,
    // not the place in the controller.
    rig.prompts.answers.push_back(QStringLiteral("Preset 4"));
    rig.window->ui.actionDownLoad->trigger();
    // The name has no extension. The import further down opens mine.json, so the export has to add
    // it.
    rig.prompts.saveName = rig.dir.filePath(QStringLiteral("mine"));
    rig.window->ui.actionExport_preset->trigger();
    const auto all = rig.versions();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1].origin, Origin::WrittenToController);
    EXPECT_EQ(all[1].where.slot, 4);
    EXPECT_EQ(all[2].origin, Origin::ExportedToJson);
    EXPECT_EQ(rig.lib().counts().presets, 1);
    // Three versions share two contents: the upload has the first, while the write and the export
    // both carry the edited page. The two slot states are Preset 3 from the upload and Preset 4
    // from the write.
    EXPECT_EQ(rig.lib().counts().contents, 2);
    EXPECT_EQ(rig.lib().slotStates().size(), 2u);

    // Imported again: the same contents, the same preset.
    rig.prompts.openName = rig.dir.filePath(QStringLiteral("mine.json"));
    rig.window->ui.actionImport_preset->trigger();
    EXPECT_EQ(rig.versions().back().origin, Origin::ImportedFromJson);
    EXPECT_EQ(rig.lib().counts().presets, 1);
}

TEST(EditorLibrary, SaveAndTheFirmwareBackupRecordEveryPreset) {
    LibraryRig rig;
    rig.prompts.saveName = rig.dir.filePath(QStringLiteral("bank.bin"));
    rig.window->ui.actionSave_to_file->trigger();
    const auto saved = rig.versions();
    // Nothing else was recorded before, so the versions in the library are one for each preset of
    // the backup.
    ASSERT_EQ(saved.size(), preset::backupPresets(Model::Zunic).size());
    EXPECT_EQ(saved.front().where.file, rig.dir.filePath(QStringLiteral("bank.bin")));
    // Loading a record of that file finds the preset the library holds.
    rig.prompts.openName = rig.dir.filePath(QStringLiteral("bank.bin"));
    rig.prompts.answers.push_back(QStringLiteral("Preset 2"));
    rig.window->ui.actionLoad_from_file->trigger();
    EXPECT_EQ(rig.versions().back().origin, Origin::LoadedFromFile);
    // The load added a version but no contents. The count still equals the number of presets
    // saved, which also needs each of those presets to differ from the others.
    EXPECT_EQ(rig.lib().counts().contents, qint64(saved.size()));
}

TEST(EditorLibrary, TheSettingTurnsRecordingOff) {
    LibraryRig rig;
    // The window has to be open before its check box can be found.
    rig.libraryWindow();
    auto* record = rig.child<QCheckBox>("libraryRecord");
    ASSERT_TRUE(record->isChecked());
    record->setChecked(false);
    rig.prompts.answers.push_back(QStringLiteral("Preset 3"));
    rig.window->ui.actionUpload->trigger();
    // An unmodified page shows that the upload itself went through. Without this check, the zero
    // versions below could also come from an upload that failed.
    EXPECT_FALSE(rig.window->pageModified());
    EXPECT_EQ(rig.lib().counts().versions, 0);
    // tovrelctl reads the same setting.
    EXPECT_FALSE(library::Library::recordingWanted());
    // Checked again to show that recording resumes, and so that the setting is not left off: it is
    // read by a static function without any library object, so it is not tied to this rig.
    record->setChecked(true);
    rig.prompts.answers.push_back(QStringLiteral("Preset 3"));
    rig.window->ui.actionUpload->trigger();
    // One version, not two: the upload made while recording was off is not added afterwards.
    EXPECT_EQ(rig.lib().counts().versions, 1);
}

TEST(EditorLibrary, AnUnusableLibraryIsSaidOnceAndTheCommandsGoOn) {
    LibraryRig rig;
    const QString path = rig.dir.filePath(QStringLiteral("notes.txt"));
    {
        // The inner block closes the file, and so flushes it, before the library is pointed at it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a library");
    }
    // Replaces the path the rig has set, before the first command needs the library.
    rig.window->library().setPath(path);
    rig.prompts.answers.push_back(QStringLiteral("Preset 3"));
    rig.window->ui.actionUpload->trigger();
    EXPECT_TRUE(rig.status().contains(QStringLiteral("goes on without it")))
        << rig.status().toStdString();
    EXPECT_FALSE(rig.window->pageModified());  // the upload itself worked
    // Without clearing, the message of the first upload could still be in the status bar, and the
    // check after the second upload could not tell an old warning from a repeated one.
    rig.window->ui.statusBar->clearMessage();
    rig.prompts.answers.push_back(QStringLiteral("Preset 2"));
    rig.window->ui.actionUpload->trigger();
    EXPECT_FALSE(rig.status().contains(QStringLiteral("goes on without it")));
    EXPECT_TRUE(rig.prompts.boxes.isEmpty()) << rig.prompts.boxes.join('\n').toStdString();
}

// A library with a few presets of two models, recorded as tovrelctl would.
void fill(library::Library& lib) {
    std::vector<library::Recording> items;
    int n = 0;
    for (Model m : {Model::Zunic, Model::Zunic, Model::Zunic, Model::Quibo}) {
        PresetValues v;
        // The numbers grow with n so that no two presets have equal contents, which the library
        // would take for one preset. Bass live gets CC 10, Drums 11 and Keys live 12 on the
        // Zunic's first knob; Pads gets 23 on the Quibo's.
        v.zunicKnobRows[0].setCC(std::uint8_t(10 + n));
        v.quiboKnobRows[0].setCC(std::uint8_t(20 + n));
        // A channel the controller is told but never gives back: a comparison with what it holds
        // must not count it as a difference.
        v.zunicFnRows[0].setChannel(5);
        library::Recording r;
        r.contents = library::contentsOf(m, v);
        r.origin = Origin::LoadedFromFile;
        // n moves on only here, after both controller numbers have used it, so name and numbers
        // belong to the same item.
        r.name = QStringList{"Bass live", "Drums", "Keys live", "Pads"}[n++];
        items.push_back(r);
    }
    // A failed ASSERT leaves only this function, not the test that called it. The test would then
    // go on with an unfilled library and fail at its first look at the list.
    ASSERT_TRUE(lib.record(items));
}

// Reads the names from column 0 and sorts them, so the tests do not depend on the order in which
// the view shows its rows.
QStringList listed(QTableView* list) {
    QStringList names;
    for (int r = 0; r < list->model()->rowCount(); ++r)
        names << list->model()->index(r, 0).data().toString();
    names.sort();
    return names;
}

TEST(LibraryWindow, SearchAsYouTypeModelFilterAndTheTrash) {
    LibraryRig rig;
    fill(rig.lib());
    rig.libraryWindow();
    auto* list = rig.child<QTableView>("libraryList");
    EXPECT_EQ(listed(list), QStringList({"Bass live", "Drums", "Keys live", "Pads"}));
    // setText sends the same change signal as typing, and the list is read straight afterwards
    // with no event loop in between. A search delayed by a timer would fail here. The text is a
    // piece of a word, so whole-word matching is not enough.
    rig.child<QLineEdit>("librarySearch")->setText(QStringLiteral("liv"));
    EXPECT_EQ(listed(list), QStringList({"Bass live", "Keys live"}));
    rig.child<QLineEdit>("librarySearch")->clear();
    rig.child<QComboBox>("libraryModel")->setCurrentText(QStringLiteral("Tovrel Quibo"));
    EXPECT_EQ(listed(list), QStringList({"Pads"}));
    // The first entry stands for all models: the list after the trash step again holds presets of
    // both. Drums must be visible before its row can be looked up.
    rig.child<QComboBox>("libraryModel")->setCurrentIndex(0);

    // The row is found by its name, since the position of a preset in the list is not something
    // the test may assume.
    for (int r = 0; r < list->model()->rowCount(); ++r)
        if (list->model()->index(r, 0).data().toString() == QLatin1String("Drums"))
            list->selectRow(r);
    rig.child<QPushButton>("libraryTrashButton")->click();
    EXPECT_EQ(listed(list), QStringList({"Bass live", "Keys live", "Pads"}));
    // With the box checked the list shows the trash alone, and the same button then restores
    // instead of throwing away.
    rig.child<QCheckBox>("libraryTrash")->setChecked(true);
    EXPECT_EQ(listed(list), QStringList({"Drums"}));
    list->selectRow(0);
    rig.child<QPushButton>("libraryTrashButton")->click();  // Restore
    EXPECT_TRUE(listed(list).isEmpty());
    rig.child<QCheckBox>("libraryTrash")->setChecked(false);
    EXPECT_EQ(listed(list).size(), 4);
}

TEST(LibraryWindow, TheChosenPresetsControlsHistoryNameTagsAndNotes) {
    LibraryRig rig;
    fill(rig.lib());
    LibraryWindow& w = rig.libraryWindow();
    auto* list = rig.child<QTableView>("libraryList");
    for (int r = 0; r < list->model()->rowCount(); ++r)
        if (list->model()->index(r, 0).data().toString() == QLatin1String("Bass live"))
            list->selectRow(r);
    // A name that was not found would leave nothing selected, so this must hold before front() is
    // used.
    ASSERT_EQ(w.chosenPresets().size(), 1u);
    const qint64 id = w.chosenPresets().front();
    PresetValues v;
    // One row for each control in the model's layout. The values in v do not matter here, as only
    // the number of records is used.
    EXPECT_EQ(rig.child<QTableWidget>("libraryControls")->rowCount(),
              int(preset::layout(Model::Zunic, v).size()));
    // fill() gave Bass live, its first preset, the number 10 + 0. Only the first two characters
    // are compared because more text may follow the number.
    EXPECT_EQ(rig.child<QTableWidget>("libraryControls")->item(0, 2)->text().left(2),
              QStringLiteral("10"));
    EXPECT_EQ(rig.child<QTableWidget>("libraryHistory")->rowCount(), 1);

    // The quote and the statement after it have to be stored as plain text. If they became part of
    // a query, the lookup below would not find this name, or not find the table.
    rig.child<QLineEdit>("libraryName")->setText(QStringLiteral("x'); DROP TABLE presets;--"));
    // The tags are split at the comma and lose the space after it, giving "live" and "bass".
    rig.child<QLineEdit>("libraryTags")->setText(QStringLiteral("live, bass"));
    rig.child<QPlainTextEdit>("libraryNotes")->setPlainText(QStringLiteral("Friday"));
    rig.child<QPushButton>("libraryKeep")->click();
    // Read from the library and not from the fields, which would show the typed text even if
    // nothing had been kept.
    const auto p = rig.lib().preset(id);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->name, QStringLiteral("x'); DROP TABLE presets;--"));
    EXPECT_EQ(p->tags, QStringList({"live", "bass"}));
    EXPECT_EQ(p->notes, QStringLiteral("Friday"));
    EXPECT_EQ(w.chosenPresets(), std::vector<qint64>{id});  // still chosen after the refresh
}

TEST(LibraryWindow, CompareVersionsOrAVersionWithThePageAndOpenItThere) {
    LibraryRig rig;
    // Two versions of one kept preset: uploaded, then an edit written back.
    rig.prompts.answers.push_back(QStringLiteral("Preset 3"));
    rig.window->ui.actionUpload->trigger();
    // Remembered before the edit, to recognise the first version when it is opened in the page
    // later.
    const std::uint8_t cc = rig.rows().zunicKnobRows[0].getCC();
    // Picks a number that surely differs: 74 becomes 75, and anything else becomes 74. Equal
    // contents would leave the versions nothing to differ in.
    rig.rows().zunicKnobRows[0].setCC(cc == 74 ? 75 : 74);
    rig.prompts.answers.push_back(QStringLiteral("Preset 3"));
    rig.window->ui.actionDownLoad->trigger();
    ASSERT_EQ(rig.lib().counts().versions, 2);

    LibraryWindow& w = rig.libraryWindow();
    auto* list = rig.child<QTableView>("libraryList");
    ASSERT_EQ(list->model()->rowCount(), 1);
    list->selectRow(0);
    auto* history = rig.child<QTableWidget>("libraryHistory");
    ASSERT_EQ(history->rowCount(), 2);
    // In this mode a second selectRow adds to the selection. In a mode that allows one row, or
    // with the usual extended selection, it would replace the first and leave only one version to
    // compare.
    history->setSelectionMode(QAbstractItemView::MultiSelection);
    // The newest version is at the top, so row 0 is version 2 and row 1 is version 1. The message
    // names the older one first, although it is selected last.
    history->selectRow(0);
    history->selectRow(1);
    w.compareVersions();
    ASSERT_EQ(rig.prompts.boxes.size(), 1);
    EXPECT_TRUE(rig.prompts.boxes[0].startsWith(
        "Compare versions|Version 1 differs from version 2 in one control"))
        << rig.prompts.boxes[0].toStdString();
    EXPECT_TRUE(rig.prompts.boxes[0].contains("Knob 1: sends"))
        << rig.prompts.boxes[0].toStdString();

    // The first version against the page (which holds the second).
    history->clearSelection();
    // Row 1 is the older version. The selection had to be cleared first because row 0 would
    // otherwise stay selected beside it.
    history->selectRow(1);
    w.compareWithPage();
    ASSERT_EQ(rig.prompts.boxes.size(), 2);
    EXPECT_TRUE(
        rig.prompts.boxes[1].contains("differs from the page in one control (library -> page)"))
        << rig.prompts.boxes[1].toStdString();

    // Opened on a page with edits: the unsaved-edits question comes first.
    rig.rows().zunicKnobRows[5].setCC(99);
    rig.rows().quiboKnobRows[0].setCC(77);  // another model's row, not on the page
    // The question about unsaved edits is asked only for a modified page, so this has to hold for
    // the count of one below to mean anything.
    ASSERT_TRUE(rig.window->pageModified());
    rig.prompts.askAnswer = false;  // let the edits go
    w.openInPage();
    EXPECT_EQ(rig.prompts.questions.size(), 1);
    // Row 1 of the history is still selected, so the first version is what gets opened, with the
    // number from before the edit.
    EXPECT_EQ(rig.rows().zunicKnobRows[0].getCC(), cc);
    // Opening replaces the rows of the preset's own model and leaves the other models' rows alone.
    EXPECT_EQ(rig.rows().quiboKnobRows[0].getCC(), 77);
    EXPECT_TRUE(rig.window->pageModified());  // an edit of the page, until written or exported
    // The page now belongs to the kept preset, which is what lets a later write or export join its
    // history.
    EXPECT_EQ(rig.window->library().pagePreset, w.chosenPresets().front());
    // One step to undo: the page as it was before.
    auto* undo = rig.window->findChild<QAction*>(QStringLiteral("actionUndo"));
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->text(), QStringLiteral("Undo Open in page"));
    undo->trigger();
    // The edit that was let go comes back as well: undo restores the page as it stood just before
    // the opening, not as it was last read.
    EXPECT_EQ(rig.rows().zunicKnobRows[5].getCC(), 99);
}

TEST(LibraryWindow, WriteAKeptPresetToTheControllerAndCompareWithIt) {
    LibraryRig rig;
    fill(rig.lib());
    LibraryWindow& w = rig.libraryWindow();
    auto* list = rig.child<QTableView>("libraryList");
    for (int r = 0; r < list->model()->rowCount(); ++r)
        if (list->model()->index(r, 0).data().toString() == QLatin1String("Drums"))
            list->selectRow(r);
    // at() throws if no row was selected, which ends this test as a failure instead of reading
    // past an empty vector.
    const qint64 drums = w.chosenPresets().at(0);

    rig.prompts.answers.push_back(QStringLiteral("Preset 4"));
    rig.child<QPushButton>("libraryCompareWithController")->click();
    ASSERT_EQ(rig.prompts.boxes.size(), 1);
    EXPECT_TRUE(rig.prompts.boxes[0].startsWith(
        "Compare with controller|Preset 4 of the Tovrel Zunic differs from the library in"))
        << rig.prompts.boxes[0].toStdString();

    rig.prompts.answers.push_back(QStringLiteral("Preset 4"));
    rig.child<QPushButton>("libraryWriteToController")->click();
    EXPECT_EQ(rig.status(),
              QStringLiteral("Written to Preset 4 of the Tovrel Zunic and read back equal"));
    // Counted after a comparison and a write. The comparison only reads, so exactly one write may
    // have reached the controller's store.
    EXPECT_EQ(rig.store->writesStored(), 1);
    const auto h = rig.lib().history(drums);
    // The version from fill() and the written one. The comparison made before the write left
    // nothing in the history.
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[1].origin, Origin::WrittenToController);
    EXPECT_EQ(h[1].where.slot, 4);

    rig.prompts.answers.push_back(QStringLiteral("Preset 4"));
    rig.child<QPushButton>("libraryCompareWithController")->click();
    ASSERT_EQ(rig.prompts.boxes.size(), 2);
    // Equal in spite of the channel 5 that fill() puts on the first Fn row, which the controller
    // does not give back.
    EXPECT_EQ(rig.prompts.boxes[1],
              "Compare with controller|Preset 4 of the Tovrel Zunic holds what the library keeps.");
}

TEST(LibraryWindow, ImportAFolderAndExportTheChosenAsABank) {
    LibraryRig rig;
    fill(rig.lib());
    QTemporaryDir folder;
    // Two backups of the Zunic in a folder, one the same as the other, and a stray file.
    std::vector<preset::Dump> dumps;
    // Each preset carries its own number k as a controller number, so the presets within one file
    // differ from each other.
    for (int k : preset::backupPresets(Model::Zunic)) {
        PresetValues v;
        v.zunicFaderRows[0].setCC(std::uint8_t(k));
        const auto write = preset::presetWrite(Model::Zunic, k, v);
        dumps.push_back(preset::dumpFrom(write.message.data(), write.message.size()));
    }
    ASSERT_TRUE(preset::writeBackup(folder.filePath("a.bin"), preset::backupImage(dumps)));
    ASSERT_TRUE(preset::writeBackup(folder.filePath("b.bin"), preset::backupImage(dumps)));
    // writeBackup puts down the bytes it is given, so it also serves to make the stray file, which
    // holds just {}.
    ASSERT_TRUE(preset::writeBackup(folder.filePath("c.json"), {'{', '}'}));
    LibraryWindow& w = rig.libraryWindow();
    // Takes the place of the folder dialog. The lambda refers to the local folder, so the import
    // must run while that is in scope.
    w.chooseFolder = [&](QWidget*) { return folder.path(); };
    rig.child<QPushButton>("libraryImportFolder")->click();
    ASSERT_EQ(rig.prompts.boxes.size(), 1);  // the refused file
    // Four presets in each of two files make 8. The first file brings 4 new ones; the second holds
    // the same contents, so its 4 are found already in the library.
    EXPECT_TRUE(rig.prompts.boxes[0].contains("8 presets from 2 files: 4 new, 4 already"))
        << rig.prompts.boxes[0].toStdString();
    EXPECT_TRUE(rig.prompts.boxes[0].contains("c.json")) << rig.prompts.boxes[0].toStdString();
    // Four presets from fill() and the four new ones.
    EXPECT_EQ(rig.child<QTableView>("libraryList")->model()->rowCount(), 8);

    auto* list = rig.child<QTableView>("libraryList");
    list->clearSelection();
    // Chosen as with Ctrl held: one, then another.
    for (const char* name : {"a.bin preset 2", "Drums"})
        for (int r = 0; r < list->model()->rowCount(); ++r)
            if (list->model()->index(r, 0).data().toString() == QLatin1String(name))
                list->selectionModel()->select(
                    list->model()->index(r, 0),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Both are Zunic presets, as a bank holds one model. They come from different sources, an
    // imported file and fill().
    ASSERT_EQ(w.chosenPresets().size(), 2u);
    rig.prompts.saveName = folder.filePath("bank");
    rig.child<QPushButton>("libraryExport")->click();
    ASSERT_TRUE(QFile::exists(folder.filePath("bank.bin")));
    // Reading a record back as the Zunic's shows that the export is a bank the loader accepts, and
    // that .bin was added to the name.
    const preset::LoadedRecord r = preset::readRecord(folder.filePath("bank.bin"), Model::Zunic, 1);
    EXPECT_EQ(r.error, preset::LoadError::None) << r.problem.toStdString();
}

}  // namespace

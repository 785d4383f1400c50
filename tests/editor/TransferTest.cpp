// SPDX-License-Identifier: GPL-3.0-or-later
// Upload, download, backup and load through the window's commands, against the simulated
// controller on the in-memory bus in virtual time.
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <random>

#include "desktop/Desktop.h"
#include "tests/support/TransferSupport.h"
// after gtest
#include "core/preset/BackupFile.h"
#include "core/preset/SafetyBackup.h"
#include "tests/support/RowFixtures.h"
#include "tests/support/EachModel.h"

using namespace tovrel;
using namespace transfer;
using preset::Model;

namespace {

// Each test builds a Rig, sets the controller's faults and the dialogs' scripted answers, and then
// calls one of the window's slots, which runs to its end before it returns. What happened is read
// afterwards from the bytes and times on the wire, the virtual time elapsed, the boxes, the status
// bar, the rows and the files. Faults and answers must therefore be set before the slot is called.
// Failure cases take a snapshot of edited rows first, so that any row changed by a refused command
// shows. Presets are numbered from 0 in the code and from 1 in the dialogs.
const std::vector<Model> kModels = testsupport::everyModel();
const char* const kOk = "Download to Tovrel OK";

// Copies the rows' values out in the order of the model's layout, so that two snapshots of the
// same model compare row by row. The values are copied because the layout points into a local that
// ends with this function.
std::vector<test::RowValue> snapshot(Model m, const RowSets& rows) {
    std::vector<test::RowValue> v;
    PresetValues values = rows.values();
    for (const auto& r : preset::layout(m, values)) v.push_back(test::valueOf(*r.row));
    return v;
}

// Both ends are included: presetItems(2, 5) gives the four items "Preset 2" to "Preset 5".
QStringList presetItems(int first, int last) {
    QStringList l;
    for (int n = first; n <= last; ++n) l << QString("Preset %1").arg(n);
    return l;
}

// The requests and writes seen on the wire: {virtual ms, bytes}.
using Wire = std::vector<std::pair<std::int64_t, Bytes>>;

struct UploadCase {
    Model model;
    std::optional<QString> item;  // the dialog's answer; nothing: no dialog
    // Counted from 0, one less than the item shows: "Preset 4" is preset 3.
    int preset;
    Wire wire;
    // The virtual ms the whole command takes, the waits for answers included.
    std::int64_t elapsed;
};

}  // namespace

// Each model with answers 100 ms late: the requests in order and time, the wait ending with the
// answer, the rows holding the controller's preset.
TEST(Upload, EachModelRequestsInOrderAndDecodesTheAnswer) {
    auto req = preset::presetRequest;
    // The Quibo is asked for preset 3 before the chosen one, even when preset 3 is the one chosen.
    // With answers 100 ms late its second request goes out at 100 and the upload ends at 200; the
    // other models need one request and end at 100.
    const UploadCase cases[] = {
        {Model::Quibo,
         "Preset 2",
         1,
         {{0, req(Model::Quibo, 3)}, {100, req(Model::Quibo, 1)}},
         200},
        {Model::Quibo,
         "Preset 4",
         3,
         {{0, req(Model::Quibo, 3)}, {100, req(Model::Quibo, 3)}},
         200},
        {Model::Orlek, std::nullopt, 0, {{0, req(Model::Orlek, 0)}}, 100},
        {Model::Tesmar, "Preset 1", 0, {{0, req(Model::Tesmar, 0)}}, 100},
        {Model::Zunic, "Preset 5", 4, {{0, req(Model::Zunic, 4)}}, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(preset::modelText(c.model).toStdString() + " " +
                     c.item.value_or("").toStdString());
        Rig rig(c.model);
        // The faults in order: no answer at all, the delay in ms, another model to answer as, and
        // a shortening of the answer, where 0 leaves it whole.
        rig.store->setFaults({false, 100, std::nullopt, 0});
        if (c.item) rig.prompts.answers.push_back(c.item);
        rig.window->uploadSlot();
        if (c.item) {
            ASSERT_EQ(rig.prompts.choices.size(), 1u);
            const auto& d = rig.prompts.choices[0];
            EXPECT_EQ(d.title, "Upload from Tovrel");
            EXPECT_EQ(d.label, "Select Preset to load:");
            // An upload can read all presets, so the Tesmar and the Zunic offer five here,
            // although their download and backup leave out "Preset 1".
            EXPECT_EQ(d.items, presetItems(1, c.model == Model::Quibo ? 4 : 5));
            EXPECT_EQ(d.current, 0);
            EXPECT_EQ(d.parent, rig.window.get());
        } else {
            EXPECT_TRUE(rig.prompts.choices.empty());
        }
        // Time and bytes are compared together, so a request that goes out before the previous
        // answer has come fails as surely as a wrong one.
        EXPECT_EQ(rig.sent(), c.wire);
        EXPECT_EQ(rig.elapsed(), c.elapsed);
        EXPECT_TRUE(rig.prompts.boxes.isEmpty()) << rig.prompts.boxes.join("\n").toStdString();
        expectRowsHold(c.model, rig.rows(), rig.store->controls(c.preset));
    }
}

// The waits are upper bounds: 300 ms after each Quibo request, 350 ms for the Zunic. Without a
// fitting answer the rows stay and the user is told.
TEST(Upload, WithoutAFittingAnswerNoRowChanges) {
    struct Case {
        const char* name;
        Model model;
        sim::PresetFaults faults;
        std::vector<std::int64_t> times;
        std::int64_t elapsed;
    };
    // A message that does not fit never ends a wait early, so each case lasts its full time: twice
    // 300 ms for the Quibo, whose second request goes out at 300 although the first had no answer.
    // In its late case the answer to the first request comes at 350, inside the second wait, and
    // must not be taken for the chosen preset; the second answer would come at 650, after the end
    // at 600. The Zunic's answer at 351 misses its wait by 1 ms.
    const Case cases[] = {
        {"no answer", Model::Quibo, {true, 0, std::nullopt, 0}, {0, 300}, 600},
        {"late answer", Model::Quibo, {false, 350, std::nullopt, 0}, {0, 300}, 600},
        {"late answer", Model::Zunic, {false, 351, std::nullopt, 0}, {0}, 350},
        {"another model", Model::Quibo, {false, 0, sim::Model::Tesmar, 0}, {0, 300}, 600},
        {"another model", Model::Tesmar, {false, 0, sim::Model::Zunic, 0}, {0}, 300},
        {"short answer", Model::Orlek, {false, 0, std::nullopt, 20}, {0}, 300},
        {"short answer", Model::Zunic, {false, 0, std::nullopt, 200}, {0}, 350},
    };
    for (const auto& c : cases) {
        const QString name = preset::modelText(c.model);
        SCOPED_TRACE(std::string(c.name) + " " + name.toStdString());
        Rig rig(c.model);
        // The page gets values of its own, so that a decoded answer would show as a change.
        test::fillSendable(c.model, rig.rows(), 7);
        rig.prompts.askAnswer = false;  // the page's edits may go
        const auto before = snapshot(c.model, rig.rows());
        rig.store->setFaults(c.faults);
        rig.prompts.answers.push_back("Preset 2");
        rig.window->uploadSlot();
        std::vector<std::int64_t> times;
        for (const auto& s : rig.sent()) times.push_back(s.first);
        EXPECT_EQ(times, c.times);
        EXPECT_EQ(rig.elapsed(), c.elapsed);
        // One box for the whole upload, also for the Quibo, where two requests went unanswered.
        EXPECT_EQ(rig.prompts.boxes, QStringList{"Upload from Tovrel|No answer from the " + name});
        EXPECT_EQ(snapshot(c.model, rig.rows()), before);
    }
}

// An answer that came too late for one upload is not taken by the next one, and a foreign
// message during the wait is passed over for the answer that follows it.
TEST(Upload, StaleAndForeignMessagesAreNeverDecoded) {
    Rig rig(Model::Tesmar);
    rig.store->setFaults({false, 500, std::nullopt, 0});
    rig.prompts.answers = {QString("Preset 3"), QString("Preset 4")};
    rig.window->uploadSlot();  // answer due at 500, after the 300 ms wait
    // From here on the controller is silent, so the second upload can find nothing but the late
    // answer to the first. That upload ended at 300; the 300 ms more bring the clock to 600, past
    // the 500 at which the answer was due.
    rig.store->setFaults({true, 0, std::nullopt, 0});
    rig.clock.advanceBy(300);  // the late preset 2 is now in the link's dump
    const auto before = snapshot(Model::Tesmar, rig.rows());
    rig.window->uploadSlot();
    // One box for each of the two uploads: the second must report a missing answer too, and not
    // fill the rows with the stale preset 2.
    EXPECT_EQ(rig.prompts.boxes.size(), 2);
    EXPECT_EQ(snapshot(Model::Tesmar, rig.rows()), before);

    // Another device's message arrives first, then the answer.
    rig.store->setFaults({false, 50, std::nullopt, 0});
    // Arrives after 10 ms, while the real answer takes 50, so the upload has to let it pass and go
    // on waiting.
    rig.bus.inject(0, {0xF0, 0x00, 0x21, 0x5C, 0x00, 0x55, 0x01, 0x02, 0x16, 0x01, 0xF7}, 10);
    rig.prompts.answers = {QString("Preset 2")};
    rig.window->uploadSlot();
    // Still the two boxes of before: this upload added none.
    EXPECT_EQ(rig.prompts.boxes.size(), 2);
    expectRowsHold(Model::Tesmar, rig.rows(), rig.store->controls(1));
}

// Each model: the write seen on the wire, the pause after it, the status text; the controller
// then holds the rows.
TEST(Download, EachModelWritesTheRowsIntoTheChosenPreset) {
    struct Case {
        Model model;
        std::optional<QString> item;
        int preset;
        std::size_t length;
        std::int64_t pause;
        QString status;
    };
    // The length is that of the model's write message in bytes. The pause is what the window waits
    // after the write, 400 ms for the Tesmar and 300 ms for the Zunic; the Quibo and the Orlek
    // have none.
    const Case cases[] = {
        {Model::Quibo, "Preset 4", 3, 101, 0, kOk},   {Model::Quibo, "Preset 1", 0, 101, 0, kOk},
        {Model::Orlek, std::nullopt, 0, 25, 0, kOk},  {Model::Tesmar, "Preset 2", 1, 288, 400, kOk},
        {Model::Zunic, "Preset 5", 4, 281, 300, kOk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(preset::modelText(c.model).toStdString() + " " +
                     c.item.value_or("").toStdString());
        Rig rig(c.model);
        // The seed changes with the preset, so the two Quibo cases write different rows.
        test::fillSendable(c.model, rig.rows(), 11 + c.preset);
        if (c.item) rig.prompts.answers.push_back(c.item);
        rig.window->DownLoadSlot();
        rig.bus.flush();  // the controller takes the write on the bus thread
        if (c.item) {
            ASSERT_EQ(rig.prompts.choices.size(), 1u);
            const auto& d = rig.prompts.choices[0];
            EXPECT_EQ(d.title, "Download to Tovrel");
            EXPECT_EQ(d.label, "Select Preset to save:");
            // The Tesmar and the Zunic do not offer "Preset 1" for writing. Their list starts at
            // "Preset 2", so the position in the list is not the preset's number: the first item
            // means preset 1 for them and preset 0 for the Quibo.
            EXPECT_EQ(d.items, c.model == Model::Quibo ? presetItems(1, 4) : presetItems(2, 5));
            EXPECT_EQ(d.current, 0);
        } else {
            EXPECT_TRUE(rig.prompts.choices.empty());
        }
        const auto wire = rig.sent();
        ASSERT_EQ(wire.size(), 1u);
        EXPECT_EQ(wire[0].first, 0);
        EXPECT_EQ(wire[0].second,
                  preset::presetWrite(c.model, c.preset, rig.rows().values()).message);
        EXPECT_EQ(wire[0].second.size(), c.length);
        // Byte 9 of the write names the preset to store into, counted from 0: "Preset 5" gives 4.
        // The Orlek, with its single preset, is left out of this check.
        if (c.model != Model::Orlek) {
            EXPECT_EQ(wire[0].second[9], c.preset);
        }
        EXPECT_EQ(rig.elapsed(), c.pause);
        EXPECT_EQ(rig.status(), c.status);
        // Exactly one write was taken and stored by the controller; the status text alone shows
        // only what the window believes.
        EXPECT_EQ(rig.store->writesStored(), 1);
        expectRowsHold(c.model, rig.rows(), rig.store->controls(c.preset));
        // The stored preset is also dumped and decoded as an upload would do it, which shows that
        // the writing and the reading side of the preset code agree.
        PresetValues back;
        const Bytes d = rig.store->dump(c.preset);
        preset::decodeBody(c.model, preset::dumpFrom(d.data(), d.size()), back);
        test::expectCarriedEqual(c.model, rig.rows(), back);
    }
}

// A write the port does not take, or rows that cannot be sent, are never reported as sent.
TEST(Download, FailedSendAndUnsendableRowsAreToldAndNothingIsReportedOk) {
    {
        Rig rig(Model::Quibo);
        // The port refuses the message. The status bar must then stay empty, because the OK text
        // would tell the user that the preset had been stored.
        rig.bus.setSendFails(true);
        rig.prompts.answers.push_back(QString("Preset 1"));
        rig.window->DownLoadSlot();
        rig.bus.flush();
        EXPECT_EQ(rig.status(), "");
        EXPECT_EQ(rig.prompts.boxes,
                  QStringList{"Download to Tovrel|Nothing was sent to the Tovrel Quibo: the MIDI "
                              "output did not take the message."});
        EXPECT_EQ(rig.store->writesStored(), 0);
    }
    {
        Rig rig(Model::Orlek);
        rig.bus.setSendFails(true);
        // The Orlek has no choice dialog, so no answer is queued. The box must speak of the
        // request that could not be sent and not of a missing answer, which is the text for a
        // request that did go out.
        rig.window->uploadSlot();
        EXPECT_EQ(rig.prompts.boxes, QStringList{"Upload from Tovrel|The request could not be "
                                                 "sent to the Tovrel Orlek."});
    }
    {
        Rig rig(Model::Quibo);
        // Two rows that cannot be stored, in different groups, to see both named in one box. 150
        // is above 127, the highest MIDI controller number; transport rows also take 128 to 132,
        // as the backup test below shows, so 133 is the first value past those.
        rig.rows().quiboKnobRows[1].setCC(150);
        rig.rows().quiboTransportRows[0].setCC(133);
        rig.prompts.answers.push_back(QString("Preset 1"));
        rig.window->DownLoadSlot();
        EXPECT_TRUE(rig.sent().empty());
        EXPECT_EQ(rig.status(), "");
        ASSERT_EQ(rig.prompts.boxes.size(), 1);
        EXPECT_EQ(rig.prompts.boxes[0],
                  "Download to Tovrel|These controls have no setting the Tovrel Quibo can store: "
                  "E2, Rev.\nNothing was sent.");
    }
}

// Not ready: the controller and the choice disagree. Nothing is sent and no row changes; upload,
// download and save each say why before any dialog.
TEST(Transfer, NotReadyModelsSendNothingAndSayWhy) {
    const QString choose = "Choose the controller's model under Menu > Select Device.";
    const QString other =
        "The connected controller is a %1, not the model you selected: choose "
        "its model under Menu > Select Device.";
    const QString missing =
        "The %1 was not found: check its cable and power, then choose Menu > Reconnect.";
    struct Case {
        std::optional<Model> plugged;
        QString selected;
        QString reason;
    };
    // The three reasons in turn: nothing plugged in for a chosen model, a controller that is not
    // the chosen model, and no model chosen. "wrong device" is a selection that names no model,
    // yet it gets the second reason, because a Quibo is connected.
    const Case cases[] = {
        {std::nullopt, "Tovrel Zunic", missing.arg("Tovrel Zunic")},
        {std::nullopt, "Tovrel Quibo", missing.arg("Tovrel Quibo")},
        {std::nullopt, "Tovrel Orlek", missing.arg("Tovrel Orlek")},
        {Model::Quibo, "wrong device", other.arg("Tovrel Quibo")},
        {Model::Orlek, "Tovrel Tesmar", other.arg("Tovrel Orlek")},
        {Model::Tesmar, "", choose},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected.toStdString());
        Rig rig(c.plugged, c.selected);
        // Answers and a file name are ready although no dialog may open: if a command did ask, it
        // would go on, and the checks on dialogs, wire and file would catch it.
        rig.prompts.answers = {QString("Preset 1"), QString("Preset 2")};
        rig.prompts.saveName = dir.filePath("never.bin");
        // The Zunic's rows stand for the page here, whichever model the case names.
        test::fillSendable(Model::Zunic, rig.rows(), 3);
        const auto before = snapshot(Model::Zunic, rig.rows());
        rig.window->uploadSlot();
        rig.window->DownLoadSlot();
        rig.window->fileSave();
        EXPECT_TRUE(rig.prompts.choices.empty());
        EXPECT_TRUE(rig.prompts.fileDialogs.isEmpty());
        // One box per command, in the order called. The save's box says that no file was written
        // and leaves out the reason the other two give.
        EXPECT_EQ(rig.prompts.boxes,
                  (QStringList{"Upload from Tovrel|No Tovrel controller is ready, so there is "
                               "nothing to upload.\n" +
                                   c.reason,
                               "Download to Tovrel|No Tovrel controller is ready, so nothing was "
                               "sent.\n" +
                                   c.reason,
                               "Save to file|No Tovrel controller is ready, so there is nothing to "
                               "save.\nNo file was written."}));
        EXPECT_FALSE(QFile::exists(rig.prompts.saveName));
        EXPECT_TRUE(rig.sent().empty());
        EXPECT_EQ(rig.status(), "");
        EXPECT_EQ(snapshot(Model::Zunic, rig.rows()), before);
    }
}

// Cancel in any dialog: nothing sent, no row changed, no file written, nothing said.
TEST(Transfer, CancelAnywhereDoesNothing) {
    QTemporaryDir dir;
    const QString file = dir.filePath("backup.bin");
    {
        Rig rig(Model::Quibo);
        rig.prompts.saveName = file;
        rig.window->fileSave();  // writes a file to load from below
        // Two of the cases below load this file, so without it they would stop at a missing file
        // and never reach the choice they are to cancel.
        ASSERT_TRUE(QFile::exists(file));
    }
    struct Case {
        const char* name;
        Model model;
        void (TovrelMiniEditor::*slot)();
        bool fileName;  // the file dialog answers; the choice is cancelled
    };
    const Case cases[] = {
        {"upload choice", Model::Quibo, &TovrelMiniEditor::uploadSlot, false},
        {"upload choice", Model::Tesmar, &TovrelMiniEditor::uploadSlot, false},
        {"download choice", Model::Quibo, &TovrelMiniEditor::DownLoadSlot, false},
        {"download choice", Model::Zunic, &TovrelMiniEditor::DownLoadSlot, false},
        {"save dialog", Model::Zunic, &TovrelMiniEditor::fileSave, false},
        {"open dialog", Model::Quibo, &TovrelMiniEditor::fileLoad, false},
        {"load choice", Model::Quibo, &TovrelMiniEditor::fileLoad, true},
        {"load choice", Model::Tesmar, &TovrelMiniEditor::fileLoad, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + preset::modelText(c.model).toStdString());
        // Nothing is queued for the dialogs of this rig, and a scripted dialog without an answer
        // counts as cancelled.
        Rig rig(c.model);
        // The Quibo's backup serves the Tesmar case too. Cancelling the choice must end the load
        // before the records are judged, or a box would say that they are of another model.
        if (c.fileName) rig.prompts.openName = file;
        test::fillSendable(c.model, rig.rows(), 5);
        const auto before = snapshot(c.model, rig.rows());
        // The names are taken before the command, so a file left by a cancelled save shows as a
        // difference.
        const QStringList files = QDir(dir.path()).entryList(QDir::Files);
        (rig.window.get()->*c.slot)();
        EXPECT_TRUE(rig.sent().empty());
        EXPECT_EQ(snapshot(c.model, rig.rows()), before);
        EXPECT_TRUE(rig.prompts.boxes.isEmpty());
        EXPECT_EQ(rig.status(), "");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), files);
    }
}

// Backups: the requests in order and time, the file byte for byte as the controller's presets.
TEST(Backup, EachModelWritesItsPresetsByteForByte) {
    struct Case {
        Model model;
        std::vector<int> presets;
        int size;
    };
    // A record is 301 bytes whatever the model: four make 1204, the Orlek's one makes 301. The
    // Quibo's backup holds presets 0 to 3, that of the Tesmar and the Zunic presets 1 to 4, the
    // ones their download can write back.
    const Case cases[] = {{Model::Quibo, {0, 1, 2, 3}, 1204},
                          {Model::Orlek, {0}, 301},
                          {Model::Tesmar, {1, 2, 3, 4}, 1204},
                          {Model::Zunic, {1, 2, 3, 4}, 1204}};
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(preset::modelText(c.model).toStdString());
        Rig rig(c.model);
        rig.store->setFaults({false, 20, std::nullopt, 0});
        rig.prompts.saveName = dir.filePath(preset::modelText(c.model) + ".bin");
        // Read before the save, since the save moves the remembered folder to the one of the
        // chosen file.
        const QString folder = dialogFolder("editor");
        rig.window->fileSave();
        EXPECT_EQ(rig.prompts.fileDialogs,
                  QStringList{"Save As|" + folder + "|Binary Files (*.bin)"});
        EXPECT_EQ(dialogFolder("editor"), dir.path())
            << "the next dialog starts where this one ended";
        Wire wire;
        std::vector<Bytes> dumps;
        for (std::size_t i = 0; i < c.presets.size(); ++i) {
            // Each request waits for the answer before it, 20 ms, so four presets are asked for at
            // 0, 20, 40 and 60.
            wire.push_back({20 * std::int64_t(i), preset::presetRequest(c.model, c.presets[i])});
            dumps.push_back(rig.store->dump(c.presets[i]));
        }
        EXPECT_EQ(rig.sent(), wire);
        EXPECT_TRUE(rig.prompts.boxes.isEmpty());
        EXPECT_EQ(rig.status(),
                  (c.presets.size() == 1 ? QString("The preset")
                                         : QString("%1 presets").arg(c.presets.size())) +
                      " of the " + preset::modelText(c.model) + " saved to " +
                      QDir::toNativeSeparators(rig.prompts.saveName));
        const auto file = fileBytes(rig.prompts.saveName);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->size(), c.size);
        EXPECT_EQ(*file, expectedBackup(dumps));
        // The last byte of each record is zero: with four records these are the bytes 300, 601,
        // 902 and 1203.
        for (int r = 0; r < int(c.presets.size()); ++r) EXPECT_EQ(file->at(301 * r + 300), '\0');
    }
}

// A backup in which a preset does not answer (or not the expected model) leaves an existing
// file exactly as it was, and says which preset failed; so does a request the port refuses.
TEST(Backup, FailedBackupLeavesTheOldFileUntouched) {
    struct Case {
        const char* name;
        Model model;
        sim::PresetFaults faults;
        bool sendFails;
        QString box;
        std::int64_t elapsed;
    };
    // The first preset that fails ends the backup, so the time is that of one wait and not of
    // four: 300 ms for the Quibo, whose answer at 301 is just too late, and 400 ms for the Tesmar
    // and the Zunic. The first preset asked for is "Preset 2" for those two, which is why the box
    // names it. A request the port refuses is told at once, without a wait.
    const Case cases[] = {
        {"no answer",
         Model::Zunic,
         {true, 0, std::nullopt, 0},
         false,
         "Save to file|Preset 2 of the Tovrel Zunic did not answer.\nThe file was not written.",
         400},
        {"late answer",
         Model::Quibo,
         {false, 301, std::nullopt, 0},
         false,
         "Save to file|Preset 1 of the Tovrel Quibo did not answer.\nThe file was not written.",
         300},
        {"another model",
         Model::Tesmar,
         {false, 0, sim::Model::Zunic, 0},
         false,
         "Save to file|Preset 2 of the Tovrel Tesmar did not answer.\nThe file was not written.",
         400},
        {"send fails",
         Model::Orlek,
         {},
         true,
         "Save to file|The request for Preset 1 could not be sent to the Tovrel Orlek.\nThe file "
         "was not written.",
         0},
    };
    QTemporaryDir dir;
    const QByteArray old = "an older backup, kept as it is";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("keep.bin");
        {
            // The cases share this path, so the old content is written anew for each one.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(old);
        }
        Rig rig(c.model);
        rig.store->setFaults(c.faults);
        rig.bus.setSendFails(c.sendFails);
        rig.prompts.saveName = path;
        rig.window->fileSave();
        EXPECT_EQ(rig.prompts.boxes, QStringList{c.box});
        EXPECT_EQ(rig.elapsed(), c.elapsed);
        EXPECT_EQ(fileBytes(path), old);
        // No second file may stay beside the old one either, such as a part of the new backup.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.bin"});
    }
}

// Loading: the record of the chosen item, decoded by the selected model, confirmed in the status
// bar. A missing file, one that is not a whole number of the model's records, or a record that is
// not a preset dump of the model (another model's backup, a damaged record) is refused with a box
// that names the file and the reason, and changes no row.
TEST(Load, RecordsByItemAndModelAndRefusedFiles) {
    QTemporaryDir dir;
    // A file of four distinct records: record r holds the given model's preset (r + first);
    // `damage` (if not negative) is a byte of record 0 set to 00.
    auto backupOf = [&](Model m, int size, int damage = -1) {
        // Tesmar and Zunic records start at preset 1, so their record 3 holds preset 4; Quibo
        // records start at preset 0. The Orlek has only preset 0, to which std::min holds all its
        // records.
        std::vector<Bytes> dumps;
        for (int r = 0; r < 4; ++r)
            dumps.push_back(sim::factoryDump(
                simModel(m), std::min(r + (m == Model::Tesmar || m == Model::Zunic ? 1 : 0),
                                      m == Model::Orlek ? 0 : 4)));
        // Cutting the image gives the short files: 602 bytes leave two whole records, 1203 take
        // the last byte off the fourth.
        QByteArray image = expectedBackup(dumps).left(size);
        if (damage >= 0) image[damage] = '\0';
        // Model, size and damage make up the name, so cases with different content never share a
        // file.
        const QString path =
            dir.filePath(QString("%1-%2-%3.bin").arg(int(m)).arg(size).arg(damage));
        // The file is closed when the lambda returns, so its bytes are on disk before the load
        // opens it.
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(image);
        return path;
    };
    struct Case {
        const char* name;
        QString selected;
        Model fileModel;
        // The bytes kept of the file; -1 stands for a whole backup of the Zunic in place of the
        // model above.
        int size;
        std::optional<QString> item;
        int record;  // the record decoded, or -1
        QString box;
        int damage = -1;
    };
    const QString loaded = "Settings Loaded from File";
    const QString missing = "Error|Unable to open file";
    const QString quiboSize =
        "its %1 bytes are not 1 to 4 records of 301 bytes, as a Tovrel "
        "Quibo backup holds";
    // The size is judged before the content. 602 bytes are two whole records and pass as a backup,
    // but "Preset 3" would be the third, so that file is refused for being too short. The damaged
    // cases have the right size and fail on one byte: byte 0 starts a dump, and bytes 100 and 24
    // end the 101 bytes of a Quibo preset and the 25 of an Orlek one.
    const Case cases[] = {
        {"Quibo first", "Tovrel Quibo", Model::Quibo, 1204, "Preset 1", 0, ""},
        {"Quibo last", "Tovrel Quibo", Model::Quibo, 1204, "Preset 4", 3, ""},
        {"wrong device reads Quibo", "wrong device", Model::Quibo, 1204, "Preset 3", 2, ""},
        {"Tesmar Preset 2", "Tovrel Tesmar", Model::Tesmar, 1204, "Preset 2", 0, ""},
        {"Zunic Preset 5", "Tovrel Zunic", Model::Zunic, 1204, "Preset 5", 3, ""},
        {"Orlek", "Tovrel Orlek", Model::Orlek, 301, std::nullopt, 0, ""},
        {"Quibo record missing", "Tovrel Quibo", Model::Quibo, 602, "Preset 3", -1,
         "it is too short to hold Preset 3"},
        {"Quibo no last pad", "Tovrel Quibo", Model::Quibo, 1203, "Preset 4", -1,
         quiboSize.arg(1203)},
        {"Tesmar short", "Tovrel Tesmar", Model::Tesmar, 1202, "Preset 5", -1,
         "its 1202 bytes are not 1 to 4 records of 301 bytes, as a Tovrel Tesmar backup holds"},
        {"Orlek 26 bytes", "Tovrel Orlek", Model::Orlek, 26, std::nullopt, -1,
         "its 26 bytes are not one record of 301 bytes, as a Tovrel Orlek backup holds"},
        {"Quibo backup as Orlek", "Tovrel Orlek", Model::Quibo, 1204, std::nullopt, -1,
         "its 1204 bytes are not one record"},
        {"empty", "Tovrel Zunic", Model::Zunic, 0, "Preset 2", -1, "its 0 bytes are not"},
        {"Zunic backup into a Quibo", "Tovrel Quibo", Model::Quibo, -1, "Preset 1", -1,
         "Preset 1 in it is not a Tovrel Quibo preset: byte 5 is 25, not the Tovrel Quibo's "
         "model byte 35"},
        {"Quibo backup into a Tesmar", "Tovrel Tesmar", Model::Quibo, 1204, "Preset 3", -1,
         // The first record that is none of the model's is named, whichever was asked for.
         "Preset 2 in it is not a Tovrel Tesmar preset: byte 5 is 35, not the Tovrel Tesmar's "
         "model byte 55"},
        {"no F0", "Tovrel Zunic", Model::Zunic, 1204, "Preset 2", -1,
         "Preset 2 in it is not a Tovrel Zunic preset: byte 0 is 00, not F0", 0},
        {"no F7", "Tovrel Quibo", Model::Quibo, 1204, "Preset 1", -1,
         "Preset 1 in it is not a Tovrel Quibo preset: byte 100 is 00, not the F7 that ends a "
         "Tovrel Quibo preset",
         100},
        {"Orlek no F7", "Tovrel Orlek", Model::Orlek, 301, std::nullopt, -1,
         "byte 24 is 00, not the F7 that ends a Tovrel Orlek preset", 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto model = loadModel(c.selected);
        ASSERT_TRUE(model);
        // Nothing is plugged in: a load decodes by the selected model and needs no controller.
        Rig rig(std::nullopt, c.selected);
        rig.prompts.askAnswer = false;  // the page's edits may go
        const QString path =
            c.size < 0 ? backupOf(Model::Zunic, 1204) : backupOf(c.fileModel, c.size, c.damage);
        rig.prompts.openName = path;
        if (c.item) rig.prompts.answers.push_back(c.item);
        test::fillSendable(*model, rig.rows(), 9);
        const auto before = snapshot(*model, rig.rows());
        const QString folder = dialogFolder("editor");
        rig.window->fileLoad();
        EXPECT_EQ(rig.prompts.fileDialogs, QStringList{"Open|" + folder + "|Binary Files (*.bin)"});
        if (c.item) {
            ASSERT_EQ(rig.prompts.choices.size(), 1u);
            EXPECT_EQ(rig.prompts.choices[0].title, "Load From File");
            EXPECT_EQ(rig.prompts.choices[0].label, "Select Preset to Load from file:");
            // The items follow the presets a backup holds, so the first item is record 0 for each
            // model: "Preset 1" for the Quibo, "Preset 2" for the Tesmar and the Zunic.
            EXPECT_EQ(rig.prompts.choices[0].items,
                      *model == Model::Quibo ? presetItems(1, 4) : presetItems(2, 5));
        }
        if (c.record < 0) {
            EXPECT_EQ(rig.status(), "");
            ASSERT_EQ(rig.prompts.boxes.size(), 1);
            const QString& box = rig.prompts.boxes[0];
            // The box is checked in three parts: the file's name, the reason of this case, and the
            // assurance that nothing was changed, which the snapshot then confirms.
            EXPECT_TRUE(box.startsWith("Error|The file " + QDir::toNativeSeparators(path) +
                                       " was not loaded, because "))
                << box.toStdString();
            EXPECT_TRUE(box.contains(c.box)) << box.toStdString();
            EXPECT_TRUE(box.endsWith(".\nNothing was changed.")) << box.toStdString();
            EXPECT_EQ(snapshot(*model, rig.rows()), before);
        } else {
            EXPECT_EQ(rig.status(), loaded);
            EXPECT_TRUE(rig.prompts.boxes.isEmpty());
            sim::PresetStore store(simModel(*model));
            // From the record back to the preset it was made of: the Zunic's "Preset 5" is record
            // 3 and holds preset 4, while the Quibo's "Preset 4" is record 3 and holds preset 3. A
            // new store still has the factory presets the file was built from.
            const int preset =
                *model == Model::Tesmar || *model == Model::Zunic ? c.record + 1 : c.record;
            expectRowsHold(*model, rig.rows(), store.controls(preset));
        }
    }
    for (Model m : kModels) {
        Rig rig(std::nullopt, preset::modelText(m));
        rig.prompts.openName = dir.filePath("missing.bin");
        rig.prompts.answers.push_back(QString("Preset 2"));
        rig.window->fileLoad();
        EXPECT_EQ(rig.prompts.boxes, QStringList{missing});
        // The file is opened before the preset is asked for, so a missing one leaves the queued
        // answer unused.
        EXPECT_TRUE(rig.prompts.choices.empty());
    }
}

// Random bytes of a backup's size, of one record's or of one dump's size, are refused for every
// model and change no row.
TEST(Load, RandomFilesChangeNothing) {
    QTemporaryDir dir;
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(17);
    // 300 bytes are no whole record and fail on the size. 301 and 1204 are whole records, so for
    // most models the refusal has to come from the content; the Orlek takes one record only and
    // refuses 1204 by size.
    for (int size : {300, 301, 1204}) {
        QByteArray bytes(size, '\0');
        for (char& b : bytes) b = char(random());
        const QString path = dir.filePath(QString("random-%1.bin").arg(size));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        for (Model m : kModels) {
            SCOPED_TRACE(std::to_string(size) + " " + preset::modelText(m).toStdString());
            Rig rig(m);
            rig.prompts.openName = path;
            // The first item the model's list offers, so the choice is a valid one and cannot be
            // the cause of the refusal.
            rig.prompts.answer = QString("Preset %1").arg(preset::firstLoadItem(m));
            rig.prompts.askAnswer = false;  // the page's edits may go
            test::fillSendable(m, rig.rows(), 5);
            const auto before = snapshot(m, rig.rows());
            rig.window->fileLoad();
            ASSERT_EQ(rig.prompts.boxes.size(), 1);
            EXPECT_TRUE(rig.prompts.boxes[0].startsWith("Error|The file "))
                << rig.prompts.boxes[0].toStdString();
            EXPECT_EQ(snapshot(m, rig.rows()), before);
            EXPECT_EQ(rig.status(), "");
        }
    }
}

// Without a chosen model a file cannot be read: the load says so before its file dialog.
TEST(Load, WithoutAModelSaysWhy) {
    Rig rig(std::nullopt, QString());
    // A name is ready, so a dialog that opened by mistake would lead on to a load and not pass as
    // a cancel.
    rig.prompts.openName = "whatever.bin";
    rig.window->fileLoad();
    EXPECT_TRUE(rig.prompts.fileDialogs.isEmpty());
    EXPECT_EQ(rig.prompts.boxes,
              QStringList{"Load from file|No controller model is selected, so a file cannot be "
                          "read.\nChoose the model under Menu > Select Device first."});
}

// Rows written into every preset, backed up and loaded into fresh rows come back whole,
// including Quibo transport rows that send controller numbers 0 to 4.
TEST(Backup, SaveThenLoadRestoresEveryRow) {
    QTemporaryDir dir;
    for (Model m : kModels) {
        SCOPED_TRACE(preset::modelText(m).toStdString());
        const auto presets = preset::backupPresets(m);
        const QString path = dir.filePath(preset::modelText(m) + ".bin");
        Rig rig(m);
        std::vector<std::unique_ptr<PresetValues>> written;
        for (int n : presets) {
            written.push_back(std::make_unique<PresetValues>());
            PresetValues& rows = *written.back();
            // The seed differs for each preset (1, 18, 35 and 52 for the Quibo), so records stored
            // or loaded in the wrong order do not compare equal.
            test::fillSendable(m, rows, 17 * n + 1);
            // Transport rows take more than the 0 to 127 of a controller number. Preset 0 gets 0
            // to 4 and the others 128 to 132, so both ranges go through the file.
            if (m == Model::Quibo)
                for (int i = 0; i < 5; ++i) {
                    rows.quiboTransportRows[std::size_t(i)].setCC(
                        std::uint8_t(n == 0 ? i : 128 + i));
                }
            const auto w = preset::presetWrite(m, n, rows);
            // A row that could not be sent would make the comparison below meaningless, so the
            // fill has to be sendable as a whole.
            ASSERT_TRUE(w.unsendable.isEmpty());
            sim::Replies none;
            // The write goes straight into the simulated controller, without the window's
            // download, its dialog and its pause.
            rig.store->handle(w.message, none);
        }
        rig.prompts.saveName = path;
        rig.window->fileSave();
        ASSERT_TRUE(rig.prompts.boxes.isEmpty());
        for (std::size_t i = 0; i < presets.size(); ++i) {
            // A new window for each preset, with no controller: the values it ends with can come
            // only from the file.
            Rig loader(std::nullopt, preset::modelText(m));
            loader.prompts.openName = path;
            // Dialog items count from 1, so preset 0 is "Preset 1".
            loader.prompts.answers.push_back(QString("Preset %1").arg(presets[i] + 1));
            loader.window->fileLoad();
            test::expectCarriedEqual(m, *written[i], loader.rows());
            // Only the Quibo's first preset was given the numbers 0 to 4; they are looked at on
            // their own, as the low values could be confused with the row's other settings.
            for (int k = 0; m == Model::Quibo && i == 0 && k < 5; ++k) {
                EXPECT_EQ(loader.rows().quiboTransportRows[std::size_t(k)].getCC(), k);
            }
        }
    }
}

// Before the updater starts, the editor offers to back up the presets of the ready controller to
// a dated file in its data folder; a failed backup starts no update unless the user says so.
TEST(Backup, FirmwareUpdateOffersABackupFirst) {
    // The answers are taken in order, one per question; no value means cancel. A second question
    // comes only when the backup fails, and its Yes starts the updater without a backup. With no
    // controller ready there is nothing to back up, so nothing is asked and the updater starts.
    struct Case {
        const char* name;
        bool plugged;
        bool presetsAnswer;
        std::vector<std::optional<bool>> answers;  // Yes, No, cancel
        int questions;
        bool backedUp;
        bool updaterStarted;
    } cases[] = {
        {"yes", true, true, {true}, 1, true, true},
        {"no", true, true, {false}, 1, false, true},
        {"cancel", true, true, {std::nullopt}, 1, false, false},
        {"backup fails, stop", true, false, {true, false}, 2, false, false},
        {"backup fails, go on", true, false, {true, true}, 2, false, true},
        {"no controller ready", false, true, {}, 0, false, true},
    };
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir data;
        // Each case gets a data folder of its own, set before the window is built, so the backups
        // stay out of the user's data and one case does not see the file of another.
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        Rig rig(c.plugged ? std::optional<Model>(Model::Tesmar) : std::nullopt);
        // Without a controller the rig has no store to set faults on. A true first field keeps the
        // presets from answering, which makes the backup fail.
        if (rig.store) rig.store->setFaults({!c.presetsAnswer, 0, std::nullopt, 0});
        rig.prompts.asks.assign(c.answers.begin(), c.answers.end());
        // No program has this path, so no updater really runs; the message about the failed start
        // shows that the window tried.
        rig.window->setUpdaterProgram("/nonexistent/Skelda");
        rig.window->firmwareSlot();

        ASSERT_EQ(rig.prompts.questions.size(), c.questions);
        // Only the folder is taken from this path: the name holds the time, which may have moved
        // on since the backup was written.
        const QString folder = QFileInfo(preset::safetyBackupPath(Model::Tesmar)).absolutePath();
        // Stops the test if the folder lies outside the temporary one, before its files are listed
        // and counted.
        ASSERT_TRUE(folder.startsWith(data.path())) << folder.toStdString();
        if (c.questions > 0) {
            EXPECT_TRUE(rig.prompts.questions[0].startsWith(
                "Upgrade Firmware|Back up the presets of the Tovrel Tesmar before its firmware is "
                "updated?"))
                << rig.prompts.questions[0].toStdString();
            EXPECT_TRUE(rig.prompts.questions[0].contains(folder));
        }
        if (c.questions > 1) {
            EXPECT_EQ(rig.prompts.questions[1],
                      "Upgrade Firmware|The presets could not be backed up: Preset 2 of the Tovrel "
                      "Tesmar did not answer.\n\nStart the firmware update anyway?");
        }
        const QStringList files = QDir(folder).entryList(QDir::Files);
        if (c.backedUp) {
            ASSERT_EQ(files.size(), 1);
            // The model's name, then eight digits and six digits for date and time.
            EXPECT_TRUE(
                QRegularExpression("^Tesmar-\\d{8}-\\d{6}\\.bin$").match(files[0]).hasMatch())
                << files[0].toStdString();
            std::vector<Bytes> dumps;
            for (int p : preset::backupPresets(Model::Tesmar)) dumps.push_back(rig.store->dump(p));
            EXPECT_EQ(fileBytes(QDir(folder).filePath(files[0])), expectedBackup(dumps));
        } else {
            EXPECT_TRUE(files.isEmpty());
        }
        // Checked both ways: the message must be there when the updater was to start, and must not
        // be there when the user stopped the update.
        EXPECT_EQ(rig.status() == "Cannot start the firmware updater /nonexistent/Skelda",
                  c.updaterStarted)
            << rig.status().toStdString();
    }
    // Puts the variable back for the tests that run after this one in the same process.
    qputenv("XDG_DATA_HOME", oldData);
}

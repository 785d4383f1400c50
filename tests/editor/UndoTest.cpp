// SPDX-License-Identifier: GPL-3.0-or-later
// Undo and redo of the page, the unsaved-edits mark that follows them, and the bulk edits of
// the Edit menu, through the window's commands against the simulated controller on the
// in-memory bus.
#include <QAction>
#include <QComboBox>
#include <QTemporaryDir>

#include "tests/support/TransferSupport.h"
// after gtest
#include "core/preset/ControlMessages.h"
#include "core/preset/PresetText.h"
#include "editor/EditCommands.h"
#include "editor/ui/PageHistory.h"
#include "editor/ui/PageRows.h"
#include "editor/ui/customTab.h"

using namespace tovrel;
using namespace transfer;

namespace {

// A choice of the user's in a box, as its list makes it.
void pick(TovrelMiniEditor& w, const char* name, int index) {
    // The lookup goes by Qt object name. A failed ASSERT_NE returns from this helper and not from
    // the calling test, so a wrong name is recorded as a failure with the name printed while the
    // test runs on.
    auto* box = w.findChild<QComboBox*>(QString::fromLatin1(name));
    ASSERT_NE(box, nullptr) << name;
    box->setCurrentIndex(index);
    // setCurrentIndex changes the box but does not emit activated, which Qt reserves for a choice
    // made by the user. Emitting it by hand lets slots connected to that signal run as they would
    // for a real pick.
    emit box->activated(index);
}

// Returns -2 when there is no such box, because -1 is already what QComboBox gives for having no
// current item. A missing box therefore can't be mistaken for an empty one.
int boxIndex(TovrelMiniEditor& w, const char* name) {
    auto* box = w.findChild<QComboBox*>(QString::fromLatin1(name));
    return box ? box->currentIndex() : -2;
}

// One operation of a sequence and what must hold after it. The tables fill it by position, so the
// order of the fields matters: kind, box, index, modified, undoText.
struct Op {
    enum Kind { Pick, Undo, Redo, Upload, Download, Export, SetChannelWhole } kind;
    // Read for Pick alone, as is index; the other kinds pass nullptr and 0.
    const char* box = nullptr;
    int index = 0;
    // After the operation:
    bool modified = false;
    // A bare "Undo" is the text expected when there is no step left to take back.
    const char* undoText = "Undo";
};

struct Sequence {
    const char* name;
    std::vector<Op> ops;
};

}  // namespace

// Each sequence runs on a Quibo page freshly connected; after every operation the mark and the
// Undo entry are as the sequence says.
TEST(Undo, EveryKindOfStepMovesTheUnsavedEditsMarkWithTheStack) {
    using O = Op;
    // The mark follows the place in the stack that was last made clean, and not its bottom. In the
    // upload sequence the clean place is after the upload, so both undos expect a modified page,
    // even the one that reaches the starting values, and the second redo expects a clean page
    // again. Download and export expect the Undo text to stay as it was: they move the clean place
    // without adding a step.
    const Sequence sequences[] = {
        {"repeated changes of one box are one step",
         {{O::Pick, "E3_ccBox", 10, true, "Undo E3 CC"},
          {O::Pick, "E3_ccBox", 11, true, "Undo E3 CC"},
          {O::Pick, "E3_ccBox", 12, true, "Undo E3 CC"},
          {O::Undo, nullptr, 0, false, "Undo"},
          {O::Redo, nullptr, 0, true, "Undo E3 CC"}}},
        {"two boxes are two steps",
         {{O::Pick, "E3_ccBox", 10, true, "Undo E3 CC"},
          {O::Pick, "E4_ChBox", 5, true, "Undo E4 Chan"},
          {O::Pick, "E3_ccBox", 20, true, "Undo E3 CC"},
          {O::Undo, nullptr, 0, true, "Undo E4 Chan"},
          {O::Undo, nullptr, 0, true, "Undo E3 CC"},
          {O::Undo, nullptr, 0, false, "Undo"}}},
        {"a download makes the page clean, undoing past it dirty",
         {{O::Pick, "E1_ccBox", 30, true, "Undo E1 CC"},
          {O::Download, nullptr, 0, false, "Undo E1 CC"},
          {O::Undo, nullptr, 0, true, "Undo"},
          {O::Redo, nullptr, 0, false, "Undo E1 CC"},
          {O::Pick, "E1_ccBox", 31, true, "Undo E1 CC"}}},
        {"an upload is one step, clean, and can be undone",
         {{O::Pick, "E2_ChBox", 3, true, "Undo E2 Chan"},
          {O::Upload, nullptr, 0, false, "Undo Upload"},
          {O::Undo, nullptr, 0, true, "Undo E2 Chan"},
          {O::Undo, nullptr, 0, true, "Undo"},
          {O::Redo, nullptr, 0, true, "Undo E2 Chan"},
          {O::Redo, nullptr, 0, false, "Undo Upload"}}},
        {"an export makes the page clean",
         {{O::Pick, "E5_ccBox", 40, true, "Undo E5 CC"},
          {O::Export, nullptr, 0, false, "Undo E5 CC"},
          {O::Undo, nullptr, 0, true, "Undo"}}},
        {"a bulk edit is one step",
         {{O::SetChannelWhole, nullptr, 0, true, "Undo Set channel"},
          {O::Undo, nullptr, 0, false, "Undo"},
          {O::Redo, nullptr, 0, true, "Undo Set channel"}}},
    };
    // Holds the exported file and outlives all the sequences; its destructor removes the
    // directory.
    QTemporaryDir dir;
    for (const Sequence& s : sequences) {
        SCOPED_TRACE(s.name);
        // A new rig for each sequence gives it an empty undo stack and a clean page, which the
        // expected texts and marks count on.
        Rig rig(Model::Quibo);
        TovrelMiniEditor& w = *rig.window;
        QAction* undo = w.editCommands().undoAction();
        QAction* redo = w.editCommands().redoAction();
        ASSERT_FALSE(w.pageModified());
        // What the page holds before each operation, to check that Undo brings it back.
        std::vector<PresetValues> states{rig.rows().values()};
        // Index in states of what the page holds now. Entries below it can be reached by Undo,
        // entries above it by Redo.
        std::size_t at = 0;
        int step = 0;
        for (const Op& op : s.ops) {
            SCOPED_TRACE("operation " + std::to_string(++step));
            switch (op.kind) {
                case Op::Pick:
                    pick(w, op.box, op.index);
                    EXPECT_EQ(boxIndex(w, op.box), op.index);
                    break;
                case Op::Undo:
                    undo->trigger();
                    break;
                case Op::Redo:
                    redo->trigger();
                    break;
                case Op::Upload:
                    rig.prompts.askAnswer = false;  // the edits may go
                    w.uploadPreset(2);
                    // Besides adding a step, the upload has to leave the page with the controls
                    // the store holds for preset 2.
                    expectRowsHold(Model::Quibo, rig.rows(), rig.store->controls(2));
                    break;
                case Op::Download:
                    rig.prompts.answers = {QStringLiteral("Preset 2")};
                    w.DownLoadSlot();
                    EXPECT_EQ(rig.status(), "Download to Tovrel OK");
                    break;
                case Op::Export:
                    rig.prompts.saveName = dir.filePath("page.json");
                    ASSERT_TRUE(w.exportPreset());
                    break;
                case Op::SetChannelWhole:
                    // The answers are given in the order of the questions: first the scope, then
                    // the channel.
                    rig.prompts.answers = {EditCommands::wholePresetItem(), QStringLiteral("Ch10")};
                    w.editCommands().setChannelAction()->trigger();
                    break;
            }
            // Undo returns to the state before the step, Redo to the one after.
            if (op.kind == Op::Undo) {
                // Checked before the decrement, since an unsigned index would wrap round at 0 and
                // read far outside states.
                ASSERT_GT(at, 0u);
                --at;
                test::expectCarriedEqual(Model::Quibo, states[at], rig.rows());
            } else if (op.kind == Op::Redo) {
                ++at;
                ASSERT_LT(at, states.size());
                // Download and Export are left out because they add no step: states and at stay as
                // they are, and a later Undo goes back to the state before the last edit.
                test::expectCarriedEqual(Model::Quibo, states[at], rig.rows());
            } else if (op.kind != Op::Download && op.kind != Op::Export) {
                // A new step (or a merge into the last one).
                const bool merged = op.kind == Op::Pick && step > 1 &&
                                    s.ops[std::size_t(step - 2)].kind == Op::Pick &&
                                    s.ops[std::size_t(step - 2)].box == op.box;
                // A new step drops whatever could have been redone, so the states after the
                // current one go too. In the first sequence the pick of 10 appends states[1], and
                // the picks of 11 and 12 overwrite it; the single Undo must then match states[0].
                states.resize(at + 1);
                if (merged)
                    states[at] = rig.rows().values();
                else
                    states.push_back(rig.rows().values()), ++at;
            }
            EXPECT_EQ(w.pageModified(), op.modified);
            // windowTitle() returns the raw text, with Qt's "[*]" placeholder still in it, so the
            // title itself is expected to end that way just when the page is modified.
            EXPECT_EQ(w.windowTitle().endsWith("[*]"), op.modified);
            EXPECT_EQ(undo->text(), QString::fromLatin1(op.undoText));
        }
        EXPECT_TRUE(rig.prompts.boxes.isEmpty()) << rig.prompts.boxes.join("\n").toStdString();
    }
}

// Undo and Redo bring the page of the box they change into view.
TEST(Undo, TheChangedBoxIsShown) {
    Rig rig(Model::Zunic);
    TovrelMiniEditor& w = *rig.window;
    w.ui.tabWidget->ChangePage_Zunic3();
    pick(w, "ZunicFader_ccBox_3", 17);
    // Moves away from strip 3 after the edit, so that the Undo has a page to bring back.
    w.ui.tabWidget->ChangePage_Zunic_Transport();
    w.editCommands().undoAction()->trigger();
    EXPECT_EQ(w.ui.tabWidget->currentIndex(), 16);  // strip 3
    EXPECT_EQ(w.editCommands().redoAction()->text(), "Redo Strip 3 Fader CC");
}

// A "program change" mode, which only its box can choose (no setter takes it), comes back with
// Undo and Redo.
TEST(Undo, AProgramChangeModeComesBack) {
    Rig rig(Model::Quibo);
    TovrelMiniEditor& w = *rig.window;
    w.SelActiveBank_Pn(2);
    // A reference to the live row, so each getMode() below reads what the last Undo or Redo left
    // there.
    const item& pad = rig.rows().quiboPadRows[8];  // pad 1 of bank "CC A"
    const int was = pad.getMode();
    pick(w, "P1_modeBox_2", 2);
    ASSERT_EQ(pad.getMode(), 2);
    // A pick in another box stands between the two mode picks. Without it they would merge into
    // one step, and no Undo would stop at mode 2.
    pick(w, "P2_ccBox_2", 9);
    // Chooses the other one of modes 0 and 1, which relies on the pad starting in one of these
    // two.
    pick(w, "P1_modeBox_2", 1 - was);
    QAction* undo = w.editCommands().undoAction();
    QAction* redo = w.editCommands().redoAction();
    // Three steps lie on the stack: mode 2, the CC of pad 2, and mode 1 - was. The first Undo
    // takes back the last and must show mode 2 again; the next two take back the CC and then mode
    // 2 itself, which leads to the starting mode.
    undo->trigger();
    EXPECT_EQ(pad.getMode(), 2);
    EXPECT_EQ(boxIndex(w, "P1_modeBox_2"), 2);
    undo->trigger();
    undo->trigger();
    EXPECT_EQ(pad.getMode(), was);
    redo->trigger();
    EXPECT_EQ(pad.getMode(), 2);
    EXPECT_EQ(boxIndex(w, "P1_modeBox_2"), 2);
}

namespace {

// The controls a group page shows, as the bulk edits see them.
std::vector<const PageControl*> shownControls(Rig& rig, PageRows& rows) {
    // The pointers lead to the controls held by rows, so rows must outlive the result. The channel
    // test also relies on this when it looks up controls by address.
    return rows.onPage(rig.window->ui.tabWidget->currentIndex());
}

// One group of controls for the bulk edit tests: the model to start, how to bring the group into
// view, and how many controls it must have.
struct BulkCase {
    const char* name;
    Model model;
    std::function<void(TovrelMiniEditor&)> showGroup;
    // Also sets the starting number in the test of refused numbers, so it has to match the page
    // exactly.
    int shownCount;  // controls of the group
};

const BulkCase kGroups[] = {
    {"Quibo encoders", Model::Quibo, [](TovrelMiniEditor& w) { w.ui.tabWidget->ChangePage_En(); },
     8},
    {"Quibo pads of bank CC B", Model::Quibo, [](TovrelMiniEditor& w) { w.SelActiveBank_Pn(3); },
     4},
    {"Tesmar pads 6-13 of the note layer", Model::Tesmar,
     [](TovrelMiniEditor& w) { w.ui.tabWidget->ChangePage_TesmarPn2(); }, 8},
    {"Zunic strip 3", Model::Zunic,
     [](TovrelMiniEditor& w) { w.ui.tabWidget->ChangePage_Zunic3(); }, 5},
    {"Orlek", Model::Orlek, [](TovrelMiniEditor& w) { w.ui.tabWidget->ChangePage_orlek(); }, 4},
};

// Adds nothing to the parameter; each TEST_P below runs once for each entry of kGroups.
class BulkEdit : public ::testing::TestWithParam<BulkCase> {};

}  // namespace

// Every control of the shown group gets the next number, and no other control changes; one
// Undo takes the whole edit back.
TEST_P(BulkEdit, NumberConsecutivelyNumbersTheShownGroupInOneStep) {
    const BulkCase& c = GetParam();
    Rig rig(c.model);
    TovrelMiniEditor& w = *rig.window;
    w.ui.tabWidget->padCCPages = false;
    c.showGroup(w);
    const PresetValues before = rig.rows().values();
    rig.prompts.answers = {QStringLiteral("100")};
    w.editCommands().numberAction()->trigger();
    ASSERT_TRUE(rig.prompts.boxes.isEmpty()) << rig.prompts.boxes.join("\n").toStdString();
    PageRows after(rig.rows(), c.model);
    const auto shown = shownControls(rig, after);
    ASSERT_EQ(int(shown.size()), c.shownCount);
    std::vector<std::size_t> numbered;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(shown[i]->record.name().toStdString());
        EXPECT_EQ(preset::messageOf(shown[i]->record).number, 100 + int(i));
        numbered.push_back(shown[i]->index);
    }
    // Nothing else changed.
    PresetValues was = before;
    const auto old = preset::layout(c.model, was);
    for (const PageControl& pc : after.controls()) {
        if (std::find(numbered.begin(), numbered.end(), pc.index) == numbered.end()) {
            EXPECT_EQ(*pc.record.row, *old[pc.index].row) << pc.record.name().toStdString();
        }
    }
    EXPECT_EQ(w.editCommands().undoAction()->text(), "Undo Number consecutively");
    w.editCommands().undoAction()->trigger();
    test::expectCarriedEqual(c.model, before, rig.rows());
}

// Numbers past 127 are refused, naming each control that would get one; nothing changes.
TEST_P(BulkEdit, NumbersPast127AreRefusedByNameAndNothingChanges) {
    const BulkCase& c = GetParam();
    Rig rig(c.model);
    TovrelMiniEditor& w = *rig.window;
    w.ui.tabWidget->padCCPages = false;
    c.showGroup(w);
    const PresetValues before = rig.rows().values();
    const int from = 127 - c.shownCount + 3;  // the last two controls would pass 127
    rig.prompts.answers = {QString::number(from)};
    w.editCommands().numberAction()->trigger();
    ASSERT_EQ(rig.prompts.boxes.size(), 1);
    PageRows rows(rig.rows(), c.model);
    const auto shown = shownControls(rig, rows);
    const QString box = rig.prompts.boxes[0];
    EXPECT_TRUE(box.startsWith("Number consecutively|")) << box.toStdString();
    EXPECT_TRUE(
        box.contains(QStringLiteral("%1 (128), %2 (129)")
                         .arg(shown[shown.size() - 2]->record.name(), shown.back()->record.name())))
        << box.toStdString();
    EXPECT_TRUE(box.endsWith("Nothing was changed."));
    test::expectCarriedEqual(c.model, before, rig.rows());
    EXPECT_FALSE(w.pageModified());
}

// The shown group's channel rows take the channel (a Zunic strip's controls share one); the
// whole preset's do with the other choice; one Undo each.
TEST_P(BulkEdit, SetChannelOnTheShownGroupOrTheWholePreset) {
    const BulkCase& c = GetParam();
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "whole preset" : "shown group");
        Rig rig(c.model);
        TovrelMiniEditor& w = *rig.window;
        w.ui.tabWidget->padCCPages = false;
        c.showGroup(w);
        const PresetValues before = rig.rows().values();
        rig.prompts.answers = {
            whole ? EditCommands::wholePresetItem() : EditCommands::shownGroupItem(),
            QStringLiteral("Ch12")};
        w.editCommands().setChannelAction()->trigger();
        ASSERT_TRUE(rig.prompts.boxes.isEmpty()) << rig.prompts.boxes.join("\n").toStdString();
        PageRows rows(rig.rows(), c.model);
        const auto shown = shownControls(rig, rows);
        for (const PageControl& pc : rows.controls()) {
            const bool inScope = whole || std::find(shown.begin(), shown.end(), &pc) != shown.end();
            if (!pc.channelRow->ChBox) continue;
            if (inScope) {
                EXPECT_EQ(pc.channelRow->getChannel(), 11) << pc.record.name().toStdString();
            }
        }
        EXPECT_EQ(w.editCommands().undoAction()->text(), "Undo Set channel");
        EXPECT_TRUE(w.pageModified());
        w.editCommands().undoAction()->trigger();
        test::expectCarriedEqual(c.model, before, rig.rows());
        EXPECT_FALSE(w.pageModified());
    }
}

INSTANTIATE_TEST_SUITE_P(Groups, BulkEdit, ::testing::ValuesIn(kGroups),
                         [](const ::testing::TestParamInfo<BulkCase>& info) {
                             std::string n = info.param.name;
                             // GoogleTest accepts letters, digits and underscores in the name of a
                             // parameterised test, so other characters are replaced: "Zunic strip
                             // 3" becomes "Zunic_strip_3". The results must also differ from one
                             // another. The cast is there because isalnum is undefined for
                             // negative char values.
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

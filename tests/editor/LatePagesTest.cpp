// SPDX-License-Identifier: GPL-3.0-or-later
// Pages built late: the window builds an editing page when it is first shown, long after its
// rows may have taken their values (a preset read, loaded or imported before the page was ever
// opened). Every page of every model, with the Tesmar's pad layers and the Quibo's pad banks,
// must then show what its rows hold, and what the user picks in its boxes must reach the rows.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QUndoStack>
#include <map>
#include <set>
#include <sstream>

#include "core/models/Vocabularies.h"
#include "core/preset/PresetText.h"
#include "editor/ui/PageHistory.h"
#include "editor/ui/Pages.h"
#include "editor/ui/RowBinding.h"
#include "editor/ui/RowSets.h"
#include "editor/ui/customComboBox.h"
#include "editor/ui/customTab.h"
#include "tests/support/EachModel.h"
#include "tests/support/WindowRig.h"

using namespace tovrel;

namespace {

// The page each row of `model` stands on (from the binding's table), and the Quibo pad bank
// it belongs to (-1: none).
struct Placed {
    item* row;
    int page;
    int bank;
};
std::vector<Placed> placedRows(RowSets& rows, Model model) {
    std::map<const item*, int> pageOf;
    for (const RowBoxes& b : rowBoxes(rows)) {
        for (const QString& name : {b.value, b.cc, b.note, b.channel, b.mode, b.type})
            if (!name.isEmpty()) {
                pageOf[b.row] = pageOfBox(name);
                break;
            }
    }
    std::vector<Placed> out;
    for (item* row : rows.modelRows(model)) {
        const auto at = pageOf.find(row);
        if (at == pageOf.end()) continue;  // a row no page shows
        const std::ptrdiff_t pad = row - &rows.quiboPadRows[0];
        const int bank = model == Model::Quibo && pad >= 0 && pad < 16 ? int(pad / 4) : -1;
        out.push_back({row, at->second, bank});
    }
    return out;
}

// Distinct values in every field a box shows: types alternate where the type can change.
void fillDistinct(RowSets& rows, Model model) {
    int i = 0;
    for (item* row : rows.modelRows(model)) {
        if (row->typeBox == nullptr && row != &rows.orlekRows[1]) row->setType(std::uint8_t(i % 2));
        row->setCC(std::uint8_t((7 * i + 3) % 128));
        row->setNote(std::uint8_t((5 * i + 11) % 128));
        row->setChannel(std::uint8_t((3 * i + 1) % 17));
        row->setMode(std::uint8_t(i % 2));
        ++i;
    }
}

QStringList texts(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}

// Where the boxes of a bound row differ from what it holds; empty when they agree.
std::string disagreement(const item& row) {
    std::ostringstream out;
    auto expect = [&](const QComboBox* box, int want, const char* what) {
        if (box && box->currentIndex() != want)
            out << what << " box " << box->objectName().toStdString() << " shows "
                << box->currentIndex() << ", the row holds " << want << "; ";
    };
    expect(row.typeBox, row.getType(), "type");
    if (row.ccBox && row.ccBox == row.noteBox) {
        const bool control = row.getType() == 1;
        expect(row.ccBox, control ? row.getCC() : row.getNote(), "value");
        if (texts(row.ccBox) != (control ? ccList() : noteList()))
            out << "value box " << row.ccBox->objectName().toStdString()
                << " holds the wrong list; ";
        if (auto* type = qobject_cast<const customComboBox*>(row.typeBox))
            if (type->guiItem != &row) out << "type box belongs to another row; ";
    } else {
        expect(row.ccBox, row.getCC(), "CC");
        expect(row.noteBox, row.getNote(), "note");
    }
    expect(row.ChBox, row.getChannel(), "channel");
    expect(row.modeBox, row.getMode(), "mode");
    return out.str();
}

// Opens the page of `p` as the user reaches it: the Quibo pads through their bank.
void open(TovrelMiniEditor& w, const Placed& p) {
    if (p.bank >= 0) w.SelActiveBank_Pn(p.bank);
    w.ui.tabWidget->showPage(p.page);
}

class LatePages : public ::testing::TestWithParam<Model> {};

TEST_P(LatePages, ShowWhatTheRowsHeldAndPassEditsOn) {
    const Model model = GetParam();
    testsupport::WindowRig rig;
    TovrelMiniEditor& w = *rig.window;
    customTab* tab = w.ui.tabWidget;
    rig.session.selectedModel = preset::modelText(model);

    const std::vector<Placed> placed = placedRows(rig.rowSets, model);
    ASSERT_FALSE(placed.empty());
    std::set<int> pages;
    for (const Placed& p : placed) pages.insert(p.page);
    // Only the Quibo's encoder page is built with the window.
    for (int page : pages) EXPECT_EQ(tab->isPageBuilt(page), page == 0) << "page " << page;

    fillDistinct(rig.rowSets, model);
    const PresetValues held = rig.rowSets.values();

    // Each page opened for the first time shows what its rows hold, and building it changed
    // no value.
    for (const Placed& p : placed) {
        SCOPED_TRACE("page " + std::to_string(p.page) + ", bank " + std::to_string(p.bank));
        open(w, p);
        ASSERT_EQ(tab->currentIndex(), p.page);
        ASSERT_TRUE(p.row->ccBox || p.row->noteBox || p.row->ChBox) << "row left unbound";
        EXPECT_FALSE(p.row->locked);
        EXPECT_EQ(disagreement(*p.row), "");
    }
    for (int page : pages) EXPECT_TRUE(tab->isPageBuilt(page)) << "page " << page;
    PresetValues now = rig.rowSets.values();
    EXPECT_TRUE(sameRows(model, held, now));

    // What the user picks in a box built late reaches its row and marks the page modified.
    w.history().setClean();
    for (const Placed& p : placed) {
        SCOPED_TRACE("page " + std::to_string(p.page) + ", bank " + std::to_string(p.bank));
        open(w, p);
        item& row = *p.row;
        QComboBox* box = row.ccBox ? row.ccBox : row.noteBox ? row.noteBox : row.ChBox;
        const int next = (box->currentIndex() + 1) % 17;
        box->setCurrentIndex(next);
        emit box->activated(next);
        QCoreApplication::processEvents();  // the history takes the step in
        const int got = box == row.ChBox ? row.getChannel()
                        : box == row.noteBox && (row.ccBox != box || row.getType() == 0)
                            ? row.getNote()
                            : row.getCC();
        EXPECT_EQ(got, next) << box->objectName().toStdString();
        EXPECT_TRUE(w.pageModified());
    }

    // Undo takes the last pick back and brings its page into view again.
    const Placed& last = placed.back();
    const PresetValues before = rig.rowSets.values();
    tab->showPage(placed.front().page == last.page ? -1 : placed.front().page);
    if (placed.front().bank != last.bank) w.SelActiveBank_Pn(placed.front().bank);
    w.history().activeStack()->undo();
    EXPECT_EQ(tab->currentIndex(), last.page);
    now = rig.rowSets.values();
    EXPECT_FALSE(sameRows(model, before, now));
    EXPECT_EQ(disagreement(*last.row), "");
}

INSTANTIATE_TEST_SUITE_P(EachModel, LatePages, ::testing::ValuesIn(testsupport::everyModel()),
                         testsupport::ModelCaseName());

// The pad pages built while a CC bank is active: the CC page shows that bank, the note page
// (shown on the way, as a bank change always does) none of the locked banks' values, and the
// note bank chosen afterwards shows its own.
TEST(LatePages, QuiboBankChosenBeforeItsPageIsBuilt) {
    testsupport::WindowRig rig;
    TovrelMiniEditor& w = *rig.window;
    for (int pad = 0; pad < 4; ++pad) {
        rig.rowSets.quiboPadRows[std::size_t(12 + pad)].setCC(std::uint8_t(90 + pad));
        rig.rowSets.quiboPadRows[std::size_t(4 + pad)].setNote(std::uint8_t(60 + pad));
    }
    w.SelActiveBank_Pn(3);  // "CC B": the CC page is built with bank 3 active
    EXPECT_EQ(w.ui.tabWidget->currentIndex(), 6);
    for (int pad = 0; pad < 4; ++pad)
        EXPECT_EQ(rig.rowSets.quiboPadRows[std::size_t(12 + pad)].ccBox->currentIndex(), 90 + pad);
    w.SelActiveBank_Pn(1);  // "Note B": its page is built now
    w.ui.tabWidget->ChangePage_Pn();
    for (int pad = 0; pad < 4; ++pad) {
        const item& row = rig.rowSets.quiboPadRows[std::size_t(4 + pad)];
        EXPECT_EQ(row.noteBox->currentIndex(), 60 + pad);
        EXPECT_EQ(rig.rowSets.quiboPadRows[std::size_t(pad)].getNote(), 0);  // bank 0 kept
    }
}

}  // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QComboBox>

#include "core/models/Vocabularies.h"
#include "editor/ui/RowSets.h"
#include "tests/support/CaseNames.h"

using namespace tovrel;

// Checks three layers of the editor's row data: the label lists, the `item` row that stores
// selections as bytes, and the row sets that group those rows. A position in a list is also the
// value a row stores, so list order and size matter as much as the text. Setters refuse values
// above their range, then store and move a bound box, while the box's signal runs a slot that
// stores the new index unchecked. `locked` cuts that link in both directions.
TEST(Vocabularies, ListsAndLabels) {
    EXPECT_EQ(typeList(), QStringList({"Note", "Control"}));
    // The size is asserted first because the indexing below would run past the end of a shorter
    // list. The last index, 171, is also the highest value setCC accepts.
    ASSERT_EQ(ccList().size(), 172);
    const std::pair<int, const char*> cc[] = {
        {0, "0  Bank Select"},       {3, "3  Undefined"},
        {7, "7  ChanVolume"},        {45, "45  Effect 2 "},
        {69, "69  Hold 2 "},         {102, "102  Undefined"},
        {119, "119  Undefined"},     {122, "122  Local ctrl on/off "},
        {127, "127  Poly mode on "}, {128, "128  MMC Rewind"},
        {132, "132  MMC Record"},    {133, "133  Master Volume"},
        {134, "134  Grand Piano"},   {171, "171  SlapBass2"}};
    for (auto [i, text] : cc) {
        EXPECT_EQ(ccList()[i], QString(text)) << i;
    }
    ASSERT_EQ(noteList().size(), 128);
    EXPECT_EQ(noteList()[0], "0  C -1");
    EXPECT_EQ(noteList()[1], "1  C# -1");
    // Twelve notes make an octave and numbering starts at octave -1, so 60 = 5 * 12 + 0 gives C 4,
    // and 127 = 10 * 12 + 7 gives G 9.
    EXPECT_EQ(noteList()[60], "60  C 4");
    EXPECT_EQ(noteList()[127], "127  G 9");
    ASSERT_EQ(channelList().size(), 17);
    EXPECT_EQ(channelList()[0], "Ch1");
    EXPECT_EQ(channelList()[15], "Ch16");
    // Index 16 is an extra entry after the sixteen channels, which is why setChannel accepts 16 as
    // well as 0 to 15.
    EXPECT_EQ(channelList()[16], "--");
    EXPECT_EQ(modeList(), QStringList({"toggle", "momentary"}));
    EXPECT_EQ(padBankList(), QStringList({"Note A", "Note B", "CC A", "CC B"}));
}

TEST(Item, FreshRowIsZeroUnlockedAndUnbound) {
    item r;
    EXPECT_FALSE(r.locked);
    EXPECT_EQ(r.typeBox, nullptr);
    EXPECT_EQ(r.ccBox, nullptr);
    EXPECT_EQ(r.noteBox, nullptr);
    EXPECT_EQ(r.ChBox, nullptr);
    EXPECT_EQ(r.modeBox, nullptr);
    // The bytes are promoted to int before adding, so the sum cannot wrap, and it is zero only if
    // all five values are zero.
    EXPECT_EQ(r.getType() + r.getCC() + r.getNote() + r.getChannel() + r.getMode(), 0);
}

namespace {

struct Setter {
    const char* what;
    void (item::*set)(std::uint8_t);
    std::uint8_t (item::*get)() const;
    // Highest accepted value, not a count.
    std::uint8_t max;
};

const Setter kSetters[] = {{"type", &item::setType, &item::getType, 1},
                           {"cc", &item::setCC, &item::getCC, 171},
                           {"note", &item::setNote, &item::getNote, 127},
                           {"channel", &item::setChannel, &item::getChannel, 16},
                           {"mode", &item::setMode, &item::getMode, 1}};

class ItemSetter : public ::testing::TestWithParam<Setter> {};

}  // namespace

TEST_P(ItemSetter, TakesItsRangeAndIgnoresAnythingAbove) {
    const Setter& c = GetParam();
    item r;  // no box bound: the row stores all the same
    (r.*c.set)(c.max);
    EXPECT_EQ((r.*c.get)(), c.max);
    (r.*c.set)(std::uint8_t(c.max + 1));
    // The largest max is 171, so adding one still fits in a byte and cannot wrap round to an
    // accepted 0.
    EXPECT_EQ((r.*c.get)(), c.max) << "one above the range changes nothing";
    (r.*c.set)(255);
    EXPECT_EQ((r.*c.get)(), c.max);
}

INSTANTIATE_TEST_SUITE_P(Cases, ItemSetter, ::testing::ValuesIn(kSetters),
                         testsupport::namedBy(kSetters, &Setter::what));

TEST(Item, SetterDrivesItsBoxAndTheBoxDrivesTheSlot) {
    QComboBox box;
    // Filling an empty box moves its index from -1 to 0 and emits the signal, so this comes before
    // the connection.
    box.addItems(ccList());
    item r;
    r.ccBox = &box;
    QObject::connect(&box, qOverload<int>(&QComboBox::currentIndexChanged), &r, &item::CCSelChg);
    r.setCC(171);
    EXPECT_EQ(box.currentIndex(), 171);
    EXPECT_EQ(box.currentText(), "171  SlapBass2");
    r.setCC(172);
    EXPECT_EQ(box.currentIndex(), 171);
    EXPECT_EQ(r.getCC(), 171);
    // Changing the index from code emits currentIndexChanged too, so the slot runs as it would for
    // a click.
    box.setCurrentIndex(7);  // the user's choice
    EXPECT_EQ(r.getCC(), 7);
}

TEST(Item, LockedRowKeepsValuesButNeitherDrivesNorFollowsItsBox) {
    QComboBox box;
    box.addItems(noteList());
    item r;
    r.noteBox = &box;
    QObject::connect(&box, qOverload<int>(&QComboBox::currentIndexChanged), &r, &item::NoteSelChg);
    r.locked = true;
    r.setNote(60);
    EXPECT_EQ(r.getNote(), 60);
    // Still on the first entry, which addItems selected.
    EXPECT_EQ(box.currentIndex(), 0);
    box.setCurrentIndex(5);
    EXPECT_EQ(r.getNote(), 60) << "a locked row ignores its box";
    r.showNote();
    EXPECT_EQ(box.currentIndex(), 5);
    r.locked = false;
    // With the lock off, showNote pushes the stored 60 into the box, replacing the 5 chosen
    // meanwhile.
    r.showNote();
    EXPECT_EQ(box.currentText(), "60  C 4");
}

TEST(Item, SlotsStoreTheLowByteWithoutRangeCheck) {
    item r;
    r.ModeSelChg(2);  // "program change", only reachable through a box
    EXPECT_EQ(r.getMode(), 2);
    r.CCSelChg(-1);  // a box being cleared
    // -1 is Qt's index for no selection, and its low byte is 255.
    EXPECT_EQ(r.getCC(), 255);
    r.TypeSelChg(1), r.NoteSelChg(300), r.ChanSelChg(16);
    EXPECT_EQ(r.getType(), 1);
    // 300 - 256 = 44, which is itself a valid note number.
    EXPECT_EQ(r.getNote(), 300 & 0xFF);
    EXPECT_EQ(r.getChannel(), 16);
    r.setMode(2);
    EXPECT_EQ(r.getMode(), 2) << "setMode refuses 2 and keeps what the box stored";
}

TEST(RowSets, SizesAndIndependentInstances) {
    auto a = std::make_unique<RowSets>();
    EXPECT_EQ(a->quiboKnobRows.size(), 8u);
    EXPECT_EQ(a->quiboPadRows.size(), 16u);
    EXPECT_EQ(a->quiboTransportRows.size(), 5u);
    EXPECT_EQ(a->orlekRows.size(), 4u);
    EXPECT_EQ(a->tesmarKnobRows.size(), 6u);
    EXPECT_EQ(a->tesmarPadNoteRows.size(), 13u);
    EXPECT_EQ(a->tesmarPadCCRows.size(), 13u);
    EXPECT_EQ(a->tesmarTransportRows.size(), 3u);
    EXPECT_EQ(a->zunicStripChannelRows.size(), 8u);
    EXPECT_EQ(a->zunicFnRows.size(), 5u);
    a->zunicChPlusRow.setCC(9);
    RowSets b;
    // A second instance still reads 0, so rows are not shared between sets.
    EXPECT_EQ(b.zunicChPlusRow.getCC(), 0);
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The main window with its rows: which box each row drives, the setters and the user's choices
// through the boxes, type switching, the Quibo pad banks, and the model choice with a simulated
// controller on the in-memory bus.
#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyleFactory>
#include <QtTest>
#include <functional>
#include <memory>

#include "core/link/midiMethodClass.h"
#include "core/models/Vocabularies.h"
#include "core/preset/PresetLayouts.h"
#include "editor/TovrelMiniEditor.h"
#include "editor/ui/Panels.h"
#include "editor/ui/RowSets.h"
#include "editor/ui/UserPrompts.h"
#include "editor/ui/customComboBox.h"
#include "editor/ui/customTab.h"
#include "midi/Clock.h"
#include "midi/VirtualMidiBus.h"
#include "sim/SimPeer.h"
#include "tests/support/WindowRig.h"

using namespace tovrel;

namespace {

// A fresh editor on an in-memory bus, with its own rows and every page built.
struct Rig : testsupport::WindowRig {
    Rig() { buildEveryPage(); }
    template <class T = QComboBox>
    T* find(const QString& name) const {
        T* w = window->findChild<T*>(name);
        if (!w) qWarning("no widget %s", qPrintable(name));
        return w;
    }
    QComboBox* bankBox() const { return find("PadBankBox"); }
    int page() const { return window->ui.tabWidget->currentIndex(); }
    int panel() const { return window->ui.stackedWidget->currentIndex(); }
    QStringList labels(const QString& pattern) const {
        QStringList out;
        for (int p = 1; p <= 4; ++p) out << find<QLabel>(pattern.arg(p))->text();
        return out;
    }
};

// Names written out here independently of the binding's own table.
QStringList series(const char* pattern, int first, int last) {
    // Both ends count: series("Z%1_ccBox", 1, 5) gives the five names Z1_ccBox to Z5_ccBox, in the
    // order of the rows they are compared with.
    QStringList out;
    for (int i = first; i <= last; ++i) out << QString(pattern).arg(i);
    return out;
}
// The first strip's box has no number, the others count from 2: "ZunicChBox" gives ZunicChBox,
// ZunicChBox_2 and so on to ZunicChBox_8, eight names for eight strips.
QStringList strips(const QString& base) {
    QStringList out{base};
    for (int k = 2; k <= 8; ++k) out << QStringLiteral("%1_%2").arg(base).arg(k);
    return out;
}
// Names must be separated by exactly one space. A doubled space would yield an empty name and
// shift the later ones against their rows.
QStringList words(const char* names) {
    return QString(names).split(' ');
}
// Returns pointers into the set itself, not copies, so the tests see the live rows and can compare
// addresses. The range is cut at the end of the array: all(set, 8, 4) on the sixteen pad rows
// gives rows 8 to 11.
template <std::size_t N>
std::vector<item*> all(std::array<item, N>& set, std::size_t first = 0, std::size_t n = N) {
    std::vector<item*> out;
    for (std::size_t i = first; i < first + n && i < N; ++i) out.push_back(&set[i]);
    return out;
}

QStringList fourTimes(const char* text) {
    return {text, text, text, text};
}
// A missing box gives an empty string, which equals what an empty list of expected names yields.
// That is how the row table also checks that a row has no box of some kind.
QString nameOf(const QObject* o) {
    return o ? o->objectName() : QString();
}
QStringList texts(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}

// The rows of a pad bank: bank b, pad p is row 4b + p.
item& pad(Rig& r, int bank, int p) {
    // Both bank and pad count from 0 here while the box names count pads from 1: pad(r, 1, 1) is
    // row 5 and is shown by P2_noteBox.
    return r.rowSets.quiboPadRows[std::size_t(4 * bank + p)];
}

}  // namespace

// QtTest runs the private slots in the order declared here and feeds a slot from the one of the
// same name ending in _data, once for each data row. A test that needs the window builds its own
// Rig, so no state passes from one test to the next and they can run alone.
class EditorTest : public QObject {
    Q_OBJECT

private slots:
    void fillsOfASharedBox();
    void everyRowDrivesItsNamedBoxes();
    void startUpState();
    void settersAndBoxes_data();
    void settersAndBoxes();
    void programChangeOnlyFromTheBox();
    void lockedRowStoresWithoutMovingItsBox();
    void typeSwitchRestoresTheRememberedPosition_data();
    void typeSwitchRestoresTheRememberedPosition();
    void decodedTypeChangeRefillsBeforeTheValue();
    void noteBankBKeepsBankA();
    void ccBanksLandOnTheirPage();
    void decodeWhileBankAMovesOnlyItsBoxes();
    void modelChoice_data();
    void modelChoice();
    void cancelShowsTheQuiboPanelOnly();
    void wrongDeviceFlow();
    void orlekCCButtonShowsTheControllerItSends();
    void tesmarPadLayerSwitch();
    void everyControlHasAnAccessibleName();
    void closedBoxesShowTheWholeEntryAsTooltip();
};

// Uses bare rows and boxes without a window, to pin down the difference between the two sorts of
// fill: one leaves a filled box alone, the other replaces its list.
void EditorTest::fillsOfASharedBox() {
    // Channel (and type, mode) fills append only to an empty box; each row is connected.
    QComboBox ch;
    item a, b;
    a.fillChBox(&ch);
    QCOMPARE(texts(&ch), channelList());
    ch.setCurrentIndex(5);
    // The box is already filled, so this fill may only connect b. It must not add a second set of
    // 17 entries or disturb index 5. As b was not yet connected when 5 was chosen, its own channel
    // is still 0; the next choice, 16, reaches both rows.
    b.fillChBox(&ch);
    QCOMPARE(ch.count(), 17);
    QCOMPARE(ch.currentIndex(), 5);
    QCOMPARE(a.getChannel(), 5);
    QCOMPARE(b.getChannel(), 0);
    QVERIFY(a.ChBox == &ch && b.ChBox == &ch);
    ch.setCurrentIndex(16);
    QCOMPARE(a.getChannel(), 16);
    QCOMPARE(b.getChannel(), 16);

    // Note and CC fills clear the box and append their whole list every time.
    QComboBox value;
    a.fillNoteBox(&value);
    value.setCurrentIndex(60);
    QCOMPARE(a.getNote(), 60);
    // Replacing the list loses the position: clearing drops the index from 60 to -1, and the first
    // entry appended to the empty box makes it 0. The row hears both changes, so the stored note
    // is overwritten as well. A type switch therefore has to remember and restore positions
    // separately.
    a.fillCCBox(&value);
    QCOMPARE(texts(&value), ccList());
    QCOMPARE(value.currentIndex(), 0);
    QCOMPARE(a.getNote(), 0);  // still connected: saw -1, then the first entry
    QCOMPARE(a.getCC(), 0);
    value.setCurrentIndex(171);
    QCOMPARE(a.getCC(), 171);
    QCOMPARE(a.getNote(), 171);  // both slots take the choice; a layout reads the one of its type
}

// Checks the binding from both sides. First each row must point at the boxes named in the table;
// while doing so the test notes which list each box should hold. Then the boxes found on the pages
// are compared with those notes, which catches a box that no row drives.
void EditorTest::everyRowDrivesItsNamedBoxes() {
    Rig r;
    RowSets& s = r.rowSets;
    struct Expect {
        // The name lists run parallel to rows: entry i names the box of row i. An empty list means
        // these rows must have no such box. A filled type list marks the rows as switchable, and
        // then value stands for both the note and the CC box, which must be the same widget.
        const char* set;
        std::vector<item*> rows;
        QStringList type, value, cc, note, ch, mode;  // value: note and cc box of a switchable row
    };
    const QStringList none;
    const QStringList tesmarStems = words("P1_4 P2_4 P3_4 P4_4 P5 P6 P7 P8 P9 P10 P11 P12 P13");
    // Builds the thirteen pad names with a common ending. The CC rows use "_noteBox_2" in the
    // table's cc column: those boxes have "note" in their object name but are bound as CC boxes
    // and hold the CC list.
    auto stems = [&](const char* tail) {
        QStringList out;
        for (const QString& s : tesmarStems) out << s + tail;
        return out;
    };
    // Rows that share boxes appear with the same names: pad banks 0 and 1 both name P1_noteBox to
    // P4_noteBox, banks 2 and 3 both name P1_ccBox_2 to P4_ccBox_2. The second Orlek row has an
    // entry of its own because it has a type box and the other three do not.
    const Expect expected[] = {
        {"quiboKnobRows", all(s.quiboKnobRows), none, none, series("E%1_ccBox", 1, 8), none,
         series("E%1_ChBox", 1, 8), none},
        {"quiboMasterRow", {&s.quiboMasterRow}, none, none, {"E9_ccBox"}, none, {"E9_ChBox"}, none},
        {"quiboPadRows bank 0", all(s.quiboPadRows, 0, 4), none, none, none,
         series("P%1_noteBox", 1, 4), series("P%1_ChBox", 1, 4), series("P%1_modeBox", 1, 4)},
        {"quiboPadRows bank 1", all(s.quiboPadRows, 4, 4), none, none, none,
         series("P%1_noteBox", 1, 4), series("P%1_ChBox", 1, 4), series("P%1_modeBox", 1, 4)},
        {"quiboPadRows bank 2", all(s.quiboPadRows, 8, 4), none, none, series("P%1_ccBox_2", 1, 4),
         none, series("P%1_ChBox_2", 1, 4), series("P%1_modeBox_2", 1, 4)},
        {"quiboPadRows bank 3", all(s.quiboPadRows, 12, 4), none, none, series("P%1_ccBox_2", 1, 4),
         none, series("P%1_ChBox_2", 1, 4), series("P%1_modeBox_2", 1, 4)},
        {"quiboTransportRows", all(s.quiboTransportRows), none, none, series("Z%1_ccBox", 1, 5),
         none, series("Z%1_ChBox", 1, 5), series("Z%1_modeBox", 1, 5)},
        {"quiboSliderRow", {&s.quiboSliderRow}, none, none, {"S2_ccBox"}, none, {"S2_ChBox"}, none},
        {"orlekRows 0 2 3",
         {&s.orlekRows[0], &s.orlekRows[2], &s.orlekRows[3]},
         none,
         none,
         words("CC_ccBox_6 S2_ccBox_2 S2_ccBox_4"),
         none,
         words("CC_ChBox_6 S2_ChBox_2 S2_ChBox_4"),
         none},
        {"orlekRows 1",
         {&s.orlekRows[1]},
         {"OrlekCC_TypeBox"},
         {"OrlekCC_ccBox"},
         none,
         none,
         {"OrlekCC_ChBox"},
         {"OrlekCC_modeBox"}},
        {"tesmarKnobRows", all(s.tesmarKnobRows), none, none, series("E%1_ccBox_3", 1, 6), none,
         series("E%1_ChBox_3", 1, 6), none},
        {"tesmarMasterRow + CrossfaderRow",
         {&s.tesmarMasterRow, &s.tesmarCrossfaderRow},
         none,
         none,
         words("E9_ccBox_2 S2_ccBox_3"),
         none,
         words("E9_ChBox_2 S2_ChBox_3"),
         none},
        {"tesmarPadNoteRows", all(s.tesmarPadNoteRows), none, none, none, stems("_noteBox"),
         stems("_ChBox"), stems("_modeBox")},
        {"tesmarPadCCRows", all(s.tesmarPadCCRows), none, none, stems("_noteBox_2"), none,
         stems("_ChBox_2"), stems("_modeBox_2")},
        {"tesmarTransportRows", all(s.tesmarTransportRows),
         words("Z3_typeBox Z4_typeBox Z4_typeBox_2"), words("Z3_ccBox_2 Z4_ccBox_2 Z4_ccBox_4"),
         none, none, words("Z3_ChBox_2 Z4_ChBox_2 Z4_ChBox_4"),
         words("Z3_modeBox_2 Z4_modeBox_2 Z4_modeBox_4")},
        {"zunicStripChannelRows", all(s.zunicStripChannelRows), none, none, none, none,
         strips("ZunicChBox"), none},
        {"zunicKnobRows", all(s.zunicKnobRows), none, none, strips("ZunicKnob_ccBox"), none, none,
         none},
        {"zunicFaderRows", all(s.zunicFaderRows), none, none, strips("ZunicFader_ccBox"), none,
         none, none},
        {"zunicSoloRows", all(s.zunicSoloRows), strips("ZunicSolo_typeBox"),
         strips("ZunicSolo_ccBox"), none, none, none, strips("ZunicSolo_modeBox")},
        {"zunicMuteRows", all(s.zunicMuteRows), strips("ZunicMute_typeBox"),
         strips("ZunicMute_ccBox"), none, none, none, strips("ZunicMute_modeBox")},
        {"zunicRecordRows", all(s.zunicRecordRows), strips("ZunicRecord_typeBox"),
         strips("ZunicRecord_ccBox"), none, none, none, strips("ZunicRecord_modeBox")},
        {"zunicFnRows", all(s.zunicFnRows),
         words("Z1_typeBox_2 Z2_typeBox_2 Z3_typeBox_4 Z4_typeBox_4 Z5_typeBox_2"),
         words("Z1_ccBox_2 Z2_ccBox_2 Z3_ccBox_3 Z4_ccBox_3 Z5_ccBox_2"), none, none,
         words("Z1_ChBox_2 Z2_ChBox_2 Z3_ChBox_3 Z4_ChBox_3 Z5_ChBox_2"),
         words("Z1_modeBox_2 Z2_modeBox_2 Z3_modeBox_3 Z4_modeBox_3 Z5_modeBox_2")},
        {"zunicTransportRows", all(s.zunicTransportRows),
         words("Z1_typeBox_3 Z2_typeBox_3 Z3_typeBox_5 Z4_typeBox_7 Z5_typeBox_3"),
         words("Z1_ccBox_3 Z2_ccBox_3 Z3_ccBox_4 Z4_ccBox_7 Z5_ccBox_3"), none, none,
         words("Z1_ChBox_3 Z2_ChBox_3 Z3_ChBox_4 Z4_ChBox_7 Z5_ChBox_3"),
         words("Z1_modeBox_3 Z2_modeBox_3 Z3_modeBox_4 Z4_modeBox_7 Z5_modeBox_3")},
        {"zunicCrossfaderRow + MasterRow",
         {&s.zunicCrossfaderRow, &s.zunicMasterRow},
         none,
         none,
         words("S2_ccBox_5 E9_ccBox_3"),
         none,
         words("S2_ChBox_5 E9_ChBox_3"),
         none},
        {"zunicChMinusRow + ChPlusRow",
         {&s.zunicChMinusRow, &s.zunicChPlusRow},
         words("Z4_typeBox_5 Z4_typeBox_6"),
         words("Z4_ccBox_5 Z4_ccBox_6"),
         none,
         none,
         words("Z4_ChBox_5 Z4_ChBox_6"),
         words("Z4_modeBox_5 Z4_modeBox_6")},
    };

    // What each box must hold once bound: its list, from the kind of field it shows.
    QHash<const QComboBox*, QStringList> lists;
    // These totals guard the table itself, since a set left out of it would otherwise go
    // unchecked. The sum below comes to 134 rows; the 40 switchable ones are 1 Orlek, 3 Tesmar
    // transport, 24 Zunic strip, 10 Zunic Fn and transport, and 2 channel buttons.
    int switchable = 0, rowCount = 0;
    for (const Expect& e : expected) {
        for (std::size_t i = 0; i < e.rows.size(); ++i) {
            const item* row = e.rows[i];
            const QString where = QStringLiteral("%1 row %2").arg(e.set).arg(i);
            // value() returns an empty string for an index past the end instead of asserting, so
            // an empty list works as "no box" for any row number.
            auto want = [&](const QStringList& names) { return names.value(int(i)); };
            const bool sw = !e.type.isEmpty();
            QCOMPARE(nameOf(row->typeBox), want(e.type));
            QCOMPARE(nameOf(row->ccBox), sw ? want(e.value) : want(e.cc));
            QCOMPARE(nameOf(row->noteBox), sw ? want(e.value) : want(e.note));
            QCOMPARE(nameOf(row->ChBox), want(e.ch));
            QCOMPARE(nameOf(row->modeBox), want(e.mode));
            QVERIFY2(!row->locked || QString(e.set).startsWith("quiboPadRows"), qPrintable(where));
            if (sw) {
                ++switchable;
                // The link must hold in both directions: the row knows its type box, and the type
                // box knows its row through guiItem. Other tests rely on this to get from a box to
                // its row.
                auto* type = qobject_cast<customComboBox*>(row->typeBox);
                QVERIFY2(type && type->guiItem == row, qPrintable(where));
                QVERIFY(qobject_cast<customComboBox*>(row->noteBox));
                // The map is keyed by box, so a box shared by two banks ends up as one entry: the
                // second bank writes the same list again. This keeps the size comparison at the
                // end meaningful.
                lists[row->typeBox] = typeList();
                // A switchable row starts as "Note"; the Orlek CC Button is fixed to "Control".
                lists[row->noteBox] = row == &s.orlekRows[1] ? ccList() : noteList();
            } else {
                if (row->ccBox) lists[row->ccBox] = ccList();
                if (row->noteBox) lists[row->noteBox] = noteList();
            }
            if (row->ChBox) lists[row->ChBox] = channelList();
            // The two CC banks share mode boxes with a third entry, "program change". The other
            // mode boxes hold the plain mode list.
            const bool quiboCCBank = QString(e.set).startsWith("quiboPadRows bank 2") ||
                                     QString(e.set).startsWith("quiboPadRows bank 3");
            if (row->modeBox)
                lists[row->modeBox] =
                    quiboCCBank ? modeList() + QStringList{"program change"} : modeList();
            ++rowCount;
        }
    }
    QCOMPARE(rowCount, 8 + 1 + 16 + 5 + 1 + 4 + 6 + 2 + 26 + 3 + 8 * 6 + 5 + 5 + 4);
    QCOMPARE(switchable, 40);

    // Every box of the editing pages belongs to a row and holds exactly its list.
    const auto boxes = r.window->ui.tabWidget->findChildren<QComboBox*>();
    // Equal sizes, together with each found box being in the map, mean the two sets match exactly.
    // A box added to a page without a row fails here, and so does a row bound to a box outside the
    // tab widget.
    QCOMPARE(boxes.size(), lists.size());
    for (const QComboBox* box : boxes) {
        QVERIFY2(lists.contains(box), qPrintable(box->objectName()));
        QVERIFY2(texts(box) == lists[box], qPrintable(box->objectName()));
        QVERIFY2(box->currentIndex() == (box->objectName() == "OrlekCC_TypeBox" ? 1 : 0),
                 qPrintable(box->objectName()));
    }
}

void EditorTest::startUpState() {
    Rig r;
    QCOMPARE(r.panel(), 0);
    QCOMPARE(r.page(), 0);
    QVERIFY(r.find<QPushButton>("BtnLayer_En")->isChecked());
    QCOMPARE(texts(r.bankBox()), (QStringList{"Note A", "Note B", "CC A", "CC B"}));
    QCOMPARE(r.bankBox()->currentIndex(), 0);
    QVERIFY(r.window->ui.tabWidget->padCCPages);
    // Bank 0 active: its rows unlocked, the twelve others locked; every value 0 after the fills.
    for (int i = 0; i < 16; ++i) {
        const item& row = r.rowSets.quiboPadRows[std::size_t(i)];
        QCOMPARE(row.locked, i >= 4);
        // The getters return unsigned bytes, which are added as int, so the sum is 0 only if each
        // of the five values is 0.
        QCOMPARE(row.getNote() + row.getCC() + row.getChannel() + row.getMode() + row.getType(), 0);
    }
    QCOMPARE(r.labels("typeLabelP%1"), fourTimes("Note"));
    // The labels of the CC page still read "Type" because no CC bank has been chosen yet; choosing
    // one changes them to "CC".
    QCOMPARE(r.labels("typeLabelP%1_2"), fourTimes("Type"));
}

// One field of one row, and the box that shows it.
struct Field {
    // The row is given as a function and not as a pointer, because the data table is built before
    // the test creates the Rig that owns the rows. The member pointers let one test body exercise
    // five different setters.
    std::function<item&(RowSets&)> row;
    void (item::*set)(std::uint8_t);
    std::uint8_t (item::*get)() const;
    const char* box;
};
// QtTest stores table columns through Qt's meta-type system, so a struct used in addColumn and
// QFETCH has to be declared to it.
Q_DECLARE_METATYPE(Field)

void EditorTest::settersAndBoxes_data() {
    QTest::addColumn<Field>("field");
    QTest::addColumn<int>("top");  // the highest value; top + 1 changes nothing
    QTest::addColumn<QString>("topText");
    // Each row name gives the highest value accepted and the first one refused. The text pins the
    // list's last entry too: CC 171 must show "171  SlapBass2", so a shifted or shortened list
    // fails even if the number is stored correctly.
    QTest::newRow("cc 171 / 172") << Field{[](RowSets& s) -> item& { return s.quiboKnobRows[2]; },
                                           &item::setCC, &item::getCC, "E3_ccBox"}
                                  << 171 << "171  SlapBass2";
    QTest::newRow("note 127 / 128") << Field{[](RowSets& s) -> item& { return s.quiboPadRows[1]; },
                                             &item::setNote, &item::getNote, "P2_noteBox"}
                                    << 127 << "127  G 9";
    QTest::newRow("channel 16 / 17")
        << Field{[](RowSets& s) -> item& { return s.zunicStripChannelRows[4]; }, &item::setChannel,
                 &item::getChannel, "ZunicChBox_5"}
        << 16 << "--";
    QTest::newRow("mode 1 / 2") << Field{[](RowSets& s) -> item& { return s.tesmarPadNoteRows[6]; },
                                         &item::setMode, &item::getMode, "P7_modeBox"}
                                << 1 << "momentary";
    QTest::newRow("type 1 / 2") << Field{[](RowSets& s) -> item& { return s.zunicFnRows[2]; },
                                         &item::setType, &item::getType, "Z3_typeBox_4"}
                                << 1 << "Control";
}

void EditorTest::settersAndBoxes() {
    QFETCH(Field, field);
    QFETCH(int, top);
    QFETCH(QString, topText);
    Rig r;
    // The setter has to change both the stored value and the box. With top + 1, for example CC
    // 172, neither may move: the value is refused, not clamped or wrapped, and the text of 171
    // stays.
    item& row = field.row(r.rowSets);
    QComboBox* box = r.find(field.box);
    (row.*field.set)(std::uint8_t(top));
    QCOMPARE(int((row.*field.get)()), top);
    QCOMPARE(box->currentText(), topText);
    (row.*field.set)(std::uint8_t(top + 1));
    QCOMPARE(int((row.*field.get)()), top);
    QCOMPARE(box->currentText(), topText);
    // The user's choice in the box is stored.
    box->setCurrentIndex(top - 1);
    // top - 1 differs from the index shown before, which matters because a combo box emits no
    // change signal when it is set to its present index.
    QCOMPARE(int((row.*field.get)()), top - 1);
}

// The two ways into a row have different limits. setMode() takes 0 and 1 and ignores 2, while the
// box of a CC bank offers a third entry whose index 2 is stored when chosen.
void EditorTest::programChangeOnlyFromTheBox() {
    Rig r;
    // The bank must be active first, since a locked row would store the mode without moving the
    // box and the checks on the box would fail.
    r.bankBox()->setCurrentIndex(2);  // "CC A": rows 8-11 drive the CC page
    item& row = pad(r, 2, 3);
    QComboBox* box = r.find("P4_modeBox_2");
    row.setMode(1);
    QCOMPARE(box->currentIndex(), 1);
    row.setMode(2);
    QCOMPARE(row.getMode(), 1);
    QCOMPARE(box->currentIndex(), 1);
    box->setCurrentIndex(2);
    QCOMPARE(box->currentText(), QString("program change"));
    QCOMPARE(row.getMode(), 2);
    // Row 15 shares P4_modeBox_2 with row 11, so it would have taken the 2 as well if its lock did
    // not hold back the user's choice.
    QCOMPARE(pad(r, 3, 3).getMode(), 0);  // the other CC bank is locked
    // The note banks' and every other mode box have no such entry.
    QCOMPARE(r.find("P4_modeBox")->count(), 2);
    QCOMPARE(r.find("Z1_modeBox")->count(), 2);
}

// Rows 0 and 4 share P1_noteBox. The lock works in both directions: a setter on the locked row
// does not reach the box, and a choice in the box does not reach the locked row. Without it, the
// two banks would overwrite each other.
void EditorTest::lockedRowStoresWithoutMovingItsBox() {
    Rig r;
    QComboBox* box = r.find("P1_noteBox");
    pad(r, 0, 0).setNote(10);
    QCOMPARE(box->currentIndex(), 10);
    item& locked = pad(r, 1, 0);
    QVERIFY(locked.locked);
    locked.setNote(60);
    QCOMPARE(locked.getNote(), 60);
    QCOMPARE(box->currentIndex(), 10);
    // The user's choice reaches only the unlocked row.
    box->setCurrentIndex(12);
    QCOMPARE(pad(r, 0, 0).getNote(), 12);
    QCOMPARE(locked.getNote(), 60);
    // Unlocked, the row shows what it stored.
    locked.locked = false;
    // The stored 60 goes to the box through this call, so whoever unlocks a bank has to show its
    // rows as well.
    locked.showNote();
    QCOMPARE(box->currentText(), QString("60  C 4"));
}

void EditorTest::typeSwitchRestoresTheRememberedPosition_data() {
    QTest::addColumn<QString>("typeBox");
    QTest::addColumn<QString>("valueBox");
    // One row each from the Tesmar transport, a Zunic strip and the Zunic channel buttons, so the
    // switch is tried on three separately bound sets.
    for (auto [t, v] : {std::pair{"Z4_typeBox", "Z4_ccBox_2"},
                        {"ZunicMute_typeBox_6", "ZunicMute_ccBox_6"},
                        {"Z4_typeBox_6", "Z4_ccBox_6"}})
        QTest::newRow(t) << QString(t) << QString(v);
}

void EditorTest::typeSwitchRestoresTheRememberedPosition() {
    QFETCH(QString, typeBox);
    QFETCH(QString, valueBox);
    Rig r;
    auto* type = r.find<customComboBox>(typeBox);
    QComboBox* value = r.find(valueBox);
    // Gets the row through the type box's back pointer, so the test needs no second table of which
    // row belongs to which box.
    item& row = *type->guiItem;
    row.setNote(60);
    QCOMPARE(value->currentText(), QString("60  C 4"));

    type->setCurrentIndex(1);  // the user picks "Control"
    QCOMPARE(row.getType(), 1);
    QCOMPARE(texts(value), ccList());
    QCOMPARE(value->currentIndex(), 0);  // nothing remembered yet
    value->setCurrentIndex(7);
    QCOMPARE(row.getCC(), 7);

    // Going back to "Note" must bring back 60, not the 7 just chosen as CC, and the next switch
    // must bring back 7. Each type keeps a position of its own, although both use one value box
    // whose list is replaced at each switch.
    type->setCurrentIndex(0);
    QCOMPARE(row.getType(), 0);
    QCOMPARE(texts(value), noteList());
    QCOMPARE(value->currentIndex(), 60);
    QCOMPARE(row.getNote(), 60);

    type->setCurrentIndex(1);
    QCOMPARE(value->currentText(), QString("7  ChanVolume"));
    QCOMPARE(row.getCC(), 7);
}

void EditorTest::decodedTypeChangeRefillsBeforeTheValue() {
    // A Tesmar preset whose STOP button sends CC 100 and whose PLAY button sends note 64.
    RowSets source;
    source.tesmarTransportRows[0].setType(1);
    source.tesmarTransportRows[0].setCC(100);
    source.tesmarTransportRows[1].setNote(64);
    const preset::EncodedPreset written = preset::presetWrite(
        preset::Model::Tesmar, models::describe(preset::Model::Tesmar).firstWrite, source.values());
    QVERIFY(written.unsendable.isEmpty());
    const preset::Dump dump = preset::dumpFrom(written.message.data(), written.message.size());

    Rig r;
    QComboBox* stop = r.find("Z3_ccBox_2");
    QComboBox* play = r.find("Z4_ccBox_2");
    r.rowSets.tesmarTransportRows[1].setType(1);  // PLAY shows the CC list before the decode
    QCOMPARE(texts(play), ccList());
    QSignalSpy playChanges(play, qOverload<int>(&QComboBox::currentIndexChanged));
    r.rowSets.decode(preset::Model::Tesmar, dump);

    QCOMPARE(r.find("Z3_typeBox")->currentText(), QString("Control"));
    QCOMPARE(texts(stop), ccList());
    QCOMPARE(stop->currentText(), QString("100  RPN LSB"));
    QCOMPARE(r.rowSets.tesmarTransportRows[0].getType(), 1);
    QCOMPARE(r.rowSets.tesmarTransportRows[0].getCC(), 100);
    QCOMPARE(r.find("Z4_typeBox")->currentText(), QString("Note"));
    QCOMPARE(texts(play), noteList());
    QCOMPARE(play->currentText(), QString("64  E 4"));
    QCOMPARE(r.rowSets.tesmarTransportRows[1].getNote(), 64);

    // A type that does not change causes no refill: the box is never cleared.
    playChanges.clear();
    r.rowSets.tesmarTransportRows[1].setType(0);
    r.rowSets.tesmarTransportRows[1].setNote(65);
    QCOMPARE(playChanges.size(), 1);
    QCOMPARE(playChanges[0][0].toInt(), 65);
}

void EditorTest::noteBankBKeepsBankA() {
    Rig r;
    // The banks differ in each field so that a mix-up shows: notes 36 to 39 against 48 to 51,
    // channels 0 to 3 against 9 to 12, modes 0 against 1.
    for (int p = 0; p < 4; ++p) {
        pad(r, 0, p).setNote(std::uint8_t(36 + p));
        pad(r, 0, p).setChannel(std::uint8_t(p));
        pad(r, 1, p).setNote(std::uint8_t(48 + p));  // locked: stored only
        pad(r, 1, p).setChannel(std::uint8_t(9 + p));
        pad(r, 1, p).setMode(1);
    }
    // Leaves the pad page first, so that the check for page 3 proves that the bank choice itself
    // opened it.
    r.window->ui.tabWidget->ChangePage_En();
    r.bankBox()->setCurrentIndex(1);  // "Note B"
    QCOMPARE(r.page(), 3);
    QVERIFY(r.find<QPushButton>("BtnLayer_Pn")->isChecked());
    QCOMPARE(r.labels("typeLabelP%1"), fourTimes("Note"));
    for (int p = 0; p < 4; ++p) {
        QCOMPARE(r.find(QStringLiteral("P%1_noteBox").arg(p + 1))->currentIndex(), 48 + p);
        QCOMPARE(r.find(QStringLiteral("P%1_ChBox").arg(p + 1))->currentIndex(), 9 + p);
        QCOMPARE(r.find(QStringLiteral("P%1_modeBox").arg(p + 1))->currentIndex(), 1);
        QCOMPARE(pad(r, 0, p).getNote(), 36 + p);
        QCOMPARE(pad(r, 0, p).getChannel(), p);
        QCOMPARE(pad(r, 0, p).getMode(), 0);
        QVERIFY(pad(r, 0, p).locked && !pad(r, 1, p).locked);
    }
    // A choice made while bank B is active belongs to row 5 alone. Row 1, behind the same box,
    // keeps its 37. On the way back to "Note A" the box moves to 37 again, and row 5, now locked,
    // must keep 70.
    r.find("P2_noteBox")->setCurrentIndex(70);
    QCOMPARE(pad(r, 1, 1).getNote(), 70);
    QCOMPARE(pad(r, 0, 1).getNote(), 37);

    r.bankBox()->setCurrentIndex(0);  // "Note A"
    for (int p = 0; p < 4; ++p) {
        QCOMPARE(r.find(QStringLiteral("P%1_noteBox").arg(p + 1))->currentIndex(), 36 + p);
        QCOMPARE(r.find(QStringLiteral("P%1_modeBox").arg(p + 1))->currentIndex(), 0);
    }
    QCOMPARE(pad(r, 1, 1).getNote(), 70);
}

void EditorTest::ccBanksLandOnTheirPage() {
    Rig r;
    // Row 12 is locked at this point, so 74 and the mode are merely stored; they appear once "CC
    // B" is chosen.
    pad(r, 3, 0).setCC(74);
    pad(r, 3, 0).setMode(1);
    // Marks the Fn frame in the picture, so the check below can show that the bank choice moves
    // the mark to the pads instead of leaving two frames checked.
    r.window->ui.tabWidget->ChangePage_Fn();
    r.bankBox()->setCurrentIndex(3);  // "CC B"
    QCOMPARE(r.page(), 6);
    QVERIFY(r.find<QPushButton>("BtnLayer_Pn")->isChecked());
    QVERIFY(!r.find<QPushButton>("btnLayer_Fn")->isChecked());
    QCOMPARE(r.labels("typeLabelP%1_2"), fourTimes("CC"));
    QCOMPARE(r.find("P1_ccBox_2")->currentText(), QString("74  Brightness"));
    QCOMPARE(r.find("P1_modeBox_2")->currentIndex(), 1);

    // Both CC banks use page 6 and the same boxes, so only the contents change: row 8 was never
    // set and shows 0, while row 12 keeps its 74.
    r.bankBox()->setCurrentIndex(2);  // "CC A": its own values
    QCOMPARE(r.page(), 6);
    QCOMPARE(r.find("P1_ccBox_2")->currentIndex(), 0);
    QCOMPARE(pad(r, 3, 0).getCC(), 74);

    r.bankBox()->setCurrentIndex(0);  // "Note A"
    QCOMPARE(r.page(), 3);
    QCOMPARE(r.labels("typeLabelP%1"), fourTimes("Note"));

    // Called directly (as the start-up does), the slot moves the bank box along.
    r.window->SelActiveBank_Pn(3);
    QCOMPARE(r.bankBox()->currentIndex(), 3);
    QCOMPARE(r.page(), 6);
    QVERIFY(!pad(r, 3, 0).locked && pad(r, 0, 0).locked);
}

void EditorTest::decodeWhileBankAMovesOnlyItsBoxes() {
    // A Quibo preset with different pads in every bank.
    RowSets source;
    for (int b = 0; b < 4; ++b)
        for (int p = 0; p < 4; ++p) {
            // The numbers tell bank and pad apart: the note is 40 + 10b + p and the CC 20 + 10b +
            // p. Bank 1, pad 3 has note 53, and bank 2, pad 2 has CC 42 and channel 4; these are
            // the values looked for at the end.
            item& row = source.quiboPadRows[std::size_t(4 * b + p)];
            row.setNote(std::uint8_t(40 + 10 * b + p));
            row.setCC(std::uint8_t(20 + 10 * b + p));
            row.setChannel(std::uint8_t(b + p));
            row.setMode(std::uint8_t(p % 2));
        }
    const preset::EncodedPreset written = preset::presetWrite(
        preset::Model::Quibo, models::describe(preset::Model::Quibo).firstWrite, source.values());
    QVERIFY(written.unsendable.isEmpty());

    Rig r;
    // The bank box still stands on "Note A", so the decode must fill all sixteen rows but move
    // just the boxes of bank 0. The other twelve rows take their values silently and show them
    // when their bank is chosen.
    r.rowSets.decode(preset::Model::Quibo,
                     preset::dumpFrom(written.message.data(), written.message.size()));
    for (int p = 0; p < 4; ++p) {
        const int n = p + 1;
        QCOMPARE(r.find(QStringLiteral("P%1_noteBox").arg(n))->currentIndex(), 40 + p);
        QCOMPARE(r.find(QStringLiteral("P%1_ChBox").arg(n))->currentIndex(), p);
        QCOMPARE(r.find(QStringLiteral("P%1_modeBox").arg(n))->currentIndex(), p % 2);
        // The CC page's boxes belong to locked rows: untouched.
        QCOMPARE(r.find(QStringLiteral("P%1_ccBox_2").arg(n))->currentIndex(), 0);
        QCOMPARE(r.find(QStringLiteral("P%1_ChBox_2").arg(n))->currentIndex(), 0);
        QCOMPARE(r.find(QStringLiteral("P%1_modeBox_2").arg(n))->currentIndex(), 0);
        for (int b = 1; b < 4; ++b) {
            const item& row = pad(r, b, p);
            // The preset is compared by what each bank sends: bank 1 by its note, banks 2 and 3 by
            // their CC.
            QCOMPARE(b < 2 ? row.getNote() : row.getCC(), (b < 2 ? 40 : 20) + 10 * b + p);
            QCOMPARE(row.getChannel(), b + p);
        }
    }
    r.bankBox()->setCurrentIndex(2);
    QCOMPARE(r.find("P3_ccBox_2")->currentIndex(), 42);
    QCOMPARE(r.find("P3_ChBox_2")->currentIndex(), 4);
    r.bankBox()->setCurrentIndex(1);
    QCOMPARE(r.find("P4_noteBox")->currentIndex(), 53);
}

void EditorTest::modelChoice_data() {
    QTest::addColumn<QString>("model");
    // The simulator's model travels as an int, which the table can hold without a further
    // declaration, and is cast back in the test.
    QTest::addColumn<int>("simModel");
    QTest::addColumn<int>("panel");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("frame");  // empty: none of the picture's frames
    QTest::newRow("Quibo") << "Tovrel Quibo" << int(sim::Model::Quibo) << 0 << 0 << "BtnLayer_En";
    QTest::newRow("Orlek") << "Tovrel Orlek" << int(sim::Model::Orlek) << 1 << 2 << "";
    QTest::newRow("Tesmar") << "Tovrel Tesmar" << int(sim::Model::Tesmar) << 2 << 7
                            << "BtnLayer_En_2";
    QTest::newRow("Zunic") << "Tovrel Zunic" << int(sim::Model::Zunic) << 3 << 14
                           << "btnLayer_S1_8";
}

void EditorTest::modelChoice() {
    QFETCH(QString, model);
    QFETCH(int, simModel);
    QFETCH(int, panel);
    QFETCH(int, page);
    QFETCH(QString, frame);
    Rig r;
    sim::plugIn(r.bus, sim::Model(simModel));
    // Starts from the Zunic transport page and the last panel. Otherwise the Quibo row, which
    // expects panel 0 and page 0, would pass on the start-up state alone.
    r.window->ui.tabWidget->ChangePage_Zunic_Transport();
    r.window->ui.stackedWidget->setCurrentIndex(3);
    int panelAtBox = -1, pageAtBox = -1;
    // Records what the window shows at the moment the message box is raised. This proves that
    // panel and page switch before detection reports its result, not after. The starting value -1
    // makes the test fail if no box appears.
    r.prompts.onBox = [&] { panelAtBox = r.panel(), pageAtBox = r.page(); };
    r.prompts.answer = model;
    r.window->selectDevice();
    QCOMPARE(r.prompts.boxes, QStringList{"Device|" + model + " connected."});
    QCOMPARE(panelAtBox, panel);  // shown while detection reported
    QCOMPARE(pageAtBox, page);
    QCOMPARE(r.panel(), panel);
    QCOMPARE(r.page(), page);
    QCOMPARE(r.session.selectedModel, model);
    QCOMPARE(r.window->statusBar()->currentMessage(), QString("Connect OK"));
    // The frames' object names begin with either "Btn" or "btn", hence the two-case pattern. For
    // the Orlek the expected name is empty and matches no button, so each frame compared must be
    // unchecked.
    const QList<QPushButton*> frames =
        r.window->ui.stackedWidget->widget(panel)->findChildren<QPushButton*>(
            QRegularExpression("^[Bb]tnLayer_"));
    // Without this check, a pattern that matched nothing would leave the loop below empty and the
    // test would pass without comparing a frame.
    QVERIFY(!frames.isEmpty());
    for (QPushButton* f : frames)
        if (f->objectName() != "btnLayer_S1_5")  // the Orlek modulation frame toggles alone
            QVERIFY2(f->isChecked() == (f->objectName() == frame), qPrintable(f->objectName()));
}

// Starts from a working Zunic connection, because cancelling has to change some things and leave
// others. The panel, the selected model and the device code go back to the Quibo and 0, while the
// editing page stays and nothing is sent.
void EditorTest::cancelShowsTheQuiboPanelOnly() {
    Rig r;
    sim::plugIn(r.bus, sim::Model::Zunic);
    r.prompts.answer = "Tovrel Zunic";
    r.window->selectDevice();
    r.window->ui.tabWidget->ChangePage_Zunic2();
    // Notes the number of messages sent and clears the status bar and the recorded boxes, so that
    // whatever turns up later must come from the cancelled choice.
    const std::size_t sent = r.bus.sent().size();
    r.window->statusBar()->clearMessage();
    r.prompts.boxes.clear();

    // An empty answer stands for a cancelled dialog. The count of 2 below confirms that the dialog
    // did open a second time; the first was the choice made above.
    r.prompts.answer.reset();
    r.window->ui.actionSelect_Device_2->trigger();
    QCOMPARE(int(r.prompts.choices.size()), 2);
    QCOMPARE(r.panel(), 0);
    QCOMPARE(r.page(), 15);  // the Zunic strip page stays
    QVERIFY(r.find<QPushButton>("btnLayer_S1_9")->isChecked());
    QCOMPARE(r.session.selectedModel, QString("Tovrel Quibo"));
    QCOMPARE(r.link.deviceCode(), 0);
    QCOMPARE(r.bus.sent().size(), sent);  // no detection
    QVERIFY(r.prompts.boxes.isEmpty());
    QVERIFY(r.window->statusBar()->currentMessage().isEmpty());
}

// Follows one mismatch through its whole course: a Quibo is connected and the Tesmar chosen,
// reconnecting does not help, and choosing the Quibo ends it. The order matters, since each step
// builds on the session state left by the one before.
void EditorTest::wrongDeviceFlow() {
    Rig r;
    auto quibo = sim::plugIn(r.bus, sim::Model::Quibo);
    r.prompts.answer = "Tovrel Tesmar";
    r.window->selectDevice();
    QCOMPARE(r.prompts.boxes,
             QStringList{"Device|Tovrel Quibo is connected, but you have selected another device.  "
                         "You will not be able to save settings to the device."});
    QCOMPARE(r.session.selectedModel, QString("wrong device"));
    QCOMPARE(r.window->statusBar()->currentMessage(), QString("Connect Error"));
    QCOMPARE(r.panel(), 2);  // the chosen model's picture and page stay
    QCOMPARE(r.page(), 7);
    // The rows stay editable.
    r.find("E2_ccBox_3")->setCurrentIndex(74);
    // This edit also serves the last step: it makes the Tesmar page hold a change, which leads to
    // the question when another model is chosen.
    QCOMPARE(r.rowSets.tesmarKnobRows[1].getCC(), 74);

    // "Reconnect" names no model, so the controller is a mismatch again.
    r.prompts.boxes.clear();
    r.window->ui.actionReConnect->trigger();
    QCOMPARE(r.prompts.boxes.size(), 1);
    QVERIFY(r.prompts.boxes[0].startsWith("Device|Tovrel Quibo is connected, but"));
    QCOMPARE(r.session.selectedModel, QString("wrong device"));
    QCOMPARE(r.panel(), 2);

    // Choosing the model that is connected ends it; the page's edit is let go when asked.
    r.prompts.boxes.clear();
    r.prompts.answer = "Tovrel Quibo";
    // Queues one reply, false, for the question about the edited Tesmar page. With it the choice
    // goes on and connects the Quibo. The last line checks that the edited row still holds 74 even
    // then.
    r.prompts.asks = {false};
    r.window->ui.actionSelect_Device_2->trigger();
    QCOMPARE(r.prompts.questions.size(), 1);
    QVERIFY(r.prompts.questions[0].startsWith("Select Device|The Tovrel Tesmar page holds edits"));
    QCOMPARE(r.prompts.boxes, QStringList{"Device|Tovrel Quibo connected."});
    QCOMPARE(r.session.selectedModel, QString("Tovrel Quibo"));
    QCOMPARE(r.window->statusBar()->currentMessage(), QString("Connect OK"));
    QCOMPARE(r.panel(), 0);
    QCOMPARE(r.page(), 0);
    QCOMPARE(r.rowSets.tesmarKnobRows[1].getCC(), 74);
}

// The Orlek's CC Button sends its controller number whatever its row's type: after a decode it
// shows "Control" with that number, and its type box cannot be switched to a note.
void EditorTest::orlekCCButtonShowsTheControllerItSends() {
    Rig r;
    auto* type = r.find("OrlekCC_TypeBox");
    QComboBox* value = r.find("OrlekCC_ccBox");
    QCOMPARE(type->currentText(), QString("Control"));
    QVERIFY(!type->isEnabled());
    QCOMPARE(texts(value), ccList());

    // A hand-made dump with everything else zero. 0xF0 and 0xF7 are the start and end bytes of a
    // MIDI system exclusive message. No type is set for the button, yet the box must still read
    // "Control" after the decode.
    preset::Dump dump{};
    dump[0] = 0xF0;
    dump[5] = 0x45;
    dump[20] = 27;  // cc
    dump[21] = 3;   // channel
    dump[22] = 1;   // momentary
    dump[24] = 0xF7;
    r.rowSets.decode(preset::Model::Orlek, dump);
    QCOMPARE(type->currentText(), QString("Control"));
    QCOMPARE(value->currentText(), ccList().value(27));
    // The dump counts channels from 0, so the 3 in byte 21 is shown as "Ch4".
    QCOMPARE(r.find("OrlekCC_ChBox")->currentText(), QString("Ch4"));

    // What the page shows is what a download writes.
    value->setCurrentIndex(64);
    const auto write = preset::presetWrite(preset::Model::Orlek, 0, r.rowSets.values());
    QVERIFY(write.unsendable.isEmpty());
    // Byte 20 is also where the decode above found the controller number, so reading and writing
    // agree on its place.
    QCOMPARE(int(write.message.at(20)), 64);
    QCOMPARE(type->currentText(), QString("Control"));
}

// The Tesmar pads open their CC layer; the switch on their pages shows the note layer of the
// same pads and back, the panel's pad groups follow the layer chosen last, and what is edited on
// the note layer is what a download writes.
void EditorTest::tesmarPadLayerSwitch() {
    Rig r;
    auto* tab = r.window->ui.tabWidget;
    // Brings up the Tesmar panel directly, with no controller on the bus, because page switching
    // does not depend on a connection.
    showModel(r.window->ui.stackedWidget, tab, TesmarPanel);
    auto* pads1 = r.window->findChild<QPushButton*>("BtnLayer_Pn_4");
    pads1->click();
    QCOMPARE(r.page(), 10);
    // Each of the four pad pages has its own pair of switch buttons, named by layer and page:
    // "padLayerNote_10" is the Note button on page 10.
    auto button = [&](const char* layer, int page) {
        return r.window->findChild<QPushButton*>(
            QStringLiteral("padLayer%1_%2").arg(layer).arg(page));
    };
    // Pages 8 and 9 are the note layer, 10 and 11 the CC layer of the same two pad groups. The
    // checked button tells which layer the page is and does not record a click.
    for (int page : {8, 9, 10, 11}) {
        QVERIFY(button("Note", page) && button("CC", page));
        QCOMPARE(button("Note", page)->isChecked(), page < 10);
        QCOMPARE(button("CC", page)->isChecked(), page >= 10);
        // The window is not shown in this test, so isVisible() would be false throughout.
        // isVisibleTo() asks whether the button would appear if its page did.
        QVERIFY(button("Note", page)->isVisibleTo(tab->widget(page)));
    }

    button("Note", 10)->click();
    QCOMPARE(r.page(), 8);
    QVERIFY(pads1->isChecked());
    QVERIFY(button("Note", 8)->isChecked() && !button("CC", 8)->isChecked());
    // The Note button clicked on page 10 must not stay checked there. On returning to page 10 the
    // pair would otherwise claim that the note layer is shown.
    QVERIFY(button("CC", 10)->isChecked() && !button("Note", 10)->isChecked());
    button("Note", 8)->click();  // the layer shown stays
    QCOMPARE(r.page(), 8);
    QVERIFY(button("Note", 8)->isChecked());

    // The layer chosen last applies to both pad groups. After Note was chosen on the first group,
    // the second opens page 9 and not 11; after CC is chosen there, the first opens page 10 again.
    r.window->findChild<QPushButton*>("BtnLayer_Pn_5")->click();
    QCOMPARE(r.page(), 9);
    button("CC", 9)->click();
    QCOMPARE(r.page(), 11);
    pads1->click();
    QCOMPARE(r.page(), 10);

    button("Note", 10)->click();
    r.find("P1_4_noteBox")->setCurrentIndex(61);
    // Edits the CC row of the same pad while its note page is in front. The two layers are
    // separate rows, so the message must carry 61 and 20 side by side.
    r.find("P1_4_noteBox_2")->setCurrentIndex(20);
    QCOMPARE(r.rowSets.tesmarPadNoteRows[0].getNote(), 61);
    const auto write = preset::presetWrite(preset::Model::Tesmar, 1, r.rowSets.values());
    QCOMPARE(int(write.message.at(67)), 61);   // P1, note layer
    QCOMPARE(int(write.message.at(171)), 20);  // P1, CC layer
}

// Screen readers and UI automation reach every control of the window by a name: buttons and
// dials by what they stand for, boxes by their group and label.
void EditorTest::everyControlHasAnAccessibleName() {
    Rig r;
    // Collects the shortcomings and reports them together, so one run names each control that
    // still needs attention.
    QStringList unnamed;
    for (QWidget* w : r.window->ui.centralWidget->findChildren<QWidget*>()) {
        // Scroll bars are parts of the lists they scroll, named with them.
        if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QComboBox*>(w) &&
            !qobject_cast<QAbstractSlider*>(w))
            continue;
        // Scroll bars are QAbstractSliders and so get past the filter above; they have to be
        // skipped here before the name check.
        if (qobject_cast<QScrollBar*>(w)) continue;
        // A box's own name (on some platforms its text stands in for it) and its label.
        if (auto* box = qobject_cast<QComboBox*>(w)) {
            if (box->accessibleName().isEmpty()) unnamed << "accessibleName of " + w->objectName();
            // Boxes placed directly on layer_Pn are excused from having a label and need just an
            // accessible name. Any other box needs a label called after it with "_label" added,
            // and that label must have the box as its buddy.
            if (box->parentWidget() !=
                r.window->ui.stackedWidget->findChild<QWidget*>("layer_Pn")) {
                auto* label = r.window->findChild<QLabel*>(box->objectName() + "_label");
                if (!label || label->buddy() != box) unnamed << "label of " + w->objectName();
            }
            continue;
        }
        // Buttons and dials are asked through the accessibility interface, which is what a screen
        // reader sees. A missing interface counts as unnamed, and so does a name made of spaces.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        if (!a || a->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << w->metaObject()->className() + QString(" ") + w->objectName();
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
    const std::pair<const char*, const char*> expected[] = {
        {"Btn_Rew", "Rewind"},
        {"Btn_FF_2", "Fast forward"},
        {"Btn_Stop_2", "Stop"},
        {"Btn_Play_2", "Play and record"},
        {"Btn_Rec_2", "Record"},
        {"btnSound3", "Strip 3 sound"},
        {"BtnLayer_Pn_5", "Pads P6 to P13 group"},
        {"E1_ccBox", "E1 CC"},
        {"Z1_modeBox", "Rev Mode"},
        {"OrlekCC_ccBox", "CC Button Value"},
        {"P2_ccBox_2", "P2 CC"},
        {"P1_4_noteBox", "P1 Note"},
        {"P1_4_noteBox_2", "P1 CC"},
        {"ZunicSolo_typeBox_2", "Strip 2 Solo Type"},
        {"ZunicChBox_8", "Strip 8 Group Channel"},
        {"PadBankBox", "Pad bank"},
        {"padLayerNote_8", "Pad layer Note"},
    };
    for (const auto& [name, text] : expected) {
        QWidget* w = r.window->findChild<QWidget*>(name);
        QVERIFY2(w, name);
        // Boxes are read from the property for the same reason as above: the interface may answer
        // with the entry shown instead of the name.
        const QString accessible =
            qobject_cast<QComboBox*>(w)
                ? w->accessibleName()
                : QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
        QCOMPARE(accessible, QString(text));
    }
}

// A closed box too narrow for its entry draws it cut short; the whole entry is its tooltip, and
// the open list is wide enough for whole entries, also in a style that would make it only as wide
// as the box.
void EditorTest::closedBoxesShowTheWholeEntryAsTooltip() {
    Rig r;
    // A popup opens only for a visible window, so this test has to show it.
    r.window->show();
    // Setting a style on a widget does not pass ownership, so the test keeps the style itself. It
    // is declared after the Rig and destroyed before it, which is why the box is given back its
    // default style further down.
    std::unique_ptr<QStyle> narrowLists(QStyleFactory::create("Windows"));
    QVERIFY(narrowLists);
    QComboBox* narrow = r.find("Z2_ccBox");
    narrow->setStyle(narrowLists.get());
    // Brings the page with Z2_ccBox to the front, as the simulated click needs a visible box.
    r.window->ui.tabWidget->ChangePage_Zoudai();
    QTest::mouseClick(narrow, Qt::LeftButton);
    // Waits for the list with a time limit while events are processed, as the popup need not be up
    // as soon as the click returns.
    QTRY_VERIFY(narrow->view()->isVisible());
    // sizeHintForColumn(0) is the width the entries ask for. The second check, wider than the
    // closed box, makes sure the box really is too narrow, without which the first would prove
    // little.
    QVERIFY(narrow->view()->window()->width() >= narrow->view()->sizeHintForColumn(0));
    QVERIFY(narrow->view()->window()->width() > narrow->width());
    narrow->hidePopup();
    narrow->setStyle(nullptr);

    // One box from each of three models' pages. Two different choices are made because a tooltip
    // set just once, when the box is filled, would pass the first check but not the second.
    for (const char* name : {"Z2_ccBox", "E1_ccBox_3", "S2_ccBox_5"}) {
        QComboBox* box = r.find(name);
        const int entry = box->findText("129  MMC Fast Forward");
        QVERIFY2(entry >= 0, name);
        box->setCurrentIndex(entry);
        QCOMPARE(box->toolTip(), QString("129  MMC Fast Forward"));
        box->setCurrentIndex(7);
        QCOMPARE(box->toolTip(), box->itemText(7));
    }
}

// Supplies main() with a QApplication, which widgets need, and runs the slots. The .moc file is
// included because a class with Q_OBJECT defined in a .cpp file needs its generated code in the
// same translation unit.
QTEST_MAIN(EditorTest)
#include "EditorTest.moc"

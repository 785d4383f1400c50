// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/RowBinding.h"

#include <QComboBox>
#include <QHash>
#include <QWidget>
#include <utility>

#include "editor/ui/RowSets.h"
#include "editor/ui/customComboBox.h"

namespace tovrel {
namespace {

// How a box is filled. Value: the value box of a type-switchable row.
enum Fill { Type, Value, CC, Note, Ch, Mode };

// The box names of one field for rows 0, 1, 2 ... of a table entry.
class Names {
public:
    // "E%1_ccBox": E1_ccBox, E2_ccBox ... (numbered from `first`).
    static Names num(const char* pattern, int first = 1) { return {pattern, Numbered, first}; }
    // "ZunicChBox": ZunicChBox, ZunicChBox_2 ... ZunicChBox_8 (one per Zunic strip).
    static Names strip(const char* base) { return {base, Strip, 1}; }
    // Blank-separated names, one per row.
    static Names list(const char* names) { return {names, Listed, 0}; }

    // Rows count from 0 within a table entry. "P%1_noteBox" with `first` 5 gives P5_noteBox for
    // row 0 and P13_noteBox for row 8. A strip base stays bare for row 0, and row 1 gets the
    // suffix _2, because the number is row + 1.
    QString at(int row) const {
        switch (how_) {
            case Numbered:
                return text_.arg(first_ + row);
            case Strip:
                return row == 0 ? text_ : QStringLiteral("%1_%2").arg(text_).arg(row + 1);
            case Listed:
                // value(row) gives an empty name for a row past the last listed one, where
                // indexing would run out of range. The list needs exactly one blank between names,
                // since a double blank would yield an empty name and shift the rest.
                return text_.split(QLatin1Char(' ')).value(row);
        }
        return {};
    }

private:
    enum How { Numbered, Strip, Listed };
    Names(const char* text, How how, int first)
        : text_(QString::fromLatin1(text)), how_(how), first_(first) {}
    QString text_;
    How how_;
    int first_;
};

struct Entry {
    // Not owned: these point into the RowSets passed to table(), so an entry must not outlive it.
    std::vector<item*> rows;
    std::vector<std::pair<Fill, Names>> boxes;  // filled in this order for each row
};

// Picks `n` rows of a set from `first` on, the whole set by default. The set is taken by reference
// because the pointers must refer to the caller's rows, not to a copy.
template <std::size_t N>
std::vector<item*> rowsOf(std::array<item, N>& set, std::size_t first = 0, std::size_t n = N) {
    std::vector<item*> out;
    // Never past the set, whatever range a table row names.
    for (std::size_t i = first; i < first + n && i < N; ++i) out.push_back(&set[i]);
    return out;
}

// Every row set with its boxes, in binding order.
std::vector<Entry> table(RowSets& r) {
    using N = Names;
    // Banks 0 and 1 share the note boxes of their page, banks 2 and 3 the CC boxes of theirs.
    const std::vector<std::pair<Fill, Names>> noteBank = {
        {Note, N::num("P%1_noteBox")}, {Ch, N::num("P%1_ChBox")}, {Mode, N::num("P%1_modeBox")}};
    const std::vector<std::pair<Fill, Names>> ccBank = {
        {CC, N::num("P%1_ccBox_2")}, {Ch, N::num("P%1_ChBox_2")}, {Mode, N::num("P%1_modeBox_2")}};
    return {
        // Quibo
        {rowsOf(r.quiboKnobRows), {{CC, N::num("E%1_ccBox")}, {Ch, N::num("E%1_ChBox")}}},
        {{&r.quiboMasterRow}, {{CC, N::list("E9_ccBox")}, {Ch, N::list("E9_ChBox")}}},
        {rowsOf(r.quiboPadRows, 0, 4), noteBank},
        {rowsOf(r.quiboPadRows, 4, 4), noteBank},
        {rowsOf(r.quiboPadRows, 8, 4), ccBank},
        {rowsOf(r.quiboPadRows, 12, 4), ccBank},
        {rowsOf(r.quiboTransportRows),
         {{CC, N::num("Z%1_ccBox")}, {Ch, N::num("Z%1_ChBox")}, {Mode, N::num("Z%1_modeBox")}}},
        {{&r.quiboSliderRow}, {{CC, N::list("S2_ccBox")}, {Ch, N::list("S2_ChBox")}}},
        // Orlek: knob, "CC Button", "Data" slider, "Modulation" slider
        {rowsOf(r.orlekRows, 0, 1), {{CC, N::list("CC_ccBox_6")}, {Ch, N::list("CC_ChBox_6")}}},
        {rowsOf(r.orlekRows, 1, 1),
         {{Type, N::list("OrlekCC_TypeBox")},
          {Value, N::list("OrlekCC_ccBox")},
          {Ch, N::list("OrlekCC_ChBox")},
          {Mode, N::list("OrlekCC_modeBox")}}},
        {rowsOf(r.orlekRows, 2, 2),
         {{CC, N::list("S2_ccBox_2 S2_ccBox_4")}, {Ch, N::list("S2_ChBox_2 S2_ChBox_4")}}},
        // Tesmar
        {rowsOf(r.tesmarKnobRows), {{CC, N::num("E%1_ccBox_3")}, {Ch, N::num("E%1_ChBox_3")}}},
        {{&r.tesmarMasterRow}, {{CC, N::list("E9_ccBox_2")}, {Ch, N::list("E9_ChBox_2")}}},
        {{&r.tesmarCrossfaderRow}, {{CC, N::list("S2_ccBox_3")}, {Ch, N::list("S2_ChBox_3")}}},
        {rowsOf(r.tesmarPadNoteRows, 0, 4),
         {{Note, N::num("P%1_4_noteBox")},
          {Ch, N::num("P%1_4_ChBox")},
          {Mode, N::num("P%1_4_modeBox")}}},
        {rowsOf(r.tesmarPadNoteRows, 4, 9),
         {{Note, N::num("P%1_noteBox", 5)},
          {Ch, N::num("P%1_ChBox", 5)},
          {Mode, N::num("P%1_modeBox", 5)}}},
        // The CC layer's boxes are named noteBox, but hold the CC list.
        {rowsOf(r.tesmarPadCCRows, 0, 4),
         {{CC, N::num("P%1_4_noteBox_2")},
          {Ch, N::num("P%1_4_ChBox_2")},
          {Mode, N::num("P%1_4_modeBox_2")}}},
        {rowsOf(r.tesmarPadCCRows, 4, 9),
         {{CC, N::num("P%1_noteBox_2", 5)},
          {Ch, N::num("P%1_ChBox_2", 5)},
          {Mode, N::num("P%1_modeBox_2", 5)}}},
        {rowsOf(r.tesmarTransportRows),
         {{Type, N::list("Z3_typeBox Z4_typeBox Z4_typeBox_2")},
          {Value, N::list("Z3_ccBox_2 Z4_ccBox_2 Z4_ccBox_4")},
          {Ch, N::list("Z3_ChBox_2 Z4_ChBox_2 Z4_ChBox_4")},
          {Mode, N::list("Z3_modeBox_2 Z4_modeBox_2 Z4_modeBox_4")}}},
        // Zunic
        {rowsOf(r.zunicStripChannelRows), {{Ch, N::strip("ZunicChBox")}}},
        {rowsOf(r.zunicKnobRows), {{CC, N::strip("ZunicKnob_ccBox")}}},
        {rowsOf(r.zunicFaderRows), {{CC, N::strip("ZunicFader_ccBox")}}},
        {rowsOf(r.zunicSoloRows),
         {{Type, N::strip("ZunicSolo_typeBox")},
          {Value, N::strip("ZunicSolo_ccBox")},
          {Mode, N::strip("ZunicSolo_modeBox")}}},
        {rowsOf(r.zunicMuteRows),
         {{Type, N::strip("ZunicMute_typeBox")},
          {Value, N::strip("ZunicMute_ccBox")},
          {Mode, N::strip("ZunicMute_modeBox")}}},
        {rowsOf(r.zunicRecordRows),
         {{Type, N::strip("ZunicRecord_typeBox")},
          {Value, N::strip("ZunicRecord_ccBox")},
          {Mode, N::strip("ZunicRecord_modeBox")}}},
        {rowsOf(r.zunicFnRows),
         {{Type, N::list("Z1_typeBox_2 Z2_typeBox_2 Z3_typeBox_4 Z4_typeBox_4 Z5_typeBox_2")},
          {Value, N::list("Z1_ccBox_2 Z2_ccBox_2 Z3_ccBox_3 Z4_ccBox_3 Z5_ccBox_2")},
          {Ch, N::list("Z1_ChBox_2 Z2_ChBox_2 Z3_ChBox_3 Z4_ChBox_3 Z5_ChBox_2")},
          {Mode, N::list("Z1_modeBox_2 Z2_modeBox_2 Z3_modeBox_3 Z4_modeBox_3 Z5_modeBox_2")}}},
        {rowsOf(r.zunicTransportRows),
         {{Type, N::list("Z1_typeBox_3 Z2_typeBox_3 Z3_typeBox_5 Z4_typeBox_7 Z5_typeBox_3")},
          {Value, N::list("Z1_ccBox_3 Z2_ccBox_3 Z3_ccBox_4 Z4_ccBox_7 Z5_ccBox_3")},
          {Ch, N::list("Z1_ChBox_3 Z2_ChBox_3 Z3_ChBox_4 Z4_ChBox_7 Z5_ChBox_3")},
          {Mode, N::list("Z1_modeBox_3 Z2_modeBox_3 Z3_modeBox_4 Z4_modeBox_7 Z5_modeBox_3")}}},
        {{&r.zunicCrossfaderRow}, {{CC, N::list("S2_ccBox_5")}, {Ch, N::list("S2_ChBox_5")}}},
        {{&r.zunicMasterRow}, {{CC, N::list("E9_ccBox_3")}, {Ch, N::list("E9_ChBox_3")}}},
        {{&r.zunicChMinusRow, &r.zunicChPlusRow},
         {{Type, N::list("Z4_typeBox_5 Z4_typeBox_6")},
          {Value, N::list("Z4_ccBox_5 Z4_ccBox_6")},
          {Ch, N::list("Z4_ChBox_5 Z4_ChBox_6")},
          {Mode, N::list("Z4_modeBox_5 Z4_modeBox_6")}}},
    };
}

}  // namespace

void bindPageRows(RowSets& rows, QWidget* page) {
    QHash<QString, QComboBox*> boxes;
    for (QComboBox* box : page->findChildren<QComboBox*>()) boxes.insert(box->objectName(), box);
    // The rows of this page, locked while their boxes are filled (a fill moves a box's index,
    // which must not reach the values the rows hold), then shown and unlocked as they were.
    struct Bound {
        item* row;
        bool wasLocked;
    };
    std::vector<Bound> bound;
    const std::vector<Entry> entries = table(rows);
    for (const Entry& e : entries) {
        for (int i = 0; i < int(e.rows.size()); ++i) {
            item* row = e.rows[std::size_t(i)];
            bool here = false;
            for (const auto& field : e.boxes) here = here || boxes.contains(field.second.at(i));
            if (!here) continue;
            bound.push_back({row, row->locked});
            row->locked = true;
            QComboBox* value = nullptr;
            for (const auto& [fill, names] : e.boxes) {
                QComboBox* box = boxes.value(names.at(i));
                if (!box) {
                    qWarning("Row binding: no box named %s", qPrintable(names.at(i)));
                    continue;
                }
                switch (fill) {
                    case Type:
                        row->fillTypeBox(box);
                        break;
                    case Value:
                        // The list of the row's type; a row switched to "Control" has had both.
                        row->fillNoteBox(box);
                        if (row->getType() == 1) row->fillCCBox(box);
                        value = box;
                        break;
                    case CC:
                        row->fillCCBox(box);
                        break;
                    case Note:
                        row->fillNoteBox(box);
                        break;
                    case Ch:
                        row->fillChBox(box);
                        break;
                    case Mode:
                        row->fillModeBox(box);
                        break;
                }
            }
            if (value) {
                row->ccBox = value;
                if (auto* type = qobject_cast<customComboBox*>(row->typeBox)) type->guiItem = row;
            }
        }
    }

    // The Quibo's CC banks can send a program change.
    const Names programChange = Names::num("P%1_modeBox_2");
    for (int pad = 0; pad < 4; ++pad)
        if (QComboBox* box = boxes.value(programChange.at(pad)))
            box->addItem(QStringLiteral("program change"));

    for (const Bound& b : bound) {
        item* row = b.row;
        if (!b.wasLocked) {
            auto put = [](QComboBox* box, int index) {
                if (box && index < box->count()) box->setCurrentIndex(index);
            };
            put(row->typeBox, row->getType());
            if (row->ccBox && row->ccBox == row->noteBox) {
                put(row->ccBox, row->getType() == 1 ? row->getCC() : row->getNote());
            } else {
                put(row->ccBox, row->getCC());
                put(row->noteBox, row->getNote());
            }
            put(row->ChBox, row->getChannel());
            put(row->modeBox, row->getMode());
            // The list put away comes back with what the row holds for it.
            if (auto* type = qobject_cast<customComboBox*>(row->typeBox)) {
                type->savedNote = row->getNote();
                type->savedCC = row->getCC();
            }
        }
        row->locked = b.wasLocked;
    }
}

std::vector<RowBoxes> rowBoxes(RowSets& rows) {
    std::vector<RowBoxes> out;
    for (const Entry& e : table(rows))
        for (int i = 0; i < int(e.rows.size()); ++i) {
            RowBoxes r;
            r.row = e.rows[std::size_t(i)];
            for (const auto& [fill, names] : e.boxes) {
                const QString name = names.at(i);
                switch (fill) {
                    case Type:
                        r.type = name;
                        break;
                    case Value:
                        r.value = name;
                        break;
                    case CC:
                        r.cc = name;
                        break;
                    case Note:
                        r.note = name;
                        break;
                    case Ch:
                        r.channel = name;
                        break;
                    case Mode:
                        r.mode = name;
                        break;
                }
            }
            out.push_back(r);
        }
    return out;
}

// Collects the rows of the entries whose first box is a Type box. It reads only the table and
// touches no box, so it does not depend on bindRows having run. A new switchable entry is picked
// up here without further change, provided its Type box is listed first.
std::vector<item*> switchableRows(RowSets& rows) {
    std::vector<item*> out;
    for (const Entry& e : table(rows))
        if (!e.boxes.empty() && e.boxes.front().first == Type)
            out.insert(out.end(), e.rows.begin(), e.rows.end());
    return out;
}

}  // namespace tovrel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/PageRows.h"

#include <QComboBox>
#include <unordered_map>

#include "core/preset/PresetLayouts.h"
#include "editor/ui/Pages.h"
#include "editor/ui/RowBinding.h"
#include "editor/ui/RowSets.h"
#include "editor/ui/customTab.h"
#include "editor/ui/item.h"

namespace tovrel {

// Joins each record of a model's layout with the rows and the page that show it. The constructor
// does this once, pairing values with rows by position; onPage() then picks from the result, and
// pageOf() finds a page by climbing from a widget through its parents.
QList<QComboBox*> PageControl::boxes() const {
    QList<QComboBox*> out;
    for (QComboBox* b : {row->typeBox, row->ccBox, row->noteBox, channelRow->ChBox, row->modeBox})
        if (b && !out.contains(b)) out << b;
    return out;
}

int pageOf(const QWidget* widget, const customTab* tab) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const int page = tab->indexOf(const_cast<QWidget*>(w));
        if (page >= 0) return page;
    }
    return -1;
}

PageRows::PageRows(RowSets& rows, preset::Model model) : values_(rows.values()) {
    // Rows and values in the same order: the value a record points at names its row.
    std::vector<item*> items;
    rows.eachRow([&](item& r) { items.push_back(&r); });
    std::unordered_map<const ControlValue*, item*> rowOf;
    std::size_t i = 0;
    values_.eachRow([&](ControlValue& v) { rowOf[&v] = items[i++]; });
    // Where each row's boxes stand, from the binding's table and the pages' tables.
    std::unordered_map<const item*, RowBoxes> boxesOf;
    for (const RowBoxes& b : rowBoxes(rows)) boxesOf.emplace(b.row, b);
    const auto records = preset::layout(model, values_);
    for (std::size_t k = 0; k < records.size(); ++k) {
        const models::Record& r = records[k];
        item* row = rowOf.at(r.row);
        item* channel = r.channelRow ? rowOf.at(r.channelRow) : row;
        const auto own = boxesOf.find(row), ch = boxesOf.find(channel);
        const RowBoxes none;
        const RowBoxes& b = own != boxesOf.end() ? own->second : none;
        const QString& shown = !b.value.isEmpty()  ? b.value
                               : !b.cc.isEmpty()   ? b.cc
                               : !b.note.isEmpty() ? b.note
                                                   : b.channel;
        const bool number = !b.value.isEmpty() || !b.cc.isEmpty() || !b.note.isEmpty();
        const bool hasChannel = ch != boxesOf.end() && !ch->second.channel.isEmpty();
        controls_.push_back(
            {r, k, row, channel, shown.isEmpty() ? -1 : pageOfBox(shown), number, hasChannel});
    }
}

std::vector<const PageControl*> PageRows::onPage(int page) const {
    std::vector<const PageControl*> out;
    for (const PageControl& c : controls_)
        if (c.page == page && !c.row->locked) out.push_back(&c);
    return out;
}

}  // namespace tovrel

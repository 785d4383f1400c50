// SPDX-License-Identifier: GPL-3.0-or-later
// The assignment rows of all four models, under the names the preset layouts use, as `item` rows
// that show their values in the editing pages' boxes. One object holds a complete set; the
// program keeps one for its whole run, a test builds a fresh one. The codec works on the plain
// values (PresetValues); these rows hand them out and take them back.
#pragma once

#include <vector>

#include "core/models/PresetValues.h"
#include "core/preset/PresetMessages.h"
#include "editor/ui/item.h"

namespace tovrel {

// Calls `f` on each row of `model` in `set` (a RowSets or PresetValues), in the order of eachRow.
template <class Row, class F>
void eachRowOf(preset::Model model, RowSetsOf<Row>& set, F&& f) {
    switch (model) {
        case preset::Model::Quibo:
            static_cast<QuiboRows<Row>&>(set).eachRow(f);
            break;
        case preset::Model::Orlek:
            static_cast<OrlekRows<Row>&>(set).eachRow(f);
            break;
        case preset::Model::Tesmar:
            static_cast<TesmarRows<Row>&>(set).eachRow(f);
            break;
        case preset::Model::Zunic:
            static_cast<ZunicRows<Row>&>(set).eachRow(f);
            break;
    }
}

class RowSets : public RowSetsOf<item> {
public:
    RowSets() = default;
    RowSets(const RowSets&) = delete;
    RowSets& operator=(const RowSets&) = delete;

    // Every row's values.
    PresetValues values() const;
    // Takes the values a decode made out of `before` (what values() gave): each field that
    // changed goes through its row's setter, in the order type, cc, note, channel, mode, and so
    // shows in its box as a setter call does.
    void take(const PresetValues& after, const PresetValues& before);
    // Sets every row to `values` (through take).
    void setValues(const PresetValues& values) { take(values, this->values()); }
    // Puts the rows of `model` back to what `values` holds for them (rows of other models stay):
    // through take first, so that a type change refills its value box as a user's would, then
    // each row that still differs (a value no setter accepts) as it was held.
    void restore(preset::Model model, const PresetValues& values);
    // The rows of `model`, in the order of eachRow.
    std::vector<item*> modelRows(preset::Model model);
    // Decodes a preset of `model` into the rows (through take).
    void decode(preset::Model model, const preset::Dump& dump);
};

}  // namespace tovrel

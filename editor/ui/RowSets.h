// SPDX-License-Identifier: GPL-3.0-or-later
// The assignment rows of all four models, under the names the preset layouts use, as `item` rows
// that show their values in the editing pages' boxes. One object holds a complete set; the
// program keeps one for its whole run, a test builds a fresh one. The codec works on the plain
// values (PresetValues); these rows hand them out and take them back.
#pragma once

#include "core/models/PresetValues.h"
#include "core/preset/PresetMessages.h"
#include "editor/ui/item.h"

namespace tovrel {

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
    // Decodes a preset of `model` into the rows (through take).
    void decode(preset::Model model, const preset::Dump& dump);
};

}  // namespace tovrel

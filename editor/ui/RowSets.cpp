// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/RowSets.h"

#include <vector>

#include "core/preset/PresetLayouts.h"

namespace tovrel {

namespace {
// Carries values between the item rows and plain PresetValues by walking both with eachRow and
// pairing them by position, which works because both share one row layout. values() takes a
// snapshot, and take() sends the differences between two snapshots through the row setters.
// restore() and decode() each prepare a wanted snapshot and hand it on to take().
template <class Row, class Set>
std::vector<Row*> rowsOf(Set& set) {
    std::vector<Row*> rows;
    set.eachRow([&](Row& r) { rows.push_back(&r); });
    return rows;
}
}  // namespace

PresetValues RowSets::values() const {
    PresetValues v;
    // eachRow hands out non-const rows, hence the cast; the rows are only read here.
    const auto rows = rowsOf<item>(const_cast<RowSets&>(*this));
    const auto values = rowsOf<ControlValue>(v);
    for (std::size_t i = 0; i < rows.size(); ++i) *values[i] = rows[i]->value();
    return v;
}

// Compares the two snapshots, not the rows themselves, so a `before` that is out of date would
// leave a differing row unset.
void RowSets::take(const PresetValues& after, const PresetValues& before) {
    const auto rows = rowsOf<item>(*this);
    const auto a = rowsOf<const ControlValue>(const_cast<PresetValues&>(after));
    const auto b = rowsOf<const ControlValue>(const_cast<PresetValues&>(before));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        item& row = *rows[i];
        const ControlValue &to = *a[i], &from = *b[i];
        if (to.type != from.type) row.setType(to.type);
        if (to.cc != from.cc) row.setCC(to.cc);
        if (to.note != from.note) row.setNote(to.note);
        if (to.channel != from.channel) row.setChannel(to.channel);
        if (to.mode != from.mode) row.setMode(to.mode);
    }
}

std::vector<item*> RowSets::modelRows(preset::Model model) {
    std::vector<item*> rows;
    eachRowOf<item>(model, *this, [&](item& r) { rows.push_back(&r); });
    return rows;
}

void RowSets::restore(preset::Model model, const PresetValues& values) {
    // `wanted` starts from the current values, so rows of other models show no difference and are
    // not touched.
    PresetValues source = values, wanted = this->values();
    std::vector<const ControlValue*> from;
    std::vector<ControlValue*> to;
    eachRowOf<ControlValue>(model, source, [&](ControlValue& v) { from.push_back(&v); });
    eachRowOf<ControlValue>(model, wanted, [&](ControlValue& v) { to.push_back(&v); });
    for (std::size_t i = 0; i < to.size(); ++i) *to[i] = *from[i];
    setValues(wanted);
    const std::vector<item*> rows = modelRows(model);
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i]->value() != *from[i]) rows[i]->restore(*from[i]);
}

void RowSets::decode(preset::Model model, const preset::Dump& dump) {
    const PresetValues before = values();
    // Starting from a copy means that whatever the decoder does not write compares equal and calls
    // no setter.
    PresetValues after = before;
    preset::decodeBody(model, dump, after);
    take(after, before);
}

}  // namespace tovrel

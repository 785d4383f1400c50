// SPDX-License-Identifier: GPL-3.0-or-later
// A preset as people read it: a table of controls and what each sends, the same as JSON that
// can be edited and read back, and the controls in which two presets differ. Everything here
// works on plain values through the preset layouts; nothing talks to a port. The editor and
// tovrelctl read and write the same JSON through here.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/models/PresetValues.h"
#include "core/preset/PresetLayouts.h"
#include "core/preset/PresetMessages.h"

namespace tovrel::preset {

// What one control sends, in the words of the editor's lists. `mode` is "-" where the control
// has no mode.
struct Sends {
    QString type, value, channel, mode;
    bool operator==(const Sends& o) const {
        return type == o.type && value == o.value && channel == o.channel && mode == o.mode;
    }
};
Sends sendsOf(const models::Record& record);
// Whether the control sends a note (a pad of a note layer, or a row whose type is "Note");
// otherwise it sends its controller number.
bool sendsNote(const models::Record& record);

// "Tovrel Zunic, preset 2" and a table of every control.
QString presetTable(preset::Model model, int presetItem, PresetValues& rows);

// One preset as JSON: model, preset (as the lists number them), and one line per control in
// panel order with only the fields that control uses.
// Without `presetItem` the document names no preset.
QByteArray exportJson(preset::Model model, std::optional<int> presetItem, PresetValues& rows);

struct Imported {
    QStringList errors;  // each names the control or field at fault; empty when it worked
    std::optional<preset::Model> model;
    std::optional<int> presetItem;  // when the document gives one
};
// Reads a document written by exportJson (possibly edited) and sets the rows it names; rows it
// does not name keep their values. With `expected`, the document must be of that model. On any
// error the rows are left as they were.
Imported importJson(const QByteArray& json, PresetValues& rows,
                    std::optional<preset::Model> expected = std::nullopt);

// "Knob 2: sends 7 ChanVolume -> 10 Pan" for each control whose message differs.
QStringList diffControls(preset::Model model, PresetValues& a, PresetValues& b);

}  // namespace tovrel::preset

// SPDX-License-Identifier: GPL-3.0-or-later
// The controls of a model as the pages show them: each record of the model's layout with the
// `item` row that holds its values, the row that holds its channel, and the editing page its
// boxes are on (whether that page is built yet or not). The bulk edits and the touch search work
// on these.
#pragma once

#include <QList>
#include <vector>

#include "core/models/Layout.h"
#include "core/models/PresetValues.h"
#include "core/preset/PresetMessages.h"

class QComboBox;
class QWidget;
class customTab;
class item;

namespace tovrel {

class RowSets;

struct PageControl {
    models::Record record;  // over the values PageRows took
    std::size_t index;      // position in the layout
    item* row;
    item* channelRow;  // the row whose channel the control sends on (a Zunic strip's, or `row`)
    int page;          // the editing page of its value boxes (-1: none), built or not
    bool hasNumber;    // its page has a box for its controller or note number
    bool hasChannel;   // its page has a box for the channel it sends on
    // The boxes of the row on its page, in the order type, value, channel, mode (none while the
    // page is not built).
    QList<QComboBox*> boxes() const;
};

class PageRows {
public:
    PageRows(RowSets& rows, preset::Model model);

    const std::vector<PageControl>& controls() const { return controls_; }
    PresetValues& values() { return values_; }
    // The controls shown on page `page` now (the Quibo pads of the active bank only).
    std::vector<const PageControl*> onPage(int page) const;

private:
    PresetValues values_;
    std::vector<PageControl> controls_;
};

// The editing page that holds `widget`, or -1.
int pageOf(const QWidget* widget, const customTab* tab);

}  // namespace tovrel

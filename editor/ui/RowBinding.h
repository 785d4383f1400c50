// SPDX-License-Identifier: GPL-3.0-or-later
// Binds the assignment rows of all four models to the boxes of the editing pages, by the boxes'
// object names, and fills the boxes with their lists. A page is bound when it is built, which
// may be long after its rows took their values: the boxes then show what the rows hold.
#pragma once

#include <QString>
#include <vector>

class QWidget;
class item;

namespace tovrel {

class RowSets;

// Binds every row whose boxes stand under `page` (an editing page, just built) to them, fills the
// boxes and shows in them the values the rows hold; the rows' values stay as they are. A
// type-switchable row gets its type box, its value box (its noteBox and its ccBox) with the list
// of its type, and the type box's guiItem set to it. A locked row (a Quibo pad bank not active)
// is bound without showing its values. The mode boxes of the Quibo's CC banks get "program
// change" as a third entry.
void bindPageRows(RowSets& rows, QWidget* page);

// The boxes a row is bound to, by object name, whether or not their page is built (empty: none
// of that kind). A type-switchable row's value box is `value`.
struct RowBoxes {
    const item* row = nullptr;
    QString type, value, cc, note, channel, mode;
};
// Every bound row, in binding order.
std::vector<RowBoxes> rowBoxes(RowSets& rows);

// The 40 type-switchable rows, in binding order.
std::vector<item*> switchableRows(RowSets& rows);

}  // namespace tovrel

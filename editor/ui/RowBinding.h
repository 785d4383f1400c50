// SPDX-License-Identifier: GPL-3.0-or-later
// Binds the assignment rows of all four models to the boxes of the editing pages, by the boxes'
// object names, and fills the boxes with their lists.
#pragma once

#include <vector>

class QWidget;
class item;

namespace tovrel {

class RowSets;

// The steps of the binding, in the order the main window runs them: the Quibo encoder rows, then
// (after pad bank 0 has been made active) the Quibo pad rows, then every other row.
enum class RowGroup { QuiboEncoders, QuiboPads, Others };

// Binds the rows of `group` to the boxes of those names under `form` and fills the boxes.
// A type-switchable row gets its type box, its value box with the note list (the value box is
// its noteBox and its ccBox), and the type box's guiItem set to it. QuiboPads ends by adding
// "program change" to the mode boxes of the two CC banks.
void bindRows(RowSets& rows, QWidget* form, RowGroup group);

// The 40 type-switchable rows, in binding order.
std::vector<item*> switchableRows(RowSets& rows);

}  // namespace tovrel

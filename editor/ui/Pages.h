// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>

class customTab;

namespace tovrel {

// Builds the 25 editing pages into `tab`, in tab order (page 0 `En` to page 24
// `ZunicTransport`), each with its dark background, the white group boxes with their title labels,
// the row labels and every combo box under its object name. The boxes are left empty; the row
// binding fills them. Makes formFont() the application's default font (the boxes' face).
void buildPages(customTab* tab);

// The face of the form's texts where no other is named: the 8 pt sans face the form was drawn
// for (Tahoma, or Liberation Sans where that is missing), so that labels fit their places.
QFont formFont();

}  // namespace tovrel

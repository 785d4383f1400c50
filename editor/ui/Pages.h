// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QString>

class customTab;

namespace tovrel {

// The 25 editing pages, in tab order (page 0 `En` to page 24 `ZunicTransport`), as empty pages
// under their object names; each page's contents are built when it is first needed
// (customTab::ensurePage). Makes formFont() the application's default font (the boxes' face).
void addPages(customTab* tab);

// Builds the contents of page `page` into its empty page: the dark background, the white group
// boxes with their title labels, the row labels and every combo box under its object name. The
// boxes are left empty; the row binding fills them. False when the page was built already.
bool buildPage(customTab* tab, int page);

// addPages, then every page built at once.
void buildPages(customTab* tab);

// The page that the box named `name` stands on once built (-1: no such box).
int pageOfBox(const QString& name);

// The face of the form's texts where no other is named: the 8 pt sans face the form was drawn
// for (Tahoma, or Liberation Sans where that is missing), so that labels fit their places.
QFont formFont();

}  // namespace tovrel

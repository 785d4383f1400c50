// SPDX-License-Identifier: GPL-3.0-or-later
// The assignment sheet: one landscape page per preset with the model's panel picture, every
// control labelled by what it sends, and a table of the same by group. A page is laid out once
// as plain data (where each text and box goes, in points), then painted onto any device: a PDF,
// an SVG, a PNG or a printer (SheetFiles.h). Tests read the layout as the painter does.
#pragma once

#include <QDate>
#include <QFont>
#include <QLocale>
#include <QPageSize>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <vector>

#include "core/models/PresetValues.h"
#include "core/preset/PresetMessages.h"

class QPainter;

namespace tovrel::sheet {

// One preset to put on a page: its model, its values and what the header calls it
// ("Preset 2", "preset3.json", "Page in the editor").
struct Preset {
    Model model = Model::Quibo;
    QString name;
    PresetValues values;
};

// Letter where the locale measures in US inches, A4 elsewhere.
QPageSize::PageSizeId localePaper(const QLocale& locale = QLocale::system());

// What a control sends, in a few words: "CC 74 Brightness · Ch 1", "Note C 4 · Ch 10 · toggle".
QString sendsText(const models::Record& record);

// One text of the page at its baseline, with the font it is drawn in.
struct Text {
    QPointF at;
    QString text;
    QFont font;
};

// One control's line in a label: the control's index in the preset layout, its whole text and
// the text shown (shortened with "…" where the box is too narrow).
struct LabelLine {
    int record;
    QString full, shown;
};

// A label box beside a control of the picture, holding every control that part stands for.
struct Label {
    QString part;
    QRectF control;  // the part's place on the page
    QRectF box;      // empty when the page had no room for it (see Page::complete)
    std::vector<LabelLine> lines;
    bool leader = false;  // a line joins box and control (the box is not beside it)
    QPointF from, to;     // the leader's ends, on the box and on the control
};

// One row of the table: a control and what it sends (channel "1" .. "16" or "--", mode "-" where
// the control has none), or (record -1) a group's heading.
struct Row {
    int record;
    QString group, control, sends, channel, mode;
};

struct Page {
    QSizeF size;  // points, landscape
    Model model = Model::Quibo;
    QRectF picture;  // where the panel picture lies
    QFont labelFont;
    std::vector<Label> labels;
    std::vector<Row> rows;    // in table order
    std::vector<Text> texts;  // header and table, as drawn
    bool complete = true;     // every label found a place (else some are left out)
};

// Lays out the page of `preset` on paper of `paper` size (turned to landscape), dated `date`.
Page layoutPage(const Preset& preset, const QPageSize& paper, const QDate& date);

// Paints `page` with the painter's coordinates in points from the page's top left corner.
void paintPage(QPainter& painter, const Page& page);

}  // namespace tovrel::sheet

// SPDX-License-Identifier: GPL-3.0-or-later
// The four panel pictures as data: every part of a controller's front (group frames, dials,
// sliders, pads, keys, buttons, captions) with its place, in picture units (895 x 369). The
// window builds its widgets from these tables (Panels.cpp); the assignment sheet paints the
// same tables with paintPicture, black on white. Which part stands for which control of a
// preset, and in which group, is here too (spotOf).
#pragma once

#include <QRect>
#include <QString>
#include <vector>

#include "core/models/Model.h"

class QPainter;

namespace tovrel::panel {

constexpr int kWidth = 895, kHeight = 369;

enum Kind {
    Box,
    Logo,
    Frame,
    Dial,
    VSlider,
    HSlider,
    Pad,
    WhiteKey,
    BlackKey,
    Icon,
    Text,
    Caption,
    BankBox,
    RowButton,  // one of a row the window lays out itself (the Orlek's mini buttons)
};

// One part of a picture. `parent` names a container of the same picture, an empty name the
// picture's background. Text is the button text or the label text; icon a resource name.
struct Part {
    Kind kind;
    QString parent;  // empty: the background
    QString name;
    QRect rect;  // in its parent
    QString text = {};
    const char* icon = nullptr;
};

struct Picture {
    const char* name;
    const char* background;
    std::vector<Part> parts;
};

// The pictures in stack order: Quibo, Orlek, Tesmar, Zunic.
const std::vector<Picture>& pictures();
const Picture& pictureOf(Model model);

// The Orlek's mini buttons, left to right, with the legend printed under each.
struct MiniButton {
    const char* name;
    const char* text;
    const char* legend;
};
extern const MiniButton kOrlekButtons[5];

// Where part `name` lies in the picture (its container's place added); empty when the
// picture has no such part.
QRect placeOf(const Picture& picture, const QString& name);

// Where a control of a preset (by the name the preset layout gives it: "E1", "Pad 3 (CC A)",
// "Solo 4") is shown on the picture, and the group of the panel it belongs to. The part is the
// control itself where it is large and apart (a Quibo pad with its four banks, a master
// encoder, a slider), or the frame of its group where small controls stand close together
// (encoders, transport buttons, a Zunic strip, the Tesmar's pads with both layers). An empty
// part when the picture shows none.
struct Spot {
    QString part;
    QString group;
};
Spot spotOf(Model model, const QString& control);

// Paints `picture` in line art, black and greys on white, at picture units in the painter's
// coordinates: the window's picture as it would print.
void paintPicture(QPainter& painter, const Picture& picture);

}  // namespace tovrel::panel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/PanelPictures.h"

#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include "core/models/Layout.h"

namespace tovrel::panel {

// Describes four controller front panels as data and draws them with QPainter. makePictures()
// lists each panel as a flat run of parts, with rectangles relative to a named parent box;
// pictures() builds the lists once and shares them unchanged. placeOf() turns a part's name into
// its absolute rectangle, which paintPicture() uses to draw the panel in layers. spotOf() is a
// separate lookup from a control's name to a part name and a group title, so the names in the spot
// tables must match those given in makePictures(). The button table here feeds both the Orlek
// parts and the legends painted below them.
const MiniButton kOrlekButtons[5] = {
    {"Btn_OctMinus_2", "", "OCT -"}, {"Btn_Sustain_2", "", "SUSTAIN"},
    {"Btn_OctPlus_2", "", "OCT +"},  {"Btn_CC_2", "CC", ""},
    {"Btn_Preset_2", "", "PRESET"},
};

namespace {

// Transport buttons: rewind, fast forward, stop, play, record.
void addTransport(std::vector<Part>& parts, const QString& parent, const char* const names[5]) {
    static const int xs[] = {6, 54, 104, 156, 208};
    static const int ws[] = {33, 33, 31, 31, 31};
    static const char* const icons[] = {"REWicon.png", "FFicon.png", "stopicon.png", "playicon.png",
                                        "recordicon.png"};
    for (int i = 0; i < 5; ++i)
        parts.push_back({Icon, parent, names[i], {xs[i], 14, ws[i], 21}, {}, icons[i]});
}

// The keys of a keyboard as (note, name suffix), left to right.
struct KeyRun {
    // Both ends are inclusive: 0x30 to 0x48 gives 25 keys.
    int first, last;
    // Keeps names apart when two runs hold the same note. On Orlek note 0x35 occurs twice, as
    // Key35_4 and Key35_3, and placeOf() would find just the first of two equal names.
    const char* suffix;
};
// Lays the runs out as one continuous keyboard. Only white keys take up width, 36 each, so a key's
// x follows from the number of white keys before it and not from its note number. A run may
// therefore start at a lower note than the one before it ended on.
void addKeys(std::vector<Part>& parts, const QString& parent, int x0,
             std::initializer_list<KeyRun> runs) {
    // Indexed by note modulo 12, starting at C; true marks the black keys.
    static const bool black[12] = {false, true,  false, true,  false, false,
                                   true,  false, true,  false, true,  false};
    // Declared outside the run loop so that the second run continues to the right of the first
    // instead of starting again at `x0`.
    int whites = 0;
    for (const KeyRun& run : runs) {
        for (int note = run.first; note <= run.last; ++note) {
            // Two upper-case hex digits and the suffix: note 58 with suffix "_3" becomes Key3A_3.
            const QString name = "Key" +
                                 QString::number(note, 16).toUpper().rightJustified(2, QChar('0')) +
                                 run.suffix;
            if (black[note % 12]) {
                // A black key straddles the edge between two white ones, 13 to its left and 14 to
                // its right. With x0 = 35, note 0x31 follows one white key, so the edge is at 71
                // and the key covers 58 to 85. It does not advance `whites`.
                parts.push_back({BlackKey, parent, name, {x0 + 36 * whites - 13, 14, 27, 123}});
            } else {
                // The first white key is one wider and reaches under the left edge of the second;
                // the rest join at a pitch of 36.
                const int width = whites == 0 ? 37 : 36;
                parts.push_back({WhiteKey, parent, name, {x0 + 36 * whites, 14, width, 193}});
                ++whites;
            }
        }
    }
}

std::vector<Picture> makePictures() {
    // The order of the four push_back calls below is fixed: pictureOf() picks a picture by its
    // index, Quibo 0, Orlek 1, Tesmar 2 and Zunic 3.
    std::vector<Picture> all;

    // Quibo: 25 keys, eight encoders, a master encoder, four pads with banks, transport, wheel.
    {
        std::vector<Part> p = {
            {Logo, {}, "widget", {22, 6, 157, 51}},
            {Box, {}, "layer_En", {348, 34, 215, 105}},
            {Frame, "layer_En", "BtnLayer_En", {4, 4, 207, 95}},
            {Box, {}, "widget_2", {188, 22, 153, 137}},
            {Frame, "widget_2", "btnLayer_Fn", {24, 20, 117, 99}},
            {Dial, "widget_2", "E9", {48, 26, 71, 85}},
            {Caption, "widget_2", "labelMasterEncoder", {0, 120, 153, 16}, "Master Encoder"},
            {Box, {}, "layer_Pn", {560, 12, 283, 113}},
            {Frame, "layer_Pn", "BtnLayer_Pn", {12, 6, 263, 101}},
            {Pad, "layer_Pn", "P1", {20, 18, 53, 53}, " P1"},
            {Pad, "layer_Pn", "P2", {84, 18, 53, 53}, " P2"},
            {Pad, "layer_Pn", "P3", {146, 18, 53, 53}, " P3"},
            {Pad, "layer_Pn", "P4", {210, 18, 53, 53}, " P4"},
            {Caption, "layer_Pn", "labelPadBank", {106, 86, 86, 17}, "PAD BANK"},
            {BankBox, "layer_Pn", "PadBankBox", {194, 82, 69, 21}},
            {Box, {}, "layer_Zn", {582, 116, 299, 41}},
            {Frame, "layer_Zn", "btnLayer_Zoudai", {2, 6, 245, 33}},
            {Box, {}, "layer_Key", {244, 154, 615, 215}},
            {Box, {}, "widget_3", {162, 170, 91, 193}},
            {Frame, "widget_3", "btnLayer_S1", {20, 6, 49, 167}},
            {VSlider, "widget_3", "Slider_Mod", {34, 8, 19, 160}},
            {Caption, "widget_3", "labelModulation", {0, 175, 91, 16}, "MODULATION"},
        };
        // Column positions inside layer_En, shared by both encoder rows and, with the box's own x
        // of 348 added, by their labels.
        static const int xs[] = {11, 61, 110, 159};
        for (int i = 0; i < 8; ++i) {
            const QString n = QStringLiteral("E%1").arg(i + 1);
            const bool top = i < 4;
            p.push_back({Dial, "layer_En", n, {xs[i % 4], top ? 9 : 54, 44, 39}});
            // The labels have no parent, because they stand outside the encoder frame, which spans
            // y 38 to 133 of the picture: the upper ones at 19, the lower ones at 137. Moving
            // layer_En therefore means changing these numbers too. E1 has its dial at x 11 in the
            // box and its label at 348 + 11 = 359.
            p.push_back({Text, {}, "label" + n, {348 + xs[i % 4], top ? 19 : 137, 44, 14}, n});
        }
        static const char* const transport[] = {"Btn_Rew", "Btn_FF", "Btn_Stop", "Btn_Play",
                                                "Btn_Rec"};
        addTransport(p, "layer_Zn", transport);
        addKeys(p, "layer_Key", 35, {{0x30, 0x48, ""}});
        all.push_back({"Quibo", "backLayer3", std::move(p)});
    }

    // Orlek: 32 keys, a knob, a data slider, five buttons, a modulation wheel.
    {
        std::vector<Part> p = {
            {Logo, {}, "widget_11", {22, 6, 157, 51}},
            {Box, {}, "widget_10", {208, 24, 639, 125}},
            {Frame, "widget_10", "btnLayer_orlek", {8, 10, 627, 111}},
            {Dial, "widget_10", "E9_3", {26, 20, 63, 79}},
            {Caption, "widget_10", "labelKnob", {26, 99, 63, 16}, "Knob"},
            {HSlider, "widget_10", "dataSlider", {118, 52, 160, 19}},
            {Caption, "widget_10", "labelData", {118, 74, 160, 16}, "Data"},
            {Box, {}, "layer_Key_3", {114, 154, 745, 215}},
            {Box, {}, "widget_12", {26, 166, 91, 193}},
            {Frame, "widget_12", "btnLayer_S1_5", {20, 6, 49, 167}},
            {VSlider, "widget_12", "Slider_Mod_3", {34, 8, 19, 160}},
            {Caption, "widget_12", "labelModulation_3", {0, 175, 91, 16}, "MODULATION"},
        };
        // Seven keys from F to B, then 25 from C to C, make the 32. They hold 19 white keys, so
        // the keyboard ends at 50 + 19 * 36 = 734, inside the box's width of 745.
        addKeys(p, "layer_Key_3", 50, {{0x35, 0x3B, "_4"}, {0x30, 0x48, "_3"}});
        // The window lays these out in a row of its own (Panels.cpp); this is where they land.
        for (int i = 0; i < 5; ++i)
            p.push_back({RowButton,
                         "widget_10",
                         kOrlekButtons[i].name,
                         {294 + i * 67, 48, 61, 25},
                         QString::fromUtf8(kOrlekButtons[i].text)});
        all.push_back({"Orlek", "backLayer3_2", std::move(p)});
    }

    // Tesmar: six encoders, thirteen pads, master encoder with crossfader, stop and play.
    {
        std::vector<Part> p = {
            {Logo, {}, "widget_14", {22, 6, 157, 51}},
            {Box, {}, "layer_En_2", {18, 148, 113, 155}},
            {Frame, "layer_En_2", "BtnLayer_En_2", {4, 4, 109, 147}},
            {Box, {}, "layer_Pn_2", {144, 134, 555, 175}},
            {Frame, "layer_Pn_2", "BtnLayer_Pn_4", {12, 6, 197, 165}},
            {Frame, "layer_Pn_2", "BtnLayer_Pn_5", {226, 6, 325, 165}},
            {Pad, "layer_Pn_2", "P2_4", {54, 24, 53, 53}, "P2"},
            {Pad, "layer_Pn_2", "P4_4", {118, 24, 53, 53}, "P4"},
            {Pad, "layer_Pn_2", "P7", {266, 22, 53, 53}, "P7"},
            {Pad, "layer_Pn_2", "P9", {330, 22, 53, 53}, "P9"},
            {Pad, "layer_Pn_2", "P11", {393, 22, 53, 53}, "P11"},
            {Pad, "layer_Pn_2", "P1_4", {21, 101, 53, 53}, " P1"},
            {Pad, "layer_Pn_2", "P3_4", {85, 101, 53, 53}, "P3"},
            {Pad, "layer_Pn_2", "P5", {149, 101, 53, 53}, "P5"},
            {Pad, "layer_Pn_2", "P6", {234, 99, 53, 53}, "P6"},
            {Pad, "layer_Pn_2", "P8", {298, 99, 53, 53}, "P8"},
            {Pad, "layer_Pn_2", "P10", {362, 99, 53, 53}, "P10"},
            {Pad, "layer_Pn_2", "P12", {425, 99, 53, 53}, "P12"},
            {Pad, "layer_Pn_2", "P13", {489, 99, 53, 53}, "P13"},
            {Box, {}, "widget_4", {710, 134, 151, 157}},
            {Frame, "widget_4", "btnLayer_Fn_2", {4, 4, 143, 149}},
            {Dial, "widget_4", "E9_2", {38, 8, 71, 85}},
            {Caption, "widget_4", "labelMasterEncoder_2", {4, 93, 143, 16}, "Master Encoder"},
            {HSlider, "widget_4", "horizontalSlider", {10, 114, 129, 19}},
            {Caption, "widget_4", "labelCrossfader", {4, 134, 143, 16}, "Crossfader"},
            {Box, {}, "layer_Zn_2", {566, 90, 109, 41}},
            {Frame, "layer_Zn_2", "btnLayer_Zoudai_2", {4, 4, 103, 33}},
            {Icon, "layer_Zn_2", "Btn_Stop_2", {16, 12, 31, 21}, {}, "stopicon.png"},
            {Icon, "layer_Zn_2", "Btn_Play_2", {68, 12, 31, 21}, {}, "playrecordicon.png"},
        };
        // Places of E1 to E6 in layer_En_2, row by row with two columns, so an even index is the
        // left column. The label code below relies on that order.
        static const QPoint at[] = {{6, 6}, {58, 6}, {6, 54}, {58, 54}, {6, 101}, {58, 101}};
        for (int i = 0; i < 6; ++i) {
            const QString n = QStringLiteral("E%1").arg(i + 1);
            p.push_back({Dial, "layer_En_2", n + "_2", {at[i], QSize(50, 42)}});
            // Marks outside the frame: odd encoders on its left, even ones on its right.
            const int x = i % 2 == 0 ? 0 : 133;
            // The label is centred on its dial: the dial is 42 high and the text 14, which leaves
            // (42 - 14) / 2 = 14 above it. For E1 that gives y = 148 + 6 + 14 = 168. The 148 is
            // the y of layer_En_2, added by hand because the label has no parent.
            p.push_back({Text, {}, "label" + n + "_2", {x, 148 + at[i].y() + 14, 18, 14}, n});
        }
        all.push_back({"Tesmar", "backLayer3_3", std::move(p)});
    }

    // Zunic: eight channel strips, centre section, transport and function buttons.
    {
        std::vector<Part> p = {
            {Logo, {}, "widget_16", {22, 6, 157, 51}},
            {Box, {}, "widget_5", {380, 100, 129, 153}},
            {Frame, "widget_5", "btnLayer_Fn_3", {8, 4, 117, 147}},
            {Dial, "widget_5", "E9_4", {32, 10, 71, 85}},
            {HSlider, "widget_5", "horizontalSlider_2", {18, 122, 97, 19}},
            {Pad, "widget_5", "Btn_Ch_minus", {26, 90, 31, 21}, "CH-"},
            {Pad, "widget_5", "Btn_Ch_plus", {74, 90, 33, 21}, "CH+"},
            {Box, {}, "layer_Zn_3", {80, 252, 263, 41}},
            {Frame, "layer_Zn_3", "btnLayer_Zoudai_3", {2, 6, 245, 33}},
            {Box, {}, "layer_Fn", {576, 252, 263, 41}},
            {Frame, "layer_Fn", "btnLayer_Fn_4", {2, 6, 245, 33}},
        };
        // In strip order, left to right. The numbers in the names have a gap, so they can't be
        // computed from the strip number. zunicSpots() holds the same list, and both must agree or
        // a strip's controls would point at another strip's frame.
        static const char* const frames[] = {"btnLayer_S1_8",  "btnLayer_S1_9",  "btnLayer_S1_11",
                                             "btnLayer_S1_12", "btnLayer_S1_13", "btnLayer_S1_14",
                                             "btnLayer_S1_15", "btnLayer_S1_16"};
        // The step from 290 to 500 leaves room for the centre section between strips 4 and 5.
        static const int xs[] = {5, 100, 195, 290, 500, 595, 690, 785};
        static const int numberXs[] = {38, 135, 230, 325, 535, 630, 725, 820};
        // Counts from 1 because the part names carry the strip number; the tables are read at k -
        // 1.
        for (int k = 1; k <= 8; ++k) {
            const QString c = QStringLiteral("widget_%1").arg(17 + k);
            // The first strip's parts carry no number, and the slider puts an underscore before
            // its own: strip 1 has btnSound and verticalSlider, strip 2 has btnSound2 and
            // verticalSlider_2.
            const QString n = k == 1 ? QString() : QString::number(k);
            const QString s = k == 1 ? QString() : "_" + n;
            p.push_back({Box, {}, c, {xs[k - 1], 100, 97, 137}});
            p.push_back({Frame, c, frames[k - 1], {10, 6, 81, 125}});
            p.push_back({Dial, c, QStringLiteral("ZunicE%1").arg(k), {16, 12, 41, 39}});
            p.push_back({Icon, c, "btnSound" + n, {20, 60, 35, 23}, {}, "soundiconblack.png"});
            p.push_back({Pad, c, "btnShift" + n, {20, 96, 35, 23}, "REC"});
            p.push_back({VSlider, c, "verticalSlider" + s, {66, 20, 19, 101}});
            // paintPicture() recognises the prefix stripLabel and gives these numbers a larger
            // font than other labels.
            p.push_back({Text,
                         {},
                         QStringLiteral("stripLabel%1").arg(k),
                         {numberXs[k - 1], 82, 17, 21},
                         QString::number(k)});
        }
        static const char* const transport[] = {"Btn_Rew_2", "Btn_FF_2", "Btn_Stop_3", "Btn_Play_3",
                                                "Btn_Rec_2"};
        addTransport(p, "layer_Zn_3", transport);
        static const int fx[] = {6, 54, 104, 156, 208};
        for (int i = 0; i < 5; ++i)
            p.push_back({Pad,
                         "layer_Fn",
                         QStringLiteral("Btn_F%1").arg(i + 1),
                         {fx[i], 14, 31, 21},
                         QStringLiteral("F%1").arg(i + 1)});
        all.push_back({"Zunic", "backLayer3_4", std::move(p)});
    }
    return all;
}

// The spots of one model's controls, by control name.
using Spots = QHash<QString, Spot>;

// Maps control names to spots. The first string of a spot has to be the name of a part in the same
// model's picture, as placeOf() gives an empty rectangle for a name it can't find.
Spots quiboSpots() {
    Spots s;
    // Small controls close together stand at their group's frame, each big one on its own.
    for (int i = 1; i <= 8; ++i)
        s.insert(QStringLiteral("E%1").arg(i), {"BtnLayer_En", "Encoders"});
    s.insert("Master encoder", {"E9", "Master encoder"});
    // The four banks share the four drawn pads, so 16 controls map to four parts: "Pad 1 (Note A)"
    // and "Pad 1 (CC B)" both stand at P1.
    for (const char* bank : {"Note A", "Note B", "CC A", "CC B"})
        for (int i = 1; i <= 4; ++i)
            s.insert(QStringLiteral("Pad %1 (%2)").arg(i).arg(QLatin1String(bank)),
                     {QStringLiteral("P%1").arg(i), "Pads"});
    for (const char* name : models::kTransportNames)
        s.insert(name, {"btnLayer_Zoudai", "Transport buttons"});
    s.insert("Modulation slider", {"Slider_Mod", "Modulation slider"});
    return s;
}

// Knob, Data and CC Button share a group title but each keeps a part of its own, so the title
// alone doesn't identify a place. The row's other buttons have no entry, and spotOf() returns an
// empty spot for them.
Spots orlekSpots() {
    const QString group = QStringLiteral("Knob, sliders and buttons");
    return {{"Knob", {"E9_3", group}},
            {"Data", {"dataSlider", group}},
            {"CC Button", {"Btn_CC_2", group}},
            {"Modulation", {"Slider_Mod_3", "Modulation wheel"}}};
}

Spots tesmarSpots() {
    Spots s;
    for (int i = 1; i <= 6; ++i)
        s.insert(QStringLiteral("E%1").arg(i), {"BtnLayer_En_2", "Encoders"});
    s.insert("Master encoder", {"E9_2", "Master encoder and crossfader"});
    s.insert("Crossfader", {"horizontalSlider", "Master encoder and crossfader"});
    for (int i = 1; i <= 13; ++i) {
        // The picture has two pad frames, the left one around P1 to P5 and the right one around P6
        // to P13. Both layers of a pad get the same spot.
        const Spot pads = i <= 5 ? Spot{"BtnLayer_Pn_4", "Pads P1 to P5"}
                                 : Spot{"BtnLayer_Pn_5", "Pads P6 to P13"};
        s.insert(QStringLiteral("P%1 (note layer)").arg(i), pads);
        s.insert(QStringLiteral("P%1 (CC layer)").arg(i), pads);
    }
    // One button of the picture plays and records.
    for (const char* name : {"STOP", "PLAY", "REC"})
        s.insert(name, {"btnLayer_Zoudai_2", "Transport buttons"});
    return s;
}

Spots zunicSpots() {
    Spots s;
    // A strip's five controls (its sound button mutes and solos) are one group on a narrow
    // strip: they stand together at the strip's frame.
    static const char* const frames[] = {"btnLayer_S1_8",  "btnLayer_S1_9",  "btnLayer_S1_11",
                                         "btnLayer_S1_12", "btnLayer_S1_13", "btnLayer_S1_14",
                                         "btnLayer_S1_15", "btnLayer_S1_16"};
    for (int k = 1; k <= 8; ++k) {
        // One spot serves the strip's five entries, so "Knob 3" and "Solo 3" both lead to
        // btnLayer_S1_11 with the title "Strip 3".
        const Spot strip{frames[k - 1], QStringLiteral("Strip %1").arg(k)};
        for (const char* control : {"Knob %1", "Fader %1", "Mute %1", "Solo %1", "Record %1"})
            s.insert(QString::fromLatin1(control).arg(k), strip);
    }
    const Spot centre{"btnLayer_Fn_3", "Master encoder, crossfader and channel buttons"};
    for (const char* name : {"Master encoder", "Crossfader", "Ch-", "Ch+"}) s.insert(name, centre);
    for (int i = 1; i <= 5; ++i)
        s.insert(QStringLiteral("F%1").arg(i), {"btnLayer_Fn_4", "Function buttons"});
    for (const char* name : models::kTransportNames)
        s.insert(name, {"btnLayer_Zoudai_3", "Transport buttons"});
    return s;
}

// A transport or sound symbol, black, centred in `r`.
void paintSymbol(QPainter& p, const QRectF& r, const QByteArray& icon) {
    const QPointF c = r.center();
    // Half of the shorter side, and the unit for the symbols' sizes, so they scale with the
    // button. A 31 by 21 button arrives here as 27 by 15, which makes h 7.5.
    const qreal h = std::min(r.width(), r.height()) * 0.5;
    // `x` is the upright edge and the tip lies 0.8 h to the right or left of it. Two triangles set
    // 0.8 h apart therefore touch, tip to edge, as rewind and fast forward need.
    auto triangle = [&](qreal x, bool right) {
        const qreal d = right ? h * 0.8 : -h * 0.8;
        p.drawPolygon(QPolygonF(
            {QPointF(x, c.y() - h / 2), QPointF(x + d, c.y()), QPointF(x, c.y() + h / 2)}));
    };
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // Icon names serve only as keys here; no image file is loaded. A name without a branch draws
    // no symbol, which leaves an empty button.
    if (icon == "REWicon.png") {
        triangle(c.x(), false);
        triangle(c.x() + h * 0.8, false);
    } else if (icon == "FFicon.png") {
        triangle(c.x() - h * 0.8, true);
        triangle(c.x(), true);
    } else if (icon == "stopicon.png") {
        p.drawRect(QRectF(c.x() - h / 2, c.y() - h / 2, h, h));
    } else if (icon == "playicon.png") {
        triangle(c.x() - h * 0.4, true);
    } else if (icon == "recordicon.png") {
        p.drawEllipse(c, h / 2, h / 2);
    } else if (icon == "playrecordicon.png") {
        // The triangle ends 0.1 h left of the centre and the circle starts just right of it, so
        // the two symbols stay apart.
        triangle(c.x() - h * 0.9, true);
        p.drawEllipse(QPointF(c.x() + h * 0.5, c.y()), h / 2.2, h / 2.2);
    } else if (icon == "soundiconblack.png") {
        QPolygonF speaker(
            {QPointF(c.x() - h * 0.7, c.y() - h * 0.25),
             QPointF(c.x() - h * 0.35, c.y() - h * 0.25), QPointF(c.x() + h * 0.1, c.y() - h * 0.6),
             QPointF(c.x() + h * 0.1, c.y() + h * 0.6), QPointF(c.x() - h * 0.35, c.y() + h * 0.25),
             QPointF(c.x() - h * 0.7, c.y() + h * 0.25)});
        p.drawPolygon(speaker);
        p.setPen(QPen(Qt::black, 1.2));
        p.setBrush(Qt::NoBrush);
        // QPainter counts arc angles in sixteenths of a degree, from three o'clock. This is the
        // sound wave, from 50 degrees below to 50 above, drawn as a line without a fill.
        p.drawArc(QRectF(c.x() - h * 0.2, c.y() - h * 0.5, h * 0.7, h), -50 * 16, 100 * 16);
    }
}

QFont pictureFont(qreal px, bool bold = false) {
    QFont f;
    f.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    f.setStyleHint(QFont::SansSerif);
    // A pixel size follows the painter's coordinates and not the screen's DPI, so text keeps its
    // proportion to the parts around it. Fractions are cut off.
    f.setPixelSize(int(px));
    f.setBold(bold);
    return f;
}

}  // namespace

const std::vector<Picture>& pictures() {
    // Built on the first call and kept until the program ends, so the references handed out here
    // and by pictureOf() stay valid.
    static const std::vector<Picture> all = makePictures();
    return all;
}

const Picture& pictureOf(Model model) {
    switch (model) {
        case Model::Quibo:
            return pictures()[0];
        case Model::Orlek:
            return pictures()[1];
        case Model::Tesmar:
            return pictures()[2];
        case Model::Zunic:
            return pictures()[3];
    }
    // Reached only by a value outside the four enumerators; the reference must refer to something,
    // so the first picture stands in.
    return pictures()[0];
}

// Finds the first part of that name and adds up the offsets of its parents until one has none.
// Quibo's E9 at (48, 26) inside widget_2 at (188, 22) comes out at (236, 48) with its size
// unchanged. Names must be unique within a picture and parent links must not form a circle, or the
// recursion would not end.
QRect placeOf(const Picture& picture, const QString& name) {
    for (const Part& part : picture.parts) {
        if (part.name != name) continue;
        if (part.parent.isEmpty()) return part.rect;
        return part.rect.translated(placeOf(picture, part.parent).topLeft());
    }
    // A null rectangle has its corner at (0, 0), so a part whose parent isn't found keeps its own
    // coordinates as if it had no parent.
    return {};
}

Spot spotOf(Model model, const QString& control) {
    // All four tables are built on the first call, whichever model is asked for.
    static const Spots quibo = quiboSpots(), orlek = orlekSpots(), tesmar = tesmarSpots(),
                       zunic = zunicSpots();
    switch (model) {
        case Model::Quibo:
            // value() returns a default-made Spot for a name that isn't in the table and, unlike
            // operator[], adds nothing to it. The match is exact, including case.
            return quibo.value(control);
        case Model::Orlek:
            return orlek.value(control);
        case Model::Tesmar:
            return tesmar.value(control);
        case Model::Zunic:
            return zunic.value(control);
    }
    return {};
}

void paintPicture(QPainter& p, const Picture& picture) {
    // Pairs with the restore() at the end, so the caller's pen, brush, font and render hints come
    // back unchanged.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor light(232, 232, 232), mid(150, 150, 150);
    p.setPen(QPen(Qt::black, 1.6));
    p.setBrush(Qt::white);
    // Drawn one unit in from the edge so that the 1.6 wide outline isn't cut off.
    p.drawRoundedRect(QRectF(1, 1, kWidth - 2, kHeight - 2), 14, 14);

    // Frames lie beneath their controls, and black keys above the white ones; texts on top.
    static const Kind layers[][4] = {{Frame, Logo, Frame, Frame},
                                     {WhiteKey, WhiteKey, WhiteKey, WhiteKey},
                                     {BlackKey, BlackKey, BlackKey, BlackKey}};
    auto paintPart = [&](const Part& part) {
        // Looks the part up again by name, so a second part of the same name would be drawn at the
        // first one's place.
        const QRectF r = placeOf(picture, part.name);
        switch (part.kind) {
            case Box:
                break;
            case Logo:
                p.setPen(Qt::black);
                p.setFont(pictureFont(20, true));
                p.drawText(r.adjusted(4, 0, 0, -14), Qt::AlignLeft | Qt::AlignVCenter,
                           QStringLiteral("TOVREL"));
                p.setFont(pictureFont(12));
                p.drawText(r.adjusted(5, 0, 0, -2), Qt::AlignLeft | Qt::AlignBottom,
                           QString::fromLatin1(picture.name));
                break;
            case Frame:
                p.setPen(QPen(mid, 1.2));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 8, 8);
                break;
            case Dial: {
                // The dial is a circle even where its place isn't square: E9 at 71 by 85 gets a
                // diameter of 67, centred.
                const qreal d = std::min(r.width(), r.height()) - 4;
                const QRectF circle(r.center().x() - d / 2, r.center().y() - d / 2, d, d);
                p.setPen(QPen(Qt::black, 1.4));
                p.setBrush(light);
                p.drawEllipse(circle);
                p.drawLine(circle.center(), QPointF(circle.center().x(), circle.top() + d * 0.12));
                break;
            }
            case VSlider:
            case HSlider: {
                const bool v = part.kind == VSlider;
                p.setPen(QPen(mid, 3, Qt::SolidLine, Qt::RoundCap));
                if (v)
                    p.drawLine(QPointF(r.center().x(), r.top() + 4),
                               QPointF(r.center().x(), r.bottom() - 4));
                else
                    p.drawLine(QPointF(r.left() + 4, r.center().y()),
                               QPointF(r.right() - 4, r.center().y()));
                // Where the window's slider starts: the modulation at the bottom, the others
                // centred.
                const QRectF handle =
                    v ? QRectF(r.left() + 1, r.bottom() - 12, r.width() - 2, 10)
                      : QRectF(r.center().x() - 5, r.top() + 1, 10, r.height() - 2);
                p.setPen(QPen(Qt::black, 1.2));
                p.setBrush(light);
                p.drawRect(handle);
                break;
            }
            case Pad:
            case RowButton:
                p.setPen(QPen(Qt::black, 1.2));
                p.setBrush(light);
                p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 4, 4);
                p.setPen(Qt::black);
                // Separates the 53 high pads from the small buttons, which are 21 to 25 high and
                // need the smaller text.
                p.setFont(pictureFont(r.height() > 30 ? 12 : 10, true));
                p.drawText(r, Qt::AlignCenter, part.text.trimmed());
                if (part.kind == RowButton)
                    for (const MiniButton& b : kOrlekButtons)
                        if (part.name == QLatin1String(b.name) && *b.legend) {
                            // Only a row button with a legend that isn't empty gets this second
                            // text, in a band just below it that is 4 wider on either side.
                            p.setFont(pictureFont(9));
                            p.drawText(QRectF(r.left() - 4, r.bottom() + 2, r.width() + 8, 14),
                                       Qt::AlignCenter, QString::fromUtf8(b.legend));
                        }
                break;
            case WhiteKey:
            case BlackKey:
                p.setPen(QPen(Qt::black, 1));
                p.setBrush(part.kind == WhiteKey ? QColor(Qt::white) : QColor(Qt::black));
                p.drawRect(r);
                break;
            case Icon:
                p.setPen(QPen(Qt::black, 1.2));
                p.setBrush(Qt::white);
                p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
                // The symbol gets less than the button's full area, which keeps it clear of the
                // border.
                paintSymbol(p, r.adjusted(2, 3, -2, -3), QByteArray(part.icon));
                break;
            case Text:
            case Caption: {
                p.setPen(Qt::black);
                const bool bank = part.name == QLatin1String("labelPadBank");
                // The look depends on the part's name here, so renaming labelPadBank or the strip
                // labels would drop them to the plain 10 pixel text.
                p.setFont(pictureFont(bank                                 ? 12
                                      : part.name.startsWith("stripLabel") ? 13
                                                                           : 10,
                                      bank));
                p.drawText(r, Qt::AlignCenter, part.text);
                break;
            }
            case BankBox:
                p.setPen(QPen(Qt::black, 1));
                p.setBrush(Qt::white);
                p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
                p.setBrush(Qt::black);
                p.setPen(Qt::NoPen);
                // A small triangle pointing down at the right end, the usual mark of a drop-down
                // list.
                p.drawPolygon(QPolygonF({QPointF(r.right() - 12, r.center().y() - 2),
                                         QPointF(r.right() - 4, r.center().y() - 2),
                                         QPointF(r.right() - 8, r.center().y() + 3)}));
                break;
        }
    };
    for (const auto& layer : layers)
        for (const Part& part : picture.parts)
            if (std::find(std::begin(layer), std::end(layer), part.kind) != std::end(layer))
                paintPart(part);
    // Takes every kind that the other passes leave out, so a new kind lands here by default and
    // needs only a case in paintPart. Within a pass, parts are drawn in list order, later ones on
    // top.
    for (const Part& part : picture.parts)
        if (part.kind != Frame && part.kind != Logo && part.kind != WhiteKey &&
            part.kind != BlackKey && part.kind != Text && part.kind != Caption)
            paintPart(part);
    for (const Part& part : picture.parts)
        if (part.kind == Text || part.kind == Caption) paintPart(part);
    p.restore();
}

}  // namespace tovrel::panel

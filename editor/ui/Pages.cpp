// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/Pages.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include "editor/ui/customComboBox.h"
#include "editor/ui/customTab.h"

namespace tovrel {
namespace {

const QString kDarkText = QStringLiteral("color: rgb(255,255,255);");
constexpr int kBgWidth = 897, kBgHeight = 273;
// The Tesmar pad pages: P1-P5 and P6-P13, note layer and CC layer.
constexpr int kTesmarNotePads1 = 8, kTesmarNotePads2 = 9, kTesmarCCPads1 = 10, kTesmarCCPads2 = 11;

struct PageDef {
    const char* name;
    const char* background;
};
const PageDef kPages[] = {
    {"En", "blackLayer1"},
    {"Fn", "blackLayer2"},
    {"orlek", "blackLayer2_2"},
    {"Pn", "blackLayer3"},
    {"Zn", "blackLayer4"},
    {"S1", "blackLayer5"},
    {"Pn_CC", "blackLayer6"},
    {"TesmarEn", "blackLayer1_2"},
    {"TesmarPn", "blackLayer6_2"},
    {"TesmarPn2", "blackLayer3_2"},
    {"TesmarPnCC", "blackLayer6_4"},
    {"TesmarPnCC2", "blackLayer3_3"},
    {"TesmarZn", "blackLayer4_2"},
    {"TesmarS1", "blackLayer2_3"},
    {"Zunic1", "blackLayer2_4"},
    {"Zunic2", "blackLayer2_5"},
    {"Zunic3", "blackLayer2_6"},
    {"Zunic4", "blackLayer2_7"},
    {"Zunic5", "blackLayer2_8"},
    {"Zunic6", "blackLayer2_9"},
    {"Zunic7", "blackLayer2_10"},
    {"Zunic8", "blackLayer2_11"},
    {"ZunicFn", "blackLayer4_3"},
    {"ZunicCenter", "blackLayer2_12"},
    {"ZunicTransport", "blackLayer4_4"},
};
constexpr int kPageCount = int(sizeof kPages / sizeof kPages[0]);

// A group box with a "CC:" and a "Chan:" row (encoders, master encoders, sliders).
struct TwoRowGroup {
    int page;
    const char* group;
    int x, y;
    const char* title;
    const char* cc;
    const char* ch;
};
const TwoRowGroup kTwoRowGroups[] = {
    {0, "layerE1", 12, 38, "E1", "E1_ccBox", "E1_ChBox"},
    {0, "layerE2", 231, 38, "E2", "E2_ccBox", "E2_ChBox"},
    {0, "layerE3", 450, 38, "E3", "E3_ccBox", "E3_ChBox"},
    {0, "layerE4", 668, 38, "E4", "E4_ccBox", "E4_ChBox"},
    {0, "layerE5", 12, 156, "E5", "E5_ccBox", "E5_ChBox"},
    {0, "layerE6", 231, 156, "E6", "E6_ccBox", "E6_ChBox"},
    {0, "layerE7", 450, 156, "E7", "E7_ccBox", "E7_ChBox"},
    {0, "layerE8", 668, 156, "E8", "E8_ccBox", "E8_ChBox"},
    {1, "layerE9", 348, 104, "Master Encoder", "E9_ccBox", "E9_ChBox"},
    {2, "layerS2_2", 100, 50, "Data", "S2_ccBox_2", "S2_ChBox_2"},
    {2, "layerS2_3", 100, 140, "Modulation", "S2_ccBox_4", "S2_ChBox_4"},
    {2, "layerCC_6", 400, 82, "Knob", "CC_ccBox_6", "CC_ChBox_6"},
    {5, "layerS2", 348, 104, "MODULATION", "S2_ccBox", "S2_ChBox"},
    {7, "layerE1_3", 118, 26, "E1", "E1_ccBox_3", "E1_ChBox_3"},
    {7, "layerE2_3", 346, 26, "E2", "E2_ccBox_3", "E2_ChBox_3"},
    {7, "layerE3_3", 570, 26, "E3", "E3_ccBox_3", "E3_ChBox_3"},
    {7, "layerE4_3", 118, 146, "E4", "E4_ccBox_3", "E4_ChBox_3"},
    {7, "layerE5_3", 346, 145, "E5", "E5_ccBox_3", "E5_ChBox_3"},
    {7, "layerE6_3", 570, 145, "E6", "E6_ccBox_3", "E6_ChBox_3"},
    {13, "layerE9_2", 332, 36, "Master Encoder", "E9_ccBox_2", "E9_ChBox_2"},
    {13, "layerS2_4", 332, 164, "Crossfader", "S2_ccBox_3", "S2_ChBox_3"},
    {23, "layerE9_3", 152, 34, "Master Encoder", "E9_ccBox_3", "E9_ChBox_3"},
    {23, "layerS2_5", 152, 162, "Crossfader", "S2_ccBox_5", "S2_ChBox_5"},
};
// Pages whose encoder boxes use the serif face.
bool serifPage(int page) {
    return page == 0 || page == 1 || page == 7 || page == 13 || page == 23;
}

// A button group box: "Type:" (absent on the Quibo transport page), "Value:" (or "CC:"),
// "Chan:", "Mode:".
struct ButtonGroup {
    int page;
    const char* group;
    int x, y;
    const char* title;
    const char* type;  // nullptr: no type row
    const char* value;
    const char* ch;
    const char* mode;
};
const ButtonGroup kButtonGroups[] = {
    {2, "layerOrlekCC", 670, 64, "CC Button", "OrlekCC_TypeBox", "OrlekCC_ccBox", "OrlekCC_ChBox",
     "OrlekCC_modeBox"},
    {4, "layerRev", 12, 82, "Rev", nullptr, "Z1_ccBox", "Z1_ChBox", "Z1_modeBox"},
    {4, "layerFF", 190, 82, "FF", nullptr, "Z2_ccBox", "Z2_ChBox", "Z2_modeBox"},
    {4, "layerStop", 367, 82, "Stop", nullptr, "Z3_ccBox", "Z3_ChBox", "Z3_modeBox"},
    {4, "layerPlay", 544, 82, "Play", nullptr, "Z4_ccBox", "Z4_ChBox", "Z4_modeBox"},
    {4, "layerRec", 720, 82, "Rec", nullptr, "Z5_ccBox", "Z5_ChBox", "Z5_modeBox"},
    {12, "layerStop_2", 195, 72, "STOP", "Z3_typeBox", "Z3_ccBox_2", "Z3_ChBox_2", "Z3_modeBox_2"},
    {12, "layerPlay_2", 372, 72, "PLAY", "Z4_typeBox", "Z4_ccBox_2", "Z4_ChBox_2", "Z4_modeBox_2"},
    {12, "layerRec_2", 550, 72, "REC", "Z4_typeBox_2", "Z4_ccBox_4", "Z4_ChBox_4", "Z4_modeBox_4"},
    {22, "layerZunicF1", 12, 82, "F1", "Z1_typeBox_2", "Z1_ccBox_2", "Z1_ChBox_2", "Z1_modeBox_2"},
    {22, "layerZunicF2", 190, 82, "F2", "Z2_typeBox_2", "Z2_ccBox_2", "Z2_ChBox_2", "Z2_modeBox_2"},
    {22, "layerZunicF3", 367, 82, "F3", "Z3_typeBox_4", "Z3_ccBox_3", "Z3_ChBox_3", "Z3_modeBox_3"},
    {22, "layerZunicF4", 544, 82, "F4", "Z4_typeBox_4", "Z4_ccBox_3", "Z4_ChBox_3", "Z4_modeBox_3"},
    {22, "layerZunicF5", 720, 82, "F5", "Z5_typeBox_2", "Z5_ccBox_2", "Z5_ChBox_2", "Z5_modeBox_2"},
    {23, "layerZunicCh_minus", 486, 56, "Ch-", "Z4_typeBox_5", "Z4_ccBox_5", "Z4_ChBox_5",
     "Z4_modeBox_5"},
    {23, "layerZunicCh_plus", 704, 54, "Ch+", "Z4_typeBox_6", "Z4_ccBox_6", "Z4_ChBox_6",
     "Z4_modeBox_6"},
    {24, "layerRev_2", 12, 82, "Rev", "Z1_typeBox_3", "Z1_ccBox_3", "Z1_ChBox_3", "Z1_modeBox_3"},
    {24, "layerFF_2", 190, 82, "FF", "Z2_typeBox_3", "Z2_ccBox_3", "Z2_ChBox_3", "Z2_modeBox_3"},
    {24, "layerStop_3", 367, 82, "Stop", "Z3_typeBox_5", "Z3_ccBox_4", "Z3_ChBox_4",
     "Z3_modeBox_4"},
    {24, "layerPlay_3", 544, 82, "Play", "Z4_typeBox_7", "Z4_ccBox_7", "Z4_ChBox_7",
     "Z4_modeBox_7"},
    {24, "layerRec_3", 720, 82, "Rec", "Z5_typeBox_3", "Z5_ccBox_3", "Z5_ChBox_3", "Z5_modeBox_3"},
};

// Pad pages: one group box per pad with the rows "Type:" (a label), the note or CC box, "Chan:",
// "Mode:". `stem` gives the box names: stem + "_noteBox" (or `valueBox`), "_ChBox", "_modeBox",
// followed by `suffix`.
struct PadGroup {
    const char* group;
    const char* title;
    const char* stem;
};
struct PadPage {
    int page;
    const char* valueLabel;  // "Note:" or "CC:"
    const char* valueBox;    // "_noteBox" or "_ccBox"
    const char* suffix;      // "" or "_2"
    const char* typeText;    // the type label's text when built
    const char* typePrefix;  // the type label's name is typePrefix + stem + suffix
    QSize size;
    std::initializer_list<PadGroup> groups;
    std::initializer_list<QPoint> at;  // empty: side by side in one row layout
};
const PadPage kPadPages[] = {
    {3,
     "Note:",
     "_noteBox",
     "",
     "Type",
     "typeLabel",
     {0, 0},
     {{"layerP1", "P1", "P1"},
      {"layerP2", "P2", "P2"},
      {"layerP3", "P3", "P3"},
      {"layerP4", "P4", "P4"}},
     {}},
    {6,
     "CC:",
     "_ccBox",
     "_2",
     "Type",
     "typeLabel",
     {0, 0},
     {{"layerP1_2", "P1", "P1"},
      {"layerP2_2", "P2", "P2"},
      {"layerP3_2", "P3", "P3"},
      {"layerP4_2", "P4", "P4"}},
     {}},
    {8,
     "Note:",
     "_noteBox",
     "",
     "Note",
     "typeLabel",
     {161, 135},
     {{"layerP1_4", "P1", "P1_4"},
      {"layerP2_5", "P2", "P2_4"},
      {"layerP3_5", "P3", "P3_4"},
      {"layerP4_4", "P4", "P4_4"},
      {"layerP5", "P5", "P5"}},
     {{10, 60}, {190, 60}, {370, 60}, {544, 60}, {720, 60}}},
    {10,
     "CC:",
     "_noteBox",
     "_2",
     "CC",
     "typeLabel",
     {161, 135},
     {{"layerP1CC", "P1", "P1_4"},
      {"layerP2CC", "P2", "P2_4"},
      {"layerP3CC", "P3", "P3_4"},
      {"layerP4CC", "P4", "P4_4"},
      {"layerP5CC", "P5", "P5"}},
     {{10, 60}, {190, 60}, {370, 60}, {544, 60}, {720, 60}}},
    {9,
     "Note:",
     "_noteBox",
     "",
     "Note",
     "typeLabel",
     {216, 101},
     {{"layerP6", "P6", "P6"},
      {"layerP7", "P7", "P7"},
      {"layerP8", "P8", "P8"},
      {"layerP9", "P9", "P9"},
      {"layerP10", "P10", "P10"},
      {"layerP11", "P11", "P11"},
      {"layerP12", "P12", "P12"},
      {"layerP13", "P13", "P13"}},
     {{10, 41}, {231, 41}, {453, 41}, {674, 41}, {10, 168}, {231, 168}, {453, 168}, {674, 168}}},
    {11,
     "CC:",
     "_noteBox",
     "_2",
     "CC",
     "typeLabel",
     {216, 101},
     {{"layerP6CC", "P6", "P6"},
      {"layerP7CC", "P7", "P7"},
      {"layerP8CC", "P8", "P8"},
      {"layerP9CC", "P9", "P9"},
      {"layerP10CC", "P10", "P10"},
      {"layerP11CC", "P11", "P11"},
      {"layerP12CC", "P12", "P12"},
      {"layerP13CC", "P13", "P13"}},
     {{10, 41}, {231, 41}, {453, 41}, {674, 41}, {10, 168}, {231, 168}, {453, 168}, {674, 168}}},
};

// One row of a Zunic strip page; every name gets the strip's suffix.
struct StripGroup {
    const char* group;
    QRect rect;
    const char* title;  // nullptr: no title
    struct Row {
        const char* label;
        const char* box;
        bool custom;
    };
    std::initializer_list<Row> rows;
};
const StripGroup kStripGroups[] = {
    {"layerZunicCh", {24, 116, 207, 41}, nullptr, {{"Group Channel:", "ZunicChBox", false}}},
    {"layerSolo",
     {275, 28, 165, 90},
     "Solo",
     {{"Type:", "ZunicSolo_typeBox", true},
      {"Value:", "ZunicSolo_ccBox", true},
      {"Mode:", "ZunicSolo_modeBox", false}}},
    {"layerMute",
     {475, 28, 165, 90},
     "Mute",
     {{"Type:", "ZunicMute_typeBox", true},
      {"Value:", "ZunicMute_ccBox", true},
      {"Mode:", "ZunicMute_modeBox", false}}},
    {"layerRecord",
     {666, 28, 165, 90},
     "Record",
     {{"Type:", "ZunicRecord_typeBox", true},
      {"Value:", "ZunicRecord_ccBox", true},
      {"Mode:", "ZunicRecord_modeBox", false}}},
    {"layerZunicK", {320, 175, 207, 41}, "Knob", {{"CC:", "ZunicKnob_ccBox", false}}},
    {"layerZunicF", {555, 175, 207, 41}, "Fader", {{"CC:", "ZunicFader_ccBox", false}}},
};

QFont serifFont() {
    QFont f(QStringLiteral("Times New Roman"), 10);
    f.setWeight(QFont::Normal);
    return f;
}

QFont titleFont() {
    QFont f = formFont();
    f.setPointSize(10);
    f.setBold(true);
    return f;
}

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text, bool onDark) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFont(formFont());
    if (onDark) label->setStyleSheet(kDarkText);
    return label;
}

// The white name of a group above its box.
QLabel* makeTitle(QWidget* parent, const QString& group, const QString& text) {
    QLabel* t = makeLabel(parent, group + "_title", text, true);
    t->setFont(titleFont());
    return t;
}

// The white rounded look of a group box, selected by its name.
QString groupStyle(const QString& name) {
    return QStringLiteral(
               "#%1{background-color: white;border-style: outset;border-width: 2px;"
               "border-radius: 10px;border-color: beige;font: bold 14px;padding: 4px;}")
        .arg(name);
}

QGroupBox* makeGroup(QWidget* bg, const QString& name, const QRect& r, const char* title) {
    auto* group = new QGroupBox(bg);
    group->setObjectName(name);
    group->setGeometry(r);
    group->setStyleSheet(groupStyle(name));
    if (title) {
        QLabel* t = makeTitle(bg, name, QString::fromUtf8(title));
        t->setGeometry(r.x() + 4, r.y() - 19, r.width() - 8, 17);
    }
    return group;
}

// Draws a closed box's text cut short with "…" where the whole entry does not fit (the box keeps
// the size of its place on the page); the whole entry is the box's tooltip.
class ElidedBoxText : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = qobject_cast<QComboBox*>(watched);
        if (!box || box->isEditable()) return false;
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress)
            widenPopup(box);
        if (event->type() != QEvent::Paint) return false;
        QStyleOptionComboBox opt;
        opt.initFrom(box);
        opt.editable = false;
        opt.frame = box->hasFrame();
        opt.subControls = QStyle::SC_All;
        opt.currentText = box->currentText();
        opt.currentIcon = box->itemIcon(box->currentIndex());
        opt.iconSize = box->iconSize();
        if (box->hasFocus()) opt.state |= QStyle::State_HasFocus;
        QStylePainter painter(box);
        const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &opt,
                                                         QStyle::SC_ComboBoxEditField, box);
        opt.currentText =
            box->fontMetrics().elidedText(opt.currentText, Qt::ElideRight, field.width() - 2);
        painter.drawComplexControl(QStyle::CC_ComboBox, opt);
        painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
        return true;
    }

private:
    // The open list shows whole entries, however narrow the box: some styles make it only as
    // wide as the box. Done as the list is about to open, so that no list is built before.
    static void widenPopup(QComboBox* box) {
        QAbstractItemView* view = box->view();
        const int scrollBar = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
        const int need = view->sizeHintForColumn(0) + scrollBar + 2 * view->frameWidth();
        if (view->minimumWidth() < need) view->setMinimumWidth(need);
    }
};

QComboBox* makeBox(QWidget* parent, const QString& name, bool custom, bool serif) {
    static ElidedBoxText* const elide = new ElidedBoxText(qApp);
    QComboBox* box = custom ? new customComboBox(parent) : new QComboBox(parent);
    box->setObjectName(name);
    box->installEventFilter(elide);
    QObject::connect(box, &QComboBox::currentTextChanged, box, &QWidget::setToolTip);
    // Other boxes take the application font (see buildPages).
    if (serif) box->setFont(serifFont());
    return box;
}

// A label and its box to the right of it, placed by hand.
void addRow(QGroupBox* g, const char* label, const QString& box, int y, int labelX, int boxX,
            QSize boxSize, bool custom, bool serif) {
    QLabel* l = makeLabel(g, box + "_label", QString::fromUtf8(label), false);
    l->setGeometry(labelX, y, boxX - labelX - 1, boxSize.height());
    makeBox(g, box, custom, serif)->setGeometry(QRect(QPoint(boxX, y), boxSize));
}

void buildTwoRowGroups(QWidget* bg, int page) {
    for (const TwoRowGroup& g : kTwoRowGroups) {
        if (g.page != page) continue;
        const bool tall = g.page == 7;  // the Tesmar encoder page has taller boxes
        QGroupBox* box =
            makeGroup(bg, g.group, QRect(g.x, g.y, tall ? 213 : 211, tall ? 80 : 67), g.title);
        const QSize boxSize(tall ? 166 : 160, 21);
        const bool serif = serifPage(g.page);
        addRow(box, "CC:", g.cc, tall ? 14 : 9, 5, 40, boxSize, false, serif);
        addRow(box, "Chan:", g.ch, tall ? 44 : 36, 5, 40, boxSize, false, serif);
    }
}

void buildButtonGroups(QWidget* bg, int page) {
    for (const ButtonGroup& g : kButtonGroups) {
        if (g.page != page) continue;
        const bool threeRows = g.type == nullptr;
        QGroupBox* box =
            makeGroup(bg, g.group, QRect(g.x, g.y, 165, threeRows ? 93 : 115), g.title);
        const QSize size(110, 20);
        if (threeRows) {
            addRow(box, "CC:", g.value, 9, 5, 42, size, true, false);
            addRow(box, "Chan:", g.ch, 35, 5, 42, size, false, false);
            addRow(box, "Mode:", g.mode, 61, 5, 42, size, false, false);
        } else {
            addRow(box, "Type:", g.type, 10, 5, 42, size, true, false);
            addRow(box, "Value:", g.value, 35, 5, 42, size, true, false);
            addRow(box, "Chan:", g.ch, 60, 5, 42, size, false, false);
            addRow(box, "Mode:", g.mode, 85, 5, 42, size, false, false);
        }
    }
}

QGroupBox* buildPadGroup(QWidget* parent, const PadPage& p, const PadGroup& g) {
    const QString suffix = QString::fromUtf8(p.suffix);
    const QString stem = QString::fromUtf8(g.stem);
    auto* box = new QGroupBox(parent);
    box->setObjectName(g.group);
    box->setStyleSheet(groupStyle(g.group));
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setVerticalSpacing(4);
    const char* labels[] = {"Type:", p.valueLabel, "Chan:", "Mode:"};
    const QString boxes[] = {QString(), stem + p.valueBox + suffix, stem + "_ChBox" + suffix,
                             stem + "_modeBox" + suffix};
    for (int row = 0; row < 4; ++row) {
        const QString rowName = row == 0 ? QString(p.typePrefix) + stem + suffix : boxes[row];
        grid->addWidget(makeLabel(box, rowName + "_label", labels[row], false), row, 0);
        if (row == 0)
            grid->addWidget(makeLabel(box, rowName, p.typeText, false), row, 1);
        else
            grid->addWidget(makeBox(box, boxes[row], false, false), row, 1);
    }
    grid->setColumnStretch(1, 1);
    return box;
}

void buildPadPage(QWidget* bg, int page) {
    for (const PadPage& p : kPadPages) {
        if (p.page != page) continue;
        if (p.at.size() == 0) {  // Quibo: one row of pads, titles in a row of their own
            auto* row = new QWidget(bg);
            row->setObjectName(QStringLiteral("padRow_%1").arg(p.page));
            row->setGeometry(8, 40, 883, 135);
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setSpacing(6);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            auto* titles = new QWidget(bg);
            titles->setObjectName(QStringLiteral("padTitles_%1").arg(p.page));
            titles->setGeometry(32, 16, 931, 16);
            auto* titleLayout = new QHBoxLayout(titles);
            titleLayout->setContentsMargins(0, 0, 0, 0);
            for (const PadGroup& g : p.groups) {
                rowLayout->addWidget(buildPadGroup(row, p, g));
                titleLayout->addWidget(makeTitle(titles, g.group, g.title));
            }
            continue;
        }
        auto at = p.at.begin();
        for (const PadGroup& g : p.groups) {
            const QRect r(*at++, p.size);
            buildPadGroup(bg, p, g)->setGeometry(r);
            makeTitle(bg, g.group, g.title)->setGeometry(r.x() + 4, r.y() - 19, r.width() - 8, 17);
        }
    }
}

// The Tesmar pads hold a note layer and a CC layer; each of their four pages carries the switch
// between the two, with the layer of the page itself checked.
void buildLayerSwitch(customTab* tab, QWidget* bg, int page) {
    if (page != kTesmarNotePads1 && page != kTesmarNotePads2 && page != kTesmarCCPads1 &&
        page != kTesmarCCPads2)
        return;
    const bool ccPage = page == kTesmarCCPads1 || page == kTesmarCCPads2;
    auto* bar = new QWidget(bg);
    bar->setObjectName(QStringLiteral("padLayerSwitch_%1").arg(page));
    bar->setGeometry(668, 3, 222, 18);
    // The layer shown is marked as the panel marks the group shown.
    bar->setStyleSheet(QStringLiteral(
        "QPushButton{background-color: rgb(240,240,240);border: 1px solid rgb(120,120,120);"
        "border-radius: 3px;}"
        "QPushButton:checked{background-color: rgb(255,214,0);font-weight: bold;"
        "border-color: yellow;}"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    QLabel* label = makeLabel(bar, bar->objectName() + "_label", QObject::tr("Pad layer:"), true);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(label, 1);
    for (const bool cc : {false, true}) {
        auto* button = new QPushButton(cc ? QObject::tr("CC") : QObject::tr("Note"), bar);
        button->setObjectName(QStringLiteral("padLayer%1_%2").arg(cc ? "CC" : "Note").arg(page));
        button->setCheckable(true);
        button->setChecked(cc == ccPage);
        button->setFocusPolicy(Qt::TabFocus);
        button->setFixedSize(56, 18);
        button->setAccessibleName(cc ? QObject::tr("Pad layer CC") : QObject::tr("Pad layer Note"));
        button->setToolTip(cc ? QObject::tr("Show what the pads send on their CC layer")
                              : QObject::tr("Show what the pads send on their note layer"));
        // The button of the page's own layer stays checked; the other one changes the page.
        QObject::connect(button, &QPushButton::clicked, tab, [tab, button, cc, ccPage] {
            button->setChecked(cc == ccPage);
            tab->showPadLayer(cc);
        });
        row->addWidget(button);
    }
}

// Names every box for screen readers and UI automation by its group and the label of its row:
// "E1 CC", "Rev Mode", "Strip 2 Solo Type".
void nameBoxes(QWidget* bg, int page) {
    const bool strip = page >= 14 && page <= 21;
    const QString prefix = strip ? QObject::tr("Strip %1").arg(page - 13) : QString();
    for (QComboBox* box : bg->findChildren<QComboBox*>()) {
        QString row;
        if (auto* label = bg->findChild<QLabel*>(box->objectName() + "_label")) {
            row = label->text().remove(QLatin1Char(':'));
            label->setBuddy(box);  // where a box's name is its text, the label names it
        }
        QString group;
        if (QWidget* g = box->parentWidget())
            if (auto* title = bg->findChild<QLabel*>(g->objectName() + "_title"))
                group = title->text();
        box->setAccessibleName(QStringList{prefix, group, row}.join(QLatin1Char(' ')).simplified());
    }
}

void buildStripPage(QWidget* bg, int page) {
    const int k = page - 13;
    if (k < 1 || k > 8) return;
    const QString suffix = k == 1 ? QString() : QStringLiteral("_%1").arg(k);
    QLabel* number = makeLabel(bg, "stripNumber" + suffix, QString::number(k), true);
    number->setGeometry(32, 38, 29, 47);
    QFont big = number->font();
    big.setPointSize(16);
    number->setFont(big);
    for (const StripGroup& g : kStripGroups) {
        QGroupBox* box = makeGroup(bg, g.group + suffix, g.rect, g.title);
        if (g.rows.size() == 1) {  // channel, knob and fader: one wide serif row
            const auto& r = *g.rows.begin();
            const bool wideLabel = QByteArray(r.label).size() > 4;
            addRow(box, r.label, r.box + suffix, 10, 5, wideLabel ? 86 : 40,
                   QSize(wideLabel ? 111 : 160, 21), r.custom, true);
            continue;
        }
        int y = 10;
        for (const auto& r : g.rows) {
            addRow(box, r.label, r.box + suffix, y, 5, 42, QSize(110, 20), r.custom, false);
            y += 25;
        }
    }
}

}  // namespace

QFont formFont() {
    // One family, not a list: only a family set outright is passed on to the boxes.
    static const QString family = QFontDatabase().hasFamily(QStringLiteral("Tahoma"))
                                      ? QStringLiteral("Tahoma")
                                      : QStringLiteral("Liberation Sans");
    QFont f(family);
    f.setPointSize(8);
    f.setWeight(QFont::Normal);  // explicit, so that no group box style makes it bold
    return f;
}

void addPages(customTab* tab) {
    // The form's face is the program's default face: boxes under a group box's style sheet take
    // the application font, not their page's, and a font set on each box would make every box
    // build its popup list at once (a third of the start-up time).
    QApplication::setFont(formFont());
    // Adding the first page makes it the current one; it is built when it is first shown, once
    // whoever binds its boxes listens.
    const QSignalBlocker quiet(tab);
    for (const PageDef& p : kPages) {
        auto* page = new QWidget;
        page->setObjectName(p.name);
        page->setFont(formFont());
        tab->addTab(page, QString());
    }
}

bool buildPage(customTab* tab, int page) {
    if (page < 0 || page >= kPageCount || page >= tab->count()) return false;
    QWidget* host = tab->widget(page);
    const char* background = kPages[page].background;
    if (host->findChild<QWidget*>(background, Qt::FindDirectChildrenOnly)) return false;
    auto* bg = new QWidget(host);
    bg->setObjectName(background);
    bg->setGeometry(0, 0, kBgWidth, kBgHeight);
    bg->setStyleSheet(QStringLiteral("#%1{background-color: rgb(29,30,34);}").arg(background));
    buildTwoRowGroups(bg, page);
    buildButtonGroups(bg, page);
    buildPadPage(bg, page);
    buildStripPage(bg, page);
    buildLayerSwitch(tab, bg, page);
    nameBoxes(bg, page);
    // A page built while its tab is shown appears with it.
    if (host->isVisible()) bg->show();
    return true;
}

void buildPages(customTab* tab) {
    addPages(tab);
    for (int page = 0; page < kPageCount; ++page) tab->ensurePage(page);
}

int pageOfBox(const QString& name) {
    static const QHash<QString, int> pages = [] {
        QHash<QString, int> out;
        for (const TwoRowGroup& g : kTwoRowGroups) {
            out.insert(QString::fromLatin1(g.cc), g.page);
            out.insert(QString::fromLatin1(g.ch), g.page);
        }
        for (const ButtonGroup& g : kButtonGroups)
            for (const char* box : {g.type, g.value, g.ch, g.mode})
                if (box) out.insert(QString::fromLatin1(box), g.page);
        for (const PadPage& p : kPadPages)
            for (const PadGroup& g : p.groups)
                for (const char* field : {p.valueBox, "_ChBox", "_modeBox"})
                    out.insert(QString::fromLatin1(g.stem) + field + p.suffix, p.page);
        for (int k = 1; k <= 8; ++k) {
            const QString suffix = k == 1 ? QString() : QStringLiteral("_%1").arg(k);
            for (const StripGroup& g : kStripGroups)
                for (const auto& r : g.rows) out.insert(r.box + suffix, 13 + k);
        }
        return out;
    }();
    return pages.value(name, -1);
}

}  // namespace tovrel

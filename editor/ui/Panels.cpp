// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/Panels.h"

#include <QComboBox>
#include <QDial>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <vector>

#include "desktop/Desktop.h"
#include "editor/ui/Pages.h"
#include "editor/ui/PanelPictures.h"
#include "editor/ui/customTab.h"

// The icons are compiled into this static library; their initialiser must be pulled in by hand.
static void initPanelResources() {
    // The macro declares a function at the point of use, so it has to expand in a function outside
    // every namespace; inside tovrel the linker would look for a name that does not exist.
    Q_INIT_RESOURCE(tovrel_editor_ui);
}

namespace tovrel {
namespace {

using namespace panel;

// The one style sheet of the pictures: dark backgrounds and frames, white labels, the logo, and
// the yellow rounded border of a checked frame, each rule selecting its widgets by name.
QString pictureStyle(const QStringList& backgrounds, const QStringList& logos,
                     const QStringList& frames) {
    // Each list is joined with ", #" behind a leading "#", so frames a and b give "#a:checked,
    // #b:checked". An empty list would leave a bare "#" that breaks the sheet, so the pictures
    // together have to supply at least one background and one frame, and one logo when the logo
    // file is found.
    QStringList checked;
    for (const QString& f : frames) checked << f + ":checked";
    // The logo is read from the working folder, or else from the installed data folder; where
    // it is missing the areas stay dark, without the toolkit's complaint about an unreadable
    // picture.
    const QString logoFile = tovrel::dataFile(QStringLiteral("logo.bmp"));
    const QString logo = !logoFile.isEmpty() ? "#" + logos.join(", #") + "{background-image: url(" +
                                                   logoFile + ");background-attachment: fixed;}"
                                             : QString();
    return "#" + backgrounds.join(", #") + "{background-color: rgb(29,30,34);}" + logo + "#" +
           frames.join(", #") + "{background-color: rgb(29,30,34);border: none;}" + "#" +
           checked.join(", #") +
           "{border-style: outset;border-width: 2px;border-radius: 10px;border-color: yellow;"
           "font: bold 14px;padding: 6px;}"
           "QLabel{color: rgb(255,255,255);}";
}

// One decoded picture per icon, shared by every button that shows it.
QIcon icon(const char* name) {
    // Keyed by the full resource path and kept for the life of the program. A path looked up
    // before the resources are registered would stay cached as an empty icon, which is why
    // buildPanels registers them first.
    static QHash<QString, QIcon> cache;
    const QString path = QStringLiteral(":/Resources/") + name;
    auto it = cache.find(path);
    if (it == cache.end()) it = cache.insert(path, QIcon(path));
    return *it;
}

// Turns one table row into a live widget. The part's name becomes the object name, which the style
// sheet, nameControls and bindPanels all use to find the widget again, so a renamed part has to be
// renamed in their tables too. A new Kind needs a case that creates a widget or returns, because w
// is used unchecked after the switch.
QWidget* makePart(const Part& part, QWidget* parent) {
    QWidget* w = nullptr;
    switch (part.kind) {
        case Box:
            w = new QWidget(parent);
            break;
        case Logo:
            w = new QWidget(parent);
            w->setAttribute(Qt::WA_StyledBackground);
            break;
        case Frame: {
            auto* b = new QPushButton(parent);
            // Checkable so that the sheet's ":checked" rule can draw the yellow border around the
            // chosen group.
            b->setCheckable(true);
            // Keeps the keyboard focus on the controls inside the group instead of stopping at the
            // frame behind them.
            b->setFocusPolicy(Qt::NoFocus);
            w = b;
            break;
        }
        case Dial: {
            auto* d = new QDial(parent);
            d->setRange(0, 127);
            d->setValue(64);
            d->setNotchesVisible(true);
            w = d;
            break;
        }
        case VSlider:
        case HSlider: {
            auto* s = new QSlider(part.kind == VSlider ? Qt::Vertical : Qt::Horizontal, parent);
            s->setRange(0, 127);
            // Horizontal sliders start in the middle (64 of 0 to 127), as the dials do, while
            // vertical ones start at the bottom.
            s->setValue(part.kind == HSlider ? 64 : 0);
            w = s;
            break;
        }
        case Pad:
            w = new QPushButton(part.text, parent);
            break;
        case WhiteKey:
        case BlackKey: {
            auto* b = new QPushButton(parent);
            // The style sheet has no rule for keys, so their colour comes from the palette; only
            // the button role changes in this copy.
            QPalette pal = b->palette();
            pal.setColor(QPalette::Button, part.kind == WhiteKey ? Qt::white : Qt::black);
            b->setPalette(pal);
            w = b;
            break;
        }
        case Icon: {
            auto* b = new QPushButton(parent);
            b->setIcon(icon(part.icon));
            // Wrapping the name in a QByteArray compares the text; comparing two plain char
            // pointers would compare addresses.
            const int side = QByteArray(part.icon) == "soundiconblack.png" ? 20 : 25;
            b->setIconSize(QSize(side, side));
            w = b;
            break;
        }
        case Text:
        case Caption: {
            auto* l = new QLabel(part.text, parent);
            l->setAlignment(Qt::AlignCenter);
            // A caption inside a frame lets clicks through to the frame beneath.
            l->setAttribute(Qt::WA_TransparentForMouseEvents, part.kind == Caption);
            w = l;
            break;
        }
        case BankBox:
            w = new QComboBox(parent);
            break;
        case RowButton:  // laid out in a row of their own (buildOrlekButtons)
            // Tells buildPicture to skip the part, so no widget of that name exists until
            // buildOrlekButtons makes its own.
            return nullptr;
    }
    w->setObjectName(part.name);
    w->setGeometry(part.rect);
    return w;
}

void buildPicture(QWidget* page, const Picture& pic) {
    auto* bg = new QWidget(page);
    bg->setObjectName(pic.background);
    bg->setGeometry(0, 0, 895, 369);
    bg->setAttribute(Qt::WA_StyledBackground);
    QHash<QString, QWidget*> containers;
    std::vector<QWidget*> frames, blackKeys;
    for (const Part& part : pic.parts) {
        QWidget* parent = part.parent.isEmpty() ? bg : containers.value(part.parent);
        QWidget* w = makePart(part, parent);
        if (!w) continue;
        if (part.kind == Box || part.kind == Logo) containers.insert(part.name, w);
        if (part.kind == Frame) frames.push_back(w);
        if (part.kind == BlackKey) blackKeys.push_back(w);
    }
    for (QWidget* f : frames) f->lower();     // frames lie beneath their controls
    for (QWidget* k : blackKeys) k->raise();  // black keys lie above the white ones
    if (QLabel* padBank = bg->findChild<QLabel*>("labelPadBank")) {
        QFont f;
        f.setFamilies({QStringLiteral("Aharoni"), QStringLiteral("Liberation Sans")});
        f.setPointSize(12);
        f.setBold(true);
        padBank->setFont(f);
    }
    for (QLabel* l : bg->findChildren<QLabel*>(QRegularExpression("^stripLabel"))) {
        QFont f = l->font();
        f.setPointSize(10);
        l->setFont(f);
    }
    // A picture built while its page is shown appears with it.
    if (page->isVisible()) bg->show();
}

// Orlek's mini buttons sit in a row layout of their own.
void buildOrlekButtons(QWidget* picture) {
    QWidget* host = picture->findChild<QWidget*>("widget_10");
    auto* row = new QWidget(host);
    row->setObjectName("orlekButtonRow");
    row->setGeometry(294, 48, 329, 25);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 5; ++i) {
        const MiniButton& mini = kOrlekButtons[i];
        auto* b = new QPushButton(QString::fromUtf8(mini.text), row);
        b->setObjectName(mini.name);
        layout->addWidget(b);
        // Printed legends under the buttons; clicks go through to the frame.
        auto* legend = new QLabel(QString::fromUtf8(mini.legend), host);
        legend->setObjectName(QStringLiteral("legend_%1").arg(mini.name));
        legend->setGeometry(294 + i * 67, 75, 61, 14);
        legend->setAlignment(Qt::AlignCenter);
        QFont small = formFont();
        small.setPointSize(7);
        legend->setFont(small);
        legend->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

using Slot = void (customTab::*)();

struct Binding {
    PanelIndex panel;
    Slot slot;
    std::vector<QString> controls;
};

std::vector<Binding> bindings() {
    std::vector<Binding> b = {
        {QuiboPanel,
         &customTab::ChangePage_En,
         {"BtnLayer_En", "E1", "E2", "E3", "E4", "E5", "E6", "E7", "E8"}},
        {QuiboPanel, &customTab::ChangePage_Fn, {"btnLayer_Fn", "E9"}},
        {QuiboPanel,
         &customTab::ChangePage_Pn,
         {"BtnLayer_Pn", "P1", "P2", "P3", "P4", "PadBankBox"}},
        {QuiboPanel,
         &customTab::ChangePage_Zoudai,
         {"btnLayer_Zoudai", "Btn_Rew", "Btn_FF", "Btn_Play", "Btn_Stop", "Btn_Rec"}},
        {QuiboPanel, &customTab::ChangePage_S1, {"btnLayer_S1", "Slider_Mod"}},
        {OrlekPanel,
         &customTab::ChangePage_orlek,
         {"btnLayer_orlek", "Btn_OctMinus_2", "Btn_OctPlus_2", "Btn_Preset_2", "Btn_Sustain_2",
          "Btn_CC_2", "dataSlider"}},
        {TesmarPanel,
         &customTab::ChangePage_TesmarEn,
         {"BtnLayer_En_2", "E1_2", "E2_2", "E3_2", "E4_2", "E5_2", "E6_2"}},
        {TesmarPanel,
         &customTab::ChangePage_TesmarPn1,
         {"BtnLayer_Pn_4", "P1_4", "P2_4", "P3_4", "P4_4", "P5"}},
        {TesmarPanel,
         &customTab::ChangePage_TesmarPn2,
         {"BtnLayer_Pn_5", "P6", "P7", "P8", "P9", "P10", "P11", "P12", "P13"}},
        {TesmarPanel,
         &customTab::ChangePage_TesmarS1,
         {"btnLayer_Fn_2", "E9_2", "horizontalSlider"}},
        {TesmarPanel,
         &customTab::ChangePage_TesmarTransport,
         {"btnLayer_Zoudai_2", "Btn_Play_2", "Btn_Stop_2"}},
        {ZunicPanel,
         &customTab::ChangePage_Zunic_Transport,
         {"btnLayer_Zoudai_3", "Btn_Rew_2", "Btn_FF_2", "Btn_Play_3", "Btn_Stop_3", "Btn_Rec_2"}},
        {ZunicPanel,
         &customTab::ChangePage_Zunic_Center,
         {"btnLayer_Fn_3", "Btn_Ch_minus", "Btn_Ch_plus", "E9_4", "horizontalSlider_2"}},
        {ZunicPanel,
         &customTab::ChangePage_ZunicFn,
         {"btnLayer_Fn_4", "Btn_F1", "Btn_F2", "Btn_F3", "Btn_F4", "Btn_F5"}},
    };
    static const Slot strips[] = {&customTab::ChangePage_Zunic1, &customTab::ChangePage_Zunic2,
                                  &customTab::ChangePage_Zunic3, &customTab::ChangePage_Zunic4,
                                  &customTab::ChangePage_Zunic5, &customTab::ChangePage_Zunic6,
                                  &customTab::ChangePage_Zunic7, &customTab::ChangePage_Zunic8};
    static const char* const frames[] = {"btnLayer_S1_8",  "btnLayer_S1_9",  "btnLayer_S1_11",
                                         "btnLayer_S1_12", "btnLayer_S1_13", "btnLayer_S1_14",
                                         "btnLayer_S1_15", "btnLayer_S1_16"};
    for (int k = 1; k <= 8; ++k) {
        const QString n = k == 1 ? QString() : QString::number(k);
        b.push_back(
            {ZunicPanel,
             strips[k - 1],
             {frames[k - 1], "btnShift" + n, "btnSound" + n, QStringLiteral("ZunicE%1").arg(k),
              k == 1 ? QStringLiteral("verticalSlider")
                     : QStringLiteral("verticalSlider_%1").arg(k)}});
    }
    return b;
}

// The frames that customTab is given, one for each group in bindings() but in a different order.
// groupButtons keeps this order, so moving an entry changes the list the tab receives.
const char* const kGroupButtons[] = {
    "btnLayer_S1",    "BtnLayer_En",    "btnLayer_Fn",       "BtnLayer_Pn",    "btnLayer_Zoudai",
    "btnLayer_orlek", "BtnLayer_En_2",  "BtnLayer_Pn_4",     "BtnLayer_Pn_5",  "btnLayer_Zoudai_2",
    "btnLayer_Fn_2",  "btnLayer_Fn_3",  "btnLayer_Zoudai_3", "btnLayer_S1_8",  "btnLayer_S1_9",
    "btnLayer_S1_11", "btnLayer_S1_12", "btnLayer_S1_13",    "btnLayer_S1_14", "btnLayer_S1_15",
    "btnLayer_S1_16", "btnLayer_Fn_4",
};

// What each group frame of the pictures opens, for its accessible name.
const std::pair<const char*, const char*> kFrameNames[] = {
    {"btnLayer_S1", "Modulation slider"},
    {"btnLayer_S1_5", "Modulation wheel"},
    {"BtnLayer_En", "Encoders E1 to E8"},
    {"btnLayer_Fn", "Master encoder"},
    {"BtnLayer_Pn", "Pads"},
    {"btnLayer_Zoudai", "Transport buttons"},
    {"btnLayer_orlek", "Knob, sliders and buttons"},
    {"BtnLayer_En_2", "Encoders E1 to E6"},
    {"BtnLayer_Pn_4", "Pads P1 to P5"},
    {"BtnLayer_Pn_5", "Pads P6 to P13"},
    {"btnLayer_Zoudai_2", "Transport buttons"},
    {"btnLayer_Fn_2", "Master encoder and crossfader"},
    {"btnLayer_Fn_3", "Master encoder, crossfader and channel buttons"},
    {"btnLayer_Zoudai_3", "Transport buttons"},
    {"btnLayer_Fn_4", "Function buttons"},
};

// Buttons shown by a picture alone, named by what they do.
const std::pair<const char*, const char*> kIconNames[] = {
    {"REWicon.png", "Rewind"},       {"FFicon.png", "Fast forward"},
    {"stopicon.png", "Stop"},        {"playicon.png", "Play"},
    {"recordicon.png", "Record"},    {"playrecordicon.png", "Play and record"},
    {"soundiconblack.png", "Sound"},
};

// Counts octaves so that note 60 is C4: 60 % 12 is 0, giving "C", and 60 / 12 - 1 is 4. Note 61
// gives C#4, and notes below 12 fall in octave -1. A negative note would index outside the table.
QString noteName(int note) {
    static const char* const names[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                        "F#", "G",  "G#", "A",  "A#", "B"};
    return QStringLiteral("%1%2").arg(QLatin1String(names[note % 12])).arg(note / 12 - 1);
}

// Gives every control of the pictures an accessible name, so that screen readers and UI
// automation reach them: frames by the group they open, icon buttons by their function,
// keys by their note, dials and sliders by the control they stand for.
void nameControls(QWidget* picture, const Picture& pic) {
    QHash<QString, QString> names;
    for (const auto& [frame, text] : kFrameNames)
        names.insert(QLatin1String(frame), QObject::tr("%1 group").arg(QObject::tr(text)));
    for (int k = 1; k <= 8; ++k) {
        static const char* const frames[] = {"btnLayer_S1_8",  "btnLayer_S1_9",  "btnLayer_S1_11",
                                             "btnLayer_S1_12", "btnLayer_S1_13", "btnLayer_S1_14",
                                             "btnLayer_S1_15", "btnLayer_S1_16"};
        const QString n = k == 1 ? QString() : QString::number(k);
        const QString strip = QObject::tr("Strip %1").arg(k);
        names.insert(frames[k - 1], QObject::tr("%1 group").arg(strip));
        names.insert(QStringLiteral("ZunicE%1").arg(k), QObject::tr("%1 knob").arg(strip));
        names.insert(
            k == 1 ? QStringLiteral("verticalSlider") : QStringLiteral("verticalSlider_%1").arg(k),
            QObject::tr("%1 fader").arg(strip));
        names.insert("btnSound" + n, QObject::tr("%1 sound").arg(strip));
        names.insert("btnShift" + n, QObject::tr("%1 record").arg(strip));
    }
    for (const char* master : {"E9", "E9_2", "E9_4"})
        names.insert(master, QObject::tr("Master encoder"));
    names.insert("E9_3", QObject::tr("Knob"));
    names.insert("Slider_Mod", QObject::tr("Modulation slider"));
    names.insert("Slider_Mod_3", QObject::tr("Modulation wheel"));
    names.insert("dataSlider", QObject::tr("Data slider"));
    names.insert("horizontalSlider", QObject::tr("Crossfader"));
    names.insert("horizontalSlider_2", QObject::tr("Crossfader"));
    names.insert("PadBankBox", QObject::tr("Pad bank"));
    names.insert("Btn_OctMinus_2", QObject::tr("Octave down"));
    names.insert("Btn_Sustain_2", QObject::tr("Sustain"));
    names.insert("Btn_OctPlus_2", QObject::tr("Octave up"));
    names.insert("Btn_Preset_2", QObject::tr("Preset"));
    for (const Part& part : pic.parts) {
        if (part.kind == Icon)
            for (const auto& [file, text] : kIconNames)
                if (QByteArray(part.icon) == file && !names.contains(part.name))
                    names.insert(part.name, QObject::tr(text));
        if (part.kind == WhiteKey || part.kind == BlackKey)
            names.insert(part.name, QObject::tr("Key %1").arg(
                                        noteName(part.name.mid(3, 2).toInt(nullptr, 16))));
        if (part.kind == Dial && !names.contains(part.name)) {
            QString encoder = part.name;
            names.insert(part.name,
                         QObject::tr("Encoder %1").arg(encoder.remove(QStringLiteral("_2"))));
        }
    }
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        if (QWidget* w = picture->findChild<QWidget*>(it.key())) w->setAccessibleName(it.value());
}

}  // namespace

void addPanels(QStackedWidget* stack) {
    initPanelResources();
    QStringList backgrounds, logos, frames;
    // Adding the first picture makes it the current one; each is built when first shown.
    const QSignalBlocker quiet(stack);
    for (const Picture& pic : pictures()) {
        auto* page = new QWidget;
        page->setObjectName(pic.name);
        page->setFont(formFont());
        stack->addWidget(page);
        backgrounds << pic.background;
        for (const Part& part : pic.parts) {
            if (part.kind == Logo) logos << part.name;
            if (part.kind == Frame) frames << part.name;
        }
    }
    // Set once, before any picture is shown: a picture is styled when it first appears.
    stack->setStyleSheet(pictureStyle(backgrounds, logos, frames));
}

bool isPanelBuilt(QStackedWidget* stack, int panel) {
    const std::vector<Picture>& pics = pictures();
    if (panel < 0 || panel >= int(pics.size()) || panel >= stack->count()) return false;
    return stack->widget(panel)->findChild<QWidget*>(pics[std::size_t(panel)].background,
                                                     Qt::FindDirectChildrenOnly) != nullptr;
}

bool buildPanel(QStackedWidget* stack, int panel) {
    if (panel < 0 || panel >= stack->count() || isPanelBuilt(stack, panel)) return false;
    const Picture& pic = pictures()[std::size_t(panel)];
    QWidget* page = stack->widget(panel);
    buildPicture(page, pic);
    if (panel == OrlekPanel) buildOrlekButtons(page);
    nameControls(page, pic);
    return true;
}

void buildPanels(QStackedWidget* stack) {
    addPanels(stack);
    for (int panel = 0; panel < stack->count(); ++panel) buildPanel(stack, panel);
}

void bindPanel(QStackedWidget* stack, int panel, customTab* tab,
               const std::function<void(int)>& selectBank) {
    if (!isPanelBuilt(stack, panel)) return;
    QWidget* picture = stack->widget(panel);
    for (const Binding& b : bindings()) {
        if (b.panel != panel) continue;
        for (const QString& name : b.controls) {
            QWidget* w = picture->findChild<QWidget*>(name);
            if (auto* slider = qobject_cast<QAbstractSlider*>(w))
                QObject::connect(slider, &QAbstractSlider::sliderPressed, tab, b.slot);
            else if (auto* button = qobject_cast<QAbstractButton*>(w))
                QObject::connect(button, &QAbstractButton::clicked, tab, b.slot);
            else if (auto* box = qobject_cast<QComboBox*>(w))
                QObject::connect(box, qOverload<int>(&QComboBox::currentIndexChanged), tab, b.slot);
            else
                qWarning("bindPanels: no control %s", qPrintable(name));
        }
    }
    if (selectBank && panel == QuiboPanel) {
        auto* bank = picture->findChild<QComboBox*>(QStringLiteral("PadBankBox"));
        QObject::connect(bank, qOverload<int>(&QComboBox::currentIndexChanged), tab, selectBank);
    }
}

void bindPanels(QStackedWidget* stack, customTab* tab, const std::function<void(int)>& selectBank) {
    for (int panel = 0; panel < stack->count(); ++panel) bindPanel(stack, panel, tab, selectBank);
}

QList<QPushButton*> groupButtons(QStackedWidget* stack) {
    QList<QPushButton*> buttons;
    // A name that is not found puts a null pointer in the list instead of shortening it, so
    // positions still match kGroupButtons.
    for (const char* name : kGroupButtons) buttons << stack->findChild<QPushButton*>(name);
    return buttons;
}

void registerGroupButtons(QStackedWidget* stack, customTab* tab) {
    tab->registerGroupButtons(groupButtons(stack));
}

// Maps a model to the position of its page in the stack. The return after the switch catches
// values outside the enum and falls back to the Quibo picture.
PanelIndex panelOf(Model model) {
    switch (model) {
        case Model::Quibo:
            return QuiboPanel;
        case Model::Orlek:
            return OrlekPanel;
        case Model::Tesmar:
            return TesmarPanel;
        case Model::Zunic:
            return ZunicPanel;
    }
    return QuiboPanel;
}

void showModel(QStackedWidget* stack, customTab* tab, PanelIndex panel) {
    // Indexed by PanelIndex, so the entries have to follow the page order: Quibo, Orlek, Tesmar,
    // Zunic. Each is the group opened first for that model, such as strip 1 for the Zunic.
    static const Slot first[] = {&customTab::ChangePage_En, &customTab::ChangePage_orlek,
                                 &customTab::ChangePage_TesmarEn, &customTab::ChangePage_Zunic1};
    // The picture changes before the slot runs, so the group's page opens with its own panel
    // already current.
    stack->setCurrentIndex(panel);
    (tab->*first[panel])();
}

}  // namespace tovrel

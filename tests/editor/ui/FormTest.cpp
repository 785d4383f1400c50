// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's form: which widgets the editing pages and panel pictures hold, how they look where
// it matters, and which page each panel control opens.
#include <QComboBox>
#include <QDial>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QtTest>

#include "editor/ui/Pages.h"
#include "editor/ui/Panels.h"
#include "editor/ui/customComboBox.h"
#include "editor/ui/customTab.h"

namespace {

// Expected names, written out here independently of the builders' tables.
QStringList series(const QString& pattern, int first, int last) {
    // Both ends are included: "layerE%1" from 1 to 3 gives layerE1, layerE2 and layerE3. A last
    // number below the first gives an empty list.
    QStringList out;
    for (int i = first; i <= last; ++i) out << pattern.arg(i);
    return out;
}
QString stripName(const QString& base, int k) {
    // The first strip's widgets bear the bare name and the others a suffix, so strip 1 has
    // "ZunicChBox" and strip 3 "ZunicChBox_3".
    return k == 1 ? base : QStringLiteral("%1_%2").arg(base).arg(k);
}

// The position of a name is the page's tab index, and the page numbers in all the tests below
// count on it: 13 is TesmarS1, 14 to 21 are the strips Zunic1 to Zunic8.
const QStringList kPageNames = {
    "En",         "Fn",          "orlek",    "Pn",          "Zn",
    "S1",         "Pn_CC",       "TesmarEn", "TesmarPn",    "TesmarPn2",
    "TesmarPnCC", "TesmarPnCC2", "TesmarZn", "TesmarS1",    "Zunic1",
    "Zunic2",     "Zunic3",      "Zunic4",   "Zunic5",      "Zunic6",
    "Zunic7",     "Zunic8",      "ZunicFn",  "ZunicCenter", "ZunicTransport"};

// The order must equal that of the tab's groupButtons. Strip k of the Zunic has its frame at 12 +
// k, so strip 1 is at 13, "btnLayer_S1_8". The suffixes skip 10 and cannot be computed from the
// strip number.
const QStringList kFrames = {
    "btnLayer_S1",    "BtnLayer_En",    "btnLayer_Fn",       "BtnLayer_Pn",    "btnLayer_Zoudai",
    "btnLayer_orlek", "BtnLayer_En_2",  "BtnLayer_Pn_4",     "BtnLayer_Pn_5",  "btnLayer_Zoudai_2",
    "btnLayer_Fn_2",  "btnLayer_Fn_3",  "btnLayer_Zoudai_3", "btnLayer_S1_8",  "btnLayer_S1_9",
    "btnLayer_S1_11", "btnLayer_S1_12", "btnLayer_S1_13",    "btnLayer_S1_14", "btnLayer_S1_15",
    "btnLayer_S1_16", "btnLayer_Fn_4"};

// The picture each frame belongs to (index into kFrames ranges).
int pictureOf(int frame) {
    // The frames lie picture after picture: 0 to 4 on the Quibo, 5 on the Orlek, 6 to 10 on the
    // Tesmar and 11 to 21 on the Zunic. Inserting a name into kFrames shifts these limits.
    return frame < 5 ? 0 : frame < 6 ? 1 : frame < 11 ? 2 : 3;
}

// The form as the main window lays it out.
struct Form {
    // Owns all the widgets: tab and stack are its children and are deleted with it, so the two
    // plain pointers need no cleanup.
    QWidget root;
    customTab* tab;
    QStackedWidget* stack;
    QVector<int> banks;       // calls of the bank hook
    QVector<int> pageAtBank;  // the page shown when the hook ran

    // Without binding the form has its widgets but no connections, which is enough for names and
    // positions and lets a test bind it in its own way.
    explicit Form(bool bind = true) {
        root.resize(897, 641);
        tab = new customTab(&root);
        tab->setObjectName("tabWidget");
        // The tab widget starts 16 pixels above the window, which hides its tab bar. Pages are
        // changed through the panel's controls instead.
        tab->setGeometry(-2, -16, 903, 289);
        stack = new QStackedWidget(&root);
        stack->setObjectName("stackedWidget");
        stack->setGeometry(0, 272, 895, 369);
        tovrel::buildPages(tab);
        tovrel::buildPanels(stack);
        if (bind) {
            // Chooses between the two sets of Tesmar pad pages: true leads to the controller pages
            // 10 and 11, false to the note pages 8 and 9.
            tab->padCCPages = true;
            // The hook notes the current page along with the bank. That is how padBankBox can tell
            // whether the page had already changed when the hook ran.
            tovrel::bindPanels(stack, tab, [this](int b) {
                banks << b;
                pageAtBank << tab->currentIndex();
            });
            tovrel::registerGroupButtons(stack, tab);
        }
        // The form has to be visible, because childAt, used below to find the topmost widget at a
        // point, passes over hidden ones.
        root.show();
    }
    template <class T = QWidget>
    T* find(const QString& name) {
        // Searches the whole tree and returns the first match, or null if there is none. The
        // objectNames test makes sure that the listed names are unique, so the first match is the
        // right one.
        return root.findChild<T*>(name);
    }
    QPushButton* frame(int i) { return find<QPushButton>(kFrames[i]); }
    QVector<bool> checkedStates() {
        QVector<bool> s;
        for (int i = 0; i < kFrames.size(); ++i) s << frame(i)->isChecked();
        return s;
    }
    // Sets the state directly. Unlike a click, setChecked emits no clicked signal, so a test can
    // prepare the frames without playing a user's press.
    void setAllFrames(bool checked) {
        for (int i = 0; i < kFrames.size(); ++i) frame(i)->setChecked(checked);
    }
    // Brings the picture that holds `w` to the front, as the user would see it.
    void showPictureOf(QWidget* w) {
        // A widget outside the stack has no picture among its ancestors, and the current picture
        // then stays.
        for (int i = 0; i < stack->count(); ++i)
            if (stack->widget(i)->isAncestorOf(w)) stack->setCurrentIndex(i);
        // Lets pending show and layout events run, so that the widget is in place before a mouse
        // event is sent to it.
        QCoreApplication::processEvents();
    }
};

QPoint sliderHandle(QSlider* s) {
    // The style needs a filled option to say where the handle is. It is put together by hand since
    // QSlider's own initStyleOption is protected.
    QStyleOptionSlider opt;
    opt.initFrom(s);
    opt.orientation = s->orientation();
    opt.minimum = s->minimum();
    opt.maximum = s->maximum();
    opt.sliderPosition = s->sliderPosition();
    opt.sliderValue = s->value();
    opt.singleStep = s->singleStep();
    opt.pageStep = s->pageStep();
    // A vertical slider has its minimum at the bottom, which Qt expresses as upside down. Without
    // the flag the handle would be looked for at the mirrored height.
    opt.upsideDown = s->orientation() == Qt::Vertical;
    if (s->orientation() == Qt::Horizontal) opt.state |= QStyle::State_Horizontal;
    return s->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, s).center();
}

// A user's press on a dial or slider, or click on a button (frames: on their free area).
void operate(Form& f, QWidget* w) {
    // Has to come first: a control on a picture at the back is hidden, and neither the handle's
    // position nor childAt could be relied on.
    f.showPictureOf(w);
    if (auto* slider = qobject_cast<QSlider*>(w)) {
        // The press has to land on the handle. On the groove it would move the slider by a page
        // step instead of taking hold of it.
        const QPoint at = sliderHandle(slider);
        QTest::mousePress(slider, Qt::LeftButton, {}, at);
        QTest::mouseRelease(slider, Qt::LeftButton, {}, at);
    } else if (auto* dial = qobject_cast<QDial*>(w)) {
        QTest::mousePress(dial, Qt::LeftButton, {}, dial->rect().center());
        QTest::mouseRelease(dial, Qt::LeftButton, {}, dial->rect().center());
    } else if (kFrames.contains(w->objectName()) || w->objectName() == "btnLayer_S1_5") {
        const QPoint corner(1, 1);  // free of controls in every frame
        // QTest hands the click straight to the widget, even when another one covers that point.
        // The check proves that a real click would reach the frame too. On failure the macro
        // leaves only this helper, and the caller goes on.
        QCOMPARE(w->parentWidget()->childAt(w->pos() + corner), w);
        QTest::mouseClick(w, Qt::LeftButton, {}, corner);
    } else {
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
}

}  // namespace

// Records what a type box reports.
class Recorder : public QObject {
    Q_OBJECT
public:
    QList<int> indexes;
    // The class behind the row pointer is incomplete here, so the rows are kept as plain addresses
    // and only compared.
    QList<const void*> rows;
public slots:
    void record(int index, item* row) {
        indexes << index;
        rows << row;
    }
};

class FormTest : public QObject {
    Q_OBJECT
    // Forms shared by the data rows of one test (building one takes a while).
    std::unique_ptr<Form> bound_, plain_;
    Form& bound() {
        // Built on first use and then kept, so rows of several tests share one form. Every row has
        // to set the page, the frames and padCCPages it relies on, since it finds what the row
        // before left.
        if (!bound_) bound_ = std::make_unique<Form>();
        return *bound_;
    }
    Form& plain() {
        // Kept apart from the bound form, for the rows that only look at names and positions.
        if (!plain_) plain_ = std::make_unique<Form>(false);
        return *plain_;
    }

private slots:
    void cleanupTestCase() {
        bound_.reset();
        plain_.reset();
    }
    void objectNames_data();
    void objectNames();
    void order();
    void boxPagesKnownBeforeTheyAreBuilt();
    void geometry_data();
    void geometry();
    void look();
    void pageSlots_data();
    void pageSlots();
    void bindings_data();
    void bindings();
    void padBankBox();
    void unbound_data();
    void unbound();
    void orlekModulationFrame();
    void showModel_data();
    void showModel();
    void comboBoxReemits();
    void logo();
};

void FormTest::objectNames_data() {
    QTest::addColumn<QString>("where");  // a page or a panel picture
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QString>("name");
    auto add = [](const QString& where, const char* cls, const QStringList& names) {
        // Every name becomes a row of its own, tagged for example "En/layerE1", so that one
        // missing widget does not hide the others.
        for (const QString& n : names)
            QTest::addRow("%s/%s", qPrintable(where), qPrintable(n)) << where << cls << n;
    };
    // Class names as the meta-object reports them. The comparison is exact: a customComboBox where
    // a plain QComboBox is listed fails, although it derives from a combo box.
    const char* G = "QGroupBox";
    const char* B = "QComboBox";
    const char* C = "customComboBox";
    const char* L = "QLabel";
    const char* W = "QWidget";
    const char* P = "QPushButton";

    // Editing pages.
    add("En", W, {"blackLayer1"});
    add("En", G, series("layerE%1", 1, 8));
    add("En", B, series("E%1_ccBox", 1, 8) + series("E%1_ChBox", 1, 8));
    add("Fn", W, {"blackLayer2"});
    add("Fn", G, {"layerE9"});
    add("Fn", B, {"E9_ccBox", "E9_ChBox"});
    add("orlek", W, {"blackLayer2_2"});
    add("orlek", G, {"layerS2_2", "layerS2_3", "layerCC_6", "layerOrlekCC"});
    add("orlek", B,
        {"S2_ccBox_2", "S2_ChBox_2", "S2_ccBox_4", "S2_ChBox_4", "CC_ccBox_6", "CC_ChBox_6",
         "OrlekCC_ChBox", "OrlekCC_modeBox"});
    add("orlek", C, {"OrlekCC_TypeBox", "OrlekCC_ccBox"});
    add("Pn", W, {"blackLayer3"});
    add("Pn", G, series("layerP%1", 1, 4));
    add("Pn", L, series("typeLabelP%1", 1, 4));
    add("Pn", B,
        series("P%1_noteBox", 1, 4) + series("P%1_ChBox", 1, 4) + series("P%1_modeBox", 1, 4));
    add("Zn", W, {"blackLayer4"});
    add("Zn", G, {"layerRev", "layerFF", "layerStop", "layerPlay", "layerRec"});
    add("Zn", C, series("Z%1_ccBox", 1, 5));
    add("Zn", B, series("Z%1_ChBox", 1, 5) + series("Z%1_modeBox", 1, 5));
    add("S1", W, {"blackLayer5"});
    add("S1", G, {"layerS2"});
    add("S1", B, {"S2_ccBox", "S2_ChBox"});
    add("Pn_CC", W, {"blackLayer6"});
    add("Pn_CC", G, series("layerP%1_2", 1, 4));
    add("Pn_CC", L, series("typeLabelP%1_2", 1, 4));
    add("Pn_CC", B,
        series("P%1_ccBox_2", 1, 4) + series("P%1_ChBox_2", 1, 4) + series("P%1_modeBox_2", 1, 4));
    add("TesmarEn", W, {"blackLayer1_2"});
    add("TesmarEn", G, series("layerE%1_3", 1, 6));
    add("TesmarEn", B, series("E%1_ccBox_3", 1, 6) + series("E%1_ChBox_3", 1, 6));
    // The first four Tesmar pads carry the suffix "_4", because P1 to P4 are the pads of the Quibo
    // and a name may occur once in the whole form.
    const QStringList tesmarStems = {"P1_4", "P2_4", "P3_4", "P4_4", "P5",  "P6", "P7",
                                     "P8",   "P9",   "P10",  "P11",  "P12", "P13"};
    for (int i = 0; i < 13; ++i) {
        const QString s = tesmarStems[i];
        // The thirteen pads are split over two pages, five on the first and eight on the second,
        // once for notes and once for controllers.
        const QString note = i < 5 ? "TesmarPn" : "TesmarPn2";
        const QString cc = i < 5 ? "TesmarPnCC" : "TesmarPnCC2";
        add(note, B, {s + "_noteBox", s + "_ChBox", s + "_modeBox"});
        // The controller pages reuse the note pages' names with "_2" added. Their "noteBox" picks
        // a controller all the same: look() finds the label "CC:" beside one.
        add(cc, B, {s + "_noteBox_2", s + "_ChBox_2", s + "_modeBox_2"});
    }
    add("TesmarPn", W, {"blackLayer6_2"});
    add("TesmarPn", G, {"layerP1_4", "layerP2_5", "layerP3_5", "layerP4_4", "layerP5"});
    add("TesmarPn2", W, {"blackLayer3_2"});
    add("TesmarPn2", G, series("layerP%1", 6, 13));
    add("TesmarPnCC", W, {"blackLayer6_4"});
    add("TesmarPnCC", G, series("layerP%1CC", 1, 5));
    add("TesmarPnCC2", W, {"blackLayer3_3"});
    add("TesmarPnCC2", G, series("layerP%1CC", 6, 13));
    add("TesmarZn", W, {"blackLayer4_2"});
    add("TesmarZn", G, {"layerStop_2", "layerPlay_2", "layerRec_2"});
    add("TesmarZn", C,
        {"Z3_typeBox", "Z3_ccBox_2", "Z4_typeBox", "Z4_ccBox_2", "Z4_typeBox_2", "Z4_ccBox_4"});
    add("TesmarZn", B,
        {"Z3_ChBox_2", "Z3_modeBox_2", "Z4_ChBox_2", "Z4_modeBox_2", "Z4_ChBox_4", "Z4_modeBox_4"});
    add("TesmarS1", W, {"blackLayer2_3"});
    add("TesmarS1", G, {"layerE9_2", "layerS2_4"});
    add("TesmarS1", B, {"E9_ccBox_2", "E9_ChBox_2", "S2_ccBox_3", "S2_ChBox_3"});
    for (int k = 1; k <= 8; ++k) {
        const QString page = QStringLiteral("Zunic%1").arg(k);
        // The strips' backgrounds continue a numbering begun on other pages: strip 1 has
        // blackLayer2_4 and strip 8 blackLayer2_11.
        add(page, W, {QStringLiteral("blackLayer2_%1").arg(k + 3)});
        // Collected per strip and added by class, because the boxes for type and controller are
        // customComboBox while those for channel and mode are plain ones.
        QStringList groups, plain, custom;
        for (const char* g : {"layerZunicCh", "layerSolo", "layerMute", "layerRecord",
                              "layerZunicK", "layerZunicF"})
            groups << stripName(g, k);
        for (const char* b : {"ZunicChBox", "ZunicKnob_ccBox", "ZunicFader_ccBox",
                              "ZunicSolo_modeBox", "ZunicMute_modeBox", "ZunicRecord_modeBox"})
            plain << stripName(b, k);
        for (const char* b : {"ZunicSolo_typeBox", "ZunicSolo_ccBox", "ZunicMute_typeBox",
                              "ZunicMute_ccBox", "ZunicRecord_typeBox", "ZunicRecord_ccBox"})
            custom << stripName(b, k);
        add(page, G, groups);
        add(page, B, plain);
        add(page, C, custom);
    }
    add("ZunicFn", W, {"blackLayer4_3"});
    add("ZunicFn", G, series("layerZunicF%1", 1, 5));
    add("ZunicFn", C,
        {"Z1_typeBox_2", "Z1_ccBox_2", "Z2_typeBox_2", "Z2_ccBox_2", "Z3_typeBox_4", "Z3_ccBox_3",
         "Z4_typeBox_4", "Z4_ccBox_3", "Z5_typeBox_2", "Z5_ccBox_2"});
    add("ZunicFn", B,
        {"Z1_ChBox_2", "Z1_modeBox_2", "Z2_ChBox_2", "Z2_modeBox_2", "Z3_ChBox_3", "Z3_modeBox_3",
         "Z4_ChBox_3", "Z4_modeBox_3", "Z5_ChBox_2", "Z5_modeBox_2"});
    add("ZunicCenter", W, {"blackLayer2_12"});
    add("ZunicCenter", G, {"layerE9_3", "layerS2_5", "layerZunicCh_minus", "layerZunicCh_plus"});
    add("ZunicCenter", B,
        {"E9_ccBox_3", "E9_ChBox_3", "S2_ccBox_5", "S2_ChBox_5", "Z4_ChBox_5", "Z4_modeBox_5",
         "Z4_ChBox_6", "Z4_modeBox_6"});
    add("ZunicCenter", C, {"Z4_typeBox_5", "Z4_ccBox_5", "Z4_typeBox_6", "Z4_ccBox_6"});
    add("ZunicTransport", W, {"blackLayer4_4"});
    add("ZunicTransport", G,
        {"layerRev_2", "layerFF_2", "layerStop_3", "layerPlay_3", "layerRec_3"});
    add("ZunicTransport", C,
        {"Z1_typeBox_3", "Z1_ccBox_3", "Z2_typeBox_3", "Z2_ccBox_3", "Z3_typeBox_5", "Z3_ccBox_4",
         "Z4_typeBox_7", "Z4_ccBox_7", "Z5_typeBox_3", "Z5_ccBox_3"});
    add("ZunicTransport", B,
        {"Z1_ChBox_3", "Z1_modeBox_3", "Z2_ChBox_3", "Z2_modeBox_3", "Z3_ChBox_4", "Z3_modeBox_4",
         "Z4_ChBox_7", "Z4_modeBox_7", "Z5_ChBox_3", "Z5_modeBox_3"});

    // Panel pictures.
    add("Quibo", W,
        {"backLayer3", "widget", "layer_En", "widget_2", "layer_Pn", "layer_Zn", "layer_Key",
         "widget_3"});
    add("Quibo", P,
        QStringList{"BtnLayer_En", "btnLayer_Fn", "BtnLayer_Pn", "btnLayer_Zoudai", "btnLayer_S1",
                    "Btn_Rew", "Btn_FF", "Btn_Stop", "Btn_Play", "Btn_Rec"} +
            series("P%1", 1, 4));
    add("Quibo", "QDial", series("E%1", 1, 9));
    add("Quibo", "QSlider", {"Slider_Mod"});
    add("Quibo", B, {"PadBankBox"});
    QStringList quiboKeys, orlekKeys;
    // The keys are named by their number in hexadecimal, 0x30 to 0x48, which makes 25 of them.
    for (int n = 0x30; n <= 0x48; ++n) {
        // The digits come out in lower case, so the whole name is raised and the prefix restored:
        // "Key3a" becomes "KEY3A" and then "Key3A".
        quiboKeys
            << QStringLiteral("Key%1").arg(n, 2, 16, QChar('0')).toUpper().replace("KEY", "Key");
        // The Orlek has the same keys under the suffix "_3", and the seven added by the next loop
        // under "_4", from Key35_4 to Key3B_4.
        orlekKeys << quiboKeys.last() + "_3";
    }
    for (int n = 0x35; n <= 0x3B; ++n)
        orlekKeys << QStringLiteral("Key%1_4").arg(n, 0, 16).toUpper().replace("KEY", "Key");
    add("Quibo", P, quiboKeys);
    add("Orlek", W, {"backLayer3_2", "widget_11", "widget_10", "layer_Key_3", "widget_12"});
    add("Orlek", P,
        QStringList{"btnLayer_orlek", "btnLayer_S1_5", "Btn_OctMinus_2", "Btn_Sustain_2",
                    "Btn_OctPlus_2", "Btn_CC_2", "Btn_Preset_2"} +
            orlekKeys);
    add("Orlek", "QDial", {"E9_3"});
    add("Orlek", "QSlider", {"dataSlider", "Slider_Mod_3"});
    add("Tesmar", W,
        {"backLayer3_3", "widget_14", "layer_En_2", "layer_Pn_2", "widget_4", "layer_Zn_2"});
    add("Tesmar", P,
        QStringList{"BtnLayer_En_2", "BtnLayer_Pn_4", "BtnLayer_Pn_5", "btnLayer_Fn_2",
                    "btnLayer_Zoudai_2", "Btn_Stop_2", "Btn_Play_2"} +
            tesmarStems);
    add("Tesmar", "QDial", series("E%1_2", 1, 6) + QStringList{"E9_2"});
    add("Tesmar", "QSlider", {"horizontalSlider"});
    add("Zunic", W,
        QStringList{"backLayer3_4", "widget_16", "widget_5", "layer_Zn_3", "layer_Fn"} +
            series("widget_%1", 18, 25));
    // From index 11 to the end, kFrames holds the frames of the Zunic, so they need not be listed
    // again.
    add("Zunic", P,
        kFrames.mid(11) +
            QStringList{"Btn_Ch_minus", "Btn_Ch_plus", "Btn_Rew_2", "Btn_FF_2", "Btn_Stop_3",
                        "Btn_Play_3", "Btn_Rec_2", "btnSound", "btnShift"} +
            series("btnSound%1", 2, 8) + series("btnShift%1", 2, 8) + series("Btn_F%1", 1, 5));
    add("Zunic", "QDial", series("ZunicE%1", 1, 8) + QStringList{"E9_4"});
    add("Zunic", "QSlider",
        QStringList{"verticalSlider", "horizontalSlider_2"} + series("verticalSlider_%1", 2, 8));
}

void FormTest::objectNames() {
    QFETCH(QString, where);
    QFETCH(QString, cls);
    QFETCH(QString, name);
    Form& form = plain();
    QWidget* container = form.find(where);
    QVERIFY2(container, qPrintable(where));
    // The search covers the whole form and not just the container, so a second widget of that name
    // on another page is noticed as well.
    const auto all = form.root.findChildren<QWidget*>(name);
    QCOMPARE(all.size(), 1);  // names are unique in the whole form
    // The widget may sit at any depth below the page or picture. Being in the form alone is not
    // enough.
    QVERIFY(container->isAncestorOf(all[0]));
    // Compares the class itself, where a cast would also accept a derived one.
    QCOMPARE(QString(all[0]->metaObject()->className()), cls);
}

void FormTest::order() {
    // A form of its own, because the last loop checks the frames as they are built, and the shared
    // one may have been clicked already.
    Form form;
    QCOMPARE(form.tab->count(), 25);
    for (int i = 0; i < 25; ++i) QCOMPARE(form.tab->widget(i)->objectName(), kPageNames[i]);
    QCOMPARE(form.stack->count(), 4);
    const QStringList pictures = {"Quibo", "Orlek", "Tesmar", "Zunic"};
    for (int i = 0; i < 4; ++i) QCOMPARE(form.stack->widget(i)->objectName(), pictures[i]);
    QCOMPARE(form.tab->groupButtons.size(), 22);
    // The buttons are compared by position. The tests below address frames by their index in
    // kFrames, so an equal set in another order would not do.
    for (int i = 0; i < 22; ++i) QCOMPARE(form.tab->groupButtons[i]->objectName(), kFrames[i]);
    for (int i = 0; i < 22; ++i) QVERIFY(!form.frame(i)->isChecked());  // as built
    // The tab bar lies in the 16 pixels above the window's client area.
    QVERIFY(form.tab->tabBar()->geometry().bottom() < 16);
}

// Where a box will stand is known before its page is built (the bulk edits and the touch
// search reach pages not yet built): the tables agree with the pages as built.
void FormTest::boxPagesKnownBeforeTheyAreBuilt() {
    Form& form = plain();
    int boxes = 0;
    for (int page = 0; page < form.tab->count(); ++page)
        for (QComboBox* box : form.tab->widget(page)->findChildren<QComboBox*>()) {
            QVERIFY2(tovrel::pageOfBox(box->objectName()) == page, qPrintable(box->objectName()));
            ++boxes;
        }
    QVERIFY(boxes > 300);
    QCOMPARE(tovrel::pageOfBox("PadBankBox"), -1);  // on a panel picture
    QCOMPARE(tovrel::pageOfBox("no such box"), -1);
}

void FormTest::geometry_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("rect");
    // A sample of each kind of widget, as x, y, width and height within its parent. The keys show
    // the pattern: Key31 spans 58 to 85 and so overlaps Key30, which ends at 72, and Key32, which
    // starts at 71. On the Orlek the same keys start 159 pixels further right.
    const QList<QPair<const char*, QRect>> rows = {
        {"blackLayer1", {0, 0, 897, 273}},
        {"layerE1", {12, 38, 211, 67}},
        {"layerE8", {668, 156, 211, 67}},
        {"E1_ccBox", {40, 9, 160, 21}},
        {"E1_ChBox", {40, 36, 160, 21}},
        {"layerE5_3", {346, 145, 213, 80}},
        {"E5_ChBox_3", {40, 44, 166, 21}},
        {"layerOrlekCC", {670, 64, 165, 115}},
        {"OrlekCC_modeBox", {42, 85, 110, 20}},
        {"layerRec", {720, 82, 165, 93}},
        {"Z5_modeBox", {42, 61, 110, 20}},
        {"layerZunicCh_plus", {704, 54, 165, 115}},
        {"layerP5", {720, 60, 161, 135}},
        {"layerP13CC", {674, 168, 216, 101}},
        {"layerZunicCh_3", {24, 116, 207, 41}},
        {"ZunicChBox_3", {86, 10, 111, 21}},
        {"layerRecord_8", {666, 28, 165, 90}},
        {"layerZunicF_5", {555, 175, 207, 41}},
        {"backLayer3_4", {0, 0, 895, 369}},
        {"widget", {22, 6, 157, 51}},
        {"BtnLayer_En", {4, 4, 207, 95}},
        {"E6", {61, 54, 44, 39}},
        {"PadBankBox", {194, 82, 69, 21}},
        {"Btn_Play", {156, 14, 31, 21}},
        {"layer_Key", {244, 154, 615, 215}},
        {"Key30", {35, 14, 37, 193}},
        {"Key31", {58, 14, 27, 123}},
        {"Key32", {71, 14, 36, 193}},
        {"Key48", {539, 14, 36, 193}},
        {"Key35_4", {50, 14, 37, 193}},
        {"Key30_3", {194, 14, 36, 193}},
        {"Key48_3", {698, 14, 36, 193}},
        {"E5_2", {6, 101, 50, 42}},
        {"P12", {425, 99, 53, 53}},
        {"BtnLayer_Pn_5", {226, 6, 325, 165}},
        {"widget_22", {500, 100, 97, 137}},
        {"btnLayer_S1_13", {10, 6, 81, 125}},
        {"btnSound5", {20, 60, 35, 23}},
        {"verticalSlider_5", {66, 20, 19, 101}},
        {"Btn_Ch_plus", {74, 90, 33, 21}},
        {"Btn_F5", {208, 14, 31, 21}},
        {"btnLayer_Fn_4", {2, 6, 245, 33}},
    };
    for (const auto& r : rows) QTest::newRow(r.first) << QString(r.first) << r.second;
}

void FormTest::geometry() {
    QFETCH(QString, name);
    QFETCH(QRect, rect);
    Form& form = plain();
    QWidget* w = form.find(name);
    QVERIFY(w);
    // The position is relative to the parent widget, so moving a group box leaves the expected
    // values of the boxes inside it unchanged.
    QCOMPARE(w->geometry(), rect);
}

void FormTest::look() {
    // Built anew, since this test checks frames and needs them unchecked to begin with.
    Form form;
    // Serif boxes: encoders, master encoders, and the strips' knob, fader and channel rows.
    for (const char* n :
         {"E1_ccBox", "E8_ChBox", "E9_ccBox", "E4_ccBox_3", "E9_ChBox_2", "S2_ccBox_3",
          "E9_ccBox_3", "S2_ChBox_5", "ZunicChBox", "ZunicKnob_ccBox_5", "ZunicFader_ccBox_8"}) {
        QWidget* box = form.find(n);
        box->ensurePolished();  // faces come with the style, on first show
        QCOMPARE(box->font().family(), QString("Times New Roman"));
        QCOMPARE(box->font().pointSize(), 10);
        QCOMPARE(box->font().weight(), int(QFont::Normal));
    }
    for (const char* n :
         {"S2_ccBox", "S2_ccBox_2", "CC_ChBox_6", "Z1_ccBox", "P1_noteBox", "ZunicSolo_typeBox"}) {
        QWidget* box = form.find(n);
        box->ensurePolished();
        // The form's font may not be installed where the tests run. Both sides are therefore
        // resolved to the family that is really used, and those are compared.
        QCOMPARE(QFontInfo(box->font()).family(), QFontInfo(tovrel::formFont()).family());
        QCOMPARE(box->font().weight(), int(QFont::Normal));
    }

    // Colours as drawn: dark backgrounds, white group boxes, white titles, black row labels.
    auto pixel = [](QWidget* w, QPoint at) { return w->grab().toImage().pixelColor(at); };
    const QColor dark(29, 30, 34);
    // The first widget found inside a page is its background, and the point (2, 2) lies in a
    // corner that no group box covers.
    for (int page = 0; page < form.tab->count(); ++page)
        QVERIFY2(pixel(form.tab->widget(page)->findChildren<QWidget*>().first(), {2, 2}) == dark,
                 qPrintable(form.tab->widget(page)->objectName()));
    QCOMPARE(pixel(form.find("blackLayer2_12"), {2, 2}), dark);
    QCOMPARE(pixel(form.find("backLayer3_2"), {2, 300}), dark);
    QCOMPARE(pixel(form.find("layerZunicK_4"), {20, 35}), QColor(Qt::white));
    QCOMPARE(pixel(form.find("layerP7CC"), {6, 50}), QColor(Qt::white));
    for (const char* n : {"layerE3_title", "layerP2_title", "layerP9CC_title", "stripNumber_6"}) {
        QWidget* l = form.find(n);
        l->ensurePolished();
        QCOMPARE(l->palette().color(QPalette::WindowText), QColor(255, 255, 255));
    }
    QWidget* rowLabel = form.find("E3_ChBox_label");
    rowLabel->ensurePolished();
    // Only near black is asked for, as the exact text colour of a row label may come from the
    // style.
    QVERIFY(rowLabel->palette().color(QPalette::WindowText).lightness() < 60);

    // Frames: dark and borderless, with a yellow border while checked.
    for (const QString& n : kFrames + QStringList{"btnLayer_S1_5"}) {
        auto* b = form.find<QPushButton>(n);
        QVERIFY(b->isCheckable());
        // The middle of the left side, where the border is drawn: it shows the dark face while the
        // frame is unchecked and the yellow once it is checked.
        const QPoint edge(0, b->height() / 2);
        QCOMPARE(pixel(b, edge), dark);
        b->setChecked(true);
        const QColor c = pixel(b, edge);
        // A range instead of one colour, because the border is shaded. Red and green must be
        // strong and blue weak, which rules out white as well.
        QVERIFY2(c.red() > 200 && c.green() > 200 && c.blue() < 160, qPrintable(n));  // yellow, lit
        b->setChecked(false);
    }
    QCOMPARE(form.find<QLabel>("typeLabelP3")->text(), QString("Type"));
    QCOMPARE(form.find<QLabel>("typeLabelP2_2")->text(), QString("Type"));
    QCOMPARE(form.find<QLabel>("P4_4_noteBox_2_label")->text(), QString("CC:"));
    QCOMPARE(form.find<QLabel>("layerZunicF2_title")->text(), QString("F2"));

    // Keys: white and black in every palette group; a black key lies above its neighbours.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        QCOMPARE(form.find("Key3C")->palette().color(group, QPalette::Button), QColor(Qt::white));
        QCOMPARE(form.find("Key3A_4")->palette().color(group, QPalette::Button), QColor(Qt::black));
    }
    for (const char* black : {"Key31", "Key46", "Key36_4", "Key3A_3"}) {
        QWidget* key = form.find(black);
        // Both points lie over a neighbour. For Key31 at x 58 they are 60, still within Key30, and
        // 82, within Key32. A black key lying below a white one would lose at least one of them.
        for (QPoint at : {QPoint(2, 60), QPoint(key->width() - 3, 60)})
            QCOMPARE(key->parentWidget()->childAt(key->pos() + at), key);
    }
    // Controls lie above their frames.
    QWidget* p3 = form.find("P3");
    // childAt returns the topmost widget, so a frame raised above its pads would be found here in
    // place of the pad.
    QCOMPARE(p3->parentWidget()->childAt(p3->geometry().center()), p3);

    // Icons from the resources, at their sizes.
    QCOMPARE(QImage(":/Resources/REWicon.png").size(), QSize(640, 400));
    QCOMPARE(QImage(":/Resources/playrecordicon.png").size(), QSize(640, 400));
    QCOMPARE(QImage(":/Resources/soundiconblack.png").size(), QSize(148, 110));
    auto* rec = form.find<QPushButton>("Btn_Rec_2");
    QVERIFY(!rec->icon().isNull());
    QCOMPARE(rec->iconSize(), QSize(25, 25));
    QCOMPARE(form.find<QPushButton>("btnSound7")->iconSize(), QSize(20, 20));
    QVERIFY(!form.find<QPushButton>("btnSound7")->icon().isNull());
}

void FormTest::pageSlots_data() {
    QTest::addColumn<QString>("slot");
    QTest::addColumn<bool>("padCC");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("checked");     // empty: none
    QTest::addColumn<QList<int>>("cleared");  // pictures whose other frames it clears
    // The Orlek's page clears the frames of the Quibo along with its own. The slots of the other
    // models leave foreign pictures alone.
    const QList<int> q = {0}, o = {0, 1}, t = {2}, z = {3};
    QTest::newRow("En") << "ChangePage_En" << true << 0 << "BtnLayer_En" << q;
    QTest::newRow("Fn") << "ChangePage_Fn" << true << 1 << "btnLayer_Fn" << q;
    QTest::newRow("Pn") << "ChangePage_Pn" << true << 3 << "BtnLayer_Pn" << q;
    QTest::newRow("Pn_CC") << "ChangePage_Pn_CC" << true << 6 << "BtnLayer_Pn" << q;
    QTest::newRow("S1") << "ChangePage_S1" << true << 5 << "btnLayer_S1" << q;
    QTest::newRow("Zoudai") << "ChangePage_Zoudai" << true << 4 << "btnLayer_Zoudai" << q;
    QTest::newRow("orlek") << "ChangePage_orlek" << true << 2 << "" << o;
    QTest::newRow("TesmarEn") << "ChangePage_TesmarEn" << true << 7 << "BtnLayer_En_2" << t;
    // The same slot appears here with page 10 and further down with page 8. The only difference is
    // padCC.
    QTest::newRow("TesmarPn1 CC") << "ChangePage_TesmarPn1" << true << 10 << "BtnLayer_Pn_4" << t;
    QTest::newRow("TesmarPn2 CC") << "ChangePage_TesmarPn2" << true << 11 << "BtnLayer_Pn_5" << t;
    QTest::newRow("TesmarPn1 note") << "ChangePage_TesmarPn1" << false << 8 << "BtnLayer_Pn_4" << t;
    QTest::newRow("TesmarPn2 note") << "ChangePage_TesmarPn2" << false << 9 << "BtnLayer_Pn_5" << t;
    QTest::newRow("TesmarTransport")
        << "ChangePage_TesmarTransport" << true << 12 << "btnLayer_Zoudai_2" << t;
    QTest::newRow("TesmarS1") << "ChangePage_TesmarS1" << true << 13 << "btnLayer_Fn_2" << t;
    // Strip k has page 13 + k and frame 12 + k, so strip 1 opens page 14 and keeps "btnLayer_S1_8"
    // and strip 8 opens page 21 and keeps "btnLayer_S1_16".
    for (int k = 1; k <= 8; ++k)
        QTest::addRow("Zunic%d", k) << QStringLiteral("ChangePage_Zunic%1").arg(k) << true << 13 + k
                                    << kFrames[12 + k] << z;
    QTest::newRow("ZunicFn") << "ChangePage_ZunicFn" << true << 22 << "btnLayer_Fn_4" << z;
    QTest::newRow("Zunic_Center") << "ChangePage_Zunic_Center" << true << 23 << "btnLayer_Fn_3"
                                  << z;
    QTest::newRow("Zunic_Transport")
        << "ChangePage_Zunic_Transport" << true << 24 << "btnLayer_Zoudai_3" << z;
}

void FormTest::pageSlots() {
    QFETCH(QString, slot);
    QFETCH(bool, padCC);
    QFETCH(int, page);
    QFETCH(QString, checked);
    QFETCH(QList<int>, cleared);
    Form& form = bound();
    // Must be set before the slot is called, since the slot reads it to choose the page.
    form.tab->padCCPages = padCC;
    form.setAllFrames(true);  // the slot's own frame too: it stays checked
    // The slot is called by its name and runs at once. invokeMethod returns false if there is no
    // such slot, so a renamed one fails here.
    QVERIFY(QMetaObject::invokeMethod(form.tab, qPrintable(slot)));
    QCOMPARE(form.tab->currentIndex(), page);
    for (int i = 0; i < kFrames.size(); ++i) {
        // A frame stays checked if it is the slot's own or on a picture the slot does not clear.
        // For ChangePage_En frame 1 stays as its own, 0 and 2 to 4 are cleared, and 5 to 21 stay.
        const bool expected = kFrames[i] == checked || !cleared.contains(pictureOf(i));
        QVERIFY2(form.frame(i)->isChecked() == expected, qPrintable(kFrames[i]));
    }
}

void FormTest::bindings_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("frame");  // the frame left checked; empty: none
    auto add = [](const QStringList& controls, int page, const QString& frame) {
        for (const QString& c : controls) QTest::newRow(qPrintable(c)) << c << page << frame;
    };
    add(QStringList{"BtnLayer_En"} + series("E%1", 1, 8), 0, "BtnLayer_En");
    add({"btnLayer_Fn", "E9"}, 1, "btnLayer_Fn");
    add({"BtnLayer_Pn", "P1", "P2", "P3", "P4"}, 3, "BtnLayer_Pn");
    add({"btnLayer_Zoudai", "Btn_Rew", "Btn_FF", "Btn_Play", "Btn_Stop", "Btn_Rec"}, 4,
        "btnLayer_Zoudai");
    add({"btnLayer_S1", "Slider_Mod"}, 5, "btnLayer_S1");
    // No frame is left checked for the Orlek, not even the one that was clicked, so the expected
    // name is empty.
    add({"btnLayer_orlek", "Btn_OctMinus_2", "Btn_OctPlus_2", "Btn_Preset_2", "Btn_Sustain_2",
         "Btn_CC_2", "dataSlider"},
        2, "");
    add(QStringList{"BtnLayer_En_2"} + series("E%1_2", 1, 6), 7, "BtnLayer_En_2");
    // The pads are expected on the controller pages, because the test sets padCCPages before it
    // operates them.
    add({"BtnLayer_Pn_4", "P1_4", "P2_4", "P3_4", "P4_4", "P5"}, 10, "BtnLayer_Pn_4");
    add(QStringList{"BtnLayer_Pn_5"} + series("P%1", 6, 13), 11, "BtnLayer_Pn_5");
    add({"btnLayer_Fn_2", "E9_2", "horizontalSlider"}, 13, "btnLayer_Fn_2");
    add({"btnLayer_Zoudai_2", "Btn_Play_2", "Btn_Stop_2"}, 12, "btnLayer_Zoudai_2");
    add({"btnLayer_Zoudai_3", "Btn_Rew_2", "Btn_FF_2", "Btn_Play_3", "Btn_Stop_3", "Btn_Rec_2"}, 24,
        "btnLayer_Zoudai_3");
    add({"btnLayer_Fn_3", "Btn_Ch_minus", "Btn_Ch_plus", "E9_4", "horizontalSlider_2"}, 23,
        "btnLayer_Fn_3");
    for (int k = 1; k <= 8; ++k) {
        // The buttons append the number directly, as in btnShift2, and leave it out for strip 1.
        // The dials are numbered from 1 on, and the sliders follow stripName.
        const QString n = k == 1 ? QString() : QString::number(k);
        add({kFrames[12 + k], "btnShift" + n, "btnSound" + n, QStringLiteral("ZunicE%1").arg(k),
             stripName("verticalSlider", k)},
            13 + k, kFrames[12 + k]);
    }
    add({"btnLayer_Fn_4", "Btn_F1", "Btn_F2", "Btn_F3", "Btn_F4", "Btn_F5"}, 22, "btnLayer_Fn_4");
}

void FormTest::bindings() {
    QFETCH(QString, control);
    QFETCH(int, page);
    QFETCH(QString, frame);
    Form& form = bound();
    form.tab->padCCPages = true;
    // Starts on a page other than the expected one, so that a control that does nothing cannot
    // pass: page 12, or page 0 where 12 is the goal.
    form.tab->setCurrentIndex(page == 12 ? 0 : 12);
    // With all frames off, the one that is on afterwards can only come from the control, and any
    // further one is a mistake.
    form.setAllFrames(false);
    QWidget* w = form.find(control);
    QVERIFY(w);
    operate(form, w);
    QCOMPARE(form.tab->currentIndex(), page);
    for (int i = 0; i < kFrames.size(); ++i)
        QVERIFY2(form.frame(i)->isChecked() == (kFrames[i] == frame), qPrintable(kFrames[i]));
    // Clicking an already highlighted frame keeps it highlighted.
    if (control == frame) {
        // A checkable button switches itself off on the second click, so the binding has to check
        // it again.
        operate(form, w);
        QVERIFY(form.frame(kFrames.indexOf(frame))->isChecked());
        QCOMPARE(form.tab->currentIndex(), page);
    }
    // These controls only change the page. The bank hook belongs to the bank box, and a call from
    // here would switch the pads' bank unasked.
    QVERIFY(form.banks.isEmpty());
}

void FormTest::padBankBox() {
    Form form;
    auto* bank = form.find<QComboBox>("PadBankBox");
    bank->addItems({"Note A", "Note B", "CC A", "CC B"});  // the row binding fills it
    // Filling the empty box already makes its first entry current, which may have run the hook.
    // The records are cleared so that only the change below counts.
    form.banks.clear();
    form.pageAtBank.clear();
    form.tab->setCurrentIndex(0);
    // Index 2 is "CC A", yet page 3 is expected and not the pads' controller page 6: the box opens
    // the same page for every bank, and the hook here does no more than record.
    bank->setCurrentIndex(2);
    QCOMPARE(form.banks, QVector<int>{2});
    QCOMPARE(form.pageAtBank, QVector<int>{3});  // the page slot ran first
    QCOMPARE(form.tab->currentIndex(), 3);
    QVERIFY(form.find<QPushButton>("BtnLayer_Pn")->isChecked());

    // Without a hook the box still opens the pad page.
    Form plain(false);
    plain.tab->padCCPages = true;
    // The hook is an optional argument, and the box must cope without one.
    tovrel::bindPanels(plain.stack, plain.tab);
    plain.find<QComboBox>("PadBankBox")->addItems({"Note A", "Note B"});
    plain.find<QComboBox>("PadBankBox")->setCurrentIndex(1);
    QCOMPARE(plain.tab->currentIndex(), 3);
}

void FormTest::unbound_data() {
    // Controls that have no page of their own: a sample of the keys of both keyboards, and the
    // dial and modulation slider of the Orlek.
    QTest::addColumn<QString>("control");
    for (const char* c : {"Key30", "Key3D", "Key48", "Key35_4", "Key3B_4", "Key30_3", "Key48_3",
                          "E9_3", "Slider_Mod_3"})
        QTest::newRow(c) << QString(c);
}

void FormTest::unbound() {
    QFETCH(QString, control);
    Form& form = bound();
    // Puts the form in a state that any stray binding would disturb: a Tesmar page is open, and a
    // frame is lit on the Tesmar and another on the Quibo.
    form.tab->ChangePage_TesmarS1();
    form.frame(1)->setChecked(true);  // a Quibo frame as well
    // Taken after the preparation and just before the press, so that every difference comes from
    // the control itself.
    const QVector<bool> before = form.checkedStates();
    operate(form, form.find(control));
    QCOMPARE(form.tab->currentIndex(), 13);
    QCOMPARE(form.checkedStates(), before);
    // This frame is not part of kFrames, so checkedStates does not cover it and it has to be
    // looked at separately.
    QVERIFY(!form.find<QPushButton>("btnLayer_S1_5")->isChecked());
}

void FormTest::orlekModulationFrame() {
    Form form;
    form.tab->ChangePage_orlek();
    const QVector<bool> before = form.checkedStates();
    auto* frame = form.find<QPushButton>("btnLayer_S1_5");
    operate(form, frame);
    // The frame belongs to no group and opens no page. It behaves as a plain toggle, on with the
    // first click and off with the second, where a grouped frame would stay lit.
    QVERIFY(frame->isChecked());
    operate(form, frame);
    QVERIFY(!frame->isChecked());
    QCOMPARE(form.tab->currentIndex(), 2);
    QCOMPARE(form.checkedStates(), before);
}

void FormTest::showModel_data() {
    QTest::addColumn<int>("panel");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("frame");
    QTest::newRow("Quibo") << 0 << 0 << "BtnLayer_En";
    QTest::newRow("Orlek") << 1 << 2 << "";
    QTest::newRow("Tesmar") << 2 << 7 << "BtnLayer_En_2";
    QTest::newRow("Zunic") << 3 << 14 << "btnLayer_S1_8";
}

void FormTest::showModel() {
    QFETCH(int, panel);
    QFETCH(int, page);
    QFETCH(QString, frame);
    Form& form = bound();
    // Begins on page 24, which is no model's first page, so each row has to change the page to
    // pass.
    form.tab->ChangePage_Zunic_Transport();
    form.stack->setCurrentIndex(3);
    form.frame(0)->setChecked(true);  // btnLayer_S1: cleared by the Quibo and Orlek first pages
    form.frame(7)->setChecked(true);  // BtnLayer_Pn_4: cleared by the Tesmar first page
    tovrel::showModel(form.stack, form.tab, tovrel::PanelIndex(panel));
    QCOMPARE(form.stack->currentIndex(), panel);
    QCOMPARE(form.tab->currentIndex(), page);
    for (int i = 0; i < kFrames.size(); ++i) {
        // Only the frames of the model shown are checked. The Orlek also covers those of the
        // Quibo, since its first page clears them too.
        if (pictureOf(i) != panel && !(panel == 1 && pictureOf(i) == 0)) continue;
        QVERIFY2(form.frame(i)->isChecked() == (kFrames[i] == frame), qPrintable(kFrames[i]));
    }
}

void FormTest::comboBoxReemits() {
    customComboBox box;
    QCOMPARE(box.savedNote, 0);
    QCOMPARE(box.savedCC, 0);
    QVERIFY(box.guiItem == nullptr);
    // A typed connect needs the complete row class; the box itself only forwards the pointer.
    Recorder rec;
    // Connected through meta-objects, because a connect by member pointers would need the complete
    // row class. The slot is found by its signature at run time, so a misspelt one makes connect
    // return false.
    QVERIFY(connect(&box, QMetaMethod::fromSignal(&customComboBox::IndexChanged), &rec,
                    rec.metaObject()->method(rec.metaObject()->indexOfSlot("record(int,item*)"))));
    const QList<int>& indexes = rec.indexes;
    const QList<const void*>& rows = rec.rows;
    box.addItems({"Note", "Control"});  // the first entry becomes current
    box.setCurrentIndex(1);
    int anchor = 0;
    // Any address will do as a stand-alone token. The box hands it on without looking inside, and
    // it must not be dereferenced.
    auto* row = reinterpret_cast<item*>(&anchor);  // the box only carries the pointer
    // Set after two signals have gone out, so the record shows both cases: a null row before this
    // line and the given row after it.
    box.guiItem = row;
    box.setCurrentIndex(0);
    box.setCurrentIndex(0);  // no change, no signal
    // Emptying the box leaves no current entry, which is reported as index -1, with the row still
    // attached.
    box.clear();
    // In order: 0 from filling the box, 1 from choosing the second entry, 0 from going back,
    // nothing for the repeated choice, and -1 from emptying it.
    QCOMPARE(indexes, (QList<int>{0, 1, 0, -1}));
    QCOMPARE(rows, (QList<const void*>{nullptr, nullptr, row, row}));
}

void FormTest::logo() {
    static const char* const pictures[] = {"backLayer3", "backLayer3_2", "backLayer3_3",
                                           "backLayer3_4"};
    // Whether the logo area of a picture shows anything but the dark face.
    auto logoShown = [](QWidget* background) {
        // The rectangle is that of the widget in the picture's top left corner, so controls
        // elsewhere on the picture cannot be mistaken for the logo.
        const QImage img = background->grab(QRect(22, 6, 157, 51)).toImage();
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, y) != QColor(29, 30, 34)) return true;
        return false;
    };
    // The name is relative, so the file is looked for in the current folder. Checked first,
    // because a missing file would otherwise look like a drawing fault.
    QVERIFY2(QFile::exists("logo.bmp"), "the logo lies in the program folder");
    {
        Form form;
        for (const char* n : pictures) QVERIFY2(logoShown(form.find(n)), n);
    }
    // Without the file the areas stay dark and nothing is reported.
    static QStringList messages;
    const QString here = QDir::currentPath();
    QTemporaryDir empty;
    // In an empty folder the relative name finds nothing. The form is built after this step, so it
    // meets the missing file.
    QVERIFY(QDir::setCurrent(empty.path()));
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& m) { messages << m; });
    {
        Form form;
        for (const char* n : pictures) QVERIFY2(!logoShown(form.find(n)), n);
    }
    // Put back once the form is gone, so that messages from building, drawing and deleting it are
    // all collected.
    qInstallMessageHandler(previous);
    // The folder is shared by the whole process and is restored before the temporary one is
    // deleted.
    QDir::setCurrent(here);
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
}

// Creates the application object that widgets need and runs the private slots as tests. The moc
// file included after it is required because classes with Q_OBJECT are defined in a source file.
QTEST_MAIN(FormTest)
#include "FormTest.moc"

// Renders the editor's form to PNG files so that anyone can look at it without a display:
// for each model the window area with its panel picture and first page, and every editing page.
// Usage: tovrel-render-ui OUTPUT_FOLDER (run it in the program folder so that logo.bmp is found).
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QStackedWidget>

#include "Pages.h"
#include "Panels.h"
#include "customTab.h"

namespace {
// Sample entries, so that the pictures show boxes as they look once the rows have filled them.
void fillSamples(QWidget* root) {
    for (QComboBox* box : root->findChildren<QComboBox*>()) {
        const QString n = box->objectName();
        if (n == "PadBankBox")
            box->addItems({"Note A", "Note B", "CC A", "CC B"});
        else if (n.contains("ChBox"))
            box->addItem("Ch1");
        else if (n.contains("modeBox"))
            box->addItem("toggle");
        else if (n.contains("ypeBox"))
            box->addItem("Note");
        else if (n.contains("noteBox") && !n.contains("Tesmar"))
            box->addItem("60  C 4");
        else
            box->addItem("7  Volume");
    }
}
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out = argc > 1 ? argv[1] : QStringLiteral(".");
    QDir().mkpath(out);

    // The window's central area, laid out as the main window lays it out.
    QWidget central;
    central.setFixedSize(897, 641);
    auto* tab = new customTab(&central);
    tab->setObjectName("tabWidget");
    tab->setGeometry(-2, -16, 903, 289);
    auto* stack = new QStackedWidget(&central);
    stack->setObjectName("stackedWidget");
    stack->setGeometry(0, 272, 895, 369);
    tovrel::buildPages(tab);
    tovrel::buildPanels(stack);
    tab->padCCPages = true;
    tovrel::bindPanels(stack, tab);
    tovrel::registerGroupButtons(stack, tab);
    fillSamples(&central);
    central.show();

    static const char* const models[] = {"Quibo", "Orlek", "Tesmar", "Zunic"};
    for (int m = 0; m < 4; ++m) {
        tovrel::showModel(stack, tab, tovrel::PanelIndex(m));
        app.processEvents();
        central.grab().save(QStringLiteral("%1/model-%2.png").arg(out, models[m]));
    }
    for (int page = 0; page < tab->count(); ++page) {
        tab->setCurrentIndex(page);
        app.processEvents();
        tab->currentWidget()->grab().save(QStringLiteral("%1/page-%2-%3.png")
                                              .arg(out)
                                              .arg(page, 2, 10, QChar('0'))
                                              .arg(tab->currentWidget()->objectName()));
    }
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the editor's form to PNG files so that anyone can look at it without a display:
// for each model the window area with its panel picture and first page, and every editing page,
// with the boxes filled as the editor fills them.
// Usage: tovrel-render-ui OUTPUT_FOLDER (run it in the program folder so that logo.bmp is found).
#include <QApplication>
#include <QDir>
#include <QStackedWidget>

#include "core/link/midiMethodClass.h"
#include "editor/TovrelMiniEditor.h"
#include "editor/ui/ModelSelection.h"
#include "editor/ui/Panels.h"
#include "editor/ui/RowSets.h"
#include "editor/ui/UserPrompts.h"
#include "editor/ui/customTab.h"
#include "midi/Clock.h"
#include "midi/VirtualMidiBus.h"

namespace {
// No dialog is ever shown: the window is drawn, not used.
class NoPrompts : public tovrel::UserPrompts {
public:
    void information(const QString&, const QString&) override {}
    std::optional<QString> chooseItem(QWidget*, const QString&, const QString&, const QStringList&,
                                      int) override {
        return std::nullopt;
    }
};
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    QApplication app(argc, argv);
    const QString out = argc > 1 ? argv[1] : QStringLiteral(".");
    QDir().mkpath(out);

    // The editor's main window with its rows bound, on an in-memory bus with nothing on it.
    tovrel::midi::VirtualClock clock;
    tovrel::midi::VirtualMidiBus bus(clock);
    midiMethodClass link(bus, clock);
    tovrel::EditorSession session;
    tovrel::RowSets rows;
    NoPrompts prompts;
    TovrelMiniEditor window(link, session, rows, prompts);
    customTab* tab = window.ui.tabWidget;
    QStackedWidget* stack = window.ui.stackedWidget;
    QWidget& central = *window.ui.centralWidget;
    window.show();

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

// SPDX-License-Identifier: GPL-3.0-or-later
// The window's editing tools: the page history with the Edit menu, the touch search and the
// MIDI monitor with the View menu. Kept apart from the window's commands, which reach them
// only through the page history's steps.
#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>

#include "core/preset/PresetTransfer.h"
#include "desktop/Desktop.h"
#include "editor/EditCommands.h"
#include "editor/MidiMonitor.h"
#include "editor/TouchFinder.h"
#include "editor/TovrelMiniEditor.h"
#include "editor/ui/PageHistory.h"
#include "editor/ui/PageRows.h"
#include "editor/ui/UserPrompts.h"
#include "editor/ui/customTab.h"

namespace {
// The editor's group in the user's settings (dialog folder).
const QString kProgram = QStringLiteral("editor");
}  // namespace

void TovrelMiniEditor::addEditing() {
    history_ = new tovrel::PageHistory(rows_, ui.tabWidget, this);
    history_->shownModelOf = [this] { return pageModel(); };
    // What Undo or Redo changes in a box is shown on that box's page.
    history_->reveal = [this](QComboBox* box) {
        const int page = tovrel::pageOf(box, ui.tabWidget);
        if (page >= 0 && page != ui.tabWidget->currentIndex()) ui.tabWidget->showPage(page);
    };
    connect(history_, &tovrel::PageHistory::changed, this, &TovrelMiniEditor::updatePageModified);
    edits_ = new tovrel::EditCommands(
        {rows_, ui.tabWidget, *history_, prompts_, this, [this] { return pageModel(); },
         [this] { return busy_; }, [this](const QString& text) { showStatus(text); }},
        this);
    ui.menuEdit = new QMenu(tr("Edit"), ui.menuBar);
    ui.menuEdit->setObjectName(QStringLiteral("menuEdit"));
    edits_->fillMenu(ui.menuEdit);
    ui.menuBar->insertMenu(ui.menuFirmware->menuAction(), ui.menuEdit);

    touch_ = new tovrel::TouchFinder(
        {rows_, ui.tabWidget,
         [this]() -> std::optional<tovrel::preset::Model> {
             // Never while a command runs, and only for the page of the connected model.
             if (busy_ || link_.linkReady() != 1) return std::nullopt;
             const auto ready =
                 tovrel::preset::readyModel(link_.deviceCode(), session_.selectedModel);
             return ready && ready == pageModel() ? ready : std::nullopt;
         },
         [this](int bank) { SelActiveBank_Pn(bank); }, [this](const QString& t) { showStatus(t); }},
        this);
    connect(&link_, &midiMethodClass::getMidiData, touch_, &tovrel::TouchFinder::heard,
            Qt::QueuedConnection);
    ui.actionFindTouched = new QAction(tr("Find touched controls"), this);
    ui.actionFindTouched->setObjectName(QStringLiteral("actionFindTouched"));
    ui.actionFindTouched->setCheckable(true);
    ui.actionFindTouched->setChecked(touch_->isEnabled());
    connect(ui.actionFindTouched, &QAction::toggled, touch_, &tovrel::TouchFinder::setEnabled);
    ui.menuView = new QMenu(tr("View"), ui.menuBar);
    ui.menuView->setObjectName(QStringLiteral("menuView"));
    ui.menuView->addAction(ui.actionFindTouched);
    ui.actionMidiMonitor = new QAction(tr("MIDI monitor..."), this);
    ui.actionMidiMonitor->setObjectName(QStringLiteral("actionMidiMonitor"));
    ui.actionMidiMonitor->setEnabled(false);
    connect(ui.actionMidiMonitor, &QAction::triggered, this, &TovrelMiniEditor::showMidiMonitor);
    ui.menuView->addAction(ui.actionMidiMonitor);
    ui.menuBar->insertMenu(ui.menuFirmware->menuAction(), ui.menuView);
}

void TovrelMiniEditor::setMessageLog(tovrel::midi::MessageLog* log) {
    messageLog_ = log;
    ui.actionMidiMonitor->setEnabled(log != nullptr);
}

void TovrelMiniEditor::showMidiMonitor() {
    if (!messageLog_) return;
    if (!monitor_) {
        monitor_ = new tovrel::MidiMonitor(*messageLog_, this);
        monitor_->saveFileName = [this](const QString& title, const QString& filter) {
            const QString path =
                prompts_.saveFileName(monitor_, title, tovrel::dialogFolder(kProgram), filter);
            if (!path.isEmpty()) tovrel::rememberDialogFolder(kProgram, path);
            return path;
        };
        monitor_->inform = [this](const QString& title, const QString& text) {
            prompts_.information(title, text);
        };
    }
    monitor_->show();
    monitor_->raise();
    monitor_->activateWindow();
}


// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/TovrelMiniEditor.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>

#include "common/Version.h"
#include "core/models/Vocabularies.h"
#include "core/preset/BackupFile.h"
#include "core/preset/PresetLayouts.h"
#include "core/preset/PresetText.h"
#include "core/preset/SafetyBackup.h"
#include "desktop/Desktop.h"
#include "editor/ControllerWatch.h"
#include "editor/library/EditorLibrary.h"
#include "editor/library/LibraryWindow.h"
#include "editor/ui/BusyRunner.h"
#include "editor/ui/PageHistory.h"
#include "editor/ui/Pages.h"
#include "editor/ui/Panels.h"
#include "editor/ui/RowBinding.h"
#include "editor/ui/RowSets.h"
#include "editor/ui/UserPrompts.h"
#include "editor/ui/customComboBox.h"
#include "editor/ui/customTab.h"
#include "midi/Trace.h"

namespace {
// The editor's group in the user's settings (dialog folder, window place).
const QString kProgram = QStringLiteral("editor");

// The updater is looked up beside the running executable, not in the working directory, so it is
// found wherever the editor was started from. Only the file name differs between platforms.
// Nothing checks here that the file exists; a missing program shows up when firmwareSlot tries to
// start it.
QString defaultUpdaterProgram() {
#ifdef Q_OS_WIN
    const char* name = "Skelda.exe";
#else
    const char* name = "Skelda";
#endif
    return QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(name));
}

using tovrel::library::Origin;

// The controller the link is connected to, as the library names where a preset went.
tovrel::library::Where onController(midiMethodClass& link, tovrel::Model model, int presetItem,
                                    const QString& file = QString()) {
    // presetItem is the number as the user sees it, counted from 1, so callers that hold a
    // protocol number pass number + 1. A backup of several presets passes -1 because no single
    // preset fits. The port stays empty when the link reports no connected controller.
    tovrel::library::Where w{tovrel::preset::modelText(model), QString(), presetItem, file};
    if (const auto found = link.connectedController())
        w.port = QString::fromStdString(found->inputName);
    return w;
}
}  // namespace

// The order of the calls matters. The widgets must exist before rows are bound to them, and the
// boxes are watched for edits only in connectActions, after the setup has filled them.
// markPageClean comes last so that the values left by the setup become the state later edits are
// measured against.
TovrelMiniEditor::TovrelMiniEditor(midiMethodClass& link, tovrel::EditorSession& session,
                                   tovrel::RowSets& rows, tovrel::UserPrompts& prompts,
                                   QWidget* parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags),
      link_(link),
      session_(session),
      rows_(rows),
      prompts_(prompts),
      updaterProgram_(defaultUpdaterProgram()) {
    // An index at or past the number of panels leaves the shown panel as it is.
    showPanel = [this](int panel) {
        if (panel < ui.stackedWidget->count()) ui.stackedWidget->setCurrentIndex(panel);
    };
    showFirstPage = [this](const tovrel::models::Descriptor& model) {
        tovrel::showModel(ui.stackedWidget, ui.tabWidget, tovrel::panelOf(model.model));
    };
    watch_ = new tovrel::ControllerWatch(link_, prompts_, this);
    // busy_ covers running commands. The modal check covers the time a slot waits for an answer in
    // a dialog, for example in choosePreset, when busy_ is still false but the slot has already
    // settled on a model.
    watch_->mayConnect = [this] { return !busy_ && !QApplication::activeModalWidget(); };
    connect(watch_, &tovrel::ControllerWatch::controllerLeft, this,
            &TovrelMiniEditor::controllerLeft);
    connect(watch_, &tovrel::ControllerWatch::portsAppeared, this,
            &TovrelMiniEditor::connectAppeared);
    library_ = new tovrel::EditorLibrary(this);
    library_->say = [this](const QString& text) { showStatus(text); };
    buildForm();
    initEditor();
    addEditing();
    connectActions();
    showPanel(0);
    markPageClean();
}

// Transfers take their delay from progressDelayMs_ and detection takes its own from the watch, so
// both have to be set for the two kinds of progress display to behave alike.
void TovrelMiniEditor::setProgressDelayMs(int ms) {
    progressDelayMs_ = ms;
    watch_->setProgressDelayMs(ms);
}

// Called while a command may still be on the stack, so it shows no dialog itself. It leaves a flag
// that runTransfer turns into a message once the job has returned. A flag set during a detection
// does not carry over, because runTransfer clears it before it starts a job.
void TovrelMiniEditor::controllerLeft(const QString& model) {
    if (busy_) {
        // A transfer under way stops at its next step instead of waiting for an answer.
        leftDuringCommand_ = true;
        transfer_.cancel();
    }
    tovrel::midi::traceStep("port", [&] {
        return "controller gone: " + model.toStdString() + (busy_ ? ", command stopped" : "");
    });
    showStatus(tr("%1 disconnected").arg(model));
}

// Takes up a controller that was plugged in while the editor runs. Unlike StatusInit it stays
// quiet when nothing usable answers, since the user did not ask for a connection.
void TovrelMiniEditor::connectAppeared() {
    const QString wrong = QString::fromLatin1(tovrel::kWrongDevice);
    const tovrel::models::Descriptor* chosen = tovrel::modelOf(session_.selectedModel);
    // After another model was found, the selection holds the wrong-device text instead of a model
    // name. The page still knows which model it shows, so that model is the one to look for; this
    // lets the editor recover when the right controller is plugged in.
    if (!chosen && session_.selectedModel == wrong && pageModel_)
        chosen = &tovrel::models::describe(*pageModel_);
    if (!chosen) return;  // no model chosen yet: nothing to compare with
    const QString model = QString::fromLatin1(chosen->text);
    // A controller just plugged in may take a moment before it answers.
    detect(model, false, 3);
    // detect returns nothing; its outcome is read from the link, as the device code and the ready
    // state.
    const tovrel::models::Descriptor* found = tovrel::models::byCode(link_.deviceCode());
    if (link_.linkReady() != 1 || !found) return;
    const QString name = QString::fromLatin1(found->text);
    if (name == model) {
        // Puts the model name back where the wrong-device text may have stood, so that readyModel
        // and StatusInit see a real choice again.
        session_.selectedModel = model;
        showStatus(tr("%1 connected.").arg(name));
        return;
    }
    otherModelConnected(name);
    showStatus(tr("Connect Error"));
}

// The link is only referenced, not owned, so the state it holds has to be reset by hand when the
// window goes.
TovrelMiniEditor::~TovrelMiniEditor() {
    link_.setLinkState(LinkState::NotReady);
}

void TovrelMiniEditor::buildForm() {
    if (objectName().isEmpty()) setObjectName(QStringLiteral("Quibo_TestClass"));
    resize(897, 683);
    setMaximumSize(897, 698);
    setWindowTitle(tr("Tovrel Mini Editor"));

    auto action = [this](QAction*& slot, const char* name, const char* text) {
        slot = new QAction(this);
        slot->setObjectName(QString::fromLatin1(name));
        slot->setText(tr(text));
    };
    action(ui.actionSelect_Device_2, "actionSelect_Device_2", "Select Device");
    action(ui.actionReConnect, "actionReConnect", "Reconnect");
    action(ui.actionUpload, "actionUpload", "Upload from Device");
    action(ui.actionDownLoad, "actionDownLoad", "Download to Device");
    action(ui.actionSave_to_file, "actionSave_to_file", "Save to file");
    action(ui.actionLoad_from_file, "actionLoad_from_file", "Load from file");
    action(ui.actionUpgrad_Firmware, "actionUpgrad_Firmware", "Upgrade Firmware");
    action(ui.actionExport_preset, "actionExport_preset", "Export preset...");
    action(ui.actionImport_preset, "actionImport_preset", "Import preset...");
    action(ui.actionCompare, "actionCompare", "Compare with controller...");
    action(ui.actionExport_sheet, "actionExport_sheet", "Export sheet...");
    action(ui.actionPrint, "actionPrint", "Print...");
    ui.actionPrint->setShortcut(QKeySequence::Print);
    action(ui.actionLibrary, "actionLibrary", "Library...");
    ui.actionLibrary->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    action(ui.actionQuit, "actionQuit", "Quit");
    action(ui.actionAbout, "actionAbout", "About TovrelMiniEditor");
    ui.actionAbout->setMenuRole(QAction::AboutRole);
    ui.actionImport_preset->setShortcut(QKeySequence::Open);
    ui.actionExport_preset->setShortcut(QKeySequence::Save);
    ui.actionQuit->setShortcut(QKeySequence::Quit);
    ui.actionQuit->setMenuRole(QAction::QuitRole);

    ui.centralWidget = new QWidget(this);
    ui.centralWidget->setObjectName(QStringLiteral("centralWidget"));
    ui.tabWidget = new customTab(ui.centralWidget);
    ui.tabWidget->setObjectName(QStringLiteral("tabWidget"));
    ui.tabWidget->setGeometry(-2, -16, 903, 289);
    ui.stackedWidget = new QStackedWidget(ui.centralWidget);
    ui.stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    ui.stackedWidget->setGeometry(0, 272, 895, 369);
    setCentralWidget(ui.centralWidget);
    // Each page and panel picture is built when it is first shown (see initEditor).
    tovrel::addPages(ui.tabWidget);
    tovrel::addPanels(ui.stackedWidget);

    ui.menuBar = new QMenuBar(this);
    ui.menuBar->setObjectName(QStringLiteral("menuBar"));
    ui.menuBar->setGeometry(0, 0, 897, 21);
    auto menu = [this](QMenu*& slot, const char* name, const char* title,
                       std::initializer_list<QAction*> actions) {
        slot = new QMenu(ui.menuBar);
        slot->setObjectName(QString::fromLatin1(name));
        slot->setTitle(tr(title));
        for (QAction* a : actions) slot->addAction(a);
        ui.menuBar->addAction(slot->menuAction());
    };
    menu(ui.menuMenu, "menuMenu", "Menu",
         {ui.actionSelect_Device_2, ui.actionReConnect, ui.actionUpload, ui.actionDownLoad,
          ui.actionCompare});
    menu(ui.menuFile, "menuFile", "File", {ui.actionSave_to_file, ui.actionLoad_from_file});
    ui.menuFile->addSeparator();
    ui.menuFile->addAction(ui.actionImport_preset);
    ui.menuFile->addAction(ui.actionExport_preset);
    ui.menuFile->addAction(ui.actionLibrary);
    ui.menuFile->addSeparator();
    ui.menuFile->addAction(ui.actionExport_sheet);
    ui.menuFile->addAction(ui.actionPrint);
    ui.menuFile->addSeparator();
    ui.menuFile->addAction(ui.actionQuit);
    menu(ui.menuFirmware, "menuFirmware", "Firmware", {ui.actionUpgrad_Firmware});
    menu(ui.menuHelp, "menuHelp", "Help", {ui.actionAbout});
    setMenuBar(ui.menuBar);

    ui.statusBar = new QStatusBar(this);
    ui.statusBar->setObjectName(QStringLiteral("statusBar"));
    setStatusBar(ui.statusBar);
}

void TovrelMiniEditor::initEditor() {
    // A page's rows are bound, and a picture's controls, when it is built: the window shows the
    // Quibo picture with its encoder page, and the others wait until they are first shown.
    connect(ui.tabWidget, &customTab::pageBuilt, this, &TovrelMiniEditor::bindPage);
    connect(ui.stackedWidget, &QStackedWidget::currentChanged, this,
            &TovrelMiniEditor::ensurePanel);
    ui.tabWidget->needPicture = [this](int panel) { ensurePanel(panel); };
    ensurePanel(tovrel::QuiboPanel);
    // Whatever changes a row, on a page built or not, may make the page differ from what was
    // last written, read or exported.
    rows_.eachRow([this](item& row) {
        connect(&row, &item::changed, this, &TovrelMiniEditor::updatePageModified);
    });
    // Pad bank 0 becomes the active bank before any pad row is bound: the rows of the other
    // banks are locked from the start and never drive the boxes they share with bank 0.
    SelActiveBank_Pn(0);
    ui.tabWidget->padCCPages = true;
    // The Orlek's CC Button always sends its controller number: its type and note are not part
    // of the preset, so its row shows "Control" with the CC list, and the type cannot change.
    rows_.orlekRows[1].setType(1);
    ui.tabWidget->ChangePage_En();
}

void TovrelMiniEditor::ensurePanel(int panel) {
    if (!tovrel::buildPanel(ui.stackedWidget, panel)) return;
    if (panel == tovrel::QuiboPanel) {
        QComboBox* bank = padBankBox();
        bank->addItems(tovrel::padBankList());
        bank->setCurrentIndex(activeBank_);
        connect(bank, qOverload<int>(&QComboBox::currentIndexChanged), this,
                &TovrelMiniEditor::updatePageModified);
    }
    tovrel::bindPanel(ui.stackedWidget, panel, ui.tabWidget,
                      [this](int bank) { SelActiveBank_Pn(bank); });
    tovrel::registerGroupButtons(ui.stackedWidget, ui.tabWidget);
}

void TovrelMiniEditor::bindPage(int page) {
    QWidget* built = ui.tabWidget->widget(page);
    tovrel::bindPageRows(rows_, built);
    for (item* row : tovrel::switchableRows(rows_))
        if (auto* type = qobject_cast<customComboBox*>(row->typeBox);
            type && built->isAncestorOf(type))
            connect(type, &customComboBox::IndexChanged, this, &TovrelMiniEditor::changeType);
    if (QComboBox* ccButton = rows_.orlekRows[1].typeBox;
        ccButton && built->isAncestorOf(ccButton)) {
        ccButton->setEnabled(false);
        ccButton->setToolTip(tr("The CC Button always sends a controller message."));
    }
    showPadTypeLabels();
    // Every edit of the user's goes through a box.
    if (history_) history_->watch(built);
}

void TovrelMiniEditor::showPadTypeLabels() {
    for (const bool cc : {false, true}) {
        if (!(cc ? ccLabels_ : noteLabels_)) continue;
        for (int pad = 1; pad <= 4; ++pad) {
            const QString name = QStringLiteral("typeLabelP%1%2").arg(pad).arg(cc ? "_2" : "");
            if (auto* label = ui.tabWidget->findChild<QLabel*>(name))
                label->setText(cc ? QStringLiteral("CC") : QStringLiteral("Note"));
        }
    }
}

// The box is found by its object name each time instead of being kept as a pointer. The result is
// null when no such box exists under the panels, and the callers use it unchecked, so it must not
// be called before the panels are built.
QComboBox* TovrelMiniEditor::padBankBox() const {
    return ui.stackedWidget->findChild<QComboBox*>(QStringLiteral("PadBankBox"));
}

void TovrelMiniEditor::connectActions() {
    connect(ui.actionReConnect, &QAction::triggered, this, &TovrelMiniEditor::reconnectSlot);
    connect(ui.actionDownLoad, &QAction::triggered, this, &TovrelMiniEditor::DownLoadSlot);
    connect(ui.actionUpload, &QAction::triggered, this, &TovrelMiniEditor::uploadSlot);
    connect(ui.actionSelect_Device_2, &QAction::triggered, this, &TovrelMiniEditor::deviceSlot);
    connect(ui.actionUpgrad_Firmware, &QAction::triggered, this, &TovrelMiniEditor::firmwareSlot);
    connect(ui.actionSave_to_file, &QAction::triggered, this, &TovrelMiniEditor::fileSave);
    connect(ui.actionLoad_from_file, &QAction::triggered, this, &TovrelMiniEditor::fileLoad);
    connect(ui.actionExport_preset, &QAction::triggered, this, &TovrelMiniEditor::exportPreset);
    connect(ui.actionImport_preset, &QAction::triggered, this, &TovrelMiniEditor::importPreset);
    connect(ui.actionCompare, &QAction::triggered, this, &TovrelMiniEditor::compareSlot);
    connect(ui.actionExport_sheet, &QAction::triggered, this, &TovrelMiniEditor::exportSheet);
    connect(ui.actionPrint, &QAction::triggered, this, &TovrelMiniEditor::printSheet);
    connect(ui.actionLibrary, &QAction::triggered, this, &TovrelMiniEditor::librarySlot);
    connect(ui.actionQuit, &QAction::triggered, this, &QWidget::close);
    connect(ui.actionAbout, &QAction::triggered, this, &TovrelMiniEditor::aboutSlot);
}

void TovrelMiniEditor::showStatus(const QString& text) {
    ui.statusBar->showMessage(text, kStatusMs);
}

// Keeps two positions for one value box. Say the row is on "Control" at 74 and savedNote is 60:
// switching to "Note" stores 74 in savedCC, fills in the notes and sets note 60; switching back
// stores 60 in savedNote and sets controller 74 again.
void TovrelMiniEditor::changeType(int index, item* ccItem) {
    // The value box shows the note list while the row's type is "Note", the CC list while it is
    // "Control"; the type box remembers the position of the list that is put away.
    auto* type = ccItem ? qobject_cast<customComboBox*>(ccItem->typeBox) : nullptr;
    QComboBox* value = ccItem ? ccItem->ccBox : nullptr;
    // Rows without a value box, or whose type box is not a customComboBox, have nothing to switch.
    if (!type || !value) return;
    if (index == 0) {
        // The position has to be read before the refill, because filling the box with the other
        // list replaces the entry it stands on.
        type->savedCC = value->currentIndex();
        ccItem->fillNoteBox(value);
        ccItem->setNote(std::uint8_t(type->savedNote));
    } else if (index == 1) {
        // The mirror image of the branch above: the note is put away first, then the controller
        // list is filled and its old position set.
        type->savedNote = value->currentIndex();
        ccItem->fillCCBox(value);
        ccItem->setCC(std::uint8_t(type->savedCC));
    }
}

void TovrelMiniEditor::SelActiveBank_Pn(int bank) {
    if (bank < 0 || bank > 3) return;  // PadBankBox has four entries; nothing else arrives
    for (item& row : rows_.quiboPadRows) row.locked = true;
    for (int pad = 0; pad < 4; ++pad) {
        item& row = rows_.quiboPadRows[std::size_t(4 * bank + pad)];
        row.locked = false;
        row.showType();
        row.showCC();
        row.showNote();
        row.showChannel();
        row.showMode();
    }
    const bool cc = bank >= 2;
    // The labels of a pad page not built yet read so once it is.
    (cc ? ccLabels_ : noteLabels_) = true;
    showPadTypeLabels();
    activeBank_ = bank;
    if (cc) ui.tabWidget->ChangePage_Pn_CC();
    if (QComboBox* box = padBankBox()) box->setCurrentIndex(bank);
}

namespace {
using tovrel::preset::Model;
using tovrel::preset::Status;

// "Preset 1", "Preset 2" ... as the lists show them before translation.
QString presetItem(int n) {
    return QStringLiteral("Preset %1").arg(n);
}
}  // namespace

// Both bounds are included and are numbers as the user reads them, counted from 1 for most
// callers. The result is in the same counting, so callers turn it back themselves. Empty means
// that nothing was chosen, and callers then stop without a message.
std::optional<int> TovrelMiniEditor::choosePreset(const char* title, const char* label, int first,
                                                  int last) {
    QStringList items;
    for (int n = first; n <= last; ++n) items << tr(presetItem(n).toLatin1().constData());
    const std::optional<QString> chosen = prompts_.chooseItem(this, tr(title), tr(label), items, 0);
    if (!chosen) return std::nullopt;
    for (int n = first; n <= last; ++n)
        if (*chosen == presetItem(n)) return n;
    return std::nullopt;
}

// Runs one job behind a progress display and returns when it is done. Callers rely on that: their
// jobs capture local variables by reference and the results are read right after this call. What
// the job achieved is not reported here; each caller looks at its own status.
void TovrelMiniEditor::runTransfer(const QString& label, const std::function<void()>& job) {
    // While the progress display handles events, menu slots can still be triggered. busy_ makes
    // them return at once, so two transfers cannot run over the same link.
    busy_ = true;
    leftDuringCommand_ = false;
    // A cancel left over from an earlier command would otherwise stop this job at its first step.
    transfer_.clearCancel();
    tovrel::runWithProgress(
        this, label, job, [this] { transfer_.cancel(); }, progressDelayMs_);
    // Reset before the dialog below, because the command is over by then even though the user has
    // not yet answered.
    busy_ = false;
    // Callers show nothing for a cancelled transfer, so this is where the user learns why the
    // command stopped.
    if (leftDuringCommand_) {
        leftDuringCommand_ = false;
        prompts_.information(tr("Connection"),
                             tr("The %1 was disconnected, so the command stopped.\nPlug it in "
                                "again: the editor connects to it by itself.")
                                 .arg(watch_->leftModel()));
    }
}

// An empty result means the user has already been told, so callers just return. With withReason
// set, the text needs a %1 for the reason; without it the text is shown as it stands.
std::optional<tovrel::Model> TovrelMiniEditor::readyModelOrSay(const QString& title,
                                                               const QString& text,
                                                               bool withReason) {
    const auto model = tovrel::preset::readyModel(link_.deviceCode(), session_.selectedModel);
    if (!model) prompts_.information(title, withReason ? text.arg(notReadyReason()) : text);
    return model;
}

// Sends the page to the controller. The page counts as clean only after an Ok status; after a
// failure or a cancel it stays modified, and the user is asked before the edits can be lost.
void TovrelMiniEditor::DownLoadSlot() {
    if (busy_) return;
    const auto model =
        readyModelOrSay(tr("Download to Tovrel"),
                        tr("No Tovrel controller is ready, so nothing was sent.\n%1"), true);
    if (!model) return;
    int number = 0;
    const tovrel::models::Descriptor& bytes = tovrel::models::describe(*model);
    // A model without numbered presets keeps number 0 and shows no list.
    if (bytes.writeNumbered) {
        // The list numbers presets from 1.
        const std::optional<int> chosen =
            choosePreset("Download to Tovrel", "Select Preset to save:", bytes.firstWrite + 1,
                         bytes.lastWrite + 1);
        if (!chosen) return;
        // The dialog counts from 1, the protocol from 0. If preset 3 is picked, number is 2 for
        // the message, and pagePreset_ becomes 3 again after the write.
        number = *chosen - 1;
    }
    // Built from the rows as they are once the dialog has closed.
    const tovrel::preset::EncodedPreset write =
        tovrel::preset::presetWrite(*model, number, rows_.values());
    const QString name = tovrel::preset::modelText(*model);
    // One value that cannot be stored stops the whole write before anything is sent, so the
    // controller never receives part of a page.
    if (!write.unsendable.isEmpty()) {
        prompts_.information(tr("Download to Tovrel"),
                             tr("These controls have no setting the %1 can store: %2.\n"
                                "Nothing was sent.")
                                 .arg(name, write.unsendable.join(QStringLiteral(", "))));
        return;
    }
    // Starts as a failure, so a job that ends before assigning a result is not taken for a
    // success.
    Status status = Status::SendFailed;
    runTransfer(tr("Writing the preset…"),
                [&] { status = transfer_.download(*model, write.message); });
    if (status == Status::SendFailed) {
        prompts_.information(tr("Download to Tovrel"),
                             tr("Nothing was sent to the %1: the MIDI output did not take the "
                                "message.")
                                 .arg(name));
    } else if (status == Status::Ok) {
        pagePreset_ = number + 1;
        markPageClean();
        showStatus(tr("Download to Tovrel OK"));
        // The record that the page came from is passed as the last argument and then replaced by
        // the new one. An upload passes no earlier record, because its values do not stem from
        // what was on the page before.
        library_->pagePreset = library_->record(*model, rows_.values(), Origin::WrittenToController,
                                                onController(link_, *model, number + 1),
                                                tovrel::controllerPresetName(*model, number + 1),
                                                library_->pagePreset);
    }
}

void TovrelMiniEditor::uploadSlot() {
    if (busy_) return;
    // Said before the preset list: a choice that cannot be read would end in silence.
    const auto model = readyModelOrSay(
        tr("Upload from Tovrel"),
        tr("No Tovrel controller is ready, so there is nothing to upload.\n%1"), true);
    if (!model) return;
    const tovrel::models::Descriptor& bytes = tovrel::models::describe(*model);
    // Whether presets can be chosen for reading is decided by the same field as for writing. A
    // model without numbers has its single preset read as number 0.
    if (!bytes.writeNumbered) {
        uploadPreset(0);
        return;
    }
    if (const auto chosen = choosePreset("Upload from Tovrel", "Select Preset to load:",
                                         bytes.firstRead + 1, bytes.lastRead + 1))
        uploadPreset((unsigned char)(*chosen - 1));
}

// Reads one preset, numbered from 0, into the page. Nothing on the page changes until the transfer
// has succeeded, so the failure branches have nothing to restore.
void TovrelMiniEditor::uploadPreset(unsigned char presetNumber) {
    if (busy_) return;
    const auto model = tovrel::preset::readyModel(link_.deviceCode(), session_.selectedModel);
    // Silent on purpose: uploadSlot has already told the user when no controller is ready.
    if (!model) return;
    // Has to come before the transfer. A "yes" here runs exportPreset, which refuses to work while
    // busy_ is set.
    if (!keepEditsAsked(tr("Upload from Tovrel"))) return;
    tovrel::preset::Fetched fetched;
    runTransfer(tr("Reading the preset…"),
                [&] { fetched = transfer_.upload(*model, presetNumber); });
    const QString name = tovrel::preset::modelText(*model);
    switch (fetched.status) {
        case Status::Ok:
            // The decode runs inside the history's replace, so the change goes through the page's
            // history under this name. markPageClean must follow it, because it takes the current
            // row values as the clean ones.
            history_->replace(tr("Upload"), [&] { rows_.decode(*model, fetched.dump); });
            pagePreset_ = presetNumber + 1;
            markPageClean();
            library_->pagePreset =
                library_->record(*model, rows_.values(), Origin::ReadFromController,
                                 onController(link_, *model, presetNumber + 1),
                                 tovrel::controllerPresetName(*model, presetNumber + 1));
            break;
        case Status::NoAnswer:
            prompts_.information(tr("Upload from Tovrel"), tr("No answer from the %1").arg(name));
            break;
        case Status::SendFailed:
            prompts_.information(tr("Upload from Tovrel"),
                                 tr("The request could not be sent to the %1.").arg(name));
            break;
        case Status::Cancelled:
            break;
    }
}

// Saves the presets stored in the controller, not the page. That is why a success does not mark
// the page clean: its edits are in neither place.
void TovrelMiniEditor::fileSave() {
    if (busy_) return;
    const auto model =
        readyModelOrSay(tr("Save to file"),
                        tr("No Tovrel controller is ready, so there is nothing to save.\n"
                           "No file was written."),
                        false);
    if (!model) return;
    // The file is asked for before the transfer, so closing the dialog costs no reading time.
    const QString path = prompts_.saveFileName(this, tr("Save As"), tovrel::dialogFolder(kProgram),
                                               tr("Binary Files (*.bin)"));
    if (path.isEmpty()) return;
    tovrel::rememberDialogFolder(kProgram, path);
    tovrel::preset::BackupResult backup;
    runTransfer(tr("Reading the presets…"), [&] { backup = transfer_.backup(*model); });
    const QString name = tovrel::preset::modelText(*model);
    // failedPreset counts from 0, so a failure at 2 is reported as "Preset 3". The text is used
    // only in the failure branches.
    const QString preset = presetItem(backup.failedPreset + 1);
    switch (backup.status) {
        case Status::Ok:
            // The file is written only after the whole read succeeded, so a transfer that breaks
            // off leaves an existing file of that name as it was.
            if (tovrel::preset::writeBackup(path, tovrel::preset::backupImage(backup.dumps))) {
                showStatus(tr("%1 of the %2 saved to %3")
                               .arg(backup.dumps.size() == 1
                                        ? tr("The preset")
                                        : tr("%1 presets").arg(backup.dumps.size()),
                                    name, QDir::toNativeSeparators(path)));
                library_->recordBackup(*model, backup.dumps, Origin::ReadFromController,
                                       onController(link_, *model, -1, path));
            } else
                prompts_.information(QStringLiteral("Error"),
                                     tr("Unable to write file %1").arg(path));
            break;
        case Status::NoAnswer:
            prompts_.information(
                tr("Save to file"),
                tr("%1 of the %2 did not answer.\nThe file was not written.").arg(preset, name));
            break;
        case Status::SendFailed:
            prompts_.information(tr("Save to file"),
                                 tr("The request for %1 could not be sent to the %2.\n"
                                    "The file was not written.")
                                     .arg(preset, name));
            break;
        case Status::Cancelled:
            break;
    }
}

// Loads one preset from a binary file into the page. No controller has to be connected; a chosen
// model is enough to know how the bytes are laid out.
void TovrelMiniEditor::fileLoad() {
    if (busy_) return;
    // The model decides how the file is read, so it is asked for first.
    const auto model = tovrel::loadModel(session_.selectedModel);
    if (!model) {
        prompts_.information(tr("Load from file"),
                             tr("No controller model is selected, so a file cannot be read.\n"
                                "Choose the model under Menu > Select Device first."));
        return;
    }
    if (!keepEditsAsked(tr("Load from file"))) return;
    const QString path = prompts_.openFileName(this, tr("Open"), tovrel::dialogFolder(kProgram),
                                               tr("Binary Files (*.bin)"));
    if (path.isEmpty()) return;
    tovrel::rememberDialogFolder(kProgram, path);
    const QString error = QStringLiteral("Error");
    // A trial open, closed again at once, so that an unreadable file is reported before the user
    // is asked to pick a preset from it. The file can still vanish while that dialog is open, so
    // readRecord's own result is checked again below.
    if (!QFile(path).open(QIODevice::ReadOnly)) {
        prompts_.information(error, QStringLiteral("Unable to open file"));
        return;
    }
    // item is the number the user sees, record the position in the file. If the list starts at 1
    // and holds four presets, it offers 1 to 4, and choosing 3 reads record 2; if it starts at 0,
    // choosing 3 reads record 3. A file with a single record skips the question.
    int record = 0, item = 1;
    if (tovrel::preset::loadRecords(*model) > 1) {
        const int first = tovrel::preset::firstLoadItem(*model);
        const std::optional<int> chosen =
            choosePreset("Load From File", "Select Preset to Load from file:", first,
                         first + tovrel::preset::loadRecords(*model) - 1);
        if (!chosen) return;
        item = *chosen;
        record = item - first;
    }
    const tovrel::preset::LoadedRecord loaded = tovrel::preset::readRecord(path, *model, record);
    if (loaded.error == tovrel::preset::LoadError::CannotOpen) {
        prompts_.information(error, QStringLiteral("Unable to open file"));
        return;
    }
    // The problem text explains what was wrong with the content. The rows have not been touched up
    // to here, which is what the message promises.
    if (loaded.error != tovrel::preset::LoadError::None) {
        prompts_.information(error, tr("The file %1 was not loaded, because %2.\n"
                                       "Nothing was changed.")
                                        .arg(QDir::toNativeSeparators(path), loaded.problem));
        return;
    }
    history_->replace(tr("Load from file"), [&] { rows_.decode(*model, loaded.dump); });
    pagePreset_ = item;
    markPageClean();
    showStatus(QStringLiteral("Settings Loaded from File"));
    library_->pagePreset =
        library_->record(*model, rows_.values(), Origin::LoadedFromFile, {{}, {}, item, path},
                         QStringLiteral("%1 preset %2").arg(QFileInfo(path).fileName()).arg(item));
}

// Unlike deviceSlot, this keeps the link's open inputs and device code when the chooser appears.
void TovrelMiniEditor::selectDevice() {
    if (!keepEditsAsked(tr("Select Device"))) return;
    chooseModelAndDetect();
}

// Callers must have asked about unsaved edits already, since the page is marked clean here without
// a question. The switch changes which model's page is shown; the row values themselves stay.
void TovrelMiniEditor::chooseModelAndDetect() {
    const std::optional<QString> chosen = tovrel::chooseModel(prompts_, this);
    if (!chosen) {
        // Without a choice the editor falls back to the first entry of the choice list and the
        // first model's page, and no detection is started.
        session_.selectedModel = tovrel::modelChoiceList().value(0);
        showPanel(0);
        pageModel_ = tovrel::models::all().front()->model;
        pagePreset_.reset();
        markPageClean();
        return;
    }
    session_.selectedModel = *chosen;
    if (const tovrel::models::Descriptor* row = tovrel::modelOf(session_.selectedModel)) {
        showPanel(tovrel::panelOf(row->model));
        showFirstPage(*row);
        pageModel_ = row->model;
        // The values shown for the new model were not read from one of its presets, so the old
        // preset number must not end up in an export.
        pagePreset_.reset();
        markPageClean();
    }
    StatusInit();
}

// Drops the connection and starts over. The question about edits comes first, so that cancelling
// it leaves the present connection in place.
void TovrelMiniEditor::deviceSlot() {
    if (busy_) return;
    if (!keepEditsAsked(tr("Select Device"))) return;
    session_.selectedModel.clear();
    link_.setDeviceCode(0);
    link_.closeInputs();
    // Choosing the device again asks every port, so that another controller can be picked.
    askEveryPort_ = true;
    chooseModelAndDetect();
    // The flag is a member because it has to reach StatusInit through chooseModelAndDetect. It is
    // cleared here so that a later Reconnect does not ask every port.
    askEveryPort_ = false;
}

void TovrelMiniEditor::aboutSlot() {
    prompts_.information(tr("About TovrelMiniEditor"),
                         tr("TovrelMiniEditor %1\n\nThe editor of the Tovrel controllers.\n\n%2")
                             .arg(QString::fromLatin1(tovrel::kVersion),
                                  QString::fromLatin1(tovrel::kLicenceText)));
}

// The device code is cleared together with the inputs. Otherwise a code from the earlier
// connection could be taken for an answer if nothing replies this time.
void TovrelMiniEditor::reconnectSlot() {
    if (busy_) return;
    link_.closeInputs();
    link_.setDeviceCode(0);
    StatusInit();
}

// busy_ blocks other commands for the whole detection and makes closeEvent cancel it instead of
// closing. As it is cleared at the end without regard to its earlier value, this must not be
// called from inside a running command.
void TovrelMiniEditor::detect(const QString& model, bool askEveryPort, int attempts) {
    busy_ = true;
    watch_->detect(model, askEveryPort, attempts);
    busy_ = false;
}

// The wrong-device text takes the place of the chosen model, so commands that need a ready
// controller no longer see a matching choice. pageModel_ stays, so the page can still be exported
// and connectAppeared knows what to look for.
void TovrelMiniEditor::otherModelConnected(const QString& name) {
    session_.selectedModel = QString::fromLatin1(tovrel::kWrongDevice);
    prompts_.information(tr("Device"), tr("%1 is connected, but you have selected another device.  "
                                          "You will not be able to save settings to the device.")
                                           .arg(name));
}

// Reports in two steps, a dialog and then the status bar. The chosen model gives "connected" and
// "Connect OK". Another model gives the warning and "Connect Error". No answer gives the
// connection help and "Connect Error".
void TovrelMiniEditor::StatusInit() {
    if (busy_) return;
    detect(session_.selectedModel, askEveryPort_);

    const QString wrong = QString::fromLatin1(tovrel::kWrongDevice);
    if (const tovrel::models::Descriptor* found = tovrel::models::byCode(link_.deviceCode())) {
        const QString name = QString::fromLatin1(found->text);
        if (session_.selectedModel == name) {
            prompts_.information(tr("Device"), tr("%1 connected.").arg(name));
        } else {
            otherModelConnected(name);
        }
    }
    // The selection is read again here because otherModelConnected may have changed it just above.
    // That also keeps the connection help from appearing on top of the wrong-device warning.
    if (link_.linkReady() == 1 && session_.selectedModel != wrong) {
        showStatus(tr("Connect OK"));
    } else {
        if (session_.selectedModel != wrong)
            prompts_.information(tr("Connection"), connectErrorText());
        showStatus(tr("Connect Error"));
    }
}

// True means the update may go on, with or without a backup; false means it must not start.
// Cancelling the read counts as stopping the update, while a failed read or write leads to a
// second question.
bool TovrelMiniEditor::backUpBeforeFirmware() {
    const auto model = tovrel::preset::readyModel(link_.deviceCode(), session_.selectedModel);
    if (!model) return true;  // no controller ready: nothing to back up
    const QString name = tovrel::preset::modelText(*model);
    // This path is used only to name the folder in the question. The path of the file actually
    // written comes back from writeSafetyBackup.
    const QString folder = QFileInfo(tovrel::preset::safetyBackupPath(*model)).absolutePath();
    const auto wanted =
        prompts_.ask(this, tr("Upgrade Firmware"),
                     tr("Back up the presets of the %1 before its firmware is updated?\n\n"
                        "They are saved to a dated file in %2.")
                         .arg(name, QDir::toNativeSeparators(folder)));
    // The answer has three forms: closing the question stops the update, "no" goes on without a
    // backup, "yes" makes one.
    if (!wanted) return false;
    if (!*wanted) return true;
    tovrel::preset::BackupResult backup;
    runTransfer(tr("Reading the presets…"), [&] { backup = transfer_.backup(*model); });
    if (backup.status == Status::Cancelled) return false;
    QString problem;
    if (backup.status == Status::Ok) {
        const tovrel::preset::SafetyBackup saved =
            tovrel::preset::writeSafetyBackup(*model, backup.dumps);
        if (saved.ok) {
            showStatus(tr("Presets backed up to %1").arg(QDir::toNativeSeparators(saved.path)));
            library_->recordBackup(*model, backup.dumps, Origin::ReadFromController,
                                   onController(link_, *model, -1, saved.path));
            return true;
        }
        problem = saved.error;
    } else {
        const QString preset = presetItem(backup.failedPreset + 1);
        problem = backup.status == Status::NoAnswer
                      ? tr("%1 of the %2 did not answer.").arg(preset, name)
                      : tr("the request for %1 could not be sent to the %2.").arg(preset, name);
    }
    const auto goOn = prompts_.ask(this, tr("Upgrade Firmware"),
                                   tr("The presets could not be backed up: %1\n\n"
                                      "Start the firmware update anyway?")
                                       .arg(problem));
    // Closing the second question counts as "no", so an update without the wanted backup needs an
    // explicit yes.
    return goOn.value_or(false);
}

QString TovrelMiniEditor::connectErrorText() {
    return tr("Connect Error!") + QLatin1Char('\n') +
           tr("Check that the controller is plugged in by its cable and switched on, that it is "
              "the model you selected, and that no other program is using its MIDI port.") +
           QLatin1Char('\n') +
           tr("If a firmware update of the controller was interrupted, run the update again from "
              "the Firmware menu to mend it.");
}

// The checks run from the most specific cause to the most general, and the first that fits is
// used: a controller that was unplugged, no model chosen, a different model connected, a wrong
// choice with nothing answering now, and last a chosen model that was not found.
QString TovrelMiniEditor::notReadyReason() const {
    if (!watch_->leftModel().isEmpty())
        return tr("The %1 was disconnected: plug it in again, and the editor connects to it by "
                  "itself.")
            .arg(watch_->leftModel());
    const QString& selected = session_.selectedModel;
    const bool wrong = selected == QLatin1String(tovrel::kWrongDevice);
    if (!wrong && !tovrel::modelOf(selected))
        return tr("Choose the controller's model under Menu > Select Device.");
    if (const tovrel::models::Descriptor* found = tovrel::models::byCode(link_.deviceCode()))
        return tr("The connected controller is a %1, not the model you selected: choose its "
                  "model under Menu > Select Device.")
            .arg(QString::fromLatin1(found->text));
    if (wrong) return tr("Choose the controller's model under Menu > Select Device.");
    return tr("The %1 was not found: check its cable and power, then choose Menu > Reconnect.")
        .arg(selected);
}

// The updater is started detached, so it keeps running when the editor is closed. A false result
// means it could not be started at all.
void TovrelMiniEditor::firmwareSlot() {
    if (busy_) return;
    if (!backUpBeforeFirmware()) return;
    if (!QProcess::startDetached(updaterProgram_, updaterArguments_))
        showStatus(tr("Cannot start the firmware updater %1").arg(updaterProgram_));
}

// Refuses to close while a command runs, because the command's caller is still on the stack and
// uses the window afterwards. The close is not repeated later; the user has to close the window
// again.
void TovrelMiniEditor::closeEvent(QCloseEvent* event) {
    if (busy_) {
        // Detection ends as a failed one, a transfer at its next step; the window stays until
        // it has.
        watch_->cancel();
        // busy_ does not tell a detection from a transfer, so both are cancelled.
        transfer_.cancel();
        event->ignore();
        return;
    }
    if (!keepEditsAsked(tr("Quit"))) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

namespace {
// Whether two sets of values agree in every control of the model's layout.
bool samePage(Model model, const tovrel::PresetValues& a, const tovrel::PresetValues& b) {
    // layout gives pointers into the values it is handed, so it works on local copies that live as
    // long as the comparison. Both layouts are for the same model, so entry i of one matches entry
    // i of the other. Rows that belong to other models are not compared.
    tovrel::PresetValues x = a, y = b;
    const auto ra = tovrel::preset::layout(model, x), rb = tovrel::preset::layout(model, y);
    for (std::size_t i = 0; i < ra.size(); ++i) {
        if (*ra[i].row != *rb[i].row) return false;
        // A control without a channel row has a null pointer here and is compared by its own row
        // alone.
        if (ra[i].channelRow && *ra[i].channelRow != *rb[i].channelRow) return false;
    }
    return true;
}

const char* const kJsonFilter = "JSON presets (*.json)";
}  // namespace

// The page's own model goes before the selection, because the selection may hold the wrong-device
// text while the page still shows a real model.
std::optional<Model> TovrelMiniEditor::pageModel() const {
    if (pageModel_) return pageModel_;
    if (const tovrel::models::Descriptor* row = tovrel::modelOf(session_.selectedModel))
        return row->model;
    return std::nullopt;
}

// Call this after the rows have their final values. It records the clean state twice, as a copy of
// the values and as a mark in the history, because updatePageModified checks both.
void TovrelMiniEditor::markPageClean() {
    cleanValues_ = rows_.values();
    history_->setClean();
    setWindowModified(false);
    setWindowTitle(tr("Tovrel Mini Editor"));
}

void TovrelMiniEditor::updatePageModified() {
    if (!history_) return;  // a box filled while the window is being built
    // Edits on the page's history since it was clean, or values changed from elsewhere.
    const bool modified = pageModel() && (!history_->isClean() ||
                                          !samePage(*pageModel(), cleanValues_, rows_.values()));
    if (modified == isWindowModified()) return;
    // "[*]" is where the desktop shows that the window holds unsaved edits.
    setWindowTitle(modified ? tr("Tovrel Mini Editor") + QStringLiteral("[*]")
                            : tr("Tovrel Mini Editor"));
    setWindowModified(modified);
}

// True means the caller may replace the page. An untouched page passes without a question, "no"
// gives up the edits, and closing the question stops the caller.
bool TovrelMiniEditor::keepEditsAsked(const QString& title) {
    const auto model = pageModel();
    if (!model || !isWindowModified()) return true;
    const auto answer = prompts_.ask(
        this, title,
        tr("The %1 page holds edits that were neither written to the controller nor exported.\n\n"
           "Export them to a file first?")
            .arg(tovrel::preset::modelText(*model)));
    if (!answer) return false;
    // After a "yes" the caller goes on only if the file was really written. Closing the save
    // dialog or a write error therefore stops it too, and the edits stay on the page.
    return !*answer || exportPreset();
}

// Works from the page alone, so no controller is needed. The result matters to keepEditsAsked,
// which treats false as a reason to stop.
bool TovrelMiniEditor::exportPreset() {
    if (busy_) return false;
    const auto model = pageModel();
    if (!model) {
        prompts_.information(tr("Export preset"),
                             tr("No controller model is selected, so there is no page to export.\n"
                                "Choose the model under Menu > Select Device first."));
        return false;
    }
    const QString name = tovrel::preset::modelText(*model);
    QString path = prompts_.saveFileName(this, tr("Export preset"), tovrel::dialogFolder(kProgram),
                                         tr(kJsonFilter));
    if (path.isEmpty()) return false;
    // "lead" becomes "lead.json", while "lead.txt" stays. A name such as "set.v2" also stays,
    // because "v2" counts as its suffix.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".json");
    tovrel::rememberDialogFolder(kProgram, path);
    tovrel::PresetValues values = rows_.values();
    const QByteArray json = tovrel::preset::exportJson(*model, pagePreset_, values);
    const tovrel::preset::Bytes bytes(json.begin(), json.end());
    if (!tovrel::preset::writeBackup(path, bytes)) {
        prompts_.information(tr("Export preset"), tr("The file %1 could not be written.\n"
                                                     "Nothing was exported.")
                                                      .arg(QDir::toNativeSeparators(path)));
        return false;
    }
    // An exported page counts as clean although the controller may hold something else: the edits
    // can no longer be lost.
    markPageClean();
    showStatus(tr("The %1 page was exported to %2").arg(name, QDir::toNativeSeparators(path)));
    library_->pagePreset = library_->record(
        *model, values, Origin::ExportedToJson, {{}, {}, pagePreset_.value_or(-1), path},
        QFileInfo(path).completeBaseName(), library_->pagePreset);
    return true;
}

// Reads a JSON preset into the page of the current model. The page is changed in one step at the
// end, after the file has been opened, measured and read without errors.
void TovrelMiniEditor::importPreset() {
    if (busy_) return;
    const auto model = pageModel();
    if (!model) {
        prompts_.information(tr("Import preset"),
                             tr("No controller model is selected, so a preset cannot be read.\n"
                                "Choose the model under Menu > Select Device first."));
        return;
    }
    if (!keepEditsAsked(tr("Import preset"))) return;
    const QString path = prompts_.openFileName(this, tr("Import preset"),
                                               tovrel::dialogFolder(kProgram), tr(kJsonFilter));
    if (path.isEmpty()) return;
    tovrel::rememberDialogFolder(kProgram, path);
    QFile file(path);
    // A preset file is a few kilobytes; anything far larger is not one.
    constexpr qint64 kMaxJson = 1 << 20;
    // The limit is 1,048,576 bytes, and a file of exactly that size is still accepted. The size is
    // checked before the content is read into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxJson) {
        prompts_.information(tr("Import preset"),
                             tr("The file %1 could not be read as a preset.\nNothing was changed.")
                                 .arg(QDir::toNativeSeparators(path)));
        return;
    }
    // The import works on a copy of the page's values, and the copy reaches the rows only if no
    // error was reported. A file that fails halfway therefore leaves the page as it was.
    tovrel::PresetValues values = rows_.values();
    const tovrel::preset::Imported imported =
        tovrel::preset::importJson(file.readAll(), values, *model);
    if (!imported.errors.isEmpty()) {
        prompts_.information(
            tr("Import preset"),
            tr("The file %1 was not imported:\n%2\nNothing was changed.")
                .arg(QDir::toNativeSeparators(path), imported.errors.join(QLatin1Char('\n'))));
        return;
    }
    history_->replace(tr("Import preset"), [&] { rows_.setValues(values); });
    // Empty when the file names no preset; a later export then carries no number either.
    pagePreset_ = imported.presetItem;
    markPageClean();
    showStatus(tr("Preset imported from %1").arg(QDir::toNativeSeparators(path)));
    library_->pagePreset = library_->record(*model, values, Origin::ImportedFromJson,
                                            {{}, {}, imported.presetItem.value_or(-1), path},
                                            QFileInfo(path).completeBaseName());
}

void TovrelMiniEditor::compareSlot() {
    if (busy_) return;
    const auto model = readyModelOrSay(
        tr("Compare with controller"),
        tr("No Tovrel controller is ready, so there is nothing to compare with.\n%1"), true);
    if (!model) return;
    compareWithController(*model, rows_.values(), false);
}

void TovrelMiniEditor::compareWithController(tovrel::Model model,
                                             const tovrel::PresetValues& values, bool kept) {
    const QString title = tr("Compare with controller");
    const QString name = tovrel::preset::modelText(model);
    int number = 0;
    const tovrel::models::Descriptor& bytes = tovrel::models::describe(model);
    if (bytes.writeNumbered) {
        const std::optional<int> chosen =
            choosePreset("Compare with controller",
                         "Select Preset to compare with:", bytes.firstRead + 1, bytes.lastRead + 1);
        if (!chosen) return;
        number = *chosen - 1;
    }
    tovrel::preset::Fetched fetched;
    runTransfer(tr("Reading the preset…"), [&] { fetched = transfer_.upload(model, number); });
    if (fetched.status == Status::Cancelled) return;
    if (fetched.status != Status::Ok) {
        prompts_.information(title, fetched.status == Status::NoAnswer
                                        ? tr("No answer from the %1").arg(name)
                                        : tr("The request could not be sent to the %1.").arg(name));
        return;
    }
    // The controller's preset decoded over the values it is compared with, apart from them:
    // what a controller never gives back (some buttons' channel) stays as they hold it.
    tovrel::PresetValues stored = values, other = values;
    tovrel::preset::decodeBody(model, fetched.dump, stored);
    const QStringList differ = tovrel::preset::diffControls(model, stored, other);
    const QString preset = presetItem(number + 1);
    if (differ.isEmpty()) {
        prompts_.information(title, (kept ? tr("%1 of the %2 holds what the library keeps.")
                                          : tr("%1 of the %2 holds what the page shows."))
                                        .arg(preset, name));
        return;
    }
    const QString count =
        differ.size() == 1 ? tr("one control") : tr("%1 controls").arg(differ.size());
    prompts_.informationList(
        this, title,
        (kept ? tr("%1 of the %2 differs from the library in %3 (controller -> library):")
              : tr("%1 of the %2 differs from the page in %3 (controller -> page):"))
            .arg(preset, name, count),
        differ);
}

void TovrelMiniEditor::librarySlot() {
    if (!libraryWindow_) {
        tovrel::PageAccess page;
        page.model = [this] { return pageModel(); };
        page.values = [this] { return rows_.values(); };
        page.open = [this](tovrel::Model model, const tovrel::PresetValues& values, qint64 preset) {
            if (busy_ || !keepEditsAsked(tr("Open in page"))) return false;
            // An edit of the page, one step to undo: it is not on the controller nor in a file,
            // so the usual question comes before it would be lost. The rows of the other models
            // stay as they are.
            history_->replace(tr("Open in page"), [&] { rows_.restore(model, values); });
            pagePreset_.reset();
            updatePageModified();
            library_->pagePreset = preset;
            return true;
        };
        page.writeToController = [this](tovrel::Model m, const tovrel::PresetValues& v,
                                        qint64 kept) { writeKept(m, v, kept); };
        page.compareWithController = [this](tovrel::Model m, const tovrel::PresetValues& v) {
            compareKept(m, v);
        };
        libraryWindow_ = new tovrel::LibraryWindow(*library_, prompts_, std::move(page), this);
    }
    libraryWindow_->refresh();
    libraryWindow_->show();
    libraryWindow_->raise();
    libraryWindow_->activateWindow();
}

// Writes a preset from the library without going through the page, so the page's values, preset
// number and clean state stay as they are. Unlike DownLoadSlot, it reads the preset back and
// reports success only if it matches.
void TovrelMiniEditor::writeKept(tovrel::Model model, const tovrel::PresetValues& values,
                                 qint64 kept) {
    if (busy_) return;
    const QString title = tr("Write to controller");
    const QString name = tovrel::preset::modelText(model);
    const auto ready =
        readyModelOrSay(title, tr("No Tovrel controller is ready, so nothing was sent.\n%1"), true);
    if (!ready) return;
    // A library preset may belong to any model, so a ready controller is not enough; it must be
    // the model the values were made for.
    if (*ready != model) {
        prompts_.information(title,
                             tr("The %1 is connected; this is a %2 preset. Nothing was sent.")
                                 .arg(tovrel::preset::modelText(*ready), name));
        return;
    }
    const tovrel::models::Descriptor& bytes = tovrel::models::describe(model);
    int number = bytes.firstWrite;
    if (bytes.writeNumbered) {
        const auto chosen =
            choosePreset("Write to controller", "Select Preset to save:", bytes.firstWrite + 1,
                         bytes.lastWrite + 1);
        if (!chosen) return;
        number = *chosen - 1;
    }
    const tovrel::preset::EncodedPreset write = tovrel::preset::presetWrite(model, number, values);
    Status status = Status::SendFailed;
    tovrel::preset::Fetched back;
    // Write and read back form one job, so no other command can come between them and the user
    // sees a single progress display. The read is skipped when the write failed.
    runTransfer(tr("Writing the preset…"), [&] {
        status = transfer_.download(model, write.message);
        if (status == Status::Ok) back = transfer_.upload(model, number);
    });
    if (status == Status::Cancelled || back.status == Status::Cancelled) return;
    // Fields the controller never gives back count as written.
    tovrel::PresetValues held = values;
    tovrel::preset::decodeBody(model, back.dump, held);
    const QString preset = presetItem(number + 1);
    // The values read back are encoded again for the same preset number and the two messages are
    // compared. This checks exactly what was sent: a field the controller does not return keeps
    // its value from the library and encodes the same.
    if (status != Status::Ok || back.status != Status::Ok ||
        tovrel::preset::presetWrite(model, number, held).message != write.message) {
        prompts_.information(
            title,
            status != Status::Ok ? tr("Nothing was sent to the %1: the MIDI output did not "
                                      "take the message.")
                                       .arg(name)
            : back.status != Status::Ok
                ? tr("%1 of the %2 did not answer after the write, so it "
                     "could not be checked.")
                      .arg(preset, name)
                : tr("%1 of the %2 holds something else after the write.").arg(preset, name));
        return;
    }
    showStatus(tr("Written to %1 of the %2 and read back equal").arg(preset, name));
    // kept names the library entry these values came from, so the new record can refer to it.
    library_->record(model, values, Origin::WrittenToController,
                     onController(link_, model, number + 1), QString(), kept);
}

void TovrelMiniEditor::compareKept(tovrel::Model model, const tovrel::PresetValues& values) {
    if (busy_) return;
    const QString title = tr("Compare with controller");
    const auto ready = readyModelOrSay(
        title, tr("No Tovrel controller is ready, so there is nothing to compare with.\n%1"), true);
    if (!ready) return;
    if (*ready != model) {
        prompts_.information(
            title, tr("The %1 is connected; this is a %2 preset.")
                       .arg(tovrel::preset::modelText(*ready), tovrel::preset::modelText(model)));
        return;
    }
    compareWithController(model, values, true);
}

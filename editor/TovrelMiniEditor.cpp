#include "TovrelMiniEditor.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QStackedWidget>
#include <QStatusBar>

#include "BusyRunner.h"
#include "Pages.h"
#include "Panels.h"
#include "RowBinding.h"
#include "RowSets.h"
#include "UserPrompts.h"
#include "Vocabularies.h"
#include "customComboBox.h"
#include "customTab.h"

namespace {
QString defaultUpdaterProgram() {
#ifdef Q_OS_WIN
    const char* name = "Skelda.exe";
#else
    const char* name = "Skelda";
#endif
    return QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(name));
}
}  // namespace

TovrelMiniEditor::TovrelMiniEditor(midiMethodClass& link, tovrel::EditorSession& session,
                                   tovrel::RowSets& rows, tovrel::UserPrompts& prompts,
                                   QWidget* parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags),
      link_(link),
      session_(session),
      rows_(rows),
      prompts_(prompts),
      updaterProgram_(defaultUpdaterProgram()) {
    showPanel = [this](int panel) {
        if (panel < ui.stackedWidget->count()) ui.stackedWidget->setCurrentIndex(panel);
    };
    showFirstPage = [this](const tovrel::ModelRow& model) {
        tovrel::showModel(ui.stackedWidget, ui.tabWidget, tovrel::PanelIndex(model.panel));
    };
    buildForm();
    initEditor();
    connectActions();
    showPanel(0);
}

TovrelMiniEditor::~TovrelMiniEditor() {
    link_.setLinkReady(0);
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

    ui.centralWidget = new QWidget(this);
    ui.centralWidget->setObjectName(QStringLiteral("centralWidget"));
    ui.tabWidget = new customTab(ui.centralWidget);
    ui.tabWidget->setObjectName(QStringLiteral("tabWidget"));
    ui.tabWidget->setGeometry(-2, -16, 903, 289);
    ui.stackedWidget = new QStackedWidget(ui.centralWidget);
    ui.stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    ui.stackedWidget->setGeometry(0, 272, 895, 369);
    setCentralWidget(ui.centralWidget);
    tovrel::buildPages(ui.tabWidget);
    tovrel::buildPanels(ui.stackedWidget);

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
         {ui.actionSelect_Device_2, ui.actionReConnect, ui.actionUpload, ui.actionDownLoad});
    menu(ui.menuFile, "menuFile", "File", {ui.actionSave_to_file, ui.actionLoad_from_file});
    menu(ui.menuFirmware, "menuFirmware", "Firmware", {ui.actionUpgrad_Firmware});
    setMenuBar(ui.menuBar);

    ui.statusBar = new QStatusBar(this);
    ui.statusBar->setObjectName(QStringLiteral("statusBar"));
    setStatusBar(ui.statusBar);
}

void TovrelMiniEditor::initEditor() {
    padBankBox()->addItems(tovrel::padBankList());
    // Pad bank 0 becomes the active bank before any pad row is bound: the rows of the other
    // banks are locked from the start and never drive the boxes they share with bank 0.
    tovrel::bindRows(rows_, this, tovrel::RowGroup::QuiboEncoders);
    SelActiveBank_Pn(0);
    tovrel::bindRows(rows_, this, tovrel::RowGroup::QuiboPads);
    tovrel::bindRows(rows_, this, tovrel::RowGroup::Others);
    ui.tabWidget->padCCPages = true;
    tovrel::bindPanels(ui.stackedWidget, ui.tabWidget,
                       [this](int bank) { SelActiveBank_Pn(bank); });
    for (item* row : tovrel::switchableRows(rows_))
        if (auto* type = qobject_cast<customComboBox*>(row->typeBox))
            connect(type, &customComboBox::IndexChanged, this, &TovrelMiniEditor::changeType);
    tovrel::registerGroupButtons(ui.stackedWidget, ui.tabWidget);
    ui.tabWidget->ChangePage_En();
}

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
}

void TovrelMiniEditor::showStatus(const QString& text) {
    ui.statusBar->showMessage(text, kStatusMs);
}

void TovrelMiniEditor::notYetAvailable(const QString& command) {
    if (busy_) return;
    showStatus(tr("%1 is not available yet").arg(command));
}

void TovrelMiniEditor::changeType(int index, item* ccItem) {
    // The value box shows the note list while the row's type is "Note", the CC list while it is
    // "Control"; the type box remembers the position of the list that is put away.
    auto* type = ccItem ? qobject_cast<customComboBox*>(ccItem->typeBox) : nullptr;
    QComboBox* value = ccItem ? ccItem->ccBox : nullptr;
    if (!type || !value) return;
    if (index == 0) {
        type->savedCC = value->currentIndex();
        ccItem->fillNoteBox(value);
        ccItem->setNote(std::uint8_t(type->savedNote));
    } else if (index == 1) {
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
    for (int pad = 1; pad <= 4; ++pad) {
        const QString name = QStringLiteral("typeLabelP%1%2").arg(pad).arg(cc ? "_2" : "");
        if (auto* label = ui.tabWidget->findChild<QLabel*>(name))
            label->setText(cc ? QStringLiteral("CC") : QStringLiteral("Note"));
    }
    if (cc) ui.tabWidget->ChangePage_Pn_CC();
    padBankBox()->setCurrentIndex(bank);
}

void TovrelMiniEditor::DownLoadSlot() {
    notYetAvailable(ui.actionDownLoad->text());
}

void TovrelMiniEditor::uploadSlot() {
    notYetAvailable(ui.actionUpload->text());
}

void TovrelMiniEditor::fileSave() {
    notYetAvailable(ui.actionSave_to_file->text());
}

void TovrelMiniEditor::fileLoad() {
    notYetAvailable(ui.actionLoad_from_file->text());
}

void TovrelMiniEditor::selectDevice() {
    const std::optional<QString> chosen = tovrel::chooseModel(prompts_, this);
    if (!chosen) {
        session_.selectedModel = tovrel::modelChoiceList().value(0);
        showPanel(0);
        return;
    }
    session_.selectedModel = *chosen;
    if (const tovrel::ModelRow* row = tovrel::modelOf(session_.selectedModel)) {
        showPanel(row->panel);
        showFirstPage(*row);
    }
    StatusInit();
}

void TovrelMiniEditor::deviceSlot() {
    if (busy_) return;
    session_.selectedModel.clear();
    link_.setDeviceCode(0);
    link_.closeInputs();
    selectDevice();
}

void TovrelMiniEditor::reconnectSlot() {
    if (busy_) return;
    link_.closeInputs();
    link_.setDeviceCode(0);
    StatusInit();
}

void TovrelMiniEditor::detect(QString model) {
    busy_ = true;
    link_.clearCancel();
    tovrel::runWithProgress(
        this, tr("Looking for the controller…"), [&] { link_.connectDevice(model); },
        [&] { link_.cancelDetection(); }, progressDelayMs_);
    busy_ = false;
}

void TovrelMiniEditor::StatusInit() {
    if (busy_) return;
    detect(session_.selectedModel);

    const QString wrong = QString::fromLatin1(tovrel::kWrongDevice);
    if (const tovrel::ModelRow* found = tovrel::modelByCode(link_.deviceCode())) {
        const QString name = QString::fromLatin1(found->text);
        if (session_.selectedModel == name) {
            prompts_.information(tr("Device"), tr("%1 connected.").arg(name));
        } else {
            session_.selectedModel = wrong;
            prompts_.information(tr("Device"),
                                 tr("%1 is connected, but you have selected another device.  "
                                    "You will not be able to save settings to the device.")
                                     .arg(name));
        }
    }
    if (link_.linkReady() == 1 && session_.selectedModel != wrong) {
        showStatus(tr("Connect OK"));
    } else {
        if (session_.selectedModel != wrong)
            prompts_.information(tr("Connection"), tr("Connect Error!"));
        showStatus(tr("Connect Error"));
    }
}

void TovrelMiniEditor::firmwareSlot() {
    if (busy_) return;
    if (!QProcess::startDetached(updaterProgram_, QStringList()))
        showStatus(tr("Cannot start the firmware updater %1").arg(updaterProgram_));
}

void TovrelMiniEditor::closeEvent(QCloseEvent* event) {
    if (busy_) {
        // Detection ends as a failed one; the window stays until it has.
        link_.cancelDetection();
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

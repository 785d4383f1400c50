// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's main window: menus, the editing area and the panel area, the status bar, and
// the slots the menu commands reach. The slots read the user's choice and call the link's
// services; the link and the chosen model are the caller's, so a test builds a fresh set.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/link/LinkBytes.h"
#include "core/link/midiMethodClass.h"
#include "core/preset/PresetTransfer.h"
#include "editor/ControllerWatch.h"
#include "editor/ui/ModelSelection.h"
#include "editor/ui/RowSets.h"

class QAction;
class QComboBox;
class QMenu;
class QMenuBar;
class QStackedWidget;
class QStatusBar;
class customTab;
class item;

namespace tovrel {
class EditCommands;
class PageHistory;
class EditorLibrary;
class LibraryWindow;
class RowSets;
class MidiMonitor;
class TouchFinder;
namespace midi {
class MessageLog;
}
class UserPrompts;
}  // namespace tovrel

// The named widgets of the window.
struct TovrelMiniEditorForm {
    QWidget* centralWidget = nullptr;
    customTab* tabWidget = nullptr;
    QStackedWidget* stackedWidget = nullptr;
    QMenuBar* menuBar = nullptr;
    QMenu* menuMenu = nullptr;
    QMenu* menuFile = nullptr;
    QMenu* menuEdit = nullptr;
    QMenu* menuView = nullptr;
    QMenu* menuFirmware = nullptr;
    QMenu* menuHelp = nullptr;
    QAction* actionSelect_Device_2 = nullptr;
    QAction* actionReConnect = nullptr;
    QAction* actionUpload = nullptr;
    QAction* actionDownLoad = nullptr;
    QAction* actionSave_to_file = nullptr;
    QAction* actionLoad_from_file = nullptr;
    QAction* actionUpgrad_Firmware = nullptr;
    QAction* actionAbout = nullptr;
    QAction* actionExport_preset = nullptr;
    QAction* actionImport_preset = nullptr;
    QAction* actionCompare = nullptr;
    QAction* actionExport_sheet = nullptr;
    QAction* actionPrint = nullptr;
    QAction* actionLibrary = nullptr;
    QAction* actionQuit = nullptr;
    QAction* actionFindTouched = nullptr;  // View > Find touched controls
    QAction* actionMidiMonitor = nullptr;  // View > MIDI monitor...
    QStatusBar* statusBar = nullptr;
};

class TovrelMiniEditor : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int kStatusMs = 20000;

    // `rows` are the assignment rows the editing pages show; they outlive the window.
    TovrelMiniEditor(midiMethodClass& link, tovrel::EditorSession& session, tovrel::RowSets& rows,
                     tovrel::UserPrompts& prompts, QWidget* parent = nullptr,
                     Qt::WindowFlags flags = {});
    ~TovrelMiniEditor() override;

    // Asks for the model, shows its panel and first page, and detects the controller.
    void selectDevice();

    TovrelMiniEditorForm ui;

    // Where the pages and panels plug in: show panel picture `panel` in stackedWidget, and
    // the first editing page of a model (with its group frames). The defaults only switch
    // the stack and tab indexes, when such pages exist.
    std::function<void(int panel)> showPanel;
    std::function<void(const tovrel::models::Descriptor& model)> showFirstPage;

    // Builds panel picture `panel` unless it is built, binds its controls to the pages and
    // registers its group frames. A picture is built when stackedWidget first shows it.
    void ensurePanel(int panel);

    // The watch over the controller: detection, the remembered port, hot-plug.
    tovrel::ControllerWatch& watch() { return *watch_; }

    // The updater program that "Upgrade Firmware" starts (default: Skelda beside this program).
    void setUpdaterProgram(const QString& path) { updaterProgram_ = path; }
    QString updaterProgram() const { return updaterProgram_; }
    // The arguments it is started with (none by default; the trace file when one is open).
    void setUpdaterArguments(const QStringList& arguments) { updaterArguments_ = arguments; }
    // How long detection or a transfer runs before the progress dialog appears.
    void setProgressDelayMs(int ms);
    // The text of the box a failed detection shows: "Connect Error!" and what to check.
    static QString connectErrorText();

    // True while detection or a preset command runs; menu commands do nothing meanwhile.
    bool busy() const { return busy_; }

    // The assignment rows of all four models.
    tovrel::RowSets& rows() { return rows_; }
    // Requests preset `presetNumber` of the ready model, waits and decodes it into the rows.
    void uploadPreset(unsigned char presetNumber);

    // The model whose page is shown (the last model chosen, else the selected one), and whether
    // that page holds edits that were neither written to the controller nor exported nor
    // replaced since.
    std::optional<tovrel::preset::Model> pageModel() const;
    bool pageModified() const { return isWindowModified(); }
    // The steps of the pages (Undo, Redo) and the Edit menu's commands.
    tovrel::PageHistory& history() { return *history_; }
    tovrel::EditCommands& editCommands() { return *edits_; }
    // Touch a control on the controller to find it on the page (View > Find touched controls).
    tovrel::TouchFinder& touchFinder() { return *touch_; }
    // The messages of the link's ports (LoggingPorts around them) that View > MIDI monitor
    // shows; without one the monitor is not offered.
    void setMessageLog(tovrel::midi::MessageLog* log);
    // The monitor's window, once opened.
    tovrel::MidiMonitor* midiMonitor() const { return monitor_; }
    void showMidiMonitor();

    // The preset library: what the commands record, and its window (once opened).
    tovrel::EditorLibrary& library() { return *library_; }
    tovrel::LibraryWindow* libraryWindow() const { return libraryWindow_; }

public slots:
    void changeType(int index, item* row);
    void SelActiveBank_Pn(int bank);
    void StatusInit();
    void DownLoadSlot();
    void uploadSlot();
    void deviceSlot();
    void reconnectSlot();
    // Help > About: the program, its version and its licence.
    void aboutSlot();
    void firmwareSlot();
    void fileSave();
    void fileLoad();
    // The page as a JSON preset, in tovrelctl's format; true once written.
    bool exportPreset();
    void importPreset();
    void compareSlot();
    // The page as its assignment sheet: to a PDF, SVG or PNG file, or to a printer.
    void exportSheet();
    void printSheet();
    // File > Library...: the Library window.
    void librarySlot();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildForm();
    // selectDevice once the page's edits may go.
    void chooseModelAndDetect();
    void initEditor();
    // A page just built: its rows bound to its boxes, which the window and its history watch.
    void bindPage(int page);
    // The type labels of the Quibo pad pages as the banks chosen so far have set them.
    void showPadTypeLabels();
    // The page history and the Edit menu; the touch search and the View menu.
    void addEditing();
    void connectActions();
    void showStatus(const QString& text);
    // Detection (see ControllerWatch::detect) as a command: no other command runs meanwhile.
    void detect(const QString& model, bool askEveryPort = false, int attempts = 10);
    // The controller gone: said at once, and a transfer under way stops.
    void controllerLeft(const QString& model);
    // The model check's word when a controller of model `name` answered for another choice.
    void otherModelConnected(const QString& name);
    // Connects by itself to a controller that appeared (once no command runs and no dialog is
    // open); quiet when none answers.
    void connectAppeared();
    // Runs `job` off this thread with the progress dialog; Cancel stops the preset transfer.
    void runTransfer(const QString& label, const std::function<void()>& job);
    // Before a firmware update: offers to back up the presets of the ready controller. False
    // when the update is not to start (the user cancelled, or a failed backup and no go-ahead).
    bool backUpBeforeFirmware();
    // The preset choice over the window: "Preset first" .. "Preset last"; the chosen number.
    std::optional<int> choosePreset(const char* title, const char* label, int first, int last);
    QComboBox* padBankBox() const;
    // Why no model is ready for a transfer, as one line for the user.
    QString notReadyReason() const;
    // The model of the controller ready for a command; when none is, says so in a box titled
    // `title` (`text`, with notReadyReason() for its %1 when `withReason`) and gives nothing.
    std::optional<tovrel::Model> readyModelOrSay(const QString& title, const QString& text,
                                                 bool withReason);
    // Before something replaces or leaves a page with edits: offers to export them. True when
    // the command may go on (no edits, exported, or the user lets them go).
    bool keepEditsAsked(const QString& title);
    // The Library window's commands on the controller: a kept preset written into a preset the
    // user chooses and read back, or compared with what one holds.
    void writeKept(tovrel::Model model, const tovrel::PresetValues& values, qint64 kept);
    void compareKept(tovrel::Model model, const tovrel::PresetValues& values);
    // Reads a preset of the ready controller of `model` (the user picks which) and says in which
    // controls it differs from `values`: the page's, or a version the library keeps (`kept`).
    void compareWithController(tovrel::Model model, const tovrel::PresetValues& values, bool kept);
    // The page holds what was written, read, loaded or exported: no edits to lose.
    void markPageClean();
    // Compares the page with the last clean state and shows the result in the title.
    void updatePageModified();

    tovrel::PageHistory* history_ = nullptr;
    tovrel::EditCommands* edits_ = nullptr;
    tovrel::TouchFinder* touch_ = nullptr;
    tovrel::midi::MessageLog* messageLog_ = nullptr;
    tovrel::MidiMonitor* monitor_ = nullptr;
    midiMethodClass& link_;
    tovrel::EditorSession& session_;
    tovrel::RowSets& rows_;
    tovrel::UserPrompts& prompts_;
    QString updaterProgram_;
    QStringList updaterArguments_;
    int progressDelayMs_ = 500;
    bool busy_ = false;
    std::optional<tovrel::preset::Model> pageModel_;
    std::optional<int> pagePreset_;  // the list number of the preset the page came from or went to
    tovrel::PresetValues cleanValues_;
    tovrel::preset::PresetTransfer transfer_{link_};
    tovrel::ControllerWatch* watch_ = nullptr;
    bool askEveryPort_ = false;  // the next detection ignores the remembered port
    bool leftDuringCommand_ = false;
    tovrel::EditorLibrary* library_ = nullptr;
    tovrel::LibraryWindow* libraryWindow_ = nullptr;
    int activeBank_ = 0;       // the Quibo pad bank the pad pages edit
    bool noteLabels_ = false;  // a note bank was chosen: page 3's type labels read "Note"
    bool ccLabels_ = false;    // a CC bank was chosen: page 6's read "CC"
};

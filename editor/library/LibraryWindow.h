// SPDX-License-Identifier: GPL-3.0-or-later
// The Library window (File > Library...): the kept presets of one model or all, found by
// name, tag and notes as you type, last changed first; the chosen preset's controls and its
// history; comparing two versions or a version with the page; opening a version in the page;
// its name, tags and notes; the trash; taking in a folder of preset files; exporting the
// chosen presets as one backup file or a JSON preset. It knows the page only through the
// callbacks the editor gives it.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>

#include "core/library/Library.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTableWidget;

namespace tovrel {

class EditorLibrary;
class PresetListModel;
class UserPrompts;

// What the window may do with the editor's page.
struct PageAccess {
    std::function<std::optional<Model>()> model;  // the page's model, if any
    std::function<PresetValues()> values;
    // Opens the values in the page (asking about unsaved edits first); true once opened.
    std::function<bool(Model, const PresetValues&, qint64 preset)> open;
    // Asks for a preset of the controller and writes the values there, reading them back to
    // check; or compares them with what that preset holds. Each says how it went.
    std::function<void(Model, const PresetValues&, qint64 preset)> writeToController;
    std::function<void(Model, const PresetValues&)> compareWithController;
};

class LibraryWindow : public QDialog {
    Q_OBJECT

public:
    LibraryWindow(EditorLibrary& library, UserPrompts& prompts, PageAccess page,
                  QWidget* parent = nullptr);

    // The folder "Import folder..." takes in (default: a folder dialog).
    std::function<QString(QWidget*)> chooseFolder;

    // Reads the list again (the search, the model, the trash as set).
    void refresh();
    // The kept presets chosen in the list.
    std::vector<qint64> chosenPresets() const;
    // Chooses the preset `id` in the list (when shown).
    void choosePreset(qint64 id);

    // The commands, as the buttons run them.
    void keepDetails();
    void compareVersions();
    void compareWithPage();
    void compareWithController();
    void writeToController();
    void openInPage();
    void trashOrRestore();
    void emptyTrash();
    void importFolder();
    void exportChosen();

private:
    void showChosen();
    // The values of history row `row` of the chosen preset.
    bool versionValues(int row, Model& model, PresetValues& values);
    // The version chosen in the history (the newest when none is), with its values.
    bool chosenVersion(Model& model, PresetValues& values);
    void say(const QString& text);

    EditorLibrary& library_;
    UserPrompts& prompts_;
    PageAccess page_;
    QComboBox* modelBox_;
    QLineEdit* search_;
    QCheckBox* trash_;
    QCheckBox* record_;
    QTableView* list_;
    PresetListModel* listModel_;
    QLineEdit* name_;
    QLineEdit* tags_;
    QPlainTextEdit* notes_;
    QTableWidget* controls_;
    QTableWidget* history_;
    QPushButton* trashButton_;
    QLabel* status_;
    std::vector<library::PresetInfo> shown_;
    std::vector<library::VersionInfo> versions_;
};

}  // namespace tovrel

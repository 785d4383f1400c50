// SPDX-License-Identifier: GPL-3.0-or-later
// The undo history of the editing pages: one QUndoStack per model, each step holding the model's
// rows before and after (a preset is small, so a step keeps whole snapshots and needs no inverse
// code per field). A step is what a user does in a box (successive changes of one box merge into
// one step) or what replaces the page at once (upload, load, import, a bulk edit).
//
// Each model keeps its own steps when another model is chosen: the rows of every model stay in
// the editor while it runs, and so do their histories. The Tesmar pad layers are two views of
// one preset and share its history.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <map>
#include <optional>

#include "core/models/PresetValues.h"
#include "core/preset/PresetMessages.h"

class QAction;
class QComboBox;
class QUndoGroup;
class QUndoStack;
class QWidget;

namespace tovrel {

class RowSets;

class PageHistory : public QObject {
    Q_OBJECT
public:
    // Watches the boxes under `form` (the editing pages built so far) for the user's choices.
    PageHistory(RowSets& rows, QWidget* form, QObject* parent = nullptr);
    ~PageHistory() override;
    // Watches the boxes under `boxesUnder` too: a page built later.
    void watch(QWidget* boxesUnder);

    // The model whose page is shown: its stack becomes the one Undo and Redo act on.
    void show(preset::Model model);
    // Where the history asks which model's page is shown before each step (when set).
    std::function<std::optional<preset::Model>()> shownModelOf;
    std::optional<preset::Model> shownModel() const { return model_; }
    QUndoStack* stack(preset::Model model) const;
    QUndoStack* activeStack() const;

    // Runs `change` (which sets rows of the shown model through their setters) as one step
    // named `text`; no step when nothing changed.
    void replace(const QString& text, const std::function<void()>& change);
    // The shown page holds what was written, read or exported.
    void setClean();
    // Whether the shown model's stack stands where it was last made clean.
    bool isClean() const;

    // Undo and Redo, named after the step they take back or do again ("Undo E3 CC").
    QAction* createUndoAction(QObject* parent) const;
    QAction* createRedoAction(QObject* parent) const;

    // Called with the box of a step that is undone or redone (to bring its page into view).
    std::function<void(QComboBox*)> reveal;

signals:
    // A step was done, undone or merged, or the clean state moved.
    void changed();

private:
    class Step;
    void picked(QComboBox* box);
    void settle();
    void sync();
    void apply(preset::Model model, const PresetValues& values, QComboBox* box);

    RowSets& rows_;
    QUndoGroup* group_;
    std::map<preset::Model, QUndoStack*> stacks_;  // one for each model there is
    std::optional<preset::Model> model_;
    PresetValues shown_;  // the rows as the last step (or change from elsewhere) left them
    bool applying_ = false;
    QTimer settleTimer_;
};

// Whether `a` and `b` hold the same rows of `model`.
bool sameRows(preset::Model model, const PresetValues& a, const PresetValues& b);

}  // namespace tovrel

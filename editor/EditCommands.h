// SPDX-License-Identifier: GPL-3.0-or-later
// The Edit menu of the editor: Undo and Redo over the page's history, and the bulk edits that
// change many controls in one step ("Set channel...", "Number consecutively..."). A bulk edit
// either changes every control it names or, when one of them cannot take its new value, none,
// and says which could not.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/preset/PresetMessages.h"

class QAction;
class QMenu;
class QWidget;
class customTab;

namespace tovrel {

class PageHistory;
class RowSets;
class UserPrompts;

class EditCommands : public QObject {
    Q_OBJECT
public:
    struct Context {
        RowSets& rows;
        customTab* tab;
        PageHistory& history;
        UserPrompts& prompts;
        QWidget* window;
        std::function<std::optional<preset::Model>()> pageModel;
        std::function<bool()> busy;
        std::function<void(const QString&)> status;
    };
    EditCommands(Context context, QObject* parent = nullptr);

    // Fills `menu` with Undo, Redo and the bulk edits.
    void fillMenu(QMenu* menu);

    QAction* undoAction() const { return undo_; }
    QAction* redoAction() const { return redo_; }
    QAction* setChannelAction() const { return setChannel_; }
    QAction* numberAction() const { return number_; }

    // Scope items of Set channel.
    static QString shownGroupItem();
    static QString wholePresetItem();

public slots:
    void setChannel();
    void numberConsecutively();

private:
    // The names of the controls of `model` that could not be written with `values` but could
    // before.
    QStringList newlyUnsendable(preset::Model model, const PresetValues& before,
                                const PresetValues& after) const;

    Context c_;
    QAction *undo_, *redo_, *setChannel_, *number_;
};

}  // namespace tovrel

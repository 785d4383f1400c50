// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/PageHistory.h"

#include <QAction>
#include <QComboBox>
#include <QUndoCommand>
#include <QUndoGroup>
#include <QUndoStack>
#include <QWidget>
#include <vector>

#include "core/models/ModelDescriptor.h"
#include "editor/ui/RowSets.h"

namespace tovrel {

// Records edits as before-and-after snapshots on the undo stack of the model shown. Everything
// turns on shown_, the rows as last taken: picked() and replace() compare it with the present
// values and push a Step only when the model's rows differ, while undo and redo go through
// apply(), which restores a snapshot and takes shown_ afresh. applying_ is set while the history
// changes rows itself, so that those changes are not recorded as the user's. Changes made by the
// program reach shown_ through settle(), without a step.
bool sameRows(preset::Model model, const PresetValues& a, const PresetValues& b) {
    std::vector<ControlValue> x, y;
    eachRowOf<ControlValue>(model, const_cast<PresetValues&>(a),
                            [&](ControlValue& v) { x.push_back(v); });
    eachRowOf<ControlValue>(model, const_cast<PresetValues&>(b),
                            [&](ControlValue& v) { y.push_back(v); });
    return x == y;
}

// One step: the model's rows before and after. A step of one box merges the next step of the
// same box into itself.
class PageHistory::Step : public QUndoCommand {
public:
    Step(PageHistory& history, preset::Model model, PresetValues before, PresetValues after,
         const QString& text, QComboBox* box)
        : history_(history),
          model_(model),
          before_(std::move(before)),
          after_(std::move(after)),
          box_(box) {
        setText(text);
    }
    // QUndoStack tries to merge only steps with equal ids other than -1. All box steps share id 1,
    // so mergeWith must still compare the boxes.
    int id() const override { return box_ ? 1 : -1; }
    bool mergeWith(const QUndoCommand* other) override {
        const auto* next = static_cast<const Step*>(other);
        if (!box_ || next->box_ != box_ || next->model_ != model_) return false;
        // Only the end moves: 10 to 11 followed by 11 to 12 becomes one step from 10 to 12.
        after_ = next->after_;
#if QT_VERSION >= QT_VERSION_CHECK(5, 9, 0)
        // Back where it started: the step takes nothing back any more.
        if (sameRows(model_, before_, after_)) setObsolete(true);
#endif
        return true;
    }
    void undo() override {
        history_.apply(model_, before_, box_);
    }
    void redo() override {
        // QUndoStack::push calls redo() at once; applying the rows then would only repeat the
        // change.
        if (first_) {  // pushed after the change was made
            first_ = false;
            return;
        }
        history_.apply(model_, after_, box_);
    }

private:
    PageHistory& history_;
    preset::Model model_;
    PresetValues before_, after_;
    QComboBox* box_;
    bool first_ = true;
};

PageHistory::PageHistory(RowSets& rows, QWidget* form, QObject* parent)
    : QObject(parent), rows_(rows), group_(new QUndoGroup(this)) {
    for (const models::Descriptor* d : models::all()) {
        QUndoStack* s = stacks_[d->model] = new QUndoStack(group_);
        group_->addStack(s);
        connect(s, &QUndoStack::indexChanged, this, &PageHistory::changed);
        connect(s, &QUndoStack::cleanChanged, this, &PageHistory::changed);
    }
    shown_ = rows_.values();
    settleTimer_.setSingleShot(true);
    settleTimer_.setInterval(0);
    connect(&settleTimer_, &QTimer::timeout, this, &PageHistory::settle);
    watch(form);
}

void PageHistory::watch(QWidget* boxesUnder) {
    for (QComboBox* box : boxesUnder->findChildren<QComboBox*>()) {
        // A choice of the user's comes as activated, after the box's index (and whatever the
        // row's type change refilled) has changed; changes made by the program come only as
        // index changes, and are taken in as they are once the event loop turns.
        connect(box, QOverload<int>::of(&QComboBox::activated), this, [this, box] { picked(box); });
        connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), &settleTimer_,
                QOverload<>::of(&QTimer::start));
    }
}

PageHistory::~PageHistory() = default;

void PageHistory::show(preset::Model model) {
    model_ = model;
    group_->setActiveStack(stack(model));
}

QUndoStack* PageHistory::stack(preset::Model model) const {
    return stacks_.at(model);
}

QUndoStack* PageHistory::activeStack() const {
    return model_ ? stack(*model_) : nullptr;
}

void PageHistory::sync() {
    if (!shownModelOf) return;
    const auto model = shownModelOf();
    if (model && model != model_) show(*model);
}

void PageHistory::settle() {
    // The rows are taken now, so a pending timeout has nothing left to do.
    settleTimer_.stop();
    if (!applying_) shown_ = rows_.values();
}

void PageHistory::picked(QComboBox* box) {
    sync();
    if (!model_ || applying_) return;
    const PresetValues now = rows_.values();
    // Choosing the entry a box already shows, or changing only rows of another model, makes no
    // step.
    if (sameRows(*model_, shown_, now)) return;
    const QString name =
        box->accessibleName().isEmpty() ? box->objectName() : box->accessibleName();
    PresetValues before = shown_;
    shown_ = now;
    activeStack()->push(new Step(*this, *model_, std::move(before), now, name, box));
}

void PageHistory::replace(const QString& text, const std::function<void()>& change) {
    sync();
    // Takes in program changes still waiting for the timer, so that undoing this step does not
    // take them back too.
    settle();
    PresetValues before = shown_;
    applying_ = true;
    change();
    applying_ = false;
    shown_ = rows_.values();
    // shown_ is already renewed here, so it is right for the next step even when none is pushed
    // now.
    if (!model_ || sameRows(*model_, before, shown_)) return;
    activeStack()->push(new Step(*this, *model_, std::move(before), shown_, text, nullptr));
}

void PageHistory::apply(preset::Model model, const PresetValues& values, QComboBox* box) {
    applying_ = true;
    rows_.restore(model, values);
    applying_ = false;
    // Restoring the rows can start the timer through the boxes' index changes; shown_ is read
    // directly instead, ready for the next choice.
    settleTimer_.stop();
    shown_ = rows_.values();
    if (box && reveal) reveal(box);
}

void PageHistory::setClean() {
    sync();
    settle();
    if (QUndoStack* s = activeStack()) s->setClean();
}

bool PageHistory::isClean() const {
    // Asks for the model directly because sync() would switch the active stack, which a const
    // query cannot do. With no model shown the page counts as clean.
    const auto model = shownModelOf ? shownModelOf() : model_;
    const QUndoStack* s = model ? stack(*model) : nullptr;
    return !s || s->isClean();
}

QAction* PageHistory::createUndoAction(QObject* parent) const {
    // The group's action follows whichever stack is active, so one action serves all models.
    QAction* a = group_->createUndoAction(parent, tr("Undo"));
    a->setShortcut(QKeySequence::Undo);
    return a;
}

QAction* PageHistory::createRedoAction(QObject* parent) const {
    QAction* a = group_->createRedoAction(parent, tr("Redo"));
    a->setShortcut(QKeySequence::Redo);
    return a;
}

}  // namespace tovrel

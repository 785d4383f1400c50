// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/EditCommands.h"

#include <QAction>
#include <QMenu>
#include <algorithm>
#include <vector>

#include "core/models/ModelDescriptor.h"
#include "core/models/Vocabularies.h"
#include "core/preset/ControlMessages.h"
#include "core/preset/PresetLayouts.h"
#include "core/preset/PresetText.h"
#include "core/preset/PresetTransfer.h"
#include "editor/ui/PageHistory.h"
#include "editor/ui/PageRows.h"
#include "editor/ui/RowSets.h"
#include "editor/ui/UserPrompts.h"
#include "editor/ui/customTab.h"
#include "editor/ui/item.h"

namespace tovrel {

// Builds the Edit menu's actions and carries out its two bulk edits on the controls of the current
// page. Both edits take the same path: leave if the editor is busy or no model is selected,
// collect the controls concerned, ask the user for a value, try that value on a copy of the
// preset, and only then change the real rows through the history. The trial goes through
// newlyUnsendable, which encodes the preset before and after and compares what could not be
// stored. Each early return comes before the rows are touched, so a cancelled or refused edit
// leaves the page as it was.
EditCommands::EditCommands(Context context, QObject* parent)
    : QObject(parent), c_(std::move(context)) {
    // The actions are the window's, as its other menu entries are.
    undo_ = c_.history.createUndoAction(c_.window);
    undo_->setObjectName(QStringLiteral("actionUndo"));
    redo_ = c_.history.createRedoAction(c_.window);
    redo_->setObjectName(QStringLiteral("actionRedo"));
    setChannel_ = new QAction(tr("Set channel..."), c_.window);
    setChannel_->setObjectName(QStringLiteral("actionSetChannel"));
    number_ = new QAction(tr("Number consecutively..."), c_.window);
    number_->setObjectName(QStringLiteral("actionNumberConsecutively"));
    connect(setChannel_, &QAction::triggered, this, &EditCommands::setChannel);
    connect(number_, &QAction::triggered, this, &EditCommands::numberConsecutively);
}

void EditCommands::fillMenu(QMenu* menu) {
    menu->addAction(undo_);
    menu->addAction(redo_);
    menu->addSeparator();
    menu->addAction(setChannel_);
    menu->addAction(number_);
}

QString EditCommands::shownGroupItem() {
    return tr("The controls of the shown group");
}
QString EditCommands::wholePresetItem() {
    return tr("Every control of the preset");
}

// Encodes both sets of values and keeps the names that encodeBody reports for the second but not
// for the first. A control that already could not be stored therefore does not block an edit: with
// A refused before, and A and B after, the result is B alone.
QStringList EditCommands::newlyUnsendable(preset::Model model, const PresetValues& before,
                                          const PresetValues& after) const {
    // Both encodings write into the same buffer because its bytes are not used; what matters is
    // the list of names each call returns.
    std::vector<std::uint8_t> scratch(models::describe(model).writeLength + 16, 0);
    const QStringList was = preset::encodeBody(model, scratch.data(), before);
    const QStringList now = preset::encodeBody(model, scratch.data(), after);
    QStringList added;
    for (const QString& n : now)
        if (!was.contains(n)) added << n;
    return added;
}

namespace {
// Kept as a plain literal and passed through tr at each use, so the two bulk edits show the same
// text in the current language.
const char* const kNoModel =
    "No controller model is selected, so there is no page to edit.\n"
    "Choose the model under Menu > Select Device first.";
}

void EditCommands::setChannel() {
    const QString title = tr("Set channel");
    if (c_.busy()) return;
    const auto model = c_.pageModel();
    if (!model) {
        c_.prompts.information(title, tr(kNoModel));
        return;
    }
    const auto scope = c_.prompts.chooseItem(c_.window, title, tr("Set the channel of:"),
                                             {shownGroupItem(), wholePresetItem()}, 0);
    if (!scope) return;
    const bool whole = *scope == wholePresetItem();
    PageRows page(c_.rows, *model);
    std::vector<const PageControl*> controls;
    if (whole)
        for (const PageControl& pc : page.controls()) controls.push_back(&pc);
    else
        controls = page.onPage(c_.tab->currentIndex());
    // The rows that hold a channel: a strip's controls share their strip's.
    std::vector<item*> rows;
    for (const PageControl* pc : controls)
        if (pc->hasChannel && std::find(rows.begin(), rows.end(), pc->channelRow) == rows.end())
            rows.push_back(pc->channelRow);
    if (rows.empty()) {
        c_.prompts.information(title, tr("The shown group has no control with a channel.\n"
                                         "Nothing was changed."));
        return;
    }
    const auto channel = c_.prompts.chooseItem(c_.window, title, tr("Channel:"), channelList(),
                                               rows.front()->getChannel());
    if (!channel) return;
    const int ch = int(channelList().indexOf(*channel));
    if (ch < 0) return;
    // Checked on a copy first: every control takes its new channel, or none does.
    PresetValues before = c_.rows.values(), after = before;
    {
        std::vector<item*> all;
        c_.rows.eachRow([&](item& r) { all.push_back(&r); });
        std::vector<ControlValue*> values;
        after.eachRow([&](ControlValue& v) { values.push_back(&v); });
        for (item* r : rows)
            values[std::size_t(std::find(all.begin(), all.end(), r) - all.begin())]->setChannel(
                std::uint8_t(ch));
    }
    const QStringList refused = newlyUnsendable(*model, before, after);
    if (!refused.isEmpty()) {
        c_.prompts.information(
            title,
            tr("%1 cannot be stored with channel %2 on the %3: %4.\n"
               "Nothing was changed.")
                .arg(refused.size() == 1 ? tr("This control") : tr("These controls"), *channel,
                     preset::modelText(*model), refused.join(QStringLiteral(", "))));
        return;
    }
    c_.history.replace(tr("Set channel"), [&] {
        for (item* r : rows) r->setChannel(std::uint8_t(ch));
    });
    c_.status(tr("%1 set on %2 %3.")
                  .arg(*channel)
                  .arg(controls.size())
                  .arg(controls.size() == 1 ? tr("control") : tr("controls")));
}

void EditCommands::numberConsecutively() {
    const QString title = tr("Number consecutively");
    if (c_.busy()) return;
    const auto model = c_.pageModel();
    if (!model) {
        c_.prompts.information(title, tr(kNoModel));
        return;
    }
    PageRows page(c_.rows, *model);
    std::vector<const PageControl*> controls;
    for (const PageControl* pc : page.onPage(c_.tab->currentIndex()))
        if (pc->hasNumber) controls.push_back(pc);
    if (controls.empty()) {
        c_.prompts.information(title, tr("The shown group has no control with a controller or "
                                         "note number.\nNothing was changed."));
        return;
    }
    QStringList numbers;
    for (int n = 0; n <= 127; ++n) numbers << QString::number(n);
    const preset::ControlMessage first = preset::messageOf(controls.front()->record);
    const auto chosen = c_.prompts.chooseItem(
        c_.window, title,
        tr("Number the %1 controls of the shown group from:").arg(controls.size()), numbers,
        std::clamp(first.number, 0, 127));
    if (!chosen) return;
    bool ok = false;
    const int from = chosen->toInt(&ok);
    if (!ok || from < 0 || from > 127) return;
    QStringList tooHigh;
    for (std::size_t i = 0; i < controls.size(); ++i)
        if (from + int(i) > 127)
            tooHigh << QStringLiteral("%1 (%2)").arg(controls[i]->record.name()).arg(from + int(i));
    if (!tooHigh.isEmpty()) {
        c_.prompts.information(
            title, tr("Numbered from %1, these controls would get numbers above 127: %2.\n"
                      "Nothing was changed.")
                       .arg(from)
                       .arg(tooHigh.join(QStringLiteral(", "))));
        return;
    }
    // Checked on the values of the page's own copy first.
    PresetValues before = c_.rows.values();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const models::Record& r = controls[i]->record;
        if (preset::sendsNote(r))
            r.row->setNote(std::uint8_t(from + int(i)));
        else
            r.row->setCC(std::uint8_t(from + int(i)));
    }
    const QStringList refused = newlyUnsendable(*model, before, page.values());
    if (!refused.isEmpty()) {
        c_.prompts.information(
            title, tr("The %1 cannot store these numbers: %2.\n"
                      "Nothing was changed.")
                       .arg(preset::modelText(*model), refused.join(QStringLiteral(", "))));
        return;
    }
    c_.history.replace(title, [&] {
        for (std::size_t i = 0; i < controls.size(); ++i) {
            const auto n = std::uint8_t(from + int(i));
            if (preset::sendsNote(controls[i]->record))
                controls[i]->row->setNote(n);
            else
                controls[i]->row->setCC(n);
        }
    });
    c_.status(tr("%1 controls numbered from %2.").arg(controls.size()).arg(from));
}

}  // namespace tovrel

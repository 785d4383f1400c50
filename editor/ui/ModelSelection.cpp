// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/ModelSelection.h"

#include <QCoreApplication>

#include "editor/ui/UserPrompts.h"

namespace tovrel {

// Offers the models as translated texts for the device prompt, and maps a selected text back to
// its descriptor or to the model whose layout a load uses.
QStringList modelChoiceList() {
    QStringList list;
    for (const models::Descriptor* row : models::all())
        list << QCoreApplication::translate("TovrelMiniEditor", row->text);
    return list;
}

std::optional<QString> chooseModel(UserPrompts& prompts, QWidget* parent) {
    return prompts.chooseItem(
        parent, QCoreApplication::translate("TovrelMiniEditor", "Select Device"),
        QCoreApplication::translate("TovrelMiniEditor", "Select Device:"), modelChoiceList(), 0);
}

const models::Descriptor* modelOf(const QString& selectedModel) {
    return models::byText(selectedModel.toUtf8().constData());
}

std::optional<Model> loadModel(const QString& selectedModel) {
    // Tested before the lookup: this text names no model, so modelOf would give nullptr for it and
    // the load would end in nullopt.
    if (selectedModel == QLatin1String(kWrongDevice)) return Model::Quibo;
    if (const models::Descriptor* d = modelOf(selectedModel)) return d->model;
    return std::nullopt;
}

}  // namespace tovrel

#include "editor/ui/ModelSelection.h"

#include <QCoreApplication>

#include "editor/ui/UserPrompts.h"

namespace tovrel {

QStringList modelChoiceList() {
    QStringList list;
    for (const ModelRow* row : models::all())
        list << QCoreApplication::translate("TovrelMiniEditor", row->text);
    return list;
}

std::optional<QString> chooseModel(UserPrompts& prompts, QWidget* parent) {
    return prompts.chooseItem(
        parent, QCoreApplication::translate("TovrelMiniEditor", "Select Device"),
        QCoreApplication::translate("TovrelMiniEditor", "Select Device:"), modelChoiceList(), 0);
}

const ModelRow* modelOf(const QString& selectedModel) {
    return models::byText(selectedModel.toUtf8().constData());
}

}  // namespace tovrel

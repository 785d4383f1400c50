#include "ModelSelection.h"

#include <QCoreApplication>

#include "UserPrompts.h"

namespace tovrel {

QStringList modelChoiceList() {
    QStringList list;
    for (const auto& row : kModelRows)
        list << QCoreApplication::translate("TovrelMiniEditor", row.text);
    return list;
}

std::optional<QString> chooseModel(UserPrompts& prompts, QWidget* parent) {
    return prompts.chooseItem(
        parent, QCoreApplication::translate("TovrelMiniEditor", "Select Device"),
        QCoreApplication::translate("TovrelMiniEditor", "Select Device:"), modelChoiceList(), 0);
}

const ModelRow* modelOf(const QString& selectedModel) {
    return modelByText(selectedModel.toUtf8().constData());
}

}  // namespace tovrel

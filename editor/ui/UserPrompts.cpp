#include "UserPrompts.h"

#include <QInputDialog>
#include <QMessageBox>

namespace tovrel {

void QtPrompts::information(const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok);
    box.exec();
}

std::optional<QString> QtPrompts::chooseItem(QWidget* parent, const QString& title,
                                             const QString& label, const QStringList& items,
                                             int current) {
    bool ok = false;
    QString chosen = QInputDialog::getItem(parent, title, label, items, current, false, &ok);
    if (!ok) return std::nullopt;
    return chosen;
}

}  // namespace tovrel

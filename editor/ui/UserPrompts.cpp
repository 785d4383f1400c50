// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/UserPrompts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QVBoxLayout>

namespace tovrel {

// Shows the editor's prompts as modal Qt dialogs and gives the base class its default answers.
// Each QtPrompts call blocks until the user closes the dialog, then turns the result into a plain
// value, with an empty optional, an empty string or false for cancelling. The base informationList
// goes through the virtual information(), so a prompter that implements only that one still
// receives the lines.
void QtPrompts::information(const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok);
    box.exec();
}

std::optional<QString> QtPrompts::chooseItem(QWidget* parent, const QString& title,
                                             const QString& label, const QStringList& items,
                                             int current) {
    bool ok = false;
    // The false makes the list non-editable. `ok` is needed because the returned text alone does
    // not tell a choice from a cancel.
    QString chosen = QInputDialog::getItem(parent, title, label, items, current, false, &ok);
    if (!ok) return std::nullopt;
    return chosen;
}

// Text "A" with lines "b" and "c" becomes three lines in one box. With no lines, the text just
// ends in a line break.
void UserPrompts::informationList(QWidget*, const QString& title, const QString& text,
                                  const QStringList& lines) {
    information(title, text + QLatin1Char('\n') + lines.join(QLatin1Char('\n')));
}

void QtPrompts::informationList(QWidget* parent, const QString& title, const QString& text,
                                const QStringList& lines) {
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    // The layout and widgets made with new belong to `dialog`, which lies on the stack and deletes
    // them on return.
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(text, &dialog);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* list = new QPlainTextEdit(lines.join(QLatin1Char('\n')), &dialog);
    list->setReadOnly(true);
    // Each entry stays on one row and long ones scroll sideways; the fixed-width font below keeps
    // columns aligned.
    list->setLineWrapMode(QPlainTextEdit::NoWrap);
    list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    // The button box only emits a signal, so without this connection OK would not close the
    // dialog.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog.resize(720, 420);
    dialog.exec();
}

// A prompter that knows no file dialog answers as if the user had cancelled.
std::optional<bool> UserPrompts::ask(QWidget*, const QString&, const QString&) {
    return std::nullopt;
}

QString UserPrompts::saveFileName(QWidget*, const QString&, const QString&, const QString&) {
    return QString();
}

QString UserPrompts::openFileName(QWidget*, const QString&, const QString&, const QString&) {
    return QString();
}

bool UserPrompts::choosePrinter(QWidget*, QPrinter&) {
    return false;
}

std::optional<bool> QtPrompts::ask(QWidget* parent, const QString& title, const QString& text) {
    const auto button = QMessageBox::question(
        parent, title, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
        QMessageBox::Yes);
    if (button == QMessageBox::Yes) return true;
    if (button == QMessageBox::No) return false;
    // Closing the window or pressing Escape counts as Cancel and ends here, so callers must tell
    // "no answer" from No.
    return std::nullopt;
}

QString QtPrompts::saveFileName(QWidget* parent, const QString& title, const QString& folder,
                                const QString& filter) {
    return QFileDialog::getSaveFileName(parent, title, folder, filter);
}

QString QtPrompts::openFileName(QWidget* parent, const QString& title, const QString& folder,
                                const QString& filter) {
    return QFileDialog::getOpenFileName(parent, title, folder, filter);
}

bool QtPrompts::choosePrinter(QWidget* parent, QPrinter& printer) {
    // The dialog writes the user's settings into the caller's printer; the printing itself is left
    // to the caller.
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace tovrel

// SPDX-License-Identifier: GPL-3.0-or-later
// Everything the editor asks of the user or tells the user in a modal dialog goes through
// this seam, so that tests can answer the dialogs and read every title and text.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QPrinter;
class QWidget;

namespace tovrel {

class UserPrompts {
public:
    virtual ~UserPrompts() = default;
    // A modal information box without parent window and with a single OK button; returns
    // once the user has closed it.
    virtual void information(const QString& title, const QString& text) = 0;
    // The modal item choice over `parent` (non-editable list, `current` preselected); the
    // chosen text, or nothing when the user cancelled or closed it.
    virtual std::optional<QString> chooseItem(QWidget* parent, const QString& title,
                                              const QString& label, const QStringList& items,
                                              int current) = 0;
    // Like information, with a list of lines under the text that may be long (shown where it
    // can scroll). By default the lines follow the text in an information box.
    virtual void informationList(QWidget* parent, const QString& title, const QString& text,
                                 const QStringList& lines);
    // A modal question with Yes, No and Cancel: true for Yes, false for No, nothing when the
    // user cancelled or closed it.
    virtual std::optional<bool> ask(QWidget* parent, const QString& title, const QString& text);
    // The modal save-file and open-file dialogs over `parent`; the chosen path, or an empty
    // text when the user cancelled.
    virtual QString saveFileName(QWidget* parent, const QString& title, const QString& folder,
                                 const QString& filter);
    virtual QString openFileName(QWidget* parent, const QString& title, const QString& folder,
                                 const QString& filter);
    // The platform's print dialog over `parent`, set up from and into `printer`; true when the
    // user chose to print. By default nothing is printed.
    virtual bool choosePrinter(QWidget* parent, QPrinter& printer);
};

// The dialogs of Qt.
class QtPrompts : public UserPrompts {
public:
    void information(const QString& title, const QString& text) override;
    std::optional<QString> chooseItem(QWidget* parent, const QString& title, const QString& label,
                                      const QStringList& items, int current) override;
    void informationList(QWidget* parent, const QString& title, const QString& text,
                         const QStringList& lines) override;
    std::optional<bool> ask(QWidget* parent, const QString& title, const QString& text) override;
    QString saveFileName(QWidget* parent, const QString& title, const QString& folder,
                         const QString& filter) override;
    QString openFileName(QWidget* parent, const QString& title, const QString& folder,
                         const QString& filter) override;
    bool choosePrinter(QWidget* parent, QPrinter& printer) override;
};

}  // namespace tovrel

// SPDX-License-Identifier: GPL-3.0-or-later
// Dialogs answered from a script, recording what they showed: item choices take the next
// scripted answer, and once the script is used up `answer` (empty: cancel); the file dialogs
// return `saveName` and `openName`; `onBox` looks at the window while a box is up; `onPrint`
// answers the print dialog.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "editor/ui/UserPrompts.h"

namespace tovrel::testsupport {

class ScriptedPrompts : public UserPrompts {
public:
    struct Choice {
        QWidget* parent;
        QString title, label;
        QStringList items;
        int current;
    };
    std::deque<std::optional<QString>> answers;  // item choices, in order
    std::optional<QString> answer;               // every choice after those
    QString saveName, openName;                  // what the file dialogs return
    QStringList boxes;                           // "title|text" of every information box
    QStringList fileDialogs;                     // "title|folder|filter"
    std::vector<Choice> choices;
    std::function<void()> onBox;           // called as each information box comes up
    std::deque<std::optional<bool>> asks;  // answers to questions (Yes, No, cancel), in order
    std::optional<bool> askAnswer;         // every question after those (empty: cancel)
    QStringList questions;                 // "title|text" of every question asked
    // The print dialog: sets the printer up as the user would; none cancels the dialog.
    std::function<bool(QPrinter&)> onPrint;
    int printDialogs = 0;

    void information(const QString& title, const QString& text) override {
        boxes << title + "|" + text;
        if (onBox) onBox();
    }
    std::optional<QString> chooseItem(QWidget* parent, const QString& title, const QString& label,
                                      const QStringList& items, int current) override {
        choices.push_back({parent, title, label, items, current});
        if (answers.empty()) return answer;
        // Copied out as a plain text: GCC 12 warns of a copied optional<QString> of Qt 6.
        const bool given = answers.front().has_value();
        const QString a = answers.front().value_or(QString());
        answers.pop_front();
        if (!given) return std::nullopt;
        return a;
    }
    std::optional<bool> ask(QWidget*, const QString& title, const QString& text) override {
        questions << title + "|" + text;
        if (asks.empty()) return askAnswer;
        auto a = asks.front();
        asks.pop_front();
        return a;
    }
    QString saveFileName(QWidget*, const QString& title, const QString& folder,
                         const QString& filter) override {
        fileDialogs << title + "|" + folder + "|" + filter;
        return saveName;
    }
    QString openFileName(QWidget*, const QString& title, const QString& folder,
                         const QString& filter) override {
        fileDialogs << title + "|" + folder + "|" + filter;
        return openName;
    }
    bool choosePrinter(QWidget*, QPrinter& printer) override {
        ++printDialogs;
        return onPrint && onPrint(printer);
    }
};

}  // namespace tovrel::testsupport

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QComboBox>

class item;

// Combo box of the type-switchable rows: it remembers the note and CC positions of its row while
// the row shows the other list, and re-emits its index together with the row it belongs to.
class customComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit customComboBox(QWidget* parent = nullptr);

    int savedNote = 0;
    int savedCC = 0;
    item* guiItem = nullptr;  // not owned; set when the rows are bound

signals:
    void IndexChanged(int index, item* guiItem);

public slots:
    void reemitIndexChange(int index);
};

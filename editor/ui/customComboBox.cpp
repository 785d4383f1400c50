// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/customComboBox.h"

// Passes each index change on as IndexChanged together with guiItem, which is null until the row
// is bound.
customComboBox::customComboBox(QWidget* parent) : QComboBox(parent) {
    connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &customComboBox::reemitIndexChange);
}

void customComboBox::reemitIndexChange(int index) {
    emit IndexChanged(index, guiItem);
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The model choice: which controller model the user edits.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "core/models/ModelDescriptor.h"

class QWidget;

namespace tovrel {

class UserPrompts;

// `selectedModel` after detection found another model than the one chosen.
constexpr const char* kWrongDevice = "wrong device";

// What the editor works on besides the link: the model the user named ("Tovrel Quibo" ...,
// empty before a choice, "wrong device" after detection found another model).
struct EditorSession {
    QString selectedModel;
};

// "Tovrel Quibo", "Tovrel Orlek", "Tovrel Tesmar", "Tovrel Zunic", through translation.
QStringList modelChoiceList();

// Shows the "Select Device" choice over `parent`, entry 0 preselected; the chosen text, or
// nothing when the user cancelled.
std::optional<QString> chooseModel(UserPrompts& prompts, QWidget* parent);

// The model row of a `selectedModel` text, or nullptr ("", "wrong device").
const models::Descriptor* modelOf(const QString& selectedModel);

// The layout a load uses for `selectedModel`: "wrong device" reads as a Quibo file; any text
// that names no model gives nothing.
std::optional<Model> loadModel(const QString& selectedModel);

}  // namespace tovrel

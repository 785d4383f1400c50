// SPDX-License-Identifier: GPL-3.0-or-later
// The contents of a preset as the library keeps them: the model's preset write message for
// the values (the bytes that matter, with nothing a controller or a file added), and their
// SHA-256 fingerprint. A preset read from a controller, loaded from a backup file or imported
// from JSON has the same contents whenever the model would store the same thing.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "core/models/Model.h"
#include "core/models/PresetValues.h"

namespace tovrel::library {

struct Contents {
    Model model = Model::Quibo;
    QByteArray body;         // the model's write message for the values, numbered as its first
    QByteArray fingerprint;  // SHA-256 of the model's text, a 00 byte and the body, in hex
    QStringList unsendable;  // controls the model cannot store as set; then body is empty
};

// The contents of `values` as a preset of `model`.
Contents contentsOf(Model model, const PresetValues& values);

// Decodes contents kept by the library. False (and `values` untouched) when `body` is not
// a write message of `model`, as a damaged or foreign file may hold.
bool valuesOf(Model model, const QByteArray& body, PresetValues& values);

}  // namespace tovrel::library

// SPDX-License-Identifier: GPL-3.0-or-later
// The preset bodies of the models, both ways, over plain values. Each model's layout (in its
// descriptor, core/models/Layout.h) is a table of records (format, offset in the message,
// value); decode sets values through their range-checked setters, encode reads them.
//
// No byte of 80 hex or above is ever written into a message: a row whose value has no code in
// its model's layout (for instance cc 133 on a transport button) is not encoded, and its control
// name is reported instead. A write with any such row must not be sent.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

#include "core/models/Layout.h"
#include "core/models/Model.h"
#include "core/models/PresetValues.h"
#include "core/preset/PresetMessages.h"

namespace tovrel::preset {

// The records of the model's body, in body order.
std::vector<models::Record> layout(Model model, PresetValues& values);

// Encodes the rows into a write buffer of the model (framed by presetWriteFrame). Returns the
// names of the controls that cannot be sent; their records stay 00.
QStringList encodeBody(Model model, std::uint8_t* write, const PresetValues& rows);
void decodeBody(Model model, const Dump& dump, PresetValues& rows);

// A complete write: frame, header and body. `message` is empty when the model has no preset
// `number` to write; when `unsendable` is not empty the message must not be sent.
struct EncodedPreset {
    Bytes message;
    QStringList unsendable;
};
EncodedPreset presetWrite(Model model, int number, const PresetValues& rows);

using QuiboWrite = std::array<std::uint8_t, 101>;
using OrlekWrite = std::array<std::uint8_t, 25>;
using TesmarWrite = std::array<std::uint8_t, 288>;
using ZunicWrite = std::array<std::uint8_t, 281>;

}  // namespace tovrel::preset

// The four layouts under their own names. Encoders take the framed 00-filled write buffer and
// return the controls that cannot be sent; decoders take the 300 dump bytes.
QStringList encodeQuiboPreset(tovrel::preset::QuiboWrite& write, const tovrel::PresetValues& rows);
QStringList encodeOrlekPreset(tovrel::preset::OrlekWrite& write, const tovrel::PresetValues& rows);
QStringList encodeTesmarPreset(tovrel::preset::TesmarWrite& write,
                               const tovrel::PresetValues& rows);
QStringList encodeZunicPreset(tovrel::preset::ZunicWrite& write, const tovrel::PresetValues& rows);
void decodeQuiboPreset(const tovrel::preset::Dump& dump, tovrel::PresetValues& rows);
void decodeOrlekPreset(const tovrel::preset::Dump& dump, tovrel::PresetValues& rows);
void decodeTesmarPreset(const tovrel::preset::Dump& dump, tovrel::PresetValues& rows);
void decodeZunicPreset(const tovrel::preset::Dump& dump, tovrel::PresetValues& rows);

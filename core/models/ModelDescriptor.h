// SPDX-License-Identifier: GPL-3.0-or-later
// Everything the editor side knows about one controller model, in one declaration: its texts,
// its identify bytes, the bytes of its preset messages, which presets it reads and writes, its
// waits, and its preset layout (records and control names). What the windows show of a model
// (its panel picture, its first page) is the windows' own.
// Every other place asks the descriptor; each model's own file (Quibo.cpp ...) fills one in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/models/Model.h"

namespace tovrel {

template <class Row>
struct RowSetsOf;
struct ControlValue;
using PresetValues = RowSetsOf<ControlValue>;

namespace models {

struct Record;

// The waits of a model, in milliseconds.
struct Waits {
    int upload;      // after an upload request (the Quibo makes two)
    int backup;      // after each request of a backup
    int afterWrite;  // after a write has been sent (0: none)
};

struct Descriptor {
    Model model;
    const char* text;  // the `selectedModel` text, "Tovrel Quibo"

    // Identify exchange: byte 4 of the request and of the reply, byte 8 of the reply, and the
    // code the link reports for the model.
    int deviceCode;          // 25, 32, 13, 8
    std::uint8_t subId;      // 02, or 03 for the Zunic
    std::uint8_t modelByte;  // byte 8 of the identify reply, byte 5 of every preset message

    // Preset messages.
    std::uint8_t requestCode;   // byte 6 of a request
    std::size_t writeLength;    // the whole write message (and a dump), F0 to F7
    std::uint8_t header[3];     // bytes 6-8 of a write
    bool writeNumbered;         // byte 9 of a write is the preset number; else one preset, 00
    int firstRead, lastRead;    // preset numbers a request may ask for
    int firstWrite, lastWrite;  // preset numbers a write may address (and a backup reads)
    int uploadLeadIn;           // a preset asked for (and dropped) before each upload, or -1

    Waits waits;

    // The body of a preset: its records in body order, over a set of values.
    std::vector<Record> (*layout)(PresetValues& values);
};

// Every model, in the order of the model choice.
const std::vector<const Descriptor*>& all();
const Descriptor& describe(Model model);
// The model whose identify code is `deviceCode`, or nullptr.
const Descriptor* byCode(int deviceCode);
// The model whose text is exactly `text`, or nullptr. Texts come in at the window's model
// choice, the command line and files; this is where they become a model.
const Descriptor* byText(const char* text);

}  // namespace models
}  // namespace tovrel

// SPDX-License-Identifier: GPL-3.0-or-later
// One model's preset body as data: its records in body order, each a format (how a control's
// values sit in the bytes), an offset in the message and the values it carries. Each model's
// file builds its table with a LayoutBuilder and defines the formats no other model has; the
// codec in core/preset runs over the table.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "core/models/ControlValue.h"

namespace tovrel::models {

struct Record;

// How one kind of control sits in the bytes of a preset body: its length, what it carries, and
// its encoder and decoder. The formats that several models share are below; each model's own
// are defined in its file.
struct Format {
    int length;        // bytes, at most 8
    bool note;         // sends a note (pads of the note layer)
    bool switchable;   // sends a note or a controller, as its type says
    bool mode;         // carries a mode (toggle, momentary, ...)
    bool readsChannel; // its channel is read back from the bytes
    // Encodes the record's values into `bytes` (zeroed by the caller). Values that cannot be
    // sent are left in the bytes for the caller to find.
    void (*encode)(const Record& r, std::uint8_t* bytes);
    void (*decode)(const Record& r, const std::uint8_t* bytes);
    // The mode in which the control sends its number as a program change (-1: none).
    int programMode = -1;
};

struct Record {
    const Format* format;
    int offset;  // of the record's first byte, counted from the F0
    ControlValue* row;
    ControlValue* channelRow;  // Zunic strip records: the strip's channel row; else null
    const char* label;         // the control as the user knows it; "%d" stands for `number`
    int number = 0;

    QString name() const { return QString::asprintf(label, number); }
};

// Collects the records of one layout: one at a time, or a series numbered from 1.
struct LayoutBuilder {
    std::vector<Record> records;

    void add(const Format& f, int offset, ControlValue& row, const char* label, int number = 0,
             ControlValue* channelRow = nullptr) {
        records.push_back(Record{&f, offset, &row, channelRow, label, number});
    }
    // One record per row, `step` bytes apart; strip k's channel row is (*strips)[k].
    template <std::size_t N>
    void series(const Format& f, int first, int step, std::array<ControlValue, N>& rows, const char* label,
                std::array<ControlValue, N>* strips = nullptr) {
        for (std::size_t i = 0; i < N; ++i)
            add(f, first + step * int(i), rows[i], label, int(i) + 1,
                strips ? &(*strips)[i] : nullptr);
    }
};

// "Rev", "FF", "Stop", "Play", "Rec": the transport buttons of the Quibo and the Zunic.
extern const char* const kTransportNames[5];

// The formats of more than one model.
extern const Format kCcCh;      // cc, channel
extern const Format kCcChMode;  // cc, channel, mode as held

// Mode codes: position = the row's mode, value = its byte; -1 where the mode has no code.
using ModeCodes = std::array<int, 3>;
constexpr ModeCodes kButtonModes = {0x01, 0x03, -1};  // Quibo transport, every Zunic button

// A mode with no code leaves its byte 00.
std::uint8_t modeCode(const ModeCodes& codes, std::uint8_t mode);
// An unknown code leaves the mode; a known one goes through setMode (which refuses 2).
void readModeCode(const ModeCodes& codes, std::uint8_t code, ControlValue& row);

// The CC list's transport functions 128-132 (Rewind, Fast Forward, Stop, Play, Record) travel
// as a kind byte and their number 0-4.
constexpr int kFirstFunction = 128;
constexpr int kLastFunction = 132;
inline bool isFunction(int cc) {
    return cc >= kFirstFunction && cc <= kLastFunction;
}

}  // namespace tovrel::models

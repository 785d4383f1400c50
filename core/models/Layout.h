// SPDX-License-Identifier: GPL-3.0-or-later
// One model's preset body as data: its records in body order, each a format (how a control's
// values sit in the bytes), an offset in the message and the values it carries. Each model's
// file builds its table with a LayoutBuilder; the codec in core/preset reads and writes them.
#pragma once

#include <QString>
#include <array>
#include <vector>

#include "core/models/ControlValue.h"

namespace tovrel::models {

enum class Format {
    CcCh,              // cc, channel
    CcChMode,          // cc, channel, mode as held
    QuiboNotePad,      // note, mode code 00/02, channel
    QuiboCCPad,        // cc, mode code 01/03/07, channel
    QuiboTransport,    // kind, number, mode code 01/03, channel
    QuiboMaster,       // kind, number, channel
    TesmarControl,     // 00 cc ch 00 7F 00 00, read only when its first byte is 00
    TesmarMaster,      // the same bytes, read whatever the first byte holds
    TesmarNotePad,     // 00 note ch 00 7F 00 00 mode
    TesmarCCPad,       // 00 cc ch 00 7F 00 00 mode
    TesmarButton,      // kind 00 cc / 01 note / 02 function, value, ch (not read), mode
    ZunicKnob,         // 00 cc strip-ch 00 00 00 7F; sets cc and the strip channel
    ZunicFader,        // the same bytes; sets cc only
    ZunicControl,      // 00 cc ch 00 00 00 7F with the row's own channel
    ZunicStripButton,  // kind 00 cc / 02 note, value, strip-ch (not read), mode code 01/03
    ZunicFunction,     // as above, own channel (not read), and kind 03 function 0-4
    ZunicChButton,     // kind 00 cc / 02 note, value, own channel (read), mode code 01/03
};

struct Record {
    Format format;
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

    void add(Format f, int offset, ControlValue& row, const char* label, int number = 0,
             ControlValue* channelRow = nullptr) {
        records.push_back(Record{f, offset, &row, channelRow, label, number});
    }
    // One record per row, `step` bytes apart; strip k's channel row is (*strips)[k].
    template <std::size_t N>
    void series(Format f, int first, int step, std::array<ControlValue, N>& rows, const char* label,
                std::array<ControlValue, N>* strips = nullptr) {
        for (std::size_t i = 0; i < N; ++i)
            add(f, first + step * int(i), rows[i], label, int(i) + 1,
                strips ? &(*strips)[i] : nullptr);
    }
};

// "Rev", "FF", "Stop", "Play", "Rec": the transport buttons of the Quibo and the Zunic.
extern const char* const kTransportNames[5];

}  // namespace tovrel::models

// The preset bodies of the models, both ways, over plain values. Each model's layout (in its
// descriptor) is a table of records (format, offset in the message, value); decode sets values
// through their range-checked setters, encode reads them.
//
// No byte of 80 hex or above is ever written into a message: a row whose value has no code in
// its model's layout (for instance cc 133 on a transport button) is not encoded, and its control
// name is reported instead. A write with any such row must not be sent.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

#include "core/models/PresetValues.h"
#include "core/preset/PresetMessages.h"

namespace tovrel::preset {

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

// The records of the model's body, in body order.
std::vector<Record> layout(Model model, PresetValues& values);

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

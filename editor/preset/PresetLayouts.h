// The preset bodies of the four models, both ways. Each layout is a table of records (format,
// offset in the message, row); decode sets rows through their setters, encode reads getters.
//
// No byte of 80 hex or above is ever written into a message: a row whose value has no code in
// its model's layout (for instance cc 133 on a transport button) is not encoded, and its control
// name is reported instead. A write with any such row must not be sent.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

#include "PresetMessages.h"
#include "RowSets.h"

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
    item* row;
    item* channelRow;   // Zunic strip records: the strip's channel row; else null
    const char* label;  // the control as the user knows it; "%d" stands for `number`
    int number = 0;

    QString name() const { return QString::asprintf(label, number); }
};

// The records of the model's body, in body order.
std::vector<Record> layout(Model model, RowSets& rows);

// Encodes the rows into a write buffer of the model (framed by presetWriteFrame). Returns the
// names of the controls that cannot be sent; their records stay 00.
QStringList encodeBody(Model model, std::uint8_t* write, const RowSets& rows);
void decodeBody(Model model, const Dump& dump, RowSets& rows);

// A complete write: frame, header and body. `message` is empty when the model has no preset
// `number` to write; when `unsendable` is not empty the message must not be sent.
struct EncodedPreset {
    Bytes message;
    QStringList unsendable;
};
EncodedPreset presetWrite(Model model, int number, const RowSets& rows);

using QuiboWrite = std::array<std::uint8_t, 101>;
using OrlekWrite = std::array<std::uint8_t, 25>;
using TesmarWrite = std::array<std::uint8_t, 288>;
using ZunicWrite = std::array<std::uint8_t, 281>;

}  // namespace tovrel::preset

// The four layouts under their own names. Encoders take the framed 00-filled write buffer and
// return the controls that cannot be sent; decoders take the 300 dump bytes.
QStringList encodeQuiboPreset(tovrel::preset::QuiboWrite& write, const tovrel::RowSets& rows);
QStringList encodeOrlekPreset(tovrel::preset::OrlekWrite& write, const tovrel::RowSets& rows);
QStringList encodeTesmarPreset(tovrel::preset::TesmarWrite& write, const tovrel::RowSets& rows);
QStringList encodeZunicPreset(tovrel::preset::ZunicWrite& write, const tovrel::RowSets& rows);
void decodeQuiboPreset(const tovrel::preset::Dump& dump, tovrel::RowSets& rows);
void decodeOrlekPreset(const tovrel::preset::Dump& dump, tovrel::RowSets& rows);
void decodeTesmarPreset(const tovrel::preset::Dump& dump, tovrel::RowSets& rows);
void decodeZunicPreset(const tovrel::preset::Dump& dump, tovrel::RowSets& rows);

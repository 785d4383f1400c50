/*
 * Translates between the editor's rows and the preset bodies of the four models. layout() builds a
 * table that ties each control to a format and an offset; encodeBody and decodeBody walk that same
 * table, so a control moved there moves in both directions. encodeRecord and decodeRecord hold the
 * byte order of the formats and must be changed together. Encoding goes through a scratch buffer
 * and reports rows it cannot express, while decoding writes straight to the rows through their
 * setters. The records point into the caller's RowSets, which must outlive the table.
 */
#include "PresetLayouts.h"

#include <algorithm>

namespace tovrel::preset {

namespace {

// Mode codes: position = row mode, value = byte; -1 where the mode has no code.
using ModeCodes = std::array<int, 3>;
constexpr ModeCodes kNotePadModes = {0x00, 0x02, -1};
constexpr ModeCodes kCCPadModes = {0x01, 0x03, 0x07};
constexpr ModeCodes kButtonModes = {0x01, 0x03, -1};  // Quibo transport, every Zunic button

// A mode with no code leaves its byte 00.
std::uint8_t modeCode(const ModeCodes& codes, std::uint8_t mode) {
    // The size test comes first so that a mode past the table is not used as an index. Mode 2 on a
    // note pad goes out as 00, which reads back as mode 0; on a button the same 00 matches no
    // entry, so reading it keeps the row's mode.
    return mode < codes.size() && codes[mode] >= 0 ? std::uint8_t(codes[mode]) : 0x00;
}

// An unknown code leaves the mode; a known one goes through setMode (which refuses 2).
void readModeCode(const ModeCodes& codes, std::uint8_t code, item& row) {
    // The byte widens to int for the comparison, so a -1 entry matches no code: FF compares as
    // 255.
    for (std::size_t m = 0; m < codes.size(); ++m)
        if (codes[m] == code) return row.setMode(std::uint8_t(m));
}

constexpr int kFirstFunction = 128;  // CC list 128-132: Rewind, Fast Forward, Stop, Play, Record
constexpr int kLastFunction = 132;
constexpr int kMasterVolume = 133;

bool isFunction(int cc) {
    // 133 is outside the range. Only QuiboMaster has a code for it; sent as a plain cc it is 85
    // hex and the row is refused.
    return cc >= kFirstFunction && cc <= kLastFunction;
}

// Encodes one record into `b`; returns its length. Bytes that cannot be sent are left in `b`
// for the caller to find.
int encodeRecord(const Record& r, std::uint8_t* b) {
    // `b` must come zeroed and hold eight bytes, the longest record: what a case does not assign
    // goes out as it came.
    const item& row = *r.row;
    const std::uint8_t cc = row.getCC(), note = row.getNote(), ch = row.getChannel(),
                       mode = row.getMode();
    // Leaves b[2], the channel, to the calling case. With `functions` false, a function cc such as
    // 130 is stored as 82 hex, so encodeBody refuses the row instead of sending a kind the record
    // does not have.
    auto button = [&](bool functions) {
        if (row.getType() == 0) {
            b[0] = 0x02, b[1] = note;
        } else if (functions && isFunction(cc)) {
            b[0] = 0x03, b[1] = std::uint8_t(cc - kFirstFunction);
        } else {
            b[0] = 0x00, b[1] = cc;
        }
        b[3] = modeCode(kButtonModes, mode);
    };
    switch (r.format) {
        case Format::CcCh:
            b[0] = cc, b[1] = ch;
            return 2;
        case Format::CcChMode:
            b[0] = cc, b[1] = ch, b[2] = mode;
            return 3;
        case Format::QuiboNotePad:
            b[0] = note, b[1] = modeCode(kNotePadModes, mode), b[2] = ch;
            return 3;
        case Format::QuiboCCPad:
            b[0] = cc, b[1] = modeCode(kCCPadModes, mode), b[2] = ch;
            return 3;
        case Format::QuiboTransport:
            // Stop, cc 130, becomes 01 02, and cc 20 becomes 00 14. The row's type is not
            // consulted.
            b[0] = isFunction(cc) ? 1 : 0;
            b[1] = isFunction(cc) ? std::uint8_t(cc - kFirstFunction) : cc;
            b[2] = modeCode(kButtonModes, mode), b[3] = ch;
            return 4;
        case Format::QuiboMaster:
            if (cc == kMasterVolume) {
                b[0] = 1, b[1] = 5, b[2] = 0x00;  // the channel does not travel with it
            } else {
                b[0] = 0, b[1] = cc, b[2] = ch;
            }
            return 3;
        case Format::TesmarControl:
        case Format::TesmarMaster:
            b[1] = cc, b[2] = ch, b[4] = 0x7F;
            return 7;
        case Format::TesmarNotePad:
        case Format::TesmarCCPad:
            b[1] = r.format == Format::TesmarNotePad ? note : cc;
            b[2] = ch, b[4] = 0x7F, b[7] = mode;
            return 8;
        case Format::TesmarButton:
            if (row.getType() == 0) {
                b[0] = 0x01, b[1] = note;
            } else if (isFunction(cc)) {
                b[0] = 0x02, b[1] = std::uint8_t(cc - kFirstFunction);
            } else {
                b[0] = 0x00, b[1] = cc;
            }
            b[2] = ch, b[3] = mode;
            return 4;
        case Format::ZunicKnob:
        case Format::ZunicFader:
            // The channel comes from the strip's row and the knob's or fader's own is ignored, so
            // channelRow must not be null here.
            b[1] = cc, b[2] = r.channelRow->getChannel(), b[6] = 0x7F;
            return 7;
        case Format::ZunicControl:
            b[1] = cc, b[2] = ch, b[6] = 0x7F;
            return 7;
        case Format::ZunicStripButton:
            button(false), b[2] = r.channelRow->getChannel();
            return 4;
        case Format::ZunicFunction:
            button(true), b[2] = ch;
            return 4;
        case Format::ZunicChButton:
            button(false), b[2] = ch;
            return 4;
    }
    return 0;
}

void decodeRecord(const Record& r, const std::uint8_t* d) {
    item& row = *r.row;
    // Button kinds shared by the Zunic records; false when the kind leaves type and value.
    auto zunicKind = [&](bool functions) {
        switch (d[0]) {
            case 0x00:
                row.setType(1), row.setCC(d[1]);
                return true;
            case 0x02:
                row.setType(0), row.setNote(d[1]);
                return true;
            case 0x03:
                // A function number above 4 would land past 132, with 5 giving the master volume's
                // 133, so it is turned down before the type is touched.
                if (!functions || d[1] > 4) return false;
                row.setType(1), row.setCC(std::uint8_t(kFirstFunction + d[1]));
                return true;
            default:
                return false;
        }
    };
    switch (r.format) {
        case Format::CcCh:
            row.setCC(d[0]), row.setChannel(d[1]);
            break;
        case Format::CcChMode:
            row.setCC(d[0]), row.setChannel(d[1]), row.setMode(d[2]);
            break;
        case Format::QuiboNotePad:
            row.setNote(d[0]), row.setChannel(d[2]);
            readModeCode(kNotePadModes, d[1], row);
            break;
        case Format::QuiboCCPad:
            row.setCC(d[0]), row.setChannel(d[2]);
            readModeCode(kCCPadModes, d[1], row);
            break;
        case Format::QuiboTransport:
            // An unknown kind or a function number above 4 keeps the old cc, but mode and channel
            // are still taken.
            if (d[0] == 0) row.setCC(d[1]);
            if (d[0] == 1 && d[1] <= 4) row.setCC(std::uint8_t(kFirstFunction + d[1]));
            readModeCode(kButtonModes, d[2], row);
            row.setChannel(d[3]);
            break;
        case Format::QuiboMaster:
            row.setCC(d[0] == 1 && d[1] == 5 ? std::uint8_t(kMasterVolume) : d[1]);
            row.setChannel(d[2]);
            break;
        case Format::TesmarControl:
            // A first byte other than 00 skips the whole record, channel included.
            if (d[0] != 0x00) break;
            [[fallthrough]];
        case Format::TesmarMaster:
            row.setCC(d[1]), row.setChannel(d[2]);
            break;
        case Format::TesmarNotePad:
            row.setNote(d[1]), row.setChannel(d[2]), row.setMode(d[7]);
            break;
        case Format::TesmarCCPad:
            row.setCC(d[1]), row.setChannel(d[2]), row.setMode(d[7]);
            break;
        case Format::TesmarButton:
            if (d[0] == 0x00) {
                row.setType(1), row.setCC(d[1]);
            } else if (d[0] == 0x01) {
                row.setType(0), row.setNote(d[1]);
            } else if (d[0] == 0x02 && d[1] <= 4) {
                row.setType(1), row.setCC(std::uint8_t(kFirstFunction + d[1]));
            }
            row.setMode(d[3]);
            break;
        case Format::ZunicKnob:
            // Only the knob sets the strip's channel. If a fader or strip button in the dump
            // carries another one, it is dropped, and the next encode gives the whole strip the
            // knob's channel.
            r.channelRow->setChannel(d[2]), row.setCC(d[1]);
            break;
        case Format::ZunicFader:
            row.setCC(d[1]);
            break;
        case Format::ZunicControl:
            row.setCC(d[1]), row.setChannel(d[2]);
            break;
        case Format::ZunicStripButton:
            // An unknown kind holds back the mode too, unlike in the two formats below, which read
            // it regardless.
            if (zunicKind(false)) readModeCode(kButtonModes, d[3], row);
            break;
        case Format::ZunicFunction:
            zunicKind(true);
            readModeCode(kButtonModes, d[3], row);
            break;
        case Format::ZunicChButton:
            zunicKind(false);
            row.setChannel(d[2]);
            readModeCode(kButtonModes, d[3], row);
            break;
    }
}

const char* const kTransportNames[] = {"Rev", "FF", "Stop", "Play", "Rec"};
const char* const kTesmarButtons[] = {"STOP", "PLAY", "REC"};

}  // namespace

std::vector<Record> layout(Model model, RowSets& rs) {
    std::vector<Record> t;
    t.reserve(104);
    auto add = [&](Format f, int offset, item& row, const char* label, int number = 0,
                   item* channelRow = nullptr) {
        t.push_back(Record{f, offset, &row, channelRow, label, number});
    };
    // A series: one record per row, `step` bytes apart, numbered from 1.
    auto series = [&](Format f, int first, int step, auto& rows, const char* label,
                      std::array<item, 8>* strips = nullptr) {
        // The third Quibo knob gets offset 10 + 2 * 2 = 14 and the name E3. With `strips`, the
        // same index picks the channel row, so `rows` must not hold more than eight.
        for (int i = 0; i < int(rows.size()); ++i)
            add(f, first + step * i, rows[std::size_t(i)], label, i + 1,
                strips ? &(*strips)[std::size_t(i)] : nullptr);
    };
    switch (model) {
        case Model::Quibo: {
            series(Format::CcCh, 10, 2, rs.quiboKnobRows, "E%d");
            add(Format::CcCh, 26, rs.quiboSliderRow, "Modulation slider");
            const char* const banks[] = {"Pad %d (Note A)", "Pad %d (Note B)", "Pad %d (CC A)",
                                         "Pad %d (CC B)"};
            // Four banks of four pads, three bytes each. For i = 6 the offset is 28 + 18 = 46 and
            // the name "Pad 3 (Note B)"; from i = 8 on, the pads send a cc instead of a note.
            for (int i = 0; i < 16; ++i)
                add(i < 8 ? Format::QuiboNotePad : Format::QuiboCCPad, 28 + 3 * i,
                    rs.quiboPadRows[std::size_t(i)], banks[i / 4], i % 4 + 1);
            for (int i = 0; i < 5; ++i)
                add(Format::QuiboTransport, 76 + 4 * i, rs.quiboTransportRows[std::size_t(i)],
                    kTransportNames[i]);
            add(Format::QuiboMaster, 96, rs.quiboMasterRow, "Master encoder");
            break;
        }
        case Model::Orlek:
            // The table follows the body, not the array: row 1, the button, comes last. The body
            // starts at 9 because the Orlek message has no preset number byte there.
            add(Format::CcCh, 9, rs.orlekRows[0], "Knob");
            add(Format::CcCh, 11, rs.orlekRows[2], "Data");
            add(Format::CcCh, 13, rs.orlekRows[3], "Modulation");
            add(Format::CcChMode, 20, rs.orlekRows[1], "CC Button");
            break;
        case Model::Tesmar:
            // The step must equal the length encodeRecord returns, 7 here and 8 for the pads. Six
            // records from 10 reach 52, where the crossfader starts; a seventh would overlap it.
            series(Format::TesmarControl, 10, 7, rs.tesmarKnobRows, "E%d");
            add(Format::TesmarControl, 52, rs.tesmarCrossfaderRow, "Crossfader");
            add(Format::TesmarMaster, 59, rs.tesmarMasterRow, "Master encoder");
            series(Format::TesmarNotePad, 66, 8, rs.tesmarPadNoteRows, "P%d (note layer)");
            series(Format::TesmarCCPad, 170, 8, rs.tesmarPadCCRows, "P%d (CC layer)");
            for (int i = 0; i < 3; ++i)
                add(Format::TesmarButton, 274 + 4 * i, rs.tesmarTransportRows[std::size_t(i)],
                    kTesmarButtons[i]);
            break;
        case Model::Zunic: {
            // Knob, fader, mute, solo and record button of a strip share one channel row, so
            // changing it alters five records.
            auto* strips = &rs.zunicStripChannelRows;
            series(Format::ZunicKnob, 10, 7, rs.zunicKnobRows, "Knob %d", strips);
            series(Format::ZunicFader, 66, 7, rs.zunicFaderRows, "Fader %d", strips);
            add(Format::ZunicControl, 122, rs.zunicCrossfaderRow, "Crossfader");
            series(Format::ZunicStripButton, 129, 4, rs.zunicMuteRows, "Mute %d", strips);
            series(Format::ZunicStripButton, 161, 4, rs.zunicSoloRows, "Solo %d", strips);
            series(Format::ZunicStripButton, 193, 4, rs.zunicRecordRows, "Record %d", strips);
            series(Format::ZunicFunction, 225, 4, rs.zunicFnRows, "F%d");
            for (int i = 0; i < 5; ++i)
                add(Format::ZunicFunction, 245 + 4 * i, rs.zunicTransportRows[std::size_t(i)],
                    kTransportNames[i]);
            add(Format::ZunicChButton, 265, rs.zunicChMinusRow, "Ch-");
            add(Format::ZunicChButton, 269, rs.zunicChPlusRow, "Ch+");
            add(Format::ZunicControl, 273, rs.zunicMasterRow, "Master encoder");
            break;
        }
    }
    return t;
}

QStringList encodeBody(Model model, std::uint8_t* write, const RowSets& rows) {
    QStringList unsendable;
    // The table holds non-const rows for decoding; encoding only reads them.
    for (const Record& r : layout(model, const_cast<RowSets&>(rows))) {
        // A fresh zeroed buffer for each record keeps bytes of the previous one out, and the
        // record is copied whole or not at all. The test covers channel and mode bytes as well as
        // values.
        std::uint8_t b[8] = {};
        const int n = encodeRecord(r, b);
        if (std::any_of(b, b + n, [](std::uint8_t v) { return v >= 0x80; }))
            unsendable << r.name();
        else
            std::copy(b, b + n, write + r.offset);
    }
    return unsendable;
}

void decodeBody(Model model, const Dump& dump, RowSets& rows) {
    // The dump is indexed with the offsets of the write message. The furthest byte read is 285,
    // the mode of Tesmar's REC button, well inside the 300.
    for (const Record& r : layout(model, rows)) decodeRecord(r, dump.data() + r.offset);
}

EncodedPreset presetWrite(Model model, int number, const RowSets& rows) {
    EncodedPreset e;
    e.message = presetWriteFrame(model, number);
    // An empty frame means the number was refused, and encoding into it would write through the
    // data pointer of an empty vector.
    if (!e.message.empty()) e.unsendable = encodeBody(model, e.message.data(), rows);
    return e;
}

}  // namespace tovrel::preset

using namespace tovrel;
using preset::Model;

// The array type fixes the length, which encodeBody cannot check from a bare pointer. The last
// Quibo record ends at byte 98, ahead of the F7 at 100.
QStringList encodeQuiboPreset(preset::QuiboWrite& w, const RowSets& rows) {
    return preset::encodeBody(Model::Quibo, w.data(), rows);
}
QStringList encodeOrlekPreset(preset::OrlekWrite& w, const RowSets& rows) {
    return preset::encodeBody(Model::Orlek, w.data(), rows);
}
QStringList encodeTesmarPreset(preset::TesmarWrite& w, const RowSets& rows) {
    return preset::encodeBody(Model::Tesmar, w.data(), rows);
}
// The master encoder fills bytes 273 to 279, right up to the F7 at 280, so a longer last record
// would overwrite the end of the message.
QStringList encodeZunicPreset(preset::ZunicWrite& w, const RowSets& rows) {
    return preset::encodeBody(Model::Zunic, w.data(), rows);
}
void decodeQuiboPreset(const preset::Dump& d, RowSets& rows) {
    preset::decodeBody(Model::Quibo, d, rows);
}
// Reads no further than byte 22, so the 26 bytes that readRecord takes from a file are enough.
void decodeOrlekPreset(const preset::Dump& d, RowSets& rows) {
    preset::decodeBody(Model::Orlek, d, rows);
}
void decodeTesmarPreset(const preset::Dump& d, RowSets& rows) {
    preset::decodeBody(Model::Tesmar, d, rows);
}
void decodeZunicPreset(const preset::Dump& d, RowSets& rows) {
    preset::decodeBody(Model::Zunic, d, rows);
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/preset/PresetLayouts.h"

#include <algorithm>

#include "core/models/ModelDescriptor.h"

namespace tovrel::preset {

using models::Format;
using models::Record;

namespace {

// Mode codes: position = row mode, value = byte; -1 where the mode has no code.
using ModeCodes = std::array<int, 3>;
constexpr ModeCodes kNotePadModes = {0x00, 0x02, -1};
constexpr ModeCodes kCCPadModes = {0x01, 0x03, 0x07};
constexpr ModeCodes kButtonModes = {0x01, 0x03, -1};  // Quibo transport, every Zunic button

// A mode with no code leaves its byte 00.
std::uint8_t modeCode(const ModeCodes& codes, std::uint8_t mode) {
    return mode < codes.size() && codes[mode] >= 0 ? std::uint8_t(codes[mode]) : 0x00;
}

// An unknown code leaves the mode; a known one goes through setMode (which refuses 2).
void readModeCode(const ModeCodes& codes, std::uint8_t code, ControlValue& row) {
    for (std::size_t m = 0; m < codes.size(); ++m)
        if (codes[m] == code) return row.setMode(std::uint8_t(m));
}

constexpr int kFirstFunction = 128;  // CC list 128-132: Rewind, Fast Forward, Stop, Play, Record
constexpr int kLastFunction = 132;
constexpr int kMasterVolume = 133;

bool isFunction(int cc) {
    return cc >= kFirstFunction && cc <= kLastFunction;
}

// Encodes one record into `b`; returns its length. Bytes that cannot be sent are left in `b`
// for the caller to find.
int encodeRecord(const Record& r, std::uint8_t* b) {
    const ControlValue& row = *r.row;
    const std::uint8_t cc = row.getCC(), note = row.getNote(), ch = row.getChannel(),
                       mode = row.getMode();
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
    ControlValue& row = *r.row;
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
            r.channelRow->setChannel(d[2]), row.setCC(d[1]);
            break;
        case Format::ZunicFader:
            row.setCC(d[1]);
            break;
        case Format::ZunicControl:
            row.setCC(d[1]), row.setChannel(d[2]);
            break;
        case Format::ZunicStripButton:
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

}  // namespace

std::vector<Record> layout(Model model, PresetValues& values) {
    return models::describe(model).layout(values);
}

QStringList encodeBody(Model model, std::uint8_t* write, const PresetValues& rows) {
    QStringList unsendable;
    // The table holds non-const values for decoding; encoding only reads them.
    for (const Record& r : layout(model, const_cast<PresetValues&>(rows))) {
        std::uint8_t b[8] = {};
        const int n = encodeRecord(r, b);
        if (std::any_of(b, b + n, [](std::uint8_t v) { return v >= 0x80; }))
            unsendable << r.name();
        else
            std::copy(b, b + n, write + r.offset);
    }
    return unsendable;
}

void decodeBody(Model model, const Dump& dump, PresetValues& rows) {
    for (const Record& r : layout(model, rows)) decodeRecord(r, dump.data() + r.offset);
}

EncodedPreset presetWrite(Model model, int number, const PresetValues& rows) {
    EncodedPreset e;
    e.message = presetWriteFrame(model, number);
    if (!e.message.empty()) e.unsendable = encodeBody(model, e.message.data(), rows);
    return e;
}

}  // namespace tovrel::preset

using namespace tovrel;
using preset::Model;

QStringList encodeQuiboPreset(preset::QuiboWrite& w, const PresetValues& rows) {
    return preset::encodeBody(Model::Quibo, w.data(), rows);
}
QStringList encodeOrlekPreset(preset::OrlekWrite& w, const PresetValues& rows) {
    return preset::encodeBody(Model::Orlek, w.data(), rows);
}
QStringList encodeTesmarPreset(preset::TesmarWrite& w, const PresetValues& rows) {
    return preset::encodeBody(Model::Tesmar, w.data(), rows);
}
QStringList encodeZunicPreset(preset::ZunicWrite& w, const PresetValues& rows) {
    return preset::encodeBody(Model::Zunic, w.data(), rows);
}
void decodeQuiboPreset(const preset::Dump& d, PresetValues& rows) {
    preset::decodeBody(Model::Quibo, d, rows);
}
void decodeOrlekPreset(const preset::Dump& d, PresetValues& rows) {
    preset::decodeBody(Model::Orlek, d, rows);
}
void decodeTesmarPreset(const preset::Dump& d, PresetValues& rows) {
    preset::decodeBody(Model::Tesmar, d, rows);
}
void decodeZunicPreset(const preset::Dump& d, PresetValues& rows) {
    preset::decodeBody(Model::Zunic, d, rows);
}

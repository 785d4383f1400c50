// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/models/Quibo.h"

#include "core/models/Layout.h"
#include "core/models/ModelDescriptor.h"
#include "core/models/PresetValues.h"

namespace tovrel::models {

namespace {

constexpr ModeCodes kNotePadModes = {0x00, 0x02, -1};
constexpr ModeCodes kCCPadModes = {0x01, 0x03, 0x07};
constexpr int kMasterVolume = 133;  // the CC list's "Master Volume"

// Pads of the note banks: note, mode code 00/02, channel.
const Format kNotePad = {
    3, true, false, true, true,
    [](const Record& r, std::uint8_t* b) {
        b[0] = r.row->getNote(), b[1] = modeCode(kNotePadModes, r.row->getMode());
        b[2] = r.row->getChannel();
    },
    [](const Record& r, const std::uint8_t* d) {
        r.row->setNote(d[0]), r.row->setChannel(d[2]);
        readModeCode(kNotePadModes, d[1], *r.row);
    },
};

// Pads of the CC banks: cc, mode code 01/03/07 (toggle, momentary, program change), channel.
const Format kCCPad = {
    3, false, false, true, true,
    [](const Record& r, std::uint8_t* b) {
        b[0] = r.row->getCC(), b[1] = modeCode(kCCPadModes, r.row->getMode());
        b[2] = r.row->getChannel();
    },
    [](const Record& r, const std::uint8_t* d) {
        r.row->setCC(d[0]), r.row->setChannel(d[2]);
        readModeCode(kCCPadModes, d[1], *r.row);
    },
    2,  // code 07: the pad sends a program change
};

// Transport buttons: kind (0 controller, 1 function), number, mode code 01/03, channel.
const Format kTransport = {
    4, false, false, true, true,
    [](const Record& r, std::uint8_t* b) {
        const std::uint8_t cc = r.row->getCC();
        b[0] = isFunction(cc) ? 1 : 0;
        b[1] = isFunction(cc) ? std::uint8_t(cc - kFirstFunction) : cc;
        b[2] = modeCode(kButtonModes, r.row->getMode()), b[3] = r.row->getChannel();
    },
    [](const Record& r, const std::uint8_t* d) {
        if (d[0] == 0) r.row->setCC(d[1]);
        if (d[0] == 1 && d[1] <= 4) r.row->setCC(std::uint8_t(kFirstFunction + d[1]));
        readModeCode(kButtonModes, d[2], *r.row);
        r.row->setChannel(d[3]);
    },
};

// The master encoder: kind (0 controller, 1 master volume), number, channel.
const Format kMaster = {
    3, false, false, false, true,
    [](const Record& r, std::uint8_t* b) {
        if (r.row->getCC() == kMasterVolume) {
            b[0] = 1, b[1] = 5, b[2] = 0x00;  // the channel does not travel with it
        } else {
            b[0] = 0, b[1] = r.row->getCC(), b[2] = r.row->getChannel();
        }
    },
    [](const Record& r, const std::uint8_t* d) {
        r.row->setCC(d[0] == 1 && d[1] == 5 ? std::uint8_t(kMasterVolume) : d[1]);
        r.row->setChannel(d[2]);
    },
};

std::vector<Record> layout(PresetValues& v) {
    LayoutBuilder b;
    b.series(kCcCh, 10, 2, v.quiboKnobRows, "E%d");
    b.add(kCcCh, 26, v.quiboSliderRow, "Modulation slider");
    const char* const banks[] = {"Pad %d (Note A)", "Pad %d (Note B)", "Pad %d (CC A)",
                                 "Pad %d (CC B)"};
    for (int i = 0; i < 16; ++i)
        b.add(i < 8 ? kNotePad : kCCPad, 28 + 3 * i,
              v.quiboPadRows[std::size_t(i)], banks[i / 4], i % 4 + 1);
    for (int i = 0; i < 5; ++i)
        b.add(kTransport, 76 + 4 * i, v.quiboTransportRows[std::size_t(i)],
              kTransportNames[i]);
    b.add(kMaster, 96, v.quiboMasterRow, "Master encoder");
    return std::move(b.records);
}
}  // namespace

const Descriptor& quibo() {
    static const Descriptor d{
        Model::Quibo,
        "Tovrel Quibo",
        25,
        0x02,
        0x35,  // identify
        0x01,
        101,
        {0x00, 0x00, 0x54},
        true,
        0,
        3,
        0,
        3,              // preset messages
        3,              // preset 3 is asked for first
        {300, 300, 0},  // waits
        layout,
    };
    return d;
}

}  // namespace tovrel::models

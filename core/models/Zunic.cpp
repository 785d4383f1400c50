// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/models/Zunic.h"

#include "core/models/Layout.h"
#include "core/models/ModelDescriptor.h"
#include "core/models/PresetValues.h"

namespace tovrel::models {

namespace {

// Knobs and faders: 00 cc strip-ch 00 00 00 7F; a knob reads the strip's channel back, a fader
// only its cc.
void encodeStripControl(const Record& r, std::uint8_t* b) {
    b[1] = r.row->getCC(), b[2] = r.channelRow->getChannel(), b[6] = 0x7F;
}
const Format kKnob = {7, false, false, false, true, encodeStripControl,
                      [](const Record& r, const std::uint8_t* d) {
                          r.channelRow->setChannel(d[2]), r.row->setCC(d[1]);
                      }};
const Format kFader = {7, false, false, false, false, encodeStripControl,
                       [](const Record& r, const std::uint8_t* d) { r.row->setCC(d[1]); }};
// The crossfader and the master encoder: the same bytes with the row's own channel.
const Format kControl = {7, false, false, false, true,
                         [](const Record& r, std::uint8_t* b) {
                             b[1] = r.row->getCC(), b[2] = r.row->getChannel(), b[6] = 0x7F;
                         },
                         [](const Record& r, const std::uint8_t* d) {
                             r.row->setCC(d[1]), r.row->setChannel(d[2]);
                         }};

// Buttons: kind 00 cc / 02 note / 03 function 0-4 (function buttons only), value, channel,
// mode code 01/03.
void encodeButton(const Record& r, std::uint8_t* b, bool functions, std::uint8_t channel) {
    const ControlValue& row = *r.row;
    const std::uint8_t cc = row.getCC();
    if (row.getType() == 0) {
        b[0] = 0x02, b[1] = row.getNote();
    } else if (functions && isFunction(cc)) {
        b[0] = 0x03, b[1] = std::uint8_t(cc - kFirstFunction);
    } else {
        b[0] = 0x00, b[1] = cc;
    }
    b[2] = channel, b[3] = modeCode(kButtonModes, row.getMode());
}
// The kind and value; false when the kind leaves both as they are.
bool decodeKind(const Record& r, const std::uint8_t* d, bool functions) {
    ControlValue& row = *r.row;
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
}
// Mute, solo and record: the strip's channel (not read); the mode only with a known kind.
const Format kStripButton = {
    4, false, true, true, false,
    [](const Record& r, std::uint8_t* b) {
        encodeButton(r, b, false, r.channelRow->getChannel());
    },
    [](const Record& r, const std::uint8_t* d) {
        if (decodeKind(r, d, false)) readModeCode(kButtonModes, d[3], *r.row);
    },
};
// F1-F4 and the transport: own channel (not read), and the transport functions.
const Format kFunction = {
    4, false, true, true, false,
    [](const Record& r, std::uint8_t* b) { encodeButton(r, b, true, r.row->getChannel()); },
    [](const Record& r, const std::uint8_t* d) {
        decodeKind(r, d, true);
        readModeCode(kButtonModes, d[3], *r.row);
    },
};
// Ch- and Ch+: own channel, read back.
const Format kChButton = {
    4, false, true, true, true,
    [](const Record& r, std::uint8_t* b) { encodeButton(r, b, false, r.row->getChannel()); },
    [](const Record& r, const std::uint8_t* d) {
        decodeKind(r, d, false);
        r.row->setChannel(d[2]);
        readModeCode(kButtonModes, d[3], *r.row);
    },
};

std::vector<Record> layout(PresetValues& v) {
    LayoutBuilder b;
    auto* strips = &v.zunicStripChannelRows;
    b.series(kKnob, 10, 7, v.zunicKnobRows, "Knob %d", strips);
    b.series(kFader, 66, 7, v.zunicFaderRows, "Fader %d", strips);
    b.add(kControl, 122, v.zunicCrossfaderRow, "Crossfader");
    b.series(kStripButton, 129, 4, v.zunicMuteRows, "Mute %d", strips);
    b.series(kStripButton, 161, 4, v.zunicSoloRows, "Solo %d", strips);
    b.series(kStripButton, 193, 4, v.zunicRecordRows, "Record %d", strips);
    b.series(kFunction, 225, 4, v.zunicFnRows, "F%d");
    for (int i = 0; i < 5; ++i)
        b.add(kFunction, 245 + 4 * i, v.zunicTransportRows[std::size_t(i)],
              kTransportNames[i]);
    b.add(kChButton, 265, v.zunicChMinusRow, "Ch-");
    b.add(kChButton, 269, v.zunicChPlusRow, "Ch+");
    b.add(kControl, 273, v.zunicMasterRow, "Master encoder");
    return std::move(b.records);
}
}  // namespace

const Descriptor& zunic() {
    static const Descriptor d{
        Model::Zunic,       "Tovrel Zunic", 8, 0x03, 0x25, 0x01, 281,
        {0x00, 0x02, 0x10}, true,           0, 4,    1,    4,    -1,
        {350, 400, 300},    layout,
    };
    return d;
}

}  // namespace tovrel::models

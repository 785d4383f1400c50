// SPDX-License-Identifier: GPL-3.0-or-later
// The record formats more than one model uses, and the helpers of the models' own formats.
#include "core/models/Layout.h"

namespace tovrel::models {

// The size test comes first, so a mode of 3 or more never indexes past the table. With
// kButtonModes, mode 1 gives 0x03, while mode 2 meets the -1 entry.
std::uint8_t modeCode(const ModeCodes& codes, std::uint8_t mode) {
    return mode < codes.size() && codes[mode] >= 0 ? std::uint8_t(codes[mode]) : 0x00;
}

void readModeCode(const ModeCodes& codes, std::uint8_t code, ControlValue& row) {
    // An entry of -1 can never match, since `code` is 0 to 255. With kButtonModes, 0x03 sets mode
    // 1 and 0x07 matches nothing.
    for (std::size_t m = 0; m < codes.size(); ++m)
        if (codes[m] == code) return row.setMode(std::uint8_t(m));
}

namespace {

void encodeCcCh(const Record& r, std::uint8_t* b) {
    b[0] = r.row->getCC(), b[1] = r.row->getChannel();
}
void decodeCcCh(const Record& r, const std::uint8_t* d) {
    r.row->setCC(d[0]), r.row->setChannel(d[1]);
}
void encodeCcChMode(const Record& r, std::uint8_t* b) {
    encodeCcCh(r, b), b[2] = r.row->getMode();
}
// The mode byte is the raw mode, not a mode code, so setMode drops anything above 1.
void decodeCcChMode(const Record& r, const std::uint8_t* d) {
    decodeCcCh(r, d), r.row->setMode(d[2]);
}

}  // namespace

const Format kCcCh = {2, false, false, false, true, encodeCcCh, decodeCcCh};
const Format kCcChMode = {3, false, false, true, true, encodeCcChMode, decodeCcChMode};

}  // namespace tovrel::models

// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/models/Tesmar.h"

#include "core/models/Layout.h"
#include "core/models/ModelDescriptor.h"
#include "core/models/PresetValues.h"

namespace tovrel::models {

namespace {

// Encoders and the crossfader: 00 cc ch 00 7F 00 00.
void encodeControl(const Record& r, std::uint8_t* b) {
    // Bytes 0, 3, 5 and 6 are not set here; they are 00 because the caller zeroes the buffer.
    b[1] = r.row->getCC(), b[2] = r.row->getChannel(), b[4] = 0x7F;
}
void decodeControl(const Record& r, const std::uint8_t* d) {
    r.row->setCC(d[1]), r.row->setChannel(d[2]);
}
// Read only when the first byte is 00.
const Format kControl = {7, false, false, false, true, encodeControl,
                         [](const Record& r, const std::uint8_t* d) {
                             // With any other first byte the row keeps the cc and channel it
                             // already had.
                             if (d[0] == 0x00) decodeControl(r, d);
                         }};
// The master encoder: the same bytes, read whatever the first byte holds.
const Format kMaster = {7, false, false, false, true, encodeControl, decodeControl};

// Pads: 00 number ch 00 7F 00 00 mode, the number a note on the note layer, a cc on the other.
template <bool Note>
void encodePad(const Record& r, std::uint8_t* b) {
    b[1] = Note ? r.row->getNote() : r.row->getCC();
    b[2] = r.row->getChannel(), b[4] = 0x7F, b[7] = r.row->getMode();
}
// Unlike kControl, this does not look at the first byte. Only the number of its own layer is set,
// so the row's other number stays as it was.
template <bool Note>
void decodePad(const Record& r, const std::uint8_t* d) {
    if (Note)
        r.row->setNote(d[1]);
    else
        r.row->setCC(d[1]);
    r.row->setChannel(d[2]), r.row->setMode(d[7]);
}
const Format kNotePad = {8, true, false, true, true, encodePad<true>, decodePad<true>};
const Format kCCPad = {8, false, false, true, true, encodePad<false>, decodePad<false>};

// Transport buttons: kind 00 cc / 01 note / 02 function, value, ch (not read), mode.
const Format kButton = {
    4, false, true, true, false,
    [](const Record& r, std::uint8_t* b) {
        const ControlValue& row = *r.row;
        const std::uint8_t cc = row.getCC();
        // The type is tested before the cc, because a button set to note may still hold a function
        // number in its cc. Type 0 with note 60 and cc 130 goes out as 01 3C.
        if (row.getType() == 0) {
            b[0] = 0x01, b[1] = row.getNote();
        } else if (isFunction(cc)) {
            // A controller button with cc 130 goes out as 02 02.
            b[0] = 0x02, b[1] = std::uint8_t(cc - kFirstFunction);
        } else {
            b[0] = 0x00, b[1] = cc;
        }
        b[2] = row.getChannel(), b[3] = row.getMode();
    },
    [](const Record& r, const std::uint8_t* d) {
        ControlValue& row = *r.row;
        // Each known kind sets the type along with the number, so encoding the row again takes the
        // same branch. An unknown kind leaves both alone, yet the mode below is still read.
        if (d[0] == 0x00) {
            row.setType(1), row.setCC(d[1]);
        } else if (d[0] == 0x01) {
            row.setType(0), row.setNote(d[1]);
        } else if (d[0] == 0x02 && d[1] <= 4) {
            // The limit of 4 keeps the result within 128 to 132; a 5 would give 133, which setCC
            // accepts but which is not a transport function.
            row.setType(1), row.setCC(std::uint8_t(kFirstFunction + d[1]));
        }
        row.setMode(d[3]);
    },
};

std::vector<Record> layout(PresetValues& v) {
    LayoutBuilder b;
    // Offsets count from the F0, and neighbouring blocks must not overlap: the crossfader's 7
    // bytes from 52 end where the master encoder starts at 59, and its 7 end where the pads start
    // at 66.
    b.series(kControl, 10, 7, v.tesmarKnobRows, "E%d");
    b.add(kControl, 52, v.tesmarCrossfaderRow, "Crossfader");
    b.add(kMaster, 59, v.tesmarMasterRow, "Master encoder");
    b.series(kNotePad, 66, 8, v.tesmarPadNoteRows, "P%d (note layer)");
    b.series(kCCPad, 170, 8, v.tesmarPadCCRows, "P%d (CC layer)");
    const char* const buttons[] = {"STOP", "PLAY", "REC"};
    // The buttons start at 274, 278 and 282, so the last ends at byte 285, ahead of the F7 at 287.
    for (int i = 0; i < 3; ++i)
        b.add(kButton, 274 + 4 * i, v.tesmarTransportRows[std::size_t(i)], buttons[i]);
    return std::move(b.records);
}
}  // namespace

const Descriptor& tesmar() {
    // Preset 0 can be requested but not written: reads cover 0 to 4, writes and backups 1 to 4.
    static const Descriptor d{
        Model::Tesmar,
        "Tovrel Tesmar",
        13,
        0x02,
        0x55,
        0x05,
        288,
        {0x01, 0x02, 0x16},
        true,
        0,
        4,
        1,
        4,
        -1,
        {300, 400, 400},
        layout,
    };
    return d;
}

}  // namespace tovrel::models

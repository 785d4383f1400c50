// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/models/Quibo.h"

#include "core/models/Layout.h"
#include "core/models/ModelDescriptor.h"
#include "core/models/PresetValues.h"

namespace tovrel::models {

namespace {

std::vector<Record> layout(PresetValues& v) {
    LayoutBuilder b;
    b.series(Format::CcCh, 10, 2, v.quiboKnobRows, "E%d");
    b.add(Format::CcCh, 26, v.quiboSliderRow, "Modulation slider");
    const char* const banks[] = {"Pad %d (Note A)", "Pad %d (Note B)", "Pad %d (CC A)",
                                 "Pad %d (CC B)"};
    for (int i = 0; i < 16; ++i)
        b.add(i < 8 ? Format::QuiboNotePad : Format::QuiboCCPad, 28 + 3 * i,
              v.quiboPadRows[std::size_t(i)], banks[i / 4], i % 4 + 1);
    for (int i = 0; i < 5; ++i)
        b.add(Format::QuiboTransport, 76 + 4 * i, v.quiboTransportRows[std::size_t(i)],
              kTransportNames[i]);
    b.add(Format::QuiboMaster, 96, v.quiboMasterRow, "Master encoder");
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

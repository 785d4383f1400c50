// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/models/Orlek.h"

#include "core/models/Layout.h"
#include "core/models/ModelDescriptor.h"
#include "core/models/PresetValues.h"

namespace tovrel::models {

namespace {

std::vector<Record> layout(PresetValues& v) {
    LayoutBuilder b;
    // Writes of this model carry no preset number, so the body begins at byte 9, right after the
    // header bytes.
    b.add(kCcCh, 9, v.orlekRows[0], "Knob");
    b.add(kCcCh, 11, v.orlekRows[2], "Data");
    b.add(kCcCh, 13, v.orlekRows[3], "Modulation");
    // Row 1 comes last because records follow the message, not the row index; bytes 15 to 19
    // belong to no record.
    b.add(kCcChMode, 20, v.orlekRows[1], "CC Button");
    return std::move(b.records);
}
}  // namespace

const Descriptor& orlek() {
    // Values are matched to Descriptor's fields by position, so their order must follow the
    // declaration.
    static const Descriptor d{
        Model::Orlek,
        "Tovrel Orlek",
        32,
        0x02,
        0x45,  // identify
        0x05,
        25,
        {0x01, 0x00, 0x0F},
        false,
        0,
        0,
        0,
        0,  // one preset, unnumbered
        -1,
        {300, 300, 0},
        layout,
    };
    return d;
}

}  // namespace tovrel::models

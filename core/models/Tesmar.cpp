// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/models/Tesmar.h"

#include "core/models/Layout.h"
#include "core/models/ModelDescriptor.h"
#include "core/models/PresetValues.h"

namespace tovrel::models {

namespace {

std::vector<Record> layout(PresetValues& v) {
    LayoutBuilder b;
    b.series(Format::TesmarControl, 10, 7, v.tesmarKnobRows, "E%d");
    b.add(Format::TesmarControl, 52, v.tesmarCrossfaderRow, "Crossfader");
    b.add(Format::TesmarMaster, 59, v.tesmarMasterRow, "Master encoder");
    b.series(Format::TesmarNotePad, 66, 8, v.tesmarPadNoteRows, "P%d (note layer)");
    b.series(Format::TesmarCCPad, 170, 8, v.tesmarPadCCRows, "P%d (CC layer)");
    const char* const buttons[] = {"STOP", "PLAY", "REC"};
    for (int i = 0; i < 3; ++i)
        b.add(Format::TesmarButton, 274 + 4 * i, v.tesmarTransportRows[std::size_t(i)], buttons[i]);
    return std::move(b.records);
}
}  // namespace

const Descriptor& tesmar() {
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

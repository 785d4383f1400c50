// SPDX-License-Identifier: GPL-3.0-or-later
// The Tesmar pads: six encoders, a master encoder, a crossfader, thirteen pads in a note and a
// CC layer, and three transport buttons.
#pragma once

#include <array>

namespace tovrel {

template <class Row>
struct TesmarRows {
    std::array<Row, 6> tesmarKnobRows;  // E1 .. E6
    Row tesmarMasterRow;
    Row tesmarCrossfaderRow;
    std::array<Row, 13> tesmarPadNoteRows;   // P1 .. P13, note layer
    std::array<Row, 13> tesmarPadCCRows;     // P1 .. P13, CC layer
    std::array<Row, 3> tesmarTransportRows;  // STOP, PLAY, REC (type-switchable)

    template <class F>
    void eachRow(F&& f) {
        for (Row& r : tesmarKnobRows) f(r);
        f(tesmarMasterRow);
        f(tesmarCrossfaderRow);
        for (Row& r : tesmarPadNoteRows) f(r);
        for (Row& r : tesmarPadCCRows) f(r);
        for (Row& r : tesmarTransportRows) f(r);
    }
};

namespace models {
struct Descriptor;
const Descriptor& tesmar();
}  // namespace models

}  // namespace tovrel

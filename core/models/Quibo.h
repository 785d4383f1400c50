// SPDX-License-Identifier: GPL-3.0-or-later
// The Quibo keyboard: 25 keys, eight encoders, a master encoder, four pads in four banks, five
// transport buttons and a modulation slider.
#pragma once

#include <array>

namespace tovrel {

template <class Row>
struct QuiboRows {
    std::array<Row, 8> quiboKnobRows;       // E1 .. E8
    Row quiboMasterRow;                     // master encoder (E9)
    std::array<Row, 16> quiboPadRows;       // bank b, pad p (from 0) is row 4b + p
    std::array<Row, 5> quiboTransportRows;  // Rev, FF, Stop, Play, Rec
    Row quiboSliderRow;                     // modulation slider

    template <class F>
    void eachRow(F&& f) {
        for (Row& r : quiboKnobRows) f(r);
        f(quiboMasterRow);
        for (Row& r : quiboPadRows) f(r);
        for (Row& r : quiboTransportRows) f(r);
        f(quiboSliderRow);
    }
};

namespace models {
struct Descriptor;
const Descriptor& quibo();
}  // namespace models

}  // namespace tovrel

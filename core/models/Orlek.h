// SPDX-License-Identifier: GPL-3.0-or-later
// The Orlek keyboard: one knob, a "CC Button" (type-switchable), a data and a modulation slider.
#pragma once

#include <array>

namespace tovrel {

template <class Row>
struct OrlekRows {
    // knob, "CC Button" (type-switchable), "Data" slider, "Modulation" slider
    std::array<Row, 4> orlekRows;

    template <class F>
    void eachRow(F&& f) {
        for (Row& r : orlekRows) f(r);
    }
};

namespace models {
struct Descriptor;
const Descriptor& orlek();
}  // namespace models

}  // namespace tovrel

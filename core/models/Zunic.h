// SPDX-License-Identifier: GPL-3.0-or-later
// The Zunic faders: eight strips (knob, fader, mute, solo, record, one channel per strip), five
// function and five transport buttons, a crossfader, a master encoder and two channel buttons.
#pragma once

#include <array>

namespace tovrel {

template <class Row>
struct ZunicRows {
    // Strip k (from 0) uses the channel of zunicStripChannelRows[k].
    std::array<Row, 8> zunicStripChannelRows;
    std::array<Row, 8> zunicKnobRows;
    std::array<Row, 8> zunicFaderRows;
    std::array<Row, 8> zunicSoloRows;  // type-switchable, like every Zunic button row
    std::array<Row, 8> zunicMuteRows;
    std::array<Row, 8> zunicRecordRows;
    std::array<Row, 5> zunicFnRows;         // F1 .. F5
    std::array<Row, 5> zunicTransportRows;  // Rev, FF, Stop, Play, Rec
    Row zunicCrossfaderRow;
    Row zunicMasterRow;
    Row zunicChMinusRow;
    Row zunicChPlusRow;

    template <class F>
    void eachRow(F&& f) {
        for (auto* set : {&zunicStripChannelRows, &zunicKnobRows, &zunicFaderRows, &zunicSoloRows,
                          &zunicMuteRows, &zunicRecordRows})
            for (Row& r : *set) f(r);
        for (Row& r : zunicFnRows) f(r);
        for (Row& r : zunicTransportRows) f(r);
        f(zunicCrossfaderRow);
        f(zunicMasterRow);
        f(zunicChMinusRow);
        f(zunicChPlusRow);
    }
};

namespace models {
struct Descriptor;
const Descriptor& zunic();
}  // namespace models

}  // namespace tovrel

// The assignment rows of all four models, under the names the preset layouts use. One object
// holds a complete set; the program keeps one for its whole run, a test builds a fresh one.
#pragma once

#include <array>

#include "item.h"

namespace tovrel {

class RowSets {
public:
    RowSets() = default;
    RowSets(const RowSets&) = delete;
    RowSets& operator=(const RowSets&) = delete;

    // Quibo
    std::array<item, 8> quiboKnobRows;       // E1 .. E8
    item quiboMasterRow;                     // master encoder (E9)
    std::array<item, 16> quiboPadRows;       // bank b, pad p (from 0) is row 4b + p
    std::array<item, 5> quiboTransportRows;  // Rev, FF, Stop, Play, Rec
    item quiboSliderRow;                     // modulation slider

    // Orlek: knob, "CC Button" (type-switchable), "Data" slider, "Modulation" slider
    std::array<item, 4> orlekRows;

    // Tesmar
    std::array<item, 6> tesmarKnobRows;  // E1 .. E6
    item tesmarMasterRow;
    item tesmarCrossfaderRow;
    std::array<item, 13> tesmarPadNoteRows;   // P1 .. P13, note layer
    std::array<item, 13> tesmarPadCCRows;     // P1 .. P13, CC layer
    std::array<item, 3> tesmarTransportRows;  // STOP, PLAY, REC (type-switchable)

    // Zunic: strip k (from 0) uses the channel of zunicStripChannelRows[k]
    std::array<item, 8> zunicStripChannelRows;
    std::array<item, 8> zunicKnobRows;
    std::array<item, 8> zunicFaderRows;
    std::array<item, 8> zunicSoloRows;  // type-switchable, like every Zunic button row
    std::array<item, 8> zunicMuteRows;
    std::array<item, 8> zunicRecordRows;
    std::array<item, 5> zunicFnRows;         // F1 .. F5
    std::array<item, 5> zunicTransportRows;  // Rev, FF, Stop, Play, Rec
    item zunicCrossfaderRow;
    item zunicMasterRow;
    item zunicChMinusRow;
    item zunicChPlusRow;
};

}  // namespace tovrel

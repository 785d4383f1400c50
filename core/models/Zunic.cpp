// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/models/Zunic.h"

#include "core/models/Layout.h"
#include "core/models/ModelDescriptor.h"
#include "core/models/PresetValues.h"

namespace tovrel::models {

namespace {

std::vector<Record> layout(PresetValues& v) {
    LayoutBuilder b;
    auto* strips = &v.zunicStripChannelRows;
    b.series(Format::ZunicKnob, 10, 7, v.zunicKnobRows, "Knob %d", strips);
    b.series(Format::ZunicFader, 66, 7, v.zunicFaderRows, "Fader %d", strips);
    b.add(Format::ZunicControl, 122, v.zunicCrossfaderRow, "Crossfader");
    b.series(Format::ZunicStripButton, 129, 4, v.zunicMuteRows, "Mute %d", strips);
    b.series(Format::ZunicStripButton, 161, 4, v.zunicSoloRows, "Solo %d", strips);
    b.series(Format::ZunicStripButton, 193, 4, v.zunicRecordRows, "Record %d", strips);
    b.series(Format::ZunicFunction, 225, 4, v.zunicFnRows, "F%d");
    for (int i = 0; i < 5; ++i)
        b.add(Format::ZunicFunction, 245 + 4 * i, v.zunicTransportRows[std::size_t(i)],
              kTransportNames[i]);
    b.add(Format::ZunicChButton, 265, v.zunicChMinusRow, "Ch-");
    b.add(Format::ZunicChButton, 269, v.zunicChPlusRow, "Ch+");
    b.add(Format::ZunicControl, 273, v.zunicMasterRow, "Master encoder");
    return std::move(b.records);
}
}  // namespace

const Descriptor& zunic() {
    static const Descriptor d{
        Model::Zunic,       "Tovrel Zunic", 8, 0x03, 0x25, 0x01, 281,
        {0x00, 0x02, 0x10}, true,           0, 4,    1,    4,    -1,
        {350, 400, 300},    layout,
    };
    return d;
}

}  // namespace tovrel::models

// SPDX-License-Identifier: GPL-3.0-or-later
// Rows as plain values, and for each model the rows and fields that travel in its preset with
// the values they may hold on the wire.
#pragma once

#include <functional>
#include <ostream>
#include <vector>

#include "core/models/PresetValues.h"
#include "core/preset/PresetLayouts.h"

namespace tovrel::test {

// Lists, for each model, which rows and which of their fields a preset carries, so that tests fill
// those rows and compare just those fields. carried() is the one table behind both: fillSendable()
// writes through its row pointers, and expectCarriedEqual() walks two such lists side by side.
// RowValue is the plain copy of a row, written by put() and read by valueOf(). A row added to the
// table is filled and compared with no other change.
struct RowValue {
    int type = 0, cc = 0, note = 0, channel = 0, mode = 0;
    bool operator==(const RowValue& o) const {
        return type == o.type && cc == o.cc && note == o.note && channel == o.channel &&
               mode == o.mode;
    }
};
inline std::ostream& operator<<(std::ostream& os, const RowValue& v) {
    return os << "{type " << v.type << ", cc " << v.cc << ", note " << v.note << ", ch "
              << v.channel << ", mode " << v.mode << "}";
}
inline RowValue valueOf(const ControlValue& r) {
    return {r.getType(), r.getCC(), r.getNote(), r.getChannel(), r.getMode()};
}
inline void put(ControlValue& r, const RowValue& v) {
    r.setType(std::uint8_t(v.type)), r.setCC(std::uint8_t(v.cc)), r.setNote(std::uint8_t(v.note));
    r.setChannel(std::uint8_t(v.channel)), r.setMode(std::uint8_t(v.mode));
}

// What a row carries in a preset.
enum Field {
    // Each field is a bit of its own, so a row's set is their sum: Cc | Mode | Channel is 1 + 8 +
    // 4 = 13.
    Cc = 1,
    Note = 2,
    Channel = 4,
    Mode = 8,
    Switch = 16 /* type, and cc or note by type */
};
// Controllers means 0 to 127; WithFunctions adds 128 to 132, and WithMasterVolume adds 133 alone.
enum class CcRange { Controllers, WithFunctions, WithMasterVolume };

// `row` points into the PresetValues given to carried(), which must outlive the list.
struct Carried {
    ControlValue* row;
    int fields;
    CcRange cc = CcRange::Controllers;
};

inline std::vector<Carried> carried(preset::Model m, PresetValues& rs) {
    std::vector<Carried> c;
    auto all = [&](auto& rows, int fields, CcRange cc = CcRange::Controllers) {
        // `rows` is taken by reference so that these addresses are those of the caller's rows, not
        // of a copy that ends with the call.
        for (ControlValue& r : rows) c.push_back({&r, fields, cc});
    };
    auto one = [&](ControlValue& r, int fields, CcRange cc = CcRange::Controllers) {
        c.push_back({&r, fields, cc});
    };
    switch (m) {
        case preset::Model::Quibo:
            all(rs.quiboKnobRows, Cc | Channel);
            one(rs.quiboSliderRow, Cc | Channel);
            for (int i = 0; i < 16; ++i)
                one(rs.quiboPadRows[i], (i < 8 ? Note : Cc) | Mode | Channel);
            all(rs.quiboTransportRows, Cc | Mode | Channel, CcRange::WithFunctions);
            one(rs.quiboMasterRow, Cc | Channel, CcRange::WithMasterVolume);
            break;
        case preset::Model::Orlek:
            one(rs.orlekRows[0], Cc | Channel);
            one(rs.orlekRows[1], Cc | Channel | Mode);
            one(rs.orlekRows[2], Cc | Channel);
            one(rs.orlekRows[3], Cc | Channel);
            break;
        case preset::Model::Tesmar:
            all(rs.tesmarKnobRows, Cc | Channel);
            one(rs.tesmarCrossfaderRow, Cc | Channel);
            one(rs.tesmarMasterRow, Cc | Channel);
            all(rs.tesmarPadNoteRows, Note | Channel | Mode);
            all(rs.tesmarPadCCRows, Cc | Channel | Mode);
            all(rs.tesmarTransportRows, Switch | Mode, CcRange::WithFunctions);  // channel not read
            break;
        case preset::Model::Zunic:
            // The channel of a strip travels in these rows only: the knob, fader, mute, solo and
            // record rows below leave Channel out, so a difference there is not compared.
            all(rs.zunicStripChannelRows, Channel);
            all(rs.zunicKnobRows, Cc);
            all(rs.zunicFaderRows, Cc);
            all(rs.zunicMuteRows, Switch | Mode);
            all(rs.zunicSoloRows, Switch | Mode);
            all(rs.zunicRecordRows, Switch | Mode);
            all(rs.zunicFnRows, Switch | Mode, CcRange::WithFunctions);  // channel not read
            all(rs.zunicTransportRows, Switch | Mode, CcRange::WithFunctions);
            one(rs.zunicChMinusRow, Switch | Channel | Mode);
            one(rs.zunicChPlusRow, Switch | Channel | Mode);
            one(rs.zunicCrossfaderRow, Cc | Channel);
            one(rs.zunicMasterRow, Cc | Channel);
            break;
    }
    return c;
}

// Every cc value that has a code for the row.
inline std::vector<int> sendableCCs(CcRange r) {
    std::vector<int> v;
    for (int i = 0; i < 128; ++i) v.push_back(i);
    if (r == CcRange::WithFunctions)
        for (int i = 128; i <= 132; ++i) v.push_back(i);
    // 133 follows 127 directly here, so it sits at index 128 of 129 entries; pick values by index,
    // not by number.
    if (r == CcRange::WithMasterVolume) v.push_back(133);
    return v;
}

// Fills every carried row with sendable values; `step` walks each field over its whole range.
inline void fillSendable(preset::Model m, PresetValues& rs, int step) {
    // `k` is the row's place in the list and shifts each field by a different amount, so
    // neighbouring rows differ. With step 5 and k 2: type 1, cc index 31, note 19, channel 11,
    // mode 0. `step` must not be negative, or the remainders could be too.
    int k = 0;
    for (const Carried& c : carried(m, rs)) {
        const auto ccs = sendableCCs(c.cc);
        RowValue v;
        v.type = (step + k) % 2;
        v.cc = ccs[std::size_t(step + 13 * k) % ccs.size()];
        v.note = (step + 7 * k) % 128;
        v.channel = (step + 3 * k) % 17;
        // Halving `step` makes mode change at half the pace of type, so four steps in a row give a
        // row every pairing of the two.
        v.mode = (step / 2 + k) % 2;
        put(*c.row, v);
        ++k;
    }
}

// Compares the carried fields of two row sets of the model.
inline void expectCarriedEqual(preset::Model m, PresetValues& want, PresetValues& got) {
    // The list's order and length depend on the model alone, so entry i is the same row on both
    // sides.
    auto a = carried(m, want), b = carried(m, got);
    for (std::size_t i = 0; i < a.size(); ++i) {
        const RowValue w = valueOf(*a[i].row), g = valueOf(*b[i].row);
        const int f = a[i].fields;
        SCOPED_TRACE(testing::Message() << "carried row " << i << " want " << w << " got " << g);
        if (f & Switch) {
            EXPECT_EQ(g.type, w.type);
            // The wanted type decides which number counts: for type 0 the notes must match and the
            // cc may differ, for any other type the reverse.
            if (w.type == 0)
                EXPECT_EQ(g.note, w.note);
            else
                EXPECT_EQ(g.cc, w.cc);
        }
        if (f & Cc) {
            EXPECT_EQ(g.cc, w.cc);
        }
        if (f & Note) {
            EXPECT_EQ(g.note, w.note);
        }
        // The Quibo master encoder's channel does not travel with master volume.
        if ((f & Channel) && !(a[i].cc == CcRange::WithMasterVolume && w.cc == 133)) {
            EXPECT_EQ(g.channel, w.channel);
        }
        if (f & Mode) {
            EXPECT_EQ(g.mode, w.mode);
        }
    }
}

}  // namespace tovrel::test

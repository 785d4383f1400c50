// SPDX-License-Identifier: GPL-3.0-or-later
// The assignment rows of every model under the names the preset layouts use. `RowSetsOf<Row>`
// is built from each model's own rows; with plain values it is what the codec, the transfers
// and tovrelctl work on, and the editor's RowSets hold `item` rows of the same shape.
#pragma once

#include "core/models/ControlValue.h"
#include "core/models/Orlek.h"
#include "core/models/Quibo.h"
#include "core/models/Tesmar.h"
#include "core/models/Zunic.h"

namespace tovrel {

template <class Row>
struct RowSetsOf : QuiboRows<Row>, OrlekRows<Row>, TesmarRows<Row>, ZunicRows<Row> {
    // Every row of every model, in a fixed order.
    template <class F>
    void eachRow(F&& f) {
        QuiboRows<Row>::eachRow(f);
        OrlekRows<Row>::eachRow(f);
        TesmarRows<Row>::eachRow(f);
        ZunicRows<Row>::eachRow(f);
    }
};

using PresetValues = RowSetsOf<ControlValue>;

}  // namespace tovrel

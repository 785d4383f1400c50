// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a preset dump, decoded by the layout of every model in turn into one row set:
// no crash, no read past the dump, and every field stays inside what its setter accepts.
#include <cstdlib>

#include "core/models/ModelDescriptor.h"
#include "core/preset/PresetLayouts.h"

using namespace tovrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const preset::Dump dump = preset::dumpFrom(data, size);
    // One row set for the whole run: decoding only goes through the setters, so whatever an
    // earlier input left, the checks below hold.
    static PresetValues rows;
    static const std::vector<models::Record> records = [] {
        std::vector<models::Record> all;
        for (const models::Descriptor* d : models::all()) {
            auto t = preset::layout(d->model, rows);
            all.insert(all.end(), t.begin(), t.end());
        }
        return all;
    }();
    for (const models::Descriptor* d : models::all()) preset::decodeBody(d->model, dump, rows);
    for (const models::Record& r : records) {
        const ControlValue& row = *r.row;
        if (row.getType() > ControlValue::kMaxType || row.getCC() > ControlValue::kMaxCC ||
            row.getNote() > ControlValue::kMaxNote ||
            row.getChannel() > ControlValue::kMaxChannel || row.getMode() > ControlValue::kMaxMode)
            std::abort();
    }
    return 0;
}

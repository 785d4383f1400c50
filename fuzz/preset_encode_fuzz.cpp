// SPDX-License-Identifier: GPL-3.0-or-later
// Rows holding any byte values (as the boxes' slots can store them) encoded for every model with
// a preset number from the input: no byte of 80 hex or above ever lands between F0 and F7, and a
// control is either written or reported.
#include <cstdlib>

#include "core/models/ModelDescriptor.h"
#include "core/preset/PresetLayouts.h"

using namespace tovrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static PresetValues rows;  // every field is overwritten below
    std::size_t at = 0;
    auto next = [&]() -> int { return size ? data[at++ % size] : 0; };
    for (const models::Descriptor* d : models::all()) {
        for (const models::Record& r : preset::layout(d->model, rows)) {
            // Any byte, unchecked, as a box's slot stores it.
            ControlValue& v = *r.row;
            v.type = std::uint8_t(next()), v.cc = std::uint8_t(next());
            v.note = std::uint8_t(next()), v.channel = std::uint8_t(next());
            v.mode = std::uint8_t(next());
        }
    }
    for (const models::Descriptor* d : models::all()) {
        const preset::Model m = d->model;
        const int number = next() % 7 - 1;  // -1 to 5: valid and invalid preset numbers
        preset::EncodedPreset e = preset::presetWrite(m, number, rows);
        if (e.message.empty()) continue;
        if (e.message.size() != models::describe(m).writeLength || e.message.front() != 0xF0 ||
            e.message.back() != 0xF7)
            std::abort();
        for (std::size_t i = 1; i + 1 < e.message.size(); ++i)
            if (e.message[i] >= 0x80) std::abort();
        if (e.unsendable.size() > int(preset::layout(m, rows).size())) std::abort();
    }
    return 0;
}

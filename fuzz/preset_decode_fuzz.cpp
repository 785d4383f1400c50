// Arbitrary bytes as a preset dump, decoded by each of the four layouts in turn into one row set:
// no crash, no read past the dump, and every field stays inside what its setter accepts.
#include <cstdlib>

#include "PresetLayouts.h"

using namespace tovrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const preset::Dump dump = preset::dumpFrom(data, size);
    RowSets rows;
    decodeQuiboPreset(dump, rows);
    decodeOrlekPreset(dump, rows);
    decodeTesmarPreset(dump, rows);
    decodeZunicPreset(dump, rows);
    for (preset::Model m : {preset::Model::Quibo, preset::Model::Orlek, preset::Model::Tesmar,
                            preset::Model::Zunic}) {
        for (const preset::Record& r : preset::layout(m, rows)) {
            const item& row = *r.row;
            if (row.getType() > item::kMaxType || row.getCC() > item::kMaxCC ||
                row.getNote() > item::kMaxNote || row.getChannel() > item::kMaxChannel ||
                row.getMode() > item::kMaxMode)
                std::abort();
        }
    }
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a file the library takes in (`library add`, the Library window's folder
// import): a backup file of whatever model its records name, or a JSON preset. Either it is
// refused with its reason and gives nothing, or every preset it gives has contents the library
// can read back as the same values, in range; a JSON preset's values export to a JSON that
// reads back to the same values.
#include <QByteArray>
#include <QString>
#include <cstdlib>

#include "core/library/PresetContents.h"
#include "core/library/PresetFiles.h"
#include "core/preset/PresetLayouts.h"
#include "core/preset/PresetText.h"

using namespace tovrel;

namespace {

void inRange(Model m, PresetValues& v) {
    for (const models::Record& r : preset::layout(m, v)) {
        const ControlValue& row = *r.row;
        if (row.getType() > ControlValue::kMaxType || row.getCC() > ControlValue::kMaxCC ||
            row.getNote() > ControlValue::kMaxNote ||
            row.getChannel() > ControlValue::kMaxChannel || row.getMode() > ControlValue::kMaxMode)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const library::FilePresets found = library::presetsIn(bytes, QStringLiteral("fuzz.bin"));
    if (found.problem.isEmpty() == found.presets.empty()) std::abort();  // a reason or presets
    for (const library::Recording& r : found.presets) {
        const Model m = r.contents.model;
        PresetValues v;
        if (r.contents.body.isEmpty() || !library::valuesOf(m, r.contents.body, v)) std::abort();
        inRange(m, v);
        if (library::contentsOf(m, v).fingerprint != r.contents.fingerprint) std::abort();
        // Out as JSON and in again: the same values.
        const QByteArray json = preset::exportJson(m, std::nullopt, v);
        PresetValues back;
        if (!preset::importJson(json, back, m).errors.isEmpty()) std::abort();
        if (preset::exportJson(m, std::nullopt, back) != json) std::abort();
    }
    return 0;
}

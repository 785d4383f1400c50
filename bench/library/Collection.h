// SPDX-License-Identifier: GPL-3.0-or-later
// A long-kept collection for the library's benches: 25,000 presets over the four models, each
// read from a controller, read again unchanged, edited and written back (one set of contents
// for the first two versions, one for the last two): 100,000 versions, 50,000 contents.
#pragma once

#include <QString>
#include <cstdint>
#include <random>
#include <vector>

#include "core/library/Library.h"
#include "core/models/ModelDescriptor.h"
#include "core/preset/PresetLayouts.h"

namespace tovrel::bench {

constexpr int kPresets = 25000, kVersionsEach = 4;

// Values a player might keep: every control of the model with a controller and channel of its
// own choosing.
inline PresetValues randomValues(Model m, std::mt19937& rng) {
    PresetValues v;
    for (const models::Record& r : preset::layout(m, v)) {
        r.row->setCC(std::uint8_t(rng() % 120));
        r.row->setNote(std::uint8_t(rng() % 128));
        r.row->setChannel(std::uint8_t(rng() % 16));
        r.row->setMode(std::uint8_t(rng() % 2));
        if (r.channelRow) r.channelRow->setChannel(std::uint8_t(rng() % 16));
    }
    return v;
}

inline Model modelOf(int i) {
    return models::all()[std::size_t(i) % models::all().size()]->model;
}

// Fills `lib` with the collection, named from a few words a player uses; false (the library
// says why) when a change fails.
inline bool buildCollection(library::Library& lib, std::mt19937& rng) {
    using library::Origin;
    static const char* const kWords[] = {"bass",   "live",  "drums",   "keys",  "pads",
                                         "studio", "lead",  "strings", "mixer", "friday",
                                         "verb",   "synth", "organ",   "brass"};
    const Origin origins[kVersionsEach] = {Origin::ReadFromController, Origin::ReadFromController,
                                           Origin::SavedInEditor, Origin::WrittenToController};
    std::vector<qint64> ids;
    for (int first = 0; first < kPresets; first += 1000) {
        std::vector<library::Recording> batch;
        for (int i = first; i < first + 1000; ++i) {
            const Model m = modelOf(i);
            library::Recording r;
            r.contents = library::contentsOf(m, randomValues(m, rng));
            r.origin = origins[0];
            r.where = {QString::fromLatin1(models::describe(m).text),
                       QStringLiteral("Tovrel port 1"), 2 + i % 4, QString()};
            r.name = QStringLiteral("%1 %2 %3")
                         .arg(QLatin1String(kWords[rng() % 14]), QLatin1String(kWords[rng() % 14]))
                         .arg(i);
            batch.push_back(r);
        }
        std::vector<library::Recorded> done;
        if (!lib.record(batch, &done)) return false;
        for (const library::Recorded& d : done) ids.push_back(d.preset);
        for (int k = 1; k < kVersionsEach; ++k) {
            std::vector<library::Recording> more = batch;
            for (std::size_t j = 0; j < more.size(); ++j) {
                more[j].preset = done[j].preset;
                more[j].origin = origins[k];
                if (k == 2)
                    batch[j].contents = library::contentsOf(
                        batch[j].contents.model, randomValues(batch[j].contents.model, rng));
                more[j].contents = batch[j].contents;
            }
            if (!lib.record(more)) return false;
        }
    }
    for (int i = 0; i < 200; ++i)
        if (!lib.setTags(ids[std::size_t(rng() % ids.size())], {QStringLiteral("live")}))
            return false;
    return true;
}

}  // namespace tovrel::bench

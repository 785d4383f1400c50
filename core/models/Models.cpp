// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstring>

#include "core/models/Layout.h"
#include "core/models/ModelDescriptor.h"
#include "core/models/Orlek.h"
#include "core/models/Quibo.h"
#include "core/models/Tesmar.h"
#include "core/models/Zunic.h"

namespace tovrel::models {

const char* const kTransportNames[5] = {"Rev", "FF", "Stop", "Play", "Rec"};

const std::vector<const Descriptor*>& all() {
    // Built on the first call and kept for the life of the program, so callers may hold the
    // pointers. The first entry is also what describe() falls back on.
    static const std::vector<const Descriptor*> models = {&quibo(), &orlek(), &tesmar(), &zunic()};
    return models;
}

const Descriptor& describe(Model model) {
    for (const Descriptor* d : all())
        if (d->model == model) return *d;
    return *all().front();  // every Model has a descriptor; the tests go through all of them
}

const Descriptor* byCode(int deviceCode) {
    for (const Descriptor* d : all())
        if (d->deviceCode == deviceCode) return d;
    return nullptr;
}

const Descriptor* byText(const char* text) {
    // strcmp must not be given a null pointer, so null is answered before the search. The
    // comparison is case-sensitive: "tovrel orlek" finds nothing.
    if (!text) return nullptr;
    for (const Descriptor* d : all())
        if (std::strcmp(d->text, text) == 0) return d;
    return nullptr;
}

}  // namespace tovrel::models

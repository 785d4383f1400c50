// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary messages to the simulated controller of each model: no crash, and its stored presets
// stay well-formed dumps of its model whatever it was sent.
#include <cstdlib>

#include "sim/PresetStore.h"

using namespace tovrel::sim;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const Model model = Model(data[0] % 4);
    SimController controller(model);
    PresetStore& store = addPresetStore(controller);
    const Bytes reference = store.dump(0);
    // The rest is one message, and also the same message framed as the model's own.
    Bytes raw(data + 1, data + size);
    controller.receive(raw);
    Bytes framed = reference;
    for (std::size_t i = 6; i + 1 < framed.size() && i - 6 < raw.size(); ++i)
        framed[i] = raw[i - 6] & 0x7F;
    controller.receive(framed);
    for (int n : store.presetNumbers()) {
        const Bytes d = store.dump(n);
        if (d.size() != reference.size() || d.front() != 0xF0 || d.back() != 0xF7) std::abort();
        for (std::size_t i = 1; i + 1 < d.size(); ++i)
            if (d[i] >= 0x80) std::abort();
    }
    return 0;
}

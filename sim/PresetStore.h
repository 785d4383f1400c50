// SPDX-License-Identifier: GPL-3.0-or-later
// The controller's preset memory: factory presets per model, the answer to a preset request
// (the stored preset in the model's layout) and the storing of a preset write. Written from the
// controller's byte tables, independently of the editor's layouts.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/SimController.h"

namespace tovrel::sim {

// What one control sends, as the controller holds it.
struct Control {
    enum class Kind { Controller, Note, Function };
    Kind kind = Kind::Controller;
    std::uint8_t number = 0;   // controller or note number; function 0-4 transport, 5 master volume
    std::uint8_t channel = 0;  // 0-15, 16 "--"
    int mode = -1;             // 0 toggle, 1 momentary, 2 program change; -1 for a control without
    bool operator==(const Control& o) const {
        return kind == o.kind && number == o.number && channel == o.channel && mode == o.mode;
    }
};

struct NamedControl {
    std::string name;
    std::optional<Control> value;  // nullopt: the stored bytes hold a code the controller lacks
};

// Faults of the preset answers only (SimFaults apply on top).
struct PresetFaults {
    bool noAnswer = false;          // requests get no answer
    int lateMs = 0;                 // answers come this much later
    std::optional<Model> answerAs;  // answer with that model's factory dump of the number
    std::size_t shortAnswer = 0;    // when > 0: only the first N bytes, then F7
};

class PresetStore : public SimFeature {
public:
    explicit PresetStore(Model model);

    bool handle(const Bytes& message, Replies& out) override;

    void setFaults(PresetFaults faults);
    PresetFaults faults() const;

    // Preset numbers a request may ask for (Quibo 0-3, Orlek 0, Tesmar and Zunic 0-4).
    std::vector<int> presetNumbers() const;
    // The answer to a request for `preset` (empty for a number the model lacks), fault-free.
    Bytes dump(int preset) const;
    // The controls of a stored preset, in body order.
    std::vector<NamedControl> controls(int preset) const;
    // Writes stored so far.
    int writesStored() const;

private:
    Model model_;
    mutable std::mutex mutex_;
    PresetFaults faults_;
    std::vector<Bytes> presets_;  // whole dump messages, indexed by preset number
    int writes_ = 0;
};

// The dump of factory preset `preset` of `model` (empty for a number the model lacks).
Bytes factoryDump(Model model, int preset);

// Gives `controller` its preset memory; the controller owns it.
PresetStore& addPresetStore(SimController& controller);

}  // namespace tovrel::sim

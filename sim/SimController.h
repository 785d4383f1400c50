// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for a Tovrel controller. It speaks the controller's side of every exchange from
// the byte tables of the protocol, independently of the editor's and updater's code.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrel::sim {

enum class Model { Quibo, Orlek, Tesmar, Zunic };

struct ModelInfo {
    Model model;
    const char* name;            // "Quibo"
    const char* portName;        // "Tovrel Quibo": the name of its MIDI ports
    std::uint8_t identifySubId;  // byte 4 of its identify reply
    std::uint8_t modelByte;      // byte 8 of its identify reply
};

const ModelInfo& modelInfo(Model model);
// Every model the simulator plays.
const std::vector<Model>& models();
// "quibo", "Quibo", "Tovrel Quibo" ... ; nullopt for anything else.
std::optional<Model> modelFromName(std::string_view name);

using Bytes = std::vector<std::uint8_t>;

// One message the controller sends back, `delayMs` after the message that caused it.
struct Reply {
    Bytes bytes;
    int delayMs = 0;
};
using Replies = std::vector<Reply>;

// Faults that apply to every answer of the controller.
struct SimFaults {
    bool silent = false;   // answer nothing at all
    int replyDelayMs = 0;  // every answer comes this much later
};

// One part of the controller's protocol (identify, presets, bootloader).
class SimFeature {
public:
    virtual ~SimFeature() = default;
    // True when the feature took the message; its answers go into `out`.
    virtual bool handle(const Bytes& message, Replies& out) = 0;
};

class SimController {
public:
    // `identifies` false: a controller that answers no identify request (one left in its
    // firmware loader by an interrupted update).
    explicit SimController(Model model, SimFaults faults = {}, bool identifies = true);

    Model model() const { return model_; }
    void setFaults(SimFaults faults);
    SimFaults faults() const;
    void addFeature(std::unique_ptr<SimFeature> feature);

    // Takes one message from the host and returns the answers. Thread-safe; an unknown or
    // malformed message is ignored.
    Replies receive(const Bytes& message);

    // Every message received, in order (for tests).
    std::vector<Bytes> received() const;

private:
    Model model_;
    mutable std::mutex mutex_;
    SimFaults faults_;
    std::vector<std::unique_ptr<SimFeature>> features_;
    std::vector<Bytes> received_;
};

// The identify exchange: any F0 7E <dev> 08 02|03 F7 gets the model's 15-byte reply.
class IdentifyFeature : public SimFeature {
public:
    explicit IdentifyFeature(Model model) : model_(model) {}
    bool handle(const Bytes& message, Replies& out) override;

private:
    Model model_;
};

// A loopback for measurements: every SysEx message no other feature took comes back as it is.
class EchoFeature : public SimFeature {
public:
    bool handle(const Bytes& message, Replies& out) override;
};

}  // namespace tovrel::sim

// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/SimController.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <stdexcept>

#include "midi/ManufacturerId.h"

namespace tovrel::sim {

namespace {
// Rows stand in the order of the Model enum, because modelInfo uses its value as the index.
const ModelInfo kModels[] = {
    {Model::Quibo, "Quibo", "Tovrel Quibo", 0x02, 0x35},
    {Model::Orlek, "Orlek", "Tovrel Orlek", 0x02, 0x45},
    {Model::Tesmar, "Tesmar", "Tovrel Tesmar", 0x02, 0x55},
    {Model::Zunic, "Zunic", "Tovrel Zunic", 0x03, 0x25},
};

std::string lower(std::string_view s) {
    std::string out(s);
    // std::tolower is undefined for negative values other than EOF, hence the unsigned char.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}
}  // namespace

const ModelInfo& modelInfo(Model model) {
    const auto* info = std::find_if(std::begin(kModels), std::end(kModels),
                                    [&](const ModelInfo& m) { return m.model == model; });
    // A model left out of the table is a fault of the simulator, never another model's bytes.
    if (info == std::end(kModels)) throw std::logic_error("tovrel-sim: a model without its row");
    return *info;
}

const std::vector<Model>& models() {
    static const std::vector<Model> all = [] {
        std::vector<Model> v;
        for (const auto& m : kModels) v.push_back(m.model);
        return v;
    }();
    return all;
}

std::optional<Model> modelFromName(std::string_view name) {
    std::string n = lower(name);
    for (const auto& m : kModels)
        if (n == lower(m.name) || n == lower(m.portName)) return m.model;
    return std::nullopt;
}

SimController::SimController(Model model, SimFaults faults, bool identifies)
    : model_(model), faults_(faults) {
    // Being first in the list, it is asked before any feature added later.
    if (identifies) features_.push_back(std::make_unique<IdentifyFeature>(model));
}

void SimController::setFaults(SimFaults faults) {
    std::lock_guard<std::mutex> g(mutex_);
    faults_ = faults;
}

SimFaults SimController::faults() const {
    std::lock_guard<std::mutex> g(mutex_);
    return faults_;
}

void SimController::addFeature(std::unique_ptr<SimFeature> feature) {
    std::lock_guard<std::mutex> g(mutex_);
    features_.push_back(std::move(feature));
}

// Features are asked in the order they were added, and the first to return true ends the search.
// They run with mutex_ held, so a feature that called back into a locking method of this
// controller would deadlock.
Replies SimController::receive(const Bytes& message) {
    std::lock_guard<std::mutex> g(mutex_);
    received_.push_back(message);
    Replies out;
    for (auto& f : features_)
        if (f->handle(message, out)) break;
    // Tested after the features have run: a silent controller still records the message and stores
    // a preset write, and only the answers are dropped.
    if (faults_.silent) return {};
    // Adds to the feature's own delay: a lateMs of 200 and a replyDelayMs of 50 give 250.
    for (auto& r : out) r.delayMs += faults_.replyDelayMs;
    return out;
}

std::vector<Bytes> SimController::received() const {
    std::lock_guard<std::mutex> g(mutex_);
    return received_;
}

bool IdentifyFeature::handle(const Bytes& m, Replies& out) {
    // F0 7E <device> 08 <02|03> F7
    if (m.size() != 6 || m[0] != 0xF0 || m[1] != 0x7E || m[3] != 0x08 ||
        (m[4] != 0x02 && m[4] != 0x03) || m[5] != 0xF7)
        return false;
    const ModelInfo& info = modelInfo(model_);
    // Byte 4 follows the model, not the request: a Zunic asked with 02 still replies 03.
    Bytes reply = {0xF0, 0x7E, 0x00, 0x08, info.identifySubId};
    reply.insert(reply.end(), ManufacturerId.begin(), ManufacturerId.end());
    // model byte, then five bytes of version and serial the host does not look at
    reply.insert(reply.end(), {info.modelByte, 0x01, 0x04, 0x00, 0x11, 0x2A, 0xF7});
    out.push_back(Reply{std::move(reply), 0});
    return true;
}

// Takes any message framed by F0 and F7, so it has to be added after the features meant to see
// theirs first.
bool EchoFeature::handle(const Bytes& m, Replies& out) {
    if (m.size() < 2 || m.front() != 0xF0 || m.back() != 0xF7) return false;
    out.push_back(Reply{m, 0});
    return true;
}

}  // namespace tovrel::sim

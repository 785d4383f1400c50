// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/TracingPorts.h"

#include <utility>

namespace tovrel::midi {

// Passes calls on to inner_ and records in sink_ the messages that cross the ports. An input's
// callback is wrapped so that each message is traced before its receiver runs, under the name read
// at opening. openOutput stores the name that sendSysEx puts on outgoing lines; mutex_ guards that
// name and is not held during calls into inner_.
bool TracingPorts::openInput(unsigned device, InputCallback callback) {
    auto traced = [&sink = sink_, name = inner_.inputName(device),
                   callback = std::move(callback)](const MidiMessage& m) {
        sink.message(Direction::In, name, m);
        if (callback) callback(m);
    };
    return inner_.openInput(device, std::move(traced));
}

bool TracingPorts::openOutput(unsigned device) {
    const bool opened = inner_.openOutput(device);
    std::string name = opened ? inner_.outputName(device) : std::string();
    std::lock_guard<std::mutex> g(mutex_);
    outputName_ = std::move(name);
    return opened;
}

void TracingPorts::closeOutput() {
    inner_.closeOutput();
    std::lock_guard<std::mutex> g(mutex_);
    outputName_.clear();
}

int TracingPorts::sendSysEx(const std::uint8_t* data, std::size_t size) {
    if (sink_.enabled()) {
        std::string name;
        {
            std::lock_guard<std::mutex> g(mutex_);
            name = outputName_;
        }
        // Traced before the send, so that the step written on a refusal comes after the message it
        // calls "above".
        sink_.message(Direction::Out, name, data, size);
    }
    const int sent = inner_.sendSysEx(data, size);
    if (sent != 0) sink_.step("port", "the message above was not sent");
    return sent;
}

}  // namespace tovrel::midi

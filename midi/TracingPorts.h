// SPDX-License-Identifier: GPL-3.0-or-later
// Ports that write every message they carry into the trace: what is sent on the output port
// and what arrives on each open input, under the port's name. The programs put them around
// their real ports when a trace is asked for.
#pragma once

#include <mutex>
#include <string>

#include "midi/ForwardingPorts.h"
#include "midi/Trace.h"

namespace tovrel::midi {

class TracingPorts : public ForwardingPorts {
public:
    explicit TracingPorts(MidiPorts& inner, TraceSink& sink = processTrace())
        : ForwardingPorts(inner), sink_(sink) {}

    // The input's name is taken here, once; the callback then traces each message on the
    // delivery thread before it passes it on.
    bool openInput(unsigned device, InputCallback callback) override;
    bool openOutput(unsigned device) override;
    void closeOutput() override;
    // Traced before it goes out, so that an answer is never traced ahead of its request.
    int sendSysEx(const std::uint8_t* data, std::size_t size) override;

private:
    TraceSink& sink_;
    std::mutex mutex_;
    std::string outputName_;  // of the open output port; guarded by mutex_
};

}  // namespace tovrel::midi

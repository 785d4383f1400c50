// SPDX-License-Identifier: GPL-3.0-or-later
// The link's receive path fed arbitrary bytes of any length: the identify test, the collector
// ring, the dump copy and the piece splitting.
#include <cstddef>
#include <cstdint>

#include "core/link/LinkBytes.h"
#include "core/link/midiMethodClass.h"
#include "midi/Clock.h"
#include "midi/MidiPorts.h"

namespace {

// Stands in for the MIDI system: it reports no ports and refuses to open or send, so the link can
// be built and fed without a device.
class NoPorts : public tovrel::midi::MidiPorts {
public:
    unsigned inputCount() override { return 0; }
    unsigned outputCount() override { return 0; }
    std::string inputName(unsigned) override { return {}; }
    std::string outputName(unsigned) override { return {}; }
    bool openInput(unsigned, tovrel::midi::InputCallback) override { return false; }
    void closeInput(unsigned) override {}
    bool isInputOpen(unsigned) override { return false; }
    bool openOutput(unsigned) override { return false; }
    void closeOutput() override {}
    bool isOutputOpen() override { return false; }
    int sendSysEx(const std::uint8_t*, std::size_t) override { return -1; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // These three live for the whole run, so the link carries its state from one input to the
    // next; the ring below starts fresh each time.
    static NoPorts ports;
    static tovrel::midi::SystemClock clock;
    static midiMethodClass link(ports, clock);

    tovrel::SysExRing ring;
    ring.collect(data, size);
    const int code = tovrel::identifyCode(data, size);
    // A non-zero code is allowed only for a message of exactly 15 bytes, and it must belong to a
    // known model.
    if (code != 0 && (size != 15 || !tovrel::models::byCode(code))) __builtin_trap();
    tovrel::classifyBytes(data, size);

    // The calls above also have to cope with empty input; from here a first byte is needed.
    if (size == 0) return 0;
    // The first byte serves twice: 13 sets the link ready (odd) and passes 3 as the callback's
    // first argument.
    link.setLinkReady(data[0] & 1);
    tovrel::midi::MidiMessage m;
    m.isSysEx = true;
    m.data = data + 1;
    m.size = size - 1;
    link.midiInputCallback(data[0] % 10, m);
    const auto dump = link.presetDump();
    if (dump.length > tovrel::kDumpBytes) __builtin_trap();
    return 0;
}

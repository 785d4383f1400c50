// SPDX-License-Identifier: GPL-3.0-or-later
// Ports found by name, and a port pair that keeps to the ports it was made for when the
// numbering moves under it (a device plugged in before them, or unplugged).
#include <gtest/gtest.h>

#include <map>

#include "midi/ForwardingPorts.h"
#include "midi/PortsByName.h"
#include "midi/VirtualMidiBus.h"
#include "tests/support/CaseNames.h"

using namespace tovrel::midi;

namespace {

// The bus's ports in an order the test sets: `order[i]` is the bus device shown as device i,
// as a MIDI system lists its ports anew after a device is plugged in or out. An open input is
// known by the number it was opened under until it is closed, as with RtMidiPorts.
class ReorderedPorts : public ForwardingPorts {
public:
    using ForwardingPorts::ForwardingPorts;
    std::vector<unsigned> inputs, outputs;

    unsigned inputCount() override { return unsigned(inputs.size()); }
    unsigned outputCount() override { return unsigned(outputs.size()); }
    std::string inputName(unsigned d) override {
        return d < inputs.size() ? inner_.inputName(inputs[d]) : "";
    }
    std::string outputName(unsigned d) override {
        return d < outputs.size() ? inner_.outputName(outputs[d]) : "";
    }
    bool openInput(unsigned d, InputCallback cb) override {
        if (d >= inputs.size() || open_.count(d) || !inner_.openInput(inputs[d], std::move(cb)))
            return false;
        open_[d] = inputs[d];
        return true;
    }
    void closeInput(unsigned d) override {
        if (!open_.count(d)) return;
        inner_.closeInput(open_[d]);
        open_.erase(d);
    }
    bool isInputOpen(unsigned d) override { return open_.count(d) != 0; }
    bool openOutput(unsigned d) override {
        return d < outputs.size() && inner_.openOutput(outputs[d]);
    }

private:
    std::map<unsigned, unsigned> open_;  // opened as -> bus device
};

}  // namespace

namespace {

struct NameCase {
    const char* text;
    NameMatch match;
    std::optional<unsigned> found;
};

const NameCase kNameCases[] = {
    {"Tovrel Quibo", NameMatch::Contains, 1u},
    {"MIDI 2", NameMatch::Contains, 2u},
    {"Tovrel Quibo", NameMatch::Exact, std::nullopt},
    {"Tovrel Quibo MIDI 2", NameMatch::Exact, 2u},
    {"Tovrel Zunic", NameMatch::Contains, std::nullopt},
    {"", NameMatch::Contains, std::nullopt},
};

// "Tovrel Quibo contained", "Tovrel Quibo exact".
std::string textAndMatch(const NameCase& c) {
    return std::string(c.text) + (c.match == NameMatch::Exact ? " exact" : " contained");
}

class FirstPortByName : public ::testing::TestWithParam<NameCase> {};

struct AddressCase {
    const char* name;
    const char* stable;
};

const AddressCase kAddressCases[] = {
    {"Tovrel Quibo:Tovrel Quibo 128:0", "Tovrel Quibo:Tovrel Quibo"},
    {"Virtual Raw MIDI 1-0:VirMIDI 1-0 20:0", "Virtual Raw MIDI 1-0:VirMIDI 1-0"},
    {"Tovrel Quibo MIDI 2", "Tovrel Quibo MIDI 2"},
    {"Tovrel Quibo:out", "Tovrel Quibo:out"},
    {"Synth 12:", "Synth 12:"},
    {"Synth :3", "Synth :3"},
    {"128:0", "128:0"},
    {"", ""},
};

class PortNameWithoutAddress : public ::testing::TestWithParam<AddressCase> {};

}  // namespace

TEST_P(FirstPortByName, IsThePortWhoseNameMatches) {
    const NameCase& row = GetParam();
    VirtualClock clock;
    VirtualMidiBus bus(clock);
    for (const char* name : {"Midi Through Port-0", "Tovrel Quibo MIDI 1", "Tovrel Quibo MIDI 2"}) {
        bus.addInput(name);
        bus.addOutput(name);
    }
    EXPECT_EQ(findInput(bus, row.text, row.match), row.found);
    EXPECT_EQ(findOutput(bus, row.text, row.match), row.found);
}

INSTANTIATE_TEST_SUITE_P(Cases, FirstPortByName, ::testing::ValuesIn(kNameCases),
                         tovrel::testsupport::namedBy(kNameCases, textAndMatch));

// An ALSA port name without its client and port numbers.
TEST_P(PortNameWithoutAddress, KeepsTheClientAndPortName) {
    const AddressCase& row = GetParam();
    EXPECT_EQ(withoutAddress(row.name), row.stable);
}

INSTANTIATE_TEST_SUITE_P(Cases, PortNameWithoutAddress, ::testing::ValuesIn(kAddressCases),
                         tovrel::testsupport::namedBy(kAddressCases, &AddressCase::name));

TEST(PortsByName, AnAlsaPortIsTheSamePortUnderAnotherClientNumber) {
    VirtualClock clock;
    VirtualMidiBus bus(clock);
    for (const char* name :
         {"Midi Through:Midi Through Port-0 14:0", "Tovrel Quibo:Tovrel Quibo 129:0"}) {
        bus.addInput(name);
        bus.addOutput(name);
    }
    // Remembered from a run in which the controller's client had another number.
    EXPECT_EQ(findOutput(bus, "Tovrel Quibo:Tovrel Quibo 128:0", NameMatch::Exact), 1u);
    EXPECT_EQ(findInput(bus, "Tovrel Quibo:Tovrel Quibo 128:0", NameMatch::Exact), 1u);
    EXPECT_EQ(findOutput(bus, "Tovrel Quibo:Tovrel Quibo 128:1", NameMatch::Exact), std::nullopt)
        << "another port of the client";
    EXPECT_FALSE(samePort("Tovrel Quibo:Tovrel Quibo 128:0", "Tovrel Zunic:Tovrel Zunic 128:0"));
}

TEST(PortsByName, APairKeepsToItsPortsWhenTheNumberingMoves) {
    VirtualClock clock;
    VirtualMidiBus bus(clock);
    for (const char* name : {"Other Synth", "Tovrel Tesmar", "Later Device"}) {
        bus.addInput(name);
        bus.addOutput(name);
    }
    ReorderedPorts system(bus);
    system.inputs = system.outputs = {0, 1};
    NamedPortPair pair(system, system.inputName(1), system.outputName(1));
    EXPECT_EQ(pair.inputCount(), 1u);
    EXPECT_EQ(pair.outputName(0), "Tovrel Tesmar");

    // A device plugged in lists before the others: the Tesmar is device 2 now.
    system.inputs = system.outputs = {2, 0, 1};
    std::vector<std::vector<std::uint8_t>> received;
    ASSERT_TRUE(pair.openInput(
        0, [&](const MidiMessage& m) { received.emplace_back(m.data, m.data + m.size); }));
    EXPECT_TRUE(bus.isInputOpen(1));
    EXPECT_FALSE(bus.isInputOpen(2));
    ASSERT_TRUE(pair.openOutput(0));
    const std::uint8_t hello[] = {0xF0, 0x01, 0xF7};
    EXPECT_EQ(pair.sendSysEx(hello, sizeof hello), 0);
    ASSERT_EQ(bus.sent().size(), 1u);
    EXPECT_EQ(bus.sent()[0].output, 1u) << "sent to the Tesmar, not to what is device 1 now";
    bus.inject(1, {0xF0, 0x02, 0xF7});
    clock.advanceBy(1);
    EXPECT_EQ(received.size(), 1u);

    // It moves again while open: closing closes the port that was opened.
    system.inputs = system.outputs = {1, 0};
    EXPECT_TRUE(pair.isInputOpen(0));
    pair.closeInput(0);
    EXPECT_FALSE(bus.isInputOpen(1));

    // Unplugged: the pair shows no port and opens nothing.
    system.inputs = system.outputs = {0, 2};
    EXPECT_EQ(pair.inputCount(), 0u);
    EXPECT_EQ(pair.outputCount(), 0u);
    EXPECT_FALSE(pair.openInput(0, [](const MidiMessage&) {}));
    EXPECT_FALSE(pair.openOutput(0));
}

// An input and the output of the same device, as each MIDI system names them, and names that
// must not be taken for one device.
struct PairCase {
    const char* input;
    std::vector<const char*> outputs;
    int paired;  // the output that pairs, or -1
};

class PairedOutput : public ::testing::TestWithParam<PairCase> {};

TEST_P(PairedOutput, FindsTheOutputOfTheInputsDevice) {
    const PairCase& c = GetParam();
    VirtualClock clock;
    VirtualMidiBus bus{clock};
    bus.addInput(c.input);
    for (const char* o : c.outputs) bus.addOutput(o);
    const auto paired = pairedOutput(bus, c.input);
    if (c.paired < 0)
        EXPECT_FALSE(paired) << *paired;
    else
        EXPECT_EQ(paired, std::optional<unsigned>(unsigned(c.paired)));
}

INSTANTIATE_TEST_SUITE_P(
    PortsByName, PairedOutput,
    ::testing::Values(
        // JACK: a second client of the same name gets "-01".
        PairCase{"Tovrel Quibo-01:Tovrel Quibo", {"system:playback_1", "Tovrel Quibo:Tovrel Quibo"}, 1},
        // ALSA: client and port numbers; the numbers of in and out are the same, or not.
        PairCase{"Tovrel Quibo:Tovrel Quibo 128:0", {"Midi Through:Midi Through Port-0 14:0", "Tovrel Quibo:Tovrel Quibo 128:0"}, 1},
        PairCase{"Quibo:Quibo MIDI 1 24:0", {"Quibo:Quibo MIDI 1 24:0"}, 0},
        // Direction words, and a bridge's "(capture)" / "(playback)".
        PairCase{"Quibo MIDI In", {"Zunic MIDI Out", "Quibo MIDI Out"}, 1},
        PairCase{"a2j:Quibo [20] (capture): Quibo MIDI 1", {"a2j:Quibo [20] (playback): Quibo MIDI 1"}, 0},
        // Two devices of one name cannot be told apart, and other names are other devices.
        PairCase{"Tovrel Tesmar", {"Tovrel Tesmar", "Tovrel Tesmar"}, -1},
        PairCase{"USB keys A", {"USB port B"}, -1},
        PairCase{"Quibo-1:x", {"Quibo:x"}, -1},
        PairCase{"", {""}, -1}));

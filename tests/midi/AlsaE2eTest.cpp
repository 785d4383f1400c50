// SPDX-License-Identifier: GPL-3.0-or-later
// The port layer and the programs over the kernel's ALSA sequencer, with what it has that JACK
// has not: port names ending in client and port numbers that change between runs, "Midi Through"
// and other ports that echo, SysEx cut into the sequencer's pieces, clients that end and come
// back under the same number, and card ports (snd-virmidi) with a controller behind them.
// They run in the machine tools/with-alsa-vm.sh boots (./test.sh does); elsewhere they skip.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "midi/PortsByName.h"
#include "midi/RtMidiEndpoint.h"
#include "midi/RtMidiPorts.h"
#include "tests/support/SimProcess.h"
#include "tests/support/SysExReplies.h"
#include "tests/support/TempFiles.h"

using namespace tovrel;
using testsupport::Outcome;

namespace {

#define SKIP_UNLESS_ALSA()                                                           \
    if (!testsupport::overAlsa())                                                    \
        GTEST_SKIP() << "runs over the ALSA sequencer only (tools/with-alsa-vm.sh)"; \
    ASSERT_EQ(testsupport::jackProblem(), "")

std::string temp(const std::string& name) {
    return testsupport::tempPath(name);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// tovrelctl with `args`; standard output and error apart.
struct CtlRun {
    int status = -1;
    std::string out, err;
};
CtlRun ctl(const std::string& args) {
    const std::string errFile = temp("stderr");
    const Outcome o = testsupport::runCommand("{ " + testsupport::programPath("tovrelctl") + " " +
                                              args + " 2>" + errFile + "; }");
    CtlRun r{o.status, o.output, readFile(errFile)};
    unlink(errFile.c_str());
    return r;
}

std::vector<std::string> linesWith(const std::string& text, const std::string& part) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (l.find(part) != std::string::npos) out.push_back(l);
    return out;
}

// A port that sends back everything it is sent, as "Midi Through" or a device's MIDI thru does;
// it also keeps the sizes of the messages it was sent.
class EchoPort {
public:
    explicit EchoPort(const std::string& name)
        : endpoint_(name, [this](std::vector<std::uint8_t> bytes) {
              {
                  std::lock_guard<std::mutex> g(mutex_);
                  received_.push_back(bytes);
              }
              cv_.notify_all();
              endpoint_.send(bytes);
          }) {}
    bool open() { return endpoint_.open(); }
    // Waits for the `n`th message this port was sent (from 1).
    std::vector<std::uint8_t> received(std::size_t n) {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait_for(lock, std::chrono::seconds(60), [&] { return received_.size() >= n; });
        return received_.size() >= n ? received_[n - 1] : std::vector<std::uint8_t>();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::vector<std::uint8_t>> received_;
    midi::RtMidiEndpoint endpoint_;
};

// The name under which the ports list the sequencer port of `client`'s name.
std::string portNamed(midi::RtMidiPorts& ports, const std::string& part) {
    auto [in, out] = testsupport::findPorts(ports, part);
    return out >= 0 ? ports.outputName(unsigned(out)) : std::string();
}

// The snd-virmidi card's number, from the kernel's list of cards; -1 without one.
int virmidiCard() {
    std::ifstream cards("/proc/asound/cards");
    const std::regex line(R"(^\s*(\d+)\s+\[.*\]:\s+VirMIDI)");
    for (std::string l; std::getline(cards, l);) {
        std::smatch m;
        if (std::regex_search(l, m, line)) return std::stoi(m[1]);
    }
    return -1;
}

}  // namespace

TEST(AlsaE2e, PortsAreNamedWithTheirAddressAndFoundByNameWhenTheNumbersChange) {
    SKIP_UNLESS_ALSA();
    std::string firstName;
    {
        testsupport::SimProcess quibo({"--model", "quibo"});
        ASSERT_TRUE(quibo.ready()) << quibo.output();
        const CtlRun listed = ctl("ports");
        EXPECT_EQ(listed.status, 0) << listed.out << listed.err;
        EXPECT_NE(listed.out.find("MIDI system: ALSA"), std::string::npos) << listed.out;
        EXPECT_EQ(listed.err, "") << "nothing of the ALSA library on standard error";
        midi::RtMidiPorts ports("tovrel-test");
        firstName = portNamed(ports, "Tovrel Quibo");
        EXPECT_TRUE(std::regex_search(firstName, std::regex(R"( \d+:0$)"))) << firstName;
        EXPECT_NE(listed.out.find(firstName), std::string::npos) << listed.out;
        EXPECT_EQ(quibo.stop(), 0);
    }
    // Another client takes the number the Quibo had; the Quibo comes back under another one.
    testsupport::SimProcess zunic({"--model", "zunic"});
    ASSERT_TRUE(zunic.ready()) << zunic.output();
    testsupport::SimProcess quibo({"--model", "quibo"});
    ASSERT_TRUE(quibo.ready()) << quibo.output();
    midi::RtMidiPorts ports("tovrel-test");
    const std::string secondName = portNamed(ports, "Tovrel Quibo");
    ASSERT_NE(secondName, "");
    ASSERT_NE(secondName, firstName) << "the numbers did not change; the case is not shown";

    // The port remembered from the first run is this one.
    const auto remembered = midi::findOutput(ports, firstName, midi::NameMatch::Exact);
    ASSERT_TRUE(remembered);
    EXPECT_EQ(ports.outputName(*remembered), secondName);

    const CtlRun byName = ctl("detect --port \"Tovrel Quibo\"");
    EXPECT_EQ(byName.status, 0) << byName.out << byName.err;
    EXPECT_NE(byName.out.find("Tovrel Quibo"), std::string::npos) << byName.out;
    const CtlRun all = ctl("detect --all");
    EXPECT_EQ(all.status, 0) << all.out << all.err;
    EXPECT_EQ(linesWith(all.out, secondName).size(), 1u) << all.out;
    EXPECT_EQ(linesWith(all.out, "Zunic").size(), 1u) << all.out;
    EXPECT_EQ(all.err, "");
    EXPECT_EQ(quibo.stop(), 0);
    EXPECT_EQ(zunic.stop(), 0);
}

TEST(AlsaE2e, OurRequestEchoedBackIsNeverTakenForAController) {
    SKIP_UNLESS_ALSA();
    // Made before the controller: it is listed, and asked, first.
    EchoPort loop("Loop Box");
    ASSERT_TRUE(loop.open());
    testsupport::SimProcess quibo({"--model", "quibo"});
    ASSERT_TRUE(quibo.ready()) << quibo.output();
    {
        midi::RtMidiPorts ports("tovrel-test");
        ASSERT_NE(portNamed(ports, "Loop Box"), "");
        // "Midi Through" echoes too, and is never a device.
        for (unsigned o = 0; o < ports.outputCount(); ++o)
            EXPECT_EQ(ports.outputName(o).find("Midi Through"), std::string::npos);
    }

    const CtlRun all = ctl("detect --all");
    EXPECT_EQ(all.status, 0) << all.out << all.err;
    EXPECT_TRUE(linesWith(all.out, "Loop Box").empty()) << all.out;
    EXPECT_EQ(linesWith(all.out, "Tovrel Quibo").size(), 1u) << all.out;
    const CtlRun found = ctl("detect");
    EXPECT_EQ(found.status, 0) << found.out << found.err;
    EXPECT_EQ(found.out, "Tovrel Quibo\n");
    const CtlRun onlyEcho = ctl("detect --port \"Loop Box\"");
    EXPECT_EQ(onlyEcho.status, 4) << onlyEcho.out << onlyEcho.err;
    EXPECT_EQ(quibo.stop(), 0);
}

TEST(AlsaE2e, SysExLongerThanTheSequencersPiecesArrivesWholeBothWays) {
    SKIP_UNLESS_ALSA();
    EchoPort loop("Loop Box");
    ASSERT_TRUE(loop.open());
    midi::RtMidiPorts ports("tovrel-test");
    auto [in, out] = testsupport::findPorts(ports, "Loop Box");
    ASSERT_GE(in, 0);
    ASSERT_TRUE(ports.openOutput(unsigned(out)));
    testsupport::SysExReplies replies(ports, unsigned(in));
    ASSERT_TRUE(replies.isOpen());
    std::size_t sent = 0;
    // A preset dump, a firmware packet and the longest message the sequencer takes whole; the
    // card ports and the sequencer cut them into events of their own size on the way.
    for (std::size_t size : {std::size_t(300), std::size_t(1000), midi::kMaxAlsaSysExBytes}) {
        SCOPED_TRACE(size);
        std::vector<std::uint8_t> message(size);
        for (std::size_t i = 0; i < size; ++i) message[i] = std::uint8_t((i * 7 + size) & 0x7F);
        message.front() = 0xF0;
        message.back() = 0xF7;
        const std::vector<std::uint8_t> back = replies.ask(message, 60000);
        ++sent;
        EXPECT_EQ(loop.received(sent), message) << "the far end got it cut or changed";
        EXPECT_EQ(back, message) << "it came back cut or changed";
    }
    // A longer one would be dropped by the receiving program's queue, unseen by the sender:
    // it is refused instead of being reported as sent.
    std::vector<std::uint8_t> tooLong(midi::kMaxAlsaSysExBytes + 1, 0x11);
    tooLong.front() = 0xF0;
    tooLong.back() = 0xF7;
    EXPECT_EQ(ports.sendSysEx(tooLong.data(), tooLong.size()), -1);
}

TEST(AlsaE2e, AControllerThatLeavesAndComesBackUnderTheSameNumberIsANewPort) {
    SKIP_UNLESS_ALSA();
    midi::RtMidiPorts ports("tovrel-test");
    auto sim =
        std::make_unique<testsupport::SimProcess>(std::vector<std::string>{"--model", "quibo"});
    ASSERT_TRUE(sim->ready()) << sim->output();
    auto [in, out] = testsupport::findPorts(ports, "Tovrel Quibo");
    ASSERT_GE(in, 0);
    const std::string name = ports.outputName(unsigned(out));
    ASSERT_TRUE(ports.openOutput(unsigned(out)));
    ASSERT_TRUE(ports.openInput(unsigned(in), [](const midi::MidiMessage&) {}));

    // It leaves, and a new one takes the very same client number: the name is the same, the
    // port is another, and what was opened on the old one hears and reaches nothing.
    EXPECT_EQ(sim->stop(), 0);
    sim.reset();
    sim = std::make_unique<testsupport::SimProcess>(std::vector<std::string>{"--model", "quibo"});
    ASSERT_TRUE(sim->ready()) << sim->output();
    auto [in2, out2] = testsupport::findPorts(ports, "Tovrel Quibo");
    ASSERT_GE(out2, 0);
    ASSERT_EQ(ports.outputName(unsigned(out2)), name) << "came back under another number";
    // The sequencer announces the change; the layer hears it shortly after.
    bool noticed = false;
    for (int i = 0; i < 6000 && !noticed; ++i) {
        noticed = !ports.isInputOpen(unsigned(in)) && !ports.isOutputOpen();
        if (!noticed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(noticed) << "the ports of the controller that left still count as open";

    // Opened again, they reach the new one.
    ASSERT_TRUE(ports.openOutput(unsigned(out2)));
    testsupport::SysExReplies replies(ports, unsigned(in2));
    ASSERT_TRUE(replies.isOpen());
    const auto reply = replies.ask({0xF0, 0x7E, 0x00, 0x08, 0x02, 0xF7}, 10000, 3);
    EXPECT_EQ(reply.size(), 15u);
    EXPECT_EQ(sim->stop(), 0);
}

TEST(AlsaE2e, AControllerBehindACardPortIsFoundAndTransfersWhole) {
    SKIP_UNLESS_ALSA();
    const int card = virmidiCard();
    ASSERT_GE(card, 0) << "no snd-virmidi card";
    const std::string device = "hw:" + std::to_string(card) + ",0";
    const std::string port = "--port \"VirMIDI " + std::to_string(card) + "-0\"";
    {
        testsupport::SimProcess behind({"--model", "quibo", "--rawmidi", device});
        ASSERT_TRUE(behind.ready()) << behind.output();
        const CtlRun all = ctl("detect --all");
        EXPECT_EQ(all.status, 0) << all.out << all.err;
        const auto found = linesWith(all.out, "Tovrel Quibo");
        ASSERT_EQ(found.size(), 1u) << all.out;
        EXPECT_NE(found[0].find("VirMIDI " + std::to_string(card) + "-0"), std::string::npos)
            << found[0];

        // Every preset, in messages longer than the pieces the card's port cuts SysEx into,
        // both ways: a backup, and a restore that reads each preset back to check it.
        const std::string backup = temp("backup.bin");
        const CtlRun saved = ctl("backup " + backup + " " + port);
        EXPECT_EQ(saved.status, 0) << saved.out << saved.err;
        const CtlRun restored = ctl("restore " + backup + " --model quibo " + port);
        EXPECT_EQ(restored.status, 0) << restored.out << restored.err;
        EXPECT_EQ(saved.err + restored.err, "");
        unlink(backup.c_str());
        EXPECT_EQ(behind.stop(), 0);
    }
    // A firmware image through the card, which the simulated loader checks byte for byte.
    std::string image(20000, '\0');
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = char(i * 131 + 7);
    image += std::string("TOVRL107", 8) + std::string(2, '\0') + "Zerix";
    const std::string file = temp("image.bin");
    std::ofstream(file, std::ios::binary) << image;
    testsupport::SimProcess behind({"--model", "zunic", "--image", file, "--rawmidi", device});
    ASSERT_TRUE(behind.ready()) << behind.output();
    const CtlRun flashed = ctl("flash " + file + " --no-backup " + port);
    EXPECT_EQ(flashed.status, 0) << flashed.out << flashed.err;
    EXPECT_EQ(behind.stop(), 0) << "the simulator verified the image\n" << behind.output();
    unlink(file.c_str());
}

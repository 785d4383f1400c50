// SPDX-License-Identifier: GPL-3.0-or-later
// Whole upgrades against the simulated loader on the in-memory bus, in virtual time: the
// notices, the schedule of what was sent, and what the loader ended up with.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "core/flash/Upgrader.h"
#include "midi/VirtualMidiBus.h"
#include "sim/Bootloader.h"
#include "sim/SimPeer.h"
#include "tests/support/CaseNames.h"

using namespace tovrel;
using sim::Bootloader;
using sim::BootloaderConfig;
using Notices = std::vector<std::string>;

namespace {

// Collects what the upgrader reports, one list per kind of callback, each in the order of the
// calls. The order between different kinds is not kept. Writers and readers take the same mutex
// and the readers return copies, so a test can poll progress() from a second thread while
// runUpgrade() is still appending.
class RecordingView : public UpgradeView {
public:
    void notice(const std::string& text) override {
        std::lock_guard<std::mutex> g(m_);
        notices_.push_back(text);
    }
    void progressPosition(unsigned p) override {
        std::lock_guard<std::mutex> g(m_);
        progress_.push_back(p);
    }
    void autoStartEnabled(bool e) override {
        std::lock_guard<std::mutex> g(m_);
        autoStart_.push_back(e);
    }
    void deviceVersion(const std::string& text) override {
        std::lock_guard<std::mutex> g(m_);
        versions_.push_back(text);
    }
    Notices notices() const {
        std::lock_guard<std::mutex> g(m_);
        return notices_;
    }
    std::vector<unsigned> progress() const {
        std::lock_guard<std::mutex> g(m_);
        return progress_;
    }
    std::vector<bool> autoStart() const {
        std::lock_guard<std::mutex> g(m_);
        return autoStart_;
    }
    Notices versions() const {
        std::lock_guard<std::mutex> g(m_);
        return versions_;
    }

private:
    // Mutable so that the const readers can lock it. It also makes the view, and any struct that
    // holds one, impossible to copy.
    mutable std::mutex m_;
    Notices notices_, versions_;
    std::vector<unsigned> progress_;
    std::vector<bool> autoStart_;
};

// Repeatable filler bytes: the same n and seed give the same image on each run. The generator
// relies on unsigned arithmetic wrapping around, so the seed must stay unsigned.
Bytes randomData(std::size_t n, unsigned seed) {
    Bytes b(n);
    for (auto& x : b) {
        seed = seed * 1103515245u + 12345u;
        // Takes bits 16 to 23, as the low bits of such a generator repeat after a short period.
        // Seed 1 becomes 1103527590, shifted 16838, and the byte kept is 198.
        x = std::uint8_t(seed >> 16);
    }
    return b;
}

// The complete list of notices of a good run. Tests compare it for equality, so a repeated or
// additional notice fails them too; a run that needs a second attempt must still say "Finding MIDI
// device..." once.
const Notices kSuccess = {"Finding MIDI device...",
                          "Success to find midi in out device!",
                          "Flash writing",
                          "Update OK!",
                          "Please turn off the power and restart!",
                          "The End!"};

// One upgrade of a 1000-byte image (36 packets: 0 to 35) on a bus, clock and view of its own,
// against a loader that expects it and runs on that clock.
struct LoaderRun {
    // The order of these members matters twice: the upgrader is built from the bus, clock and view
    // declared before it, and tests unpack the struct by position with a structured binding. A
    // member added or moved here has to be matched there.
    RecordingView v;
    midi::VirtualClock c;
    midi::VirtualMidiBus b{c};
    Upgrader u{b, c, v};
    std::shared_ptr<FirmwareImage> image;
    // Not owned. The controller owns the loader, and this struct keeps no handle on the controller
    // after the constructor, so the pointer is good for as long as the plugged-in controller
    // lives.
    const Bootloader* loader = nullptr;

    LoaderRun(std::shared_ptr<FirmwareImage> img, BootloaderConfig config, sim::Model model)
        : image(std::move(img)) {
        // Header, expected data and clock are overwritten whatever the caller passed; the faults,
        // the version and the starting mode remain the caller's choice.
        config.header = image->deviceHeader;
        config.expected = image->data;
        // The callback captures this, so the run has to stay where it was built. The mutex inside
        // the view already rules out copying it.
        config.nowMs = [this] { return c.nowMs(); };
        auto controller = sim::plugIn(b, model);
        auto l = std::make_unique<Bootloader>(config);
        // Taken before the move, since l is null afterwards.
        loader = l.get();
        controller->addFeature(std::move(l));
    }
};

class UpgradeFlow : public ::testing::Test {
protected:
    // The bus needs the clock, and the upgrader needs bus, clock and view. Members are built in
    // the order of their declaration, not of this list, so that order must put the upgrader after
    // all three.
    UpgradeFlow() : bus(clock), upgrader(bus, clock, view) {}

    // The length is also the seed, so two images of the same size are identical and a test may
    // build one again instead of passing it around. The version characters and header are the same
    // for all sizes.
    std::shared_ptr<FirmwareImage> makeImage(std::size_t n) {
        auto image = std::make_shared<FirmwareImage>();
        image->deviceHeader = {'S', 'K', 'L', 'D', 0x01};
        image->versionChars = {'1', '0', '5'};
        image->data = randomData(n, unsigned(n));
        image->blockCount = unsigned(blockCountFor(n));
        return image;
    }
    // Puts a controller with its loader on the bus; the loader expects `image`.
    Bootloader& plugLoader(const FirmwareImage& image, BootloaderConfig config = {}) {
        // These three fields replace what the caller set; a config passed in is for the rest, such
        // as startsInLoader and the faults.
        config.header = image.deviceHeader;
        config.expected = image.data;
        config.nowMs = [this] { return clock.nowMs(); };
        auto controller = sim::plugIn(bus, sim::Model::Quibo);
        auto loader = std::make_unique<Bootloader>(config);
        // The reference is taken before ownership moves to the controller. It stays valid because
        // the fixture keeps the controller in its list until the test is over.
        Bootloader& ref = *loader;
        controller->addFeature(std::move(loader));
        controllers.push_back(controller);
        return ref;
    }
    // A port pair with nothing behind it.
    void plugNothing(const char* name) {
        // Ports are numbered from 0 in the order they are added, so calling this before
        // plugLoader() puts the dead pair first and the controller second.
        bus.addInput(name);
        bus.addOutput(name);
    }
    // What went to one output, in the order sent. The index is the bus's own, counted from 0,
    // unlike chosenOutput(), which counts from 1.
    std::vector<Bytes> sentTo(unsigned output) const {
        std::vector<Bytes> out;
        for (const auto& s : bus.sent())
            if (s.output == output) out.push_back(s.bytes);
        return out;
    }

    // Keep the clock before the bus, and both before the upgrader: later members hold on to
    // earlier ones, and destruction runs in reverse.
    midi::VirtualClock clock;
    midi::VirtualMidiBus bus;
    RecordingView view;
    Upgrader upgrader;
    std::vector<std::shared_ptr<sim::SimController>> controllers;
};

}  // namespace

TEST_F(UpgradeFlow, OneByteImageAfterTheLoaderRestarts) {
    auto image = makeImage(1);
    Bootloader& loader = plugLoader(*image);
    EXPECT_TRUE(upgrader.runUpgrade(image));
    EXPECT_EQ(view.notices(), kSuccess);
    EXPECT_TRUE(loader.status().verified);

    // Mode 1 first: request at 10 ms, the port closed, 1000 ms, the attempt ends; 1000 ms later
    // the next attempt reads the device counts anew and asks again.
    EXPECT_EQ(bus.countReads(), (std::vector<std::int64_t>{0, 2010}));
    // Four messages in all: a discovery request in each of the two attempts, the start command and
    // the single data packet.
    auto sent = bus.sent();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].timeMs, 10);
    EXPECT_EQ(sent[0].bytes, flash::discoveryRequest(image->deviceHeader));
    // The second read of the device counts is at 2010 ms (10 + 1000 + 1000), and the request again
    // follows 10 ms after the read.
    EXPECT_EQ(sent[1].timeMs, 2020);
    EXPECT_EQ(sent[1].bytes, sent[0].bytes);
    EXPECT_EQ(sent[2].bytes, flash::startCommand(1));
    // One packet: r = 1, a top-bit byte and the data byte.
    EXPECT_EQ(sent[3].bytes, flash::dataPacket(*image, 0));
    EXPECT_EQ(sent[3].bytes.size(), 12u);
    // MIDI data bytes must stay below 0x80, so the data byte travels with its low seven bits here
    // and its top bit in the byte before it.
    EXPECT_EQ(sent[3].bytes[10], image->data[0] & 0x7F);
    EXPECT_EQ(view.progress(), (std::vector<unsigned>{0, 1, 1, 1}));
    EXPECT_EQ(view.autoStart(), (std::vector<bool>{false, true}));
    // Two entries because the loader's version is shown in both attempts, before the restart and
    // after it.
    EXPECT_EQ(view.versions(), (Notices{"2.05", "2.05"}));
    EXPECT_EQ(upgrader.upgradeState(), Upgrader::Finished);
    EXPECT_FALSE(bus.isInputOpen(0)) << "inputs are closed at the end";
}

// The version is a number of hundredths, 205 being shown as "2.05"; 100 produces no text at all.
// Each pass has a bus and view of its own, so ports and records of the first version cannot leak
// into the second.
TEST_F(UpgradeFlow, ReportedVersionIsShownUnlessItIsOneHundred) {
    for (unsigned version : {100u, 205u}) {
        RecordingView v;
        midi::VirtualClock c;
        midi::VirtualMidiBus b(c);
        Upgrader u(b, c, v);
        auto image = makeImage(40);
        BootloaderConfig config;
        config.header = image->deviceHeader;
        config.version = version;
        // Without the restart there is one attempt, hence one version entry here where the
        // one-byte test sees two.
        config.startsInLoader = true;
        auto controller = sim::plugIn(b, sim::Model::Zunic);
        controller->addFeature(std::make_unique<Bootloader>(config));
        EXPECT_TRUE(u.runUpgrade(image));
        EXPECT_EQ(v.versions(), version == 100 ? Notices{} : Notices{"2.05"});
    }
}

TEST_F(UpgradeFlow, OnlyTheSecondOutputReachesTheController) {
    plugNothing("Other Synth");
    auto image = makeImage(100);
    BootloaderConfig config;
    config.startsInLoader = true;
    Bootloader& loader = plugLoader(*image, config);
    EXPECT_TRUE(upgrader.runUpgrade(image));
    EXPECT_EQ(view.notices(), kSuccess);
    EXPECT_TRUE(loader.status().verified);
    // Counted from 1: this is output 1 on the bus, the pair added after "Other Synth".
    EXPECT_EQ(upgrader.chosenOutput(), 2);
    const auto first = sentTo(0);
    ASSERT_EQ(first.size(), 1u) << "the first port is asked once, then closed";
    EXPECT_EQ(first[0], flash::discoveryRequest(image->deviceHeader));
    // One request, one start command and each packet once. A needless repeat would make the count
    // larger.
    EXPECT_EQ(sentTo(1).size(), 1u + 1u + image->blockCount);
}

// A loader that answers late answers the request of an output asked before the one asked when
// its reply comes: the image goes to the loader's own output, found by the ports' names or by
// asking the output alone again, never to the output that happened to be asked.
class LateLoader : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

// Builds its own bus and upgrader because the parameterized class does not derive from
// UpgradeFlow. The real pair is added first and a silent one second, so the late reply falls into
// the wait of an output that has nothing behind it.
TEST_P(LateLoader, TheImageGoesToTheLoadersOwnOutput) {
    RecordingView view;
    midi::VirtualClock clock;
    midi::VirtualMidiBus bus(clock);
    Upgrader upgrader(bus, clock, view);
    auto image = std::make_shared<FirmwareImage>();
    image->deviceHeader = {'S', 'K', 'L', 'D', 0x01};
    image->versionChars = {'1', '0', '5'};
    image->data = randomData(100, 100u);
    image->blockCount = unsigned(blockCountFor(100));
    BootloaderConfig config;
    config.header = image->deviceHeader;
    config.expected = image->data;
    config.startsInLoader = true;
    config.nowMs = [&clock] { return clock.nowMs(); };
    // The loader on output 0 answers 100 ms late, in the wait of output 1.
    auto controller =
        std::make_shared<sim::SimController>(sim::Model::Quibo, sim::SimFaults{false, 100});
    auto loader = std::make_unique<Bootloader>(config);
    Bootloader& ref = *loader;
    controller->addFeature(std::move(loader));
    const unsigned in = bus.addInput(GetParam().first);
    const unsigned out = bus.addOutput(GetParam().second);
    bus.attach(out, in, std::make_shared<sim::SimPeer>(controller));
    bus.addInput("Other Synth");
    bus.addOutput("Other Synth");
    EXPECT_TRUE(upgrader.runUpgrade(image));
    EXPECT_EQ(view.notices(), kSuccess);
    EXPECT_TRUE(ref.status().verified);
    // Output 0 on the bus, reported as 1. Had the image followed the output being asked when the
    // reply came, this would be 2.
    EXPECT_EQ(upgrader.chosenOutput(), 1);
}

// In the first row input and output share a name, so the pair can be told by it. In the second the
// names differ, which leaves asking the output alone again.
INSTANTIATE_TEST_SUITE_P(UpgradeFlow, LateLoader,
                         ::testing::Values(std::make_pair("Tovrel Quibo", "Tovrel Quibo"),
                                           std::make_pair("USB keys A", "USB port B")));

namespace {

// One way for discovery to fail. inputs and silentPairs both count port pairs with nothing
// attached, differing in name; the two open failures apply to port 0. tail holds the closing
// notices of the run, the part that is compared.
struct DiscoveryFailure {
    const char* what;
    int inputs, silentPairs;
    bool inputFails, outputFails;
    Notices tail;
};

// The verdict shows the header of makeImage() as text and as hex: S K L D are 53 4B 4C 44, and the
// last byte, 01, has no printable form and appears as a dot. Changing the header there means
// changing these texts.
const DiscoveryFailure kDiscoveryFailures[] = {
    {"no MIDI device",
     0,
     0,
     false,
     false,
     {"Can not found any MIDI devices, please plug device and restart program", "no found!"}},
    {"too many",
     11,
     0,
     false,
     false,
     {"Found 11 MIDI In Devices and 11 MIDI Out Devices",
      "Too many MIDI devices, please remove those who do not need device and restart program",
      "no found!"}},
    {"nobody answers",
     0,
     2,
     false,
     false,
     {"ERROR:: NO found MIDI Device!!!",
      "No controller answered to the device header SKLD. (53 4B 4C 44 01) of this image; it "
      "may be an image for another model."}},
    {"ports that cannot be opened",
     0,
     1,
     true,
     true,
     {"Open MIDI In 0 error", "Open MIDI Out 0 error", "ERROR:: NO found MIDI Device!!!",
      "No controller answered to the device header SKLD. (53 4B 4C 44 01) of this image; it "
      "may be an image for another model."}},
};

// Uses WithParamInterface rather than TestWithParam because UpgradeFlow already brings in
// ::testing::Test, and a second copy of that base would be ambiguous. The fixture is wanted for
// makeImage().
class DiscoveryFailures : public UpgradeFlow,
                          public ::testing::WithParamInterface<DiscoveryFailure> {};

}  // namespace

TEST_P(DiscoveryFailures, EndTheRunWithTheirVerdict) {
    const DiscoveryFailure& row = GetParam();
    RecordingView v;
    midi::VirtualClock c;
    midi::VirtualMidiBus b(c);
    Upgrader u(b, c, v);
    for (int i = 0; i < row.inputs; ++i) {
        b.addInput("In");
        b.addOutput("Out");
    }
    for (int i = 0; i < row.silentPairs; ++i) {
        b.addInput("Quiet");
        b.addOutput("Quiet");
    }
    b.setInputOpenFails(0, row.inputFails);
    b.setOutputOpenFails(0, row.outputFails);
    EXPECT_FALSE(u.runUpgrade(makeImage(10)));
    Notices n = v.notices();
    // Must stop the test here: with fewer notices than the tail, the iterator arithmetic below
    // would start before the beginning of the list.
    ASSERT_GE(n.size(), row.tail.size());
    EXPECT_EQ(n.front(), "Finding MIDI device...");
    // Per-attempt notices repeat; the last ones are the verdict.
    EXPECT_EQ(Notices(n.end() - long(row.tail.size()), n.end()), row.tail);
    EXPECT_EQ(v.autoStart(), (std::vector<bool>{false, true}));
    EXPECT_FALSE(b.isInputOpen(0));
    if (row.inputs == 0 && row.silentPairs == 0) {
        // Ten reads of the device counts, 1000 ms apart.
        auto reads = b.countReads();
        ASSERT_EQ(reads.size(), 10u);
        // Ten reads have nine gaps of 1000 ms between them.
        EXPECT_EQ(reads.back() - reads.front(), 9000);
    }
    if (row.silentPairs == 2) {
        EXPECT_EQ(b.countReads().size(), 10u) << "ten attempts";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DiscoveryFailures, ::testing::ValuesIn(kDiscoveryFailures),
                         testsupport::namedBy(kDiscoveryFailures, &DiscoveryFailure::what));

namespace {

// A fault of the loader with the expected end of the run. failure is null in the rows that
// succeed, and the test then skips that check.
struct LoaderFault {
    const char* what;
    sim::BootloaderFaults faults;
    bool ok;
    const char* failure;  // the notice before "The End!" when not ok
};

// The faults are filled in by position: refuse every nth packet, lose the ACK of a packet, garble
// a packet, fall silent from a packet, delay the discovery answer in ms. Packet numbers use -1 for
// off because 0 is a real packet, as in "silent from the first packet"; the first and last fields
// use 0 for off.
const LoaderFault kLoaderFaults[] = {
    {"no fault", {}, true, nullptr},
    {"NAK every 3rd packet", {3, -1, -1, -1, 0}, true, nullptr},
    {"NAK every packet", {1, -1, -1, -1, 0}, false, flash::kRefusedNotice},
    {"ACK of packet 5 lost", {0, 5, -1, -1, 0}, true, nullptr},
    {"ACK of the last packet lost", {0, 35, -1, -1, 0}, true, nullptr},
    {"packet 7 garbled", {0, -1, 7, -1, 0}, true, nullptr},
    {"silent from packet 4", {0, -1, -1, 4, 0}, false, flash::kNoAnswerNotice},
    {"silent from the first packet", {0, -1, -1, 0, 0}, false, flash::kNoAnswerNotice},
    {"discovery answered 30 ms late", {0, -1, -1, -1, 30}, true, nullptr},
    {"discovery answered 300 ms late", {0, -1, -1, -1, 300}, true, nullptr},
    {"discovery answered 2 s late", {0, -1, -1, -1, 2000}, true, nullptr},
};

class LoaderFaults : public UpgradeFlow, public ::testing::WithParamInterface<LoaderFault> {};

}  // namespace

// Every fault knob of the loader: the run ends, with the right notices, and "Update OK!" only
// when the loader holds the whole image.
TEST_P(LoaderFaults, EndTheRunWithTheRightNotices) {
    const LoaderFault& row = GetParam();
    BootloaderConfig config;
    config.faults = row.faults;
    LoaderRun run(makeImage(1000), config, sim::Model::Tesmar);
    // The rows name packets by number, and 35 is the last one only while 1000 bytes make 36
    // packets. If that changes, stop here rather than test another case than the row says.
    ASSERT_EQ(run.image->blockCount, 36u);
    // Binds by position to the members of LoaderRun, so the names must follow their declaration
    // order.
    auto& [v, c, b, u, image, loader] = run;
    const Bootloader& l = *loader;

    EXPECT_EQ(u.runUpgrade(image), row.ok);
    const Notices n = v.notices();
    // Exactly one: a success reported twice counts as wrong as well.
    const bool updateOk = std::count(n.begin(), n.end(), "Update OK!") == 1;
    EXPECT_EQ(updateOk, row.ok);
    // Checked in both directions: the loader must hold the image when the run succeeds and must
    // not when it fails, so neither a false success nor a false error passes.
    EXPECT_EQ(l.status().verified, row.ok);
    if (row.ok) {
        EXPECT_EQ(n, kSuccess);
    }
    if (row.failure) {
        // Guards the index below, which would wrap around on a list shorter than two.
        ASSERT_GE(n.size(), 2u);
        EXPECT_EQ(n[n.size() - 2], row.failure);
        EXPECT_EQ(n.back(), "The End!");
    }
    EXPECT_EQ(v.autoStart(), (std::vector<bool>{false, true}));
    EXPECT_FALSE(b.isInputOpen(0));
}

INSTANTIATE_TEST_SUITE_P(Cases, LoaderFaults, ::testing::ValuesIn(kLoaderFaults),
                         testsupport::namedBy(kLoaderFaults, &LoaderFault::what));

namespace {

const int kLastPacket = 35;  // of a 1000-byte image

// A busy loader and the expected end. busyAfter, garble and silentFrom are packet numbers with -1
// for off; the two busy times are in milliseconds with 0 for none. startSends is how many start
// commands the upgrader should send.
struct LateAnswer {
    const char* what;
    int busyAfter, busyMs, startBusyMs, garble, silentFrom;
    Upgrader::Outcome outcome;
    int startSends;
};

// Unanswered packets are repeated after 1000 ms, so a pause of 1.3 s sees one repeat and one of
// 2.5 s sees two, at 1 s and 2 s. The start command waits longer: a 2.5 s erase passes with one
// command, a 7 s erase draws a second. Pairing each delay with a lost last packet shows whether a
// surplus answer is wrongly counted for a later step.
const LateAnswer kLateAnswers[] = {
    {"late ACK (1.3 s), then success", 20, 1300, 0, -1, -1, Upgrader::Outcome::Flashed, 1},
    {"late ACK, then the last packet lost", 20, 1300, 0, -1, kLastPacket,
     Upgrader::Outcome::NoAnswer, 1},
    {"late ACK (2.5 s, two repeats), then the last packet lost", 20, 2500, 0, -1, kLastPacket,
     Upgrader::Outcome::NoAnswer, 1},
    {"slow start (2.5 s erase), then success", -1, 0, 2500, -1, -1, Upgrader::Outcome::Flashed, 1},
    {"slow start, then the last packet lost", -1, 0, 2500, -1, kLastPacket,
     Upgrader::Outcome::NoAnswer, 1},
    {"start slower than its wait (7 s), then the last packet lost", -1, 0, 7000, -1, kLastPacket,
     Upgrader::Outcome::NoAnswer, 2},
    {"start slower than its wait, then success", -1, 0, 7000, -1, -1, Upgrader::Outcome::Flashed,
     2},
    {"late NAK (damaged packet, 1.3 s), then success", 20, 1300, 0, 20, -1,
     Upgrader::Outcome::Flashed, 1},
    {"late NAK, then the last packet lost", 20, 1300, 0, 20, kLastPacket,
     Upgrader::Outcome::NoAnswer, 1},
};

class LateAnswers : public UpgradeFlow, public ::testing::WithParamInterface<LateAnswer> {};

}  // namespace

// A loader that is busy for a while (writing a packet, erasing after the start command) and
// then answers everything that came meanwhile in order: the late answer and the answer to the
// repeat are one step, so a lost packet later on still ends in an error and never in "Update
// OK!". The outcome is exact in every order: the image verified and OK, or an error and no OK.
TEST_P(LateAnswers, NeverMakeAFalseSuccess) {
    const LateAnswer& row = GetParam();
    BootloaderConfig config;
    // Skips the restart, so the run goes straight from discovery to the start command.
    config.startsInLoader = true;
    config.faults.busyAfterPacket = row.busyAfter;
    config.faults.busyMs = row.busyMs;
    config.faults.startBusyMs = row.startBusyMs;
    config.faults.garblePacket = row.garble;
    config.faults.silentFrom = row.silentFrom;
    LoaderRun run(makeImage(1000), config, sim::Model::Orlek);
    auto& [v, c, b, u, image, loader] = run;
    const Bootloader& l = *loader;

    const bool ok = u.runUpgrade(image);
    const bool flashed = row.outcome == Upgrader::Outcome::Flashed;
    EXPECT_EQ(ok, flashed);
    EXPECT_EQ(u.outcome(), row.outcome);
    EXPECT_EQ(l.status().verified, flashed);
    const Notices n = v.notices();
    EXPECT_EQ(std::count(n.begin(), n.end(), "Update OK!"), flashed ? 1 : 0);
    if (flashed) {
        EXPECT_EQ(n, kSuccess);
    } else {
        ASSERT_GE(n.size(), 2u);
        EXPECT_EQ(n[n.size() - 2], flash::kNoAnswerNotice);
    }
    std::size_t starts = 0;
    // Adds 1 for each message equal to the start command for 36 packets, the count for 1000 bytes.
    for (const auto& s : b.sent()) starts += s.bytes == flash::startCommand(36);
    EXPECT_EQ(starts, std::size_t(row.startSends));
    // The loader must have seen as many starts as were sent, including one that arrived while it
    // was busy erasing.
    EXPECT_EQ(l.status().starts, unsigned(row.startSends));
}

INSTANTIATE_TEST_SUITE_P(Cases, LateAnswers, ::testing::ValuesIn(kLateAnswers),
                         testsupport::namedBy(kLateAnswers, &LateAnswer::what));

// An update cut short leaves a controller that answers only its loader: the update runs
// against it as against any other.
TEST_F(UpgradeFlow, ControllerLeftInItsLoaderIsMended) {
    auto image = makeImage(500);
    BootloaderConfig config;
    config.header = image->deviceHeader;
    config.expected = image->data;
    config.startsInLoader = true;
    auto controller = std::make_shared<sim::SimController>(sim::Model::Zunic, sim::SimFaults{},
                                                           /*identifies=*/false);
    // Checks the set-up before the loader is added: the controller itself must be silent, or the
    // test would not show that the upgrade manages without an identify answer.
    EXPECT_TRUE(controller->receive({0xF0, 0x7E, 0x00, 0x08, 0x03, 0xF7}).empty())
        << "no answer to the identify exchange";
    auto loader = std::make_unique<Bootloader>(config);
    const Bootloader& l = *loader;
    controller->addFeature(std::move(loader));
    // Wired by hand, as the controller was built above with its own settings instead of by
    // plugIn(). It has to be attached to the very indices returned here.
    const unsigned in = bus.addInput("Tovrel Zunic"), out = bus.addOutput("Tovrel Zunic");
    bus.attach(out, in, std::make_shared<sim::SimPeer>(controller));
    EXPECT_TRUE(upgrader.runUpgrade(image));
    EXPECT_EQ(view.notices(), kSuccess);
    EXPECT_TRUE(l.status().verified);
}

TEST_F(UpgradeFlow, SilentControllerIsGivenUpAfterSixteenSecondsOfRepeats) {
    auto image = makeImage(100);
    BootloaderConfig config;
    config.startsInLoader = true;
    config.faults.silentFrom = 2;
    plugLoader(*image, config);
    EXPECT_FALSE(upgrader.runUpgrade(image));
    const auto sent = bus.sent();
    std::vector<std::int64_t> times;
    // Byte 8 of a data packet counts down from the number of packets: packet 0 carries blockCount,
    // so packet 2, the first one left unanswered, carries blockCount - 2. The length of 42 keeps
    // other messages from matching by chance.
    for (const auto& s : sent)
        if (s.bytes.size() == 42 && s.bytes[8] == image->blockCount - 2) times.push_back(s.timeMs);
    // The first sending and 15 repeats. They span 15 s, and the wait after the last one makes it
    // sixteen.
    ASSERT_EQ(times.size(), 16u);
    for (std::size_t i = 1; i < times.size(); ++i) EXPECT_EQ(times[i] - times[i - 1], 1000);
}

// In real time: a stop ends the wait for an answer that never comes.
TEST(UpgradeStop, StopEndsAWaitingUpgrade) {
    midi::SystemClock clock;
    midi::VirtualMidiBus bus(clock);
    RecordingView view;
    // Up to 16 sendings with a wait of 60000 ms each, so a run that ignored the stop would hang
    // for minutes instead of ending by its own limits unnoticed.
    Upgrader upgrader(bus, clock, view, flash::Limits{60000, 16});
    auto image = std::make_shared<FirmwareImage>();
    image->deviceHeader = {1, 2, 3, 4, 5};
    image->data = randomData(100, 1);
    image->blockCount = unsigned(blockCountFor(100));
    BootloaderConfig config;
    config.header = image->deviceHeader;
    config.startsInLoader = true;
    // Packet 0 is still answered, so the transfer is well under way and is waiting for packet 1
    // when the stop comes.
    config.faults.silentFrom = 1;
    auto controller = sim::plugIn(bus, sim::Model::Quibo);
    controller->addFeature(std::make_unique<Bootloader>(config));
    // runUpgrade() blocks this thread, so the stop has to come from another. The lambda captures
    // locals by reference and must be joined before they go out of scope.
    std::thread stopper([&] {
        // Stop once the transfer waits for the answer to packet 1 (each packet waits a
        // minute, so this is seen long before it could give up on its own).
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(50);
        for (;;) {
            const auto p = view.progress();
            // Position 2 is reported once packet 0 is answered and packet 1 is out. The whole list
            // is searched, not its last entry, so a poll that comes late still finds it.
            if (std::count(p.begin(), p.end(), 2u) != 0) break;
            if (std::chrono::steady_clock::now() > limit) {
                // Records the failure and falls through to requestStop(). Returning here instead
                // would leave the main thread waiting out the long limits.
                ADD_FAILURE() << "the transfer never waited for packet 1";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        upgrader.requestStop();
    });
    EXPECT_FALSE(upgrader.runUpgrade(image));
    // Comes before the remaining checks: the thread uses the view and upgrader, and destroying a
    // thread that was not joined ends the program.
    stopper.join();
    const Notices n = view.notices();
    EXPECT_EQ(std::count(n.begin(), n.end(), "Update OK!"), 0);
    EXPECT_EQ(n.back(), "Flash writing") << "a stopped upgrade ends without further notices";
    // Auto start is switched back on after a stop just as after a finished or failed run.
    EXPECT_EQ(view.autoStart().back(), true);
    EXPECT_FALSE(bus.isInputOpen(0));
}

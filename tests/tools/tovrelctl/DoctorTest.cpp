// SPDX-License-Identifier: GPL-3.0-or-later
// The doctor on the in-memory bus with simulated controllers, in virtual time: what it finds,
// the problems it names, the exit status they give, and that it sends nothing but identify and
// discovery requests.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "core/flash/FlashProtocol.h"
#include "sim/Bootloader.h"
#include "sim/SimPeer.h"
#include "tests/support/CaseNames.h"
#include "tests/support/TempFiles.h"
#include "tools/tovrelctl/Doctor.h"
#include "tools/tovrelctl/DoctorReport.h"

using namespace tovrel;
using ctl::Problem;
using ctl::Verdict;

namespace {

// A controller whose answers come as `delays` says, request by request: that many milliseconds
// late, or never (-1); on time once the list is used up.
class ScheduledPeer : public midi::MidiPeer {
public:
    ScheduledPeer(std::shared_ptr<sim::SimController> c, std::vector<int> delays)
        : controller_(std::move(c)), delays_(std::move(delays)) {}
    void receive(const std::vector<std::uint8_t>& message, midi::PeerOutput& out) override {
        const int delay = next_ < delays_.size() ? delays_[next_] : 0;
        ++next_;
        if (delay < 0) return;
        for (auto& r : controller_->receive(message))
            out.send(std::move(r.bytes), r.delayMs + delay);
    }

private:
    std::shared_ptr<sim::SimController> controller_;
    std::vector<int> delays_;
    std::size_t next_ = 0;
};

const DeviceHeader kHeader = {'T', 'O', 'V', 'R', 'L'};

struct Rig {
    midi::VirtualClock clock;
    midi::VirtualMidiBus bus{clock};
    ctl::MidiSystem system{true, "", "JACK"};

    void plug(sim::Model model, std::vector<int> delays = {}, bool identifies = true,
              std::optional<sim::BootloaderConfig> loader = std::nullopt) {
        auto c = std::make_shared<sim::SimController>(model, sim::SimFaults{}, identifies);
        if (loader) {
            loader->header = kHeader;
            loader->nowMs = [this] { return clock.nowMs(); };
            c->addFeature(std::make_unique<sim::Bootloader>(*loader));
        }
        const unsigned in = bus.addInput(sim::modelInfo(model).portName);
        const unsigned out = bus.addOutput(sim::modelInfo(model).portName);
        bus.attach(out, in, std::make_shared<ScheduledPeer>(c, std::move(delays)));
    }
    ctl::Findings examine(const QString& model = {}, const std::string& image = {}) {
        ctl::Doctor doctor(bus, clock, system, [this] { return double(clock.nowMs()); });
        return doctor.examine(model, image);
    }
};

std::vector<Problem> kinds(const ctl::Findings& f) {
    std::vector<Problem> out;
    for (const auto& p : ctl::problemsOf(f)) out.push_back(p.problem);
    return out;
}

std::string imageFile(const std::string& name, std::size_t dataBytes, const char* magic) {
    const std::string path = testsupport::tempPath(name);
    std::ofstream out(path, std::ios::binary);
    out << std::string(dataBytes, '\x42') << std::string(kHeader.begin(), kHeader.end()) << "107"
        << std::string(2, '\0') << magic;
    return path;
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

// A controller that answers everything: no problem, exit status 0, and nothing but identify
// requests went out.
TEST(Doctor, AControllerThatAnswersEveryExchangeIsReportedWithoutProblems) {
    Rig rig;
    rig.bus.addInput("plain in");
    rig.bus.addOutput("plain out");
    rig.plug(sim::Model::Quibo);
    const ctl::Findings f = rig.examine();
    ASSERT_EQ(f.search.controllers.size(), 1u);
    ASSERT_TRUE(f.roundTrip);
    EXPECT_EQ(f.roundTrip->answeredMs.size(), 20u);
    EXPECT_EQ(ctl::verdictOf(f), Verdict::Ok);
    const std::string report = ctl::reportText(f);
    for (const char* part :
         {"MIDI system: JACK\n", "\nInput ports:\n  0  plain in\n  1  Tovrel Quibo\n",
          "  Tovrel Quibo on input 1 \"Tovrel Quibo\", output 1 \"Tovrel Quibo\"\n",
          "answered within 50 ms: 20 of 20\n", "median 0.0 ms, worst 0.0 ms\n",
          "\nProblems found:\n  none\n"})
        EXPECT_TRUE(has(report, part)) << part << "\n" << report;
    for (const auto& s : rig.bus.sent()) {
        ASSERT_EQ(s.bytes.size(), 6u);
        EXPECT_EQ(s.bytes[1], 0x7E) << "an identify request";
    }
}

// Exchanges that are answered late or not at all are counted as unanswered; the round trip
// names the slowest answer.
TEST(Doctor, LateAndMissingAnswersAreCountedAndNamed) {
    Rig rig;
    // Requests 0 and 1 are the search's (both forms); then the 20 exchanges.
    std::vector<int> delays(22, 0);
    delays[2 + 3] = 80;
    delays[2 + 7] = -1;
    rig.plug(sim::Model::Zunic, delays);
    const ctl::Findings f = rig.examine();
    ASSERT_TRUE(f.roundTrip);
    EXPECT_EQ(f.roundTrip->answeredMs.size(), 18u);
    EXPECT_EQ(f.roundTrip->lateMs, std::vector<double>{80.0});
    EXPECT_EQ(f.roundTrip->unanswered, 1);
    EXPECT_EQ(kinds(f), std::vector<Problem>{Problem::Unanswered});
    EXPECT_EQ(ctl::verdictOf(f), Verdict::NoAnswer);
    const std::string report = ctl::reportText(f);
    for (const char* part :
         {"answered within 50 ms: 18 of 20\n", "answered later (a detection misses these): 1\n",
          "no answer within 1000 ms: 1\n", "worst 80.0 ms\n",
          "2 of 20 identify exchanges got no answer within 50 ms"})
        EXPECT_TRUE(has(report, part)) << part << "\n" << report;
}

// Each exchange is timed by its own answer: a controller that is always late, or that loses
// answers, is never made to look healthy by counting a late answer for the next request.
struct SlowCase {
    const char* name;
    std::function<int(int request)> delay;  // of each request the controller gets; -1: none
    std::size_t within, late;
    int unanswered;
    const char* median;
};

class DoctorSlow : public ::testing::TestWithParam<SlowCase> {};

TEST_P(DoctorSlow, RoundTripsAreTheRealOnes) {
    const SlowCase& c = GetParam();
    Rig rig;
    std::vector<int> delays;
    for (int i = 0; i < 200; ++i) delays.push_back(c.delay(i));
    rig.plug(sim::Model::Quibo, delays);
    const ctl::Findings f = rig.examine();
    ASSERT_EQ(f.search.controllers.size(), 1u);
    EXPECT_EQ(f.search.controllers[0].outputName, "Tovrel Quibo");
    ASSERT_TRUE(f.roundTrip);
    EXPECT_EQ(f.roundTrip->exchanges, 20);
    EXPECT_EQ(f.roundTrip->answeredMs.size(), c.within);
    EXPECT_EQ(f.roundTrip->lateMs.size(), c.late);
    EXPECT_EQ(f.roundTrip->unanswered, c.unanswered);
    EXPECT_EQ(ctl::verdictOf(f), Verdict::NoAnswer);
    const std::string report = ctl::reportText(f);
    EXPECT_TRUE(has(report, "answered within 50 ms: " + std::to_string(c.within) + " of 20\n"))
        << report;
    EXPECT_TRUE(has(report, c.median)) << report;
}

INSTANTIATE_TEST_SUITE_P(
    Doctor, DoctorSlow,
    ::testing::Values(SlowCase{"Always80msLate", [](int) { return 80; }, 0, 20, 0,
                               "median 80.0 ms, worst 80.0 ms\n"},
                      SlowCase{"DropsEveryThirdAnswer", [](int i) { return i % 3 == 2 ? -1 : 2; },
                               13, 0, 7, "median 2.0 ms, worst 2.0 ms\n"}),
    [](const ::testing::TestParamInfo<SlowCase>& i) { return std::string(i.param.name); });

namespace {

enum class Image { None, Bad, Good };

struct ProblemCase {
    const char* what;
    std::function<void(Rig&)> setUp;
    QString model;
    Image image;
    std::vector<Problem> problems;
    Verdict verdict;
    const char* says;
};

const ProblemCase kProblemCases[] = {
    {"no MIDI system",
     [](Rig& r) {
         r.system = {true, "no JACK server answers", "JACK"};
     },
     {},
     Image::None,
     {Problem::NoMidiSystem},
     Verdict::NoDevice,
     "MIDI system: none (no MIDI system could be reached: no JACK server answers)"},
    {"no ports",
     [](Rig&) {},
     {},
     Image::None,
     {Problem::NoPorts},
     Verdict::NoDevice,
     "plug in the controller's USB cable"},
    {"a silent controller",
     [](Rig& r) { r.plug(sim::Model::Tesmar, std::vector<int>(40, -1)); },
     {},
     Image::None,
     {Problem::NoAnswer},
     Verdict::NoAnswer,
     "(every output asked as every model, 10 attempts):\n  none\n"},
    {"another model than asked for",
     [](Rig& r) { r.plug(sim::Model::Orlek); },
     "Tovrel Quibo",
     Image::None,
     {Problem::WrongModel},
     Verdict::NoDevice,
     "Tovrel Orlek answered, not the Tovrel Quibo asked for: run with --model orlek"},
    {"a bad image",
     [](Rig& r) { r.plug(sim::Model::Quibo); },
     {},
     Image::Bad,
     {Problem::BadImage},
     Verdict::BadFile,
     "do not end in \"Zerix\""},
    {"a controller left in its loader",
     [](Rig& r) {
         sim::BootloaderConfig boot;
         boot.startsInLoader = true;
         r.plug(sim::Model::Tesmar, {}, false, boot);
     },
     {},
     Image::Good,
     {Problem::OnlyLoaderAnswers},
     Verdict::NoAnswer,
     "output 0 \"Tovrel Tesmar\" (answer on input 0 \"Tovrel Tesmar\"): version 2.05, mode 2"},
    {"no controller and no loader",
     [](Rig& r) { r.plug(sim::Model::Quibo, std::vector<int>(40, -1)); },
     {},
     Image::Good,
     {Problem::NoAnswer, Problem::NoLoader},
     Verdict::NoAnswer,
     "No loader answered the discovery request for TOVRL"},
};

class DoctorProblem : public ::testing::TestWithParam<ProblemCase> {};

}  // namespace

// What is wrong decides the problem named and the exit status; nothing of the search runs where
// there is nothing to search.
TEST_P(DoctorProblem, HasItsAdviceAndStatus) {
    const ProblemCase& c = GetParam();
    std::string image;
    if (c.image == Image::Bad) image = imageFile("bad.bin", 100, "zerix");
    if (c.image == Image::Good) image = imageFile("good.bin", 1000, "Zerix");
    Rig rig;
    c.setUp(rig);
    const ctl::Findings f = rig.examine(c.model, image);
    EXPECT_EQ(kinds(f), c.problems);
    EXPECT_EQ(ctl::verdictOf(f), c.verdict);
    const std::string report = ctl::reportText(f);
    EXPECT_TRUE(has(report, c.says)) << report;
    if (!image.empty()) std::remove(image.c_str());
}

INSTANTIATE_TEST_SUITE_P(Cases, DoctorProblem, ::testing::ValuesIn(kProblemCases),
                         testsupport::namedBy(kProblemCases, &ProblemCase::what));

// A controller that runs its firmware is not sent the discovery request: answering it would
// restart the controller into its loader. Another port is asked.
TEST(Doctor, ARunningControllerIsNotAskedForItsLoader) {
    const std::string good = imageFile("good2.bin", 1000, "Zerix");
    Rig rig;
    sim::BootloaderConfig boot;  // a controller that would answer mode 1 and restart
    rig.plug(sim::Model::Quibo, {}, true, boot);
    rig.bus.addInput("plain");
    rig.bus.addOutput("plain");
    const ctl::Findings f = rig.examine({}, good);
    EXPECT_TRUE(f.loadersAsked);
    EXPECT_TRUE(f.loaders.empty());
    EXPECT_EQ(kinds(f), std::vector<Problem>{});
    EXPECT_EQ(ctl::verdictOf(f), Verdict::Ok);
    const Bytes discovery = flash::discoveryRequest(kHeader);
    std::vector<unsigned> askedOutputs;
    for (const auto& s : rig.bus.sent())
        if (s.bytes == discovery) askedOutputs.push_back(s.output);
    EXPECT_EQ(askedOutputs, std::vector<unsigned>{1}) << "only the plain port";
    const std::string report = ctl::reportText(f);
    EXPECT_TRUE(has(report,
                    "not asked: output 0 \"Tovrel Quibo\", where a Tovrel Quibo runs its "
                    "firmware"))
        << report;
    std::remove(good.c_str());
}

// A loader that answers late answers the request of the output asked before: it is listed on
// its own output, never on the one asked when its reply came.
TEST(Doctor, ALateLoaderIsListedOnItsOwnOutput) {
    const std::string good = imageFile("good3.bin", 1000, "Zerix");
    Rig rig;
    sim::BootloaderConfig boot;
    boot.startsInLoader = true;
    rig.plug(sim::Model::Tesmar, std::vector<int>(40, 100), false, boot);  // in 0, out 0
    rig.bus.addInput("plain");
    rig.bus.addOutput("plain");
    const ctl::Findings f = rig.examine({}, good);
    ASSERT_EQ(f.loaders.size(), 1u);
    EXPECT_EQ(f.loaders[0].outputName, "Tovrel Tesmar");
    EXPECT_EQ(f.loaders[0].inputName, "Tovrel Tesmar");
    std::remove(good.c_str());
}

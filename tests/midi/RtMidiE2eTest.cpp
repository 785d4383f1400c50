// The RtMidi backend against tovrel-sim on real MIDI ports (the test JACK server).
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "Clock.h"
#include "ManufacturerId.h"
#include "RtMidiPorts.h"
#include "SimController.h"
#include "SimProcess.h"

using namespace tovrel;

TEST(RtMidiE2e, IdentifyExchangeWithEachSimulatedModel) {
    ASSERT_EQ(testsupport::jackProblem(), "");
    midi::RtMidiPorts ports("tovrel-test");
    ASSERT_TRUE(ports.available());
    for (sim::Model model :
         {sim::Model::Quibo, sim::Model::Orlek, sim::Model::Tesmar, sim::Model::Zunic}) {
        const auto& info = sim::modelInfo(model);
        SCOPED_TRACE(info.name);
        testsupport::SimProcess simProcess({"--model", info.name});
        ASSERT_TRUE(simProcess.ready()) << simProcess.output();
        auto [in, out] = testsupport::findPorts(ports, info.portName);
        ASSERT_GE(in, 0);
        ASSERT_GE(out, 0);

        std::mutex m;
        std::condition_variable cv;
        std::vector<std::uint8_t> reply;
        ASSERT_TRUE(ports.openInput(unsigned(in), [&](const midi::MidiMessage& msg) {
            if (!msg.isSysEx) return;
            std::lock_guard<std::mutex> g(m);
            reply.assign(msg.data, msg.data + msg.size);
            cv.notify_all();
        }));
        ASSERT_TRUE(ports.openOutput(unsigned(out)));
        const std::uint8_t request[] = {
            0xF0, 0x7E, 0x00, 0x08, std::uint8_t(model == sim::Model::Zunic ? 3 : 2), 0xF7};
        // A request may be lost while a freshly started client is slow to join the JACK
        // graph (seen under ThreadSanitizer); ask again, as detection itself does.
        midi::SystemClock clock;
        std::unique_lock<std::mutex> lock(m);
        bool answered = false;
        for (int attempt = 0; attempt < 3 && !answered; ++attempt) {
            lock.unlock();
            ASSERT_EQ(ports.sendSysEx(request, sizeof request), 0);
            lock.lock();
            answered = clock.waitFor(lock, cv, 1500, [&] { return !reply.empty(); });
        }
        ASSERT_TRUE(answered);
        ASSERT_EQ(reply.size(), 15u);
        EXPECT_EQ(reply[4], info.identifySubId);
        EXPECT_TRUE(std::equal(ManufacturerId.begin(), ManufacturerId.end(), reply.begin() + 5));
        EXPECT_EQ(reply[8], info.modelByte);
        lock.unlock();
        ports.closeInput(unsigned(in));
        ports.closeOutput();
        EXPECT_EQ(simProcess.stop(), 0) << "the simulator stops cleanly on SIGTERM";
    }
}

TEST(RtMidiE2e, OwnPortsAreNeverListedAsDevices) {
    ASSERT_EQ(testsupport::jackProblem(), "");
    midi::RtMidiPorts ports("tovrel-test");
    testsupport::SimProcess simProcess({"--model", "quibo"});
    ASSERT_TRUE(simProcess.ready());
    auto [in, out] = testsupport::findPorts(ports, "Tovrel Quibo");
    ASSERT_GE(in, 0);
    ASSERT_TRUE(ports.openInput(unsigned(in), [](const midi::MidiMessage&) {}));
    ASSERT_TRUE(ports.openOutput(unsigned(out)));
    for (unsigned i = 0; i < ports.inputCount(); ++i)
        EXPECT_EQ(ports.inputName(i).find("tovrel-test"), std::string::npos);
    for (unsigned o = 0; o < ports.outputCount(); ++o)
        EXPECT_EQ(ports.outputName(o).find("tovrel-test"), std::string::npos);
    std::vector<std::uint8_t> huge(midi::kMaxSysExBytes + 1, 0x00);
    huge.front() = 0xF0;
    huge.back() = 0xF7;
    EXPECT_EQ(ports.sendSysEx(huge.data(), huge.size()), -1);
}

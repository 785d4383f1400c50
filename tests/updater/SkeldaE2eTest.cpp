// SPDX-License-Identifier: GPL-3.0-or-later
// A whole upgrade over real MIDI ports (the test JACK server): a 64 KiB random image written
// into tovrel-sim, which compares every byte with the file it was given.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <random>

#include "core/flash/Upgrader.h"
#include "midi/RtMidiPorts.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempFiles.h"

using namespace tovrel;

namespace {
class Notices : public UpgradeView {
public:
    void notice(const std::string& t) override {
        std::lock_guard<std::mutex> g(m);
        all.push_back(t);
    }
    void progressPosition(unsigned) override {}
    void autoStartEnabled(bool) override {}
    void deviceVersion(const std::string&) override {}
    std::mutex m;
    std::vector<std::string> all;
};
}  // namespace

TEST(SkeldaE2e, RandomImageIsWrittenByteExact) {
    ASSERT_EQ(testsupport::jackProblem(), "");
    std::mt19937 random(20261214);
    Bytes file(65536);
    for (auto& b : file) b = std::uint8_t(random());
    const std::string trailer = std::string("TvQb\x02", 5) + "107" + std::string(2, '\0') + "Zerix";
    file.insert(file.end(), trailer.begin(), trailer.end());
    const std::string path = testsupport::tempPath("image.bin");
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    const ImageLoad load = loadImageFile(path);
    ASSERT_EQ(load.result, ImageLoad::Accepted);

    testsupport::SimProcess simProcess({"--model", "quibo", "--image", path});
    ASSERT_TRUE(simProcess.ready()) << simProcess.output();
    midi::RtMidiPorts ports("tovrel-test");
    ASSERT_TRUE(ports.available());
    ASSERT_GE(testsupport::findPorts(ports, "Tovrel Quibo").first, 0);

    midi::SystemClock clock;
    Notices view;
    bool ok;
    {
        Upgrader upgrader(ports, clock, view);
        ok = upgrader.runUpgrade(load.image);
    }
    EXPECT_TRUE(ok);
    EXPECT_EQ(view.all,
              (std::vector<std::string>{
                  "Finding MIDI device...", "Success to find midi in out device!", "Flash writing",
                  "Update OK!", "Please turn off the power and restart!", "The End!"}));
    EXPECT_EQ(simProcess.stop(), 0) << "the simulator verified the image";
    std::remove(path.c_str());
}

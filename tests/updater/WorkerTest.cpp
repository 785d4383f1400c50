// SPDX-License-Identifier: GPL-3.0-or-later
// The upgrade worker on its own thread: requests go in, everything it reports comes out through
// its signals, in order, one upgrade after the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "midi/VirtualMidiBus.h"
#include "sim/Bootloader.h"
#include "sim/SimPeer.h"
#include "updater/CRunUpgrade.h"

using namespace tovrel;

TEST(UpgradeWorker, QueuedRequestsRunInOrderAndReportThroughSignals) {
    midi::VirtualClock clock;
    midi::VirtualMidiBus bus(clock);
    auto image = std::make_shared<FirmwareImage>();
    image->deviceHeader = {'S', 'K', 'L', 'D', 0x01};
    image->data = Bytes(60, 0x42);
    image->blockCount = unsigned(blockCountFor(image->data.size()));
    sim::BootloaderConfig config;
    config.header = image->deviceHeader;
    config.startsInLoader = true;
    config.nowMs = [&] { return clock.nowMs(); };
    auto controller = sim::plugIn(bus, sim::Model::Quibo);
    controller->addFeature(std::make_unique<sim::Bootloader>(config));

    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> reports;
    auto record = [&](std::string line) {
        std::lock_guard<std::mutex> g(m);
        reports.push_back(std::move(line));
        cv.notify_all();
    };
    CRunUpgrade worker(bus, clock);
    // Direct connections: the reports are taken on the thread that emits them.
    QObject::connect(&worker, &CRunUpgrade::noticePosted,
                     [&](const QString& t) { record(t.toStdString()); });
    QObject::connect(&worker, &CRunUpgrade::progressPositionChanged,
                     [&](int p) { record("progress " + std::to_string(p)); });
    QObject::connect(&worker, &CRunUpgrade::autoStartChanged,
                     [&](bool e) { record(e ? "auto start on" : "auto start off"); });
    // The version comes from the MIDI callback's thread, in no fixed order with the rest.
    std::vector<std::string> versions;
    QObject::connect(&worker, &CRunUpgrade::deviceVersionChanged, [&](const QString& t) {
        std::lock_guard<std::mutex> g(m);
        versions.push_back(t.toStdString());
    });

    worker.postRunUpgrade(image);
    worker.postRunUpgrade(image);
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock,
                [&] { return std::count(reports.begin(), reports.end(), "auto start on") == 2; });
    }
    const std::vector<std::string> one = {"auto start off",
                                          "progress 0",
                                          "Finding MIDI device...",
                                          "Success to find midi in out device!",
                                          "Flash writing",
                                          "progress 1",
                                          "progress 2",
                                          "progress 3",
                                          "Update OK!",
                                          "Please turn off the power and restart!",
                                          "progress 3",
                                          "progress 3",
                                          "The End!",
                                          "auto start on"};
    std::vector<std::string> both = one;
    both.insert(both.end(), one.begin(), one.end());
    std::lock_guard<std::mutex> g(m);
    EXPECT_EQ(reports, both);
    EXPECT_EQ(versions, (std::vector<std::string>{"2.05", "2.05"}));
    EXPECT_EQ(worker.noticeText(), "The End!");
}

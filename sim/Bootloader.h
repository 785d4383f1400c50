// SPDX-License-Identifier: GPL-3.0-or-later
// The controller's firmware loader: answers the updater's discovery request, takes the start
// command and the data packets, acknowledges each good packet, rebuilds the image and checks it
// against the image it expects.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "sim/SimController.h"

namespace tovrel::sim {

// Faults of the loader alone; packet numbers count from 0.
struct BootloaderFaults {
    int nakEvery = 0;          // NAK every k-th packet received (0: never)
    int dropAckOf = -1;        // the first ACK of this packet is not sent
    int garblePacket = -1;     // this packet arrives damaged the first time it is sent
    int silentFrom = -1;       // from this packet on nothing is answered
    int discoveryDelayMs = 0;  // discovery replies come this much later
    // Busy for a while (writing its flash, erasing it): what arrives meanwhile waits, and once
    // free the loader answers everything in order, the message that made it busy first.
    int busyAfterPacket = -1;  // busy for busyMs after this packet first arrives
    int busyMs = 0;
    int startBusyMs = 0;  // busy for this long after the first start command (erasing)
};

struct BootloaderConfig {
    std::array<std::uint8_t, 5> header = {'T', 'O', 'V', 'R', 'L'};
    unsigned version = 205;         // reported as byte 6 * 128 + byte 7
    bool startsInLoader = false;    // false: answers mode 1 once ("power-on"), then mode 2
    std::optional<Bytes> expected;  // the image it must end up with, when known
    BootloaderFaults faults;
    // The loader's sense of time in milliseconds (for being busy); the steady clock when empty.
    std::function<std::int64_t()> nowMs;
};

struct BootloaderStatus {
    unsigned discoveries = 0;  // discovery requests answered
    unsigned starts = 0;       // start commands taken
    unsigned blockCount = 0;   // from the last start command
    unsigned packets = 0;      // packets received (good or not)
    unsigned acks = 0, naks = 0;
    bool complete = false;  // the last packet was taken
    bool verified = false;  // complete, and equal to the expected image
    Bytes image;            // what was written so far
};

class Bootloader : public SimFeature {
public:
    explicit Bootloader(BootloaderConfig config = {});
    bool handle(const Bytes& message, Replies& out) override;
    BootloaderStatus status() const;

    static const Bytes kAck;  // 90 51 54
    static const Bytes kNak;  // 90 61 00

private:
    bool take(const Bytes& m, Replies& out, std::int64_t now);
    bool packet(const Bytes& m, Replies& out);

    mutable std::mutex mutex_;
    BootloaderConfig config_;
    BootloaderStatus status_;
    bool rebooted_ = false;
    unsigned nextIndex_ = 0;  // packet the loader waits for
    bool started_ = false;
    bool garbled_ = false, dropped_ = false;
    // Being busy: until when, whether each busy knob has been used, and how many messages
    // wait to be answered.
    std::int64_t busyUntil_ = 0;
    bool packetBusyDone_ = false, startBusyDone_ = false;
    int waiting_ = 0;
    std::int64_t now() const;
    void becomeBusy(std::int64_t now, int ms);
    // Holds back the replies from `first` on when the loader is busy at `now`.
    void delayWhileBusy(std::int64_t now, Replies& out, std::size_t first, bool madeBusy);
};

// tovrel-sim's options for the loader: takes argv[i] (and its value, moving i) when it is one of
// them. Returns 1 when taken, 0 when not one of them, -1 for a bad value (with `error`).
int takeBootloaderOption(int argc, char** argv, int& i, BootloaderConfig& config,
                         std::string& error);
extern const char* const kBootloaderUsage;

}  // namespace tovrel::sim

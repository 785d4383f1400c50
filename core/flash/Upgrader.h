// SPDX-License-Identifier: GPL-3.0-or-later
// One upgrade from discovery to the end notices, on whatever thread calls runUpgrade. Ports and
// time are injected; replies from the input callback reach the waiting worker under a mutex.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/flash/FirmwareImage.h"
#include "core/flash/FlashProtocol.h"
#include "core/link/Detection.h"
#include "midi/Clock.h"
#include "midi/MidiPorts.h"

namespace tovrel {

// Where the upgrade reports to. Called from the worker thread, and for the device version from
// the MIDI callback thread; implementations hand the report to the user-interface thread.
class UpgradeView {
public:
    virtual ~UpgradeView() = default;
    virtual void notice(const std::string& text) = 0;
    virtual void progressPosition(unsigned position) = 0;
    virtual void autoStartEnabled(bool enabled) = 0;
    virtual void deviceVersion(const std::string& text) = 0;
};

// Where an upgrade stands: idle (after a reset), writing (discovery succeeded), finished (the
// loader acknowledged the last packet).
enum class UpgradeState { Idle = 0, Writing = 1, Finished = 2 };

class Upgrader {
public:
    static constexpr unsigned kMaxPorts = 10;
    // upgradeState() as an int: 0 idle, 1 writing, 2 finished.
    static constexpr int Idle = int(UpgradeState::Idle);
    static constexpr int Writing = int(UpgradeState::Writing);
    static constexpr int Finished = int(UpgradeState::Finished);
    // After a loader's "restarting" answer (mode 1): time for it to come back before the ports
    // are listed again.
    static constexpr int kRestartPauseMs = 1000;
    // How the last upgrade ended.
    enum class Outcome {
        Flashed,     // every packet acknowledged
        NoMidi,      // no MIDI device, or too many
        NoLoader,    // no loader answered the image's device header
        NotReached,  // a loader answered, but no output port to it could be kept
        NoAnswer,    // the loader stopped answering during the transfer
        Refused,     // the loader kept refusing a packet
        Stopped,     // requestStop()
    };

    Upgrader(midi::MidiPorts& ports, midi::Clock& clock, UpgradeView& view,
             flash::Limits limits = {});
    ~Upgrader();  // closes every port
    Upgrader(const Upgrader&) = delete;
    Upgrader& operator=(const Upgrader&) = delete;

    // Closes the inputs and clears the upgrade's state; reports progress 0.
    void resetUpgrade();
    // Finds the controller and writes `image` into it. True when the controller acknowledged
    // the last packet.
    bool runUpgrade(std::shared_ptr<const FirmwareImage> image);
    // Ends a running upgrade at its next wait, quietly; every later wait returns at once.
    void requestStop();

    // Closes every port; for the end of the program, once no upgrade runs.
    void closePorts();

    // One discovery attempt: 0 found (a loader answer and an output port to write to), 2 the
    // controller answered but no port was chosen yet (restarting, or a late answer), 1 no
    // answer, -1 no or too many devices, -2 stopped.
    int discoverPorts();

    UpgradeState state() const;
    int upgradeState() const { return int(state()); }
    Outcome outcome() const { return outcome_; }        // of the last runUpgrade
    int chosenOutput() const { return chosenOutput_; }  // output device + 1, or 0

private:
    void upgradeInputCallback(unsigned slot, const midi::MidiMessage& message);
    Outcome flashImage(const FirmwareImage& image);
    void closeInputs();
    void notice(const std::string& text);

    midi::MidiPorts& ports_;
    midi::Clock& clock_;
    UpgradeView& view_;
    flash::Limits limits_;

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    // Guarded by mutex_ (the callback reads and writes them):
    DeviceHeader header_{};
    UpgradeState state_ = UpgradeState::Idle;
    std::deque<flash::Answer> answers_;  // ACK and NAK in arrival order, each taken once
    int modeOnePort_ = 0;                // input slot + 1 of a mode-1 reply
    int modeTwoPort_ = 0;                // input slot + 1 of a mode-2 reply
    std::int64_t modeTwoAtMs_ = 0;       // when the last mode-2 reply came
    unsigned modeTwoReplies_ = 0;
    unsigned discoveryReplies_ = 0;
    std::array<bool, kMaxPorts> inputOpen_{};
    bool stop_ = false;
    midi::Detection detection_;
    // Worker thread only:
    bool modeOneSeen_ = false;
    int chosenOutput_ = 0;
    std::array<std::string, kMaxPorts> inputNames_;  // the port each input was opened on
    std::int64_t firstAskMs_ = -1;                   // the first discovery request of an upgrade
    std::vector<unsigned> askedOutputs_;             // outputs asked in this attempt, in order
    // Whether the loader heard on input `slot` answers output `output` when asked alone.
    bool loaderAnswersAlone(unsigned output, unsigned slot);
    Outcome outcome_ = Outcome::Stopped;
};

}  // namespace tovrel

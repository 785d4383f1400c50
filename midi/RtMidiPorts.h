// SPDX-License-Identifier: GPL-3.0-or-later
// The production MIDI ports, on RtMidi (ALSA, JACK, CoreMIDI or WinMM underneath).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "midi/MidiPorts.h"
#include "midi/RtMidiApi.h"

class RtMidi;
class RtMidiIn;
class RtMidiOut;

namespace tovrel::midi {

class AlsaSeqWatch;
class JackMidiClient;
class JackPortTracker;

// Over JACK, the ports are carried by one client of our own (JackMidiClient) rather than a
// client per port as RtMidi makes them; RtMidi's clients are the fall-back when that client
// cannot be opened. Connecting an output costs a change of the server's graph; so an output,
// once connected, stays connected after closeOutput, and opening it again only makes it current,
// as long as its destination is the same port it was connected to (a device unplugged and
// plugged in again is a new port). Other MIDI systems connect and disconnect as asked.
class RtMidiPorts : public MidiPorts {
public:
    // `clientName` names this program's MIDI client; ports of clients whose name begins with
    // it are left out of the device lists, so the program never talks to itself.
    explicit RtMidiPorts(std::string clientName);
    ~RtMidiPorts() override;
    RtMidiPorts(const RtMidiPorts&) = delete;
    RtMidiPorts& operator=(const RtMidiPorts&) = delete;

    // False when no MIDI system could be reached at all (every count is then 0).
    bool available() const { return available_; }
    // What went wrong when the MIDI system was first reached, in the user's words; empty when
    // it answered. A JACK client without a server is available but sees no port.
    std::string problem() const { return problem_; }
    std::string apiName() const;
    std::string systemName() const;

    unsigned inputCount() override;
    unsigned outputCount() override;
    std::string inputName(unsigned device) override;
    std::string outputName(unsigned device) override;
    bool openInput(unsigned device, InputCallback callback) override;
    void closeInput(unsigned device) override;
    bool isInputOpen(unsigned device) override;
    bool openOutput(unsigned device) override;
    void closeOutput() override;
    bool isOutputOpen() override;
    int sendSysEx(const std::uint8_t* data, std::size_t size) override;
    // Over JACK every output is connected first and then sent the message, all in the same
    // process cycle; elsewhere one after the other.
    std::vector<unsigned> sendSysExToEach(const std::vector<unsigned>& outputs,
                                          const std::uint8_t* data, std::size_t size) override;

    struct Input;   // one open input port and its callback
    struct Output;  // one output client and the port it is connected to

private:
    std::vector<std::string> sources();
    std::vector<std::string> sinks();
    struct CachedList;
    // The devices of `list` (not our own ports, nor a loopback), read again only after a
    // change of the port lists.
    std::vector<std::string> devices(RtMidi* list, CachedList& cache);
    // The identity of the port named `name` while it exists (0: unknown, or not JACK).
    std::uint64_t portIdentity(const std::string& name);
    bool keepsOutputsConnected() const;
    // Our own JACK client for the ports; null when not over JACK or when it could not be
    // opened. Waits for it when it is still being made.
    JackMidiClient* jackClient();
    // An output connected to output device `device` of the list `names` (made or found), with
    // mutex_ held; null when that failed.
    Output* connectedOutput(const std::vector<std::string>& names, unsigned device);
    // Closes an input taken out of `inputs_` (with mutex_ held) and keeps its client for reuse.
    void retire(std::unique_ptr<Input> input);

    std::string clientName_;
    unsigned inputClients_ = 0;  // input clients made so far, for their names
    int api_;
    bool available_ = false;
    std::string problem_;
    std::mutex mutex_;
    std::unique_ptr<RtMidiIn> enumIn_;
    std::unique_ptr<RtMidiOut> out_;  // lists the outputs
    detail::MidiFailure enumFailure_, outFailure_;
    std::vector<std::unique_ptr<Output>> outputs_;  // connected or idle output clients
    Output* current_ = nullptr;                     // the one output port, when open
    unsigned outputClients_ = 0;                    // output clients made so far, for names
    // Over JACK: port identities and list changes, so that the lists are read again only after
    // a change.
    JackPortTracker* tracker();
    std::unique_ptr<JackPortTracker> tracker_;
    struct CachedList {
        std::uint64_t changes = 0;  // 0: not read yet
        std::vector<std::string> names;
        std::vector<unsigned> indices;  // each name's number in RtMidi's own list
    };
    CachedList cachedSources_, cachedSinks_;
    std::unique_ptr<JackMidiClient> jack_;
    // Over JACK, the threads that make tracker_ and jack_ while the program starts. The first
    // is joined (with mutex_ held) before the tracker is used; the second hands the client over
    // under jackMutex_ as soon as it runs, then goes on to register ports ahead with it.
    std::thread trackerOpener_, jackOpener_;
    std::mutex jackMutex_;
    std::condition_variable jackMade_;
    bool jackTried_ = false;
    // Over ALSA: the sequencer's announcements, for the same purpose.
    std::unique_ptr<AlsaSeqWatch> alsaWatch_;
    // Changes of the port lists so far (0: not known, read the lists every time).
    std::uint64_t portListChanges();
    std::map<unsigned, std::unique_ptr<Input>> inputs_;  // by device number while open
    std::vector<std::unique_ptr<Input>> idle_;           // closed clients kept for reuse
    bool everOpened_ = false;
};

}  // namespace tovrel::midi

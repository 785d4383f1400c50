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

#include "MidiPorts.h"

class RtMidiIn;
class RtMidiOut;

namespace tovrel::midi {

class AlsaSeqWatch;

namespace detail {
// What the last RtMidi call on one object reported (warnings are dropped).
struct MidiFailure {
    bool failed = false;
    std::string text;
    void reset() {
        failed = false;
        text.clear();
    }
};
}  // namespace detail

// Which RtMidi API to use: TOVREL_MIDI_API ("alsa", "jack", ...) when set, otherwise the
// platform default, falling back to JACK where the default cannot start (no ALSA sequencer).
// Returns the RtMidi::Api value as an int.
int chooseMidiApi();
std::string midiApiName(int api);
// The MIDI system as the user knows it: "ALSA", "JACK", ...
std::string midiSystemName(int api);

// Over JACK, connecting an output costs a change of the server's graph (about 13 ms each way on a
// small period); so an output, once connected, stays connected after closeOutput, and opening it
// again only makes it current, as long as its destination is the same port it was connected
// to (a device unplugged and plugged in again is a new port). Other MIDI systems connect and
// disconnect as asked.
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

    struct Input;   // one open input port and its callback
    struct Output;  // one output client and the port it is connected to

private:
    std::vector<std::string> sources();
    std::vector<std::string> sinks();
    // The identity of the port named `name` while it exists (0: unknown, or not JACK).
    std::uint64_t portIdentity(const std::string& name);
    bool keepsOutputsConnected() const;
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
    // Over JACK: a client of our own that looks up port identities and counts the changes of
    // the port lists, so that the lists are read again only after one.
    void* identityClient_ = nullptr;
    bool identityTried_ = false;
    struct PortChanges;  // what the client's callbacks count
    std::shared_ptr<PortChanges> portChanges_;
    struct CachedList {
        std::uint64_t changes = 0;  // 0: not read yet
        std::vector<std::string> names;
        std::vector<unsigned> indices;  // each name's number in RtMidi's own list
    } cachedSources_, cachedSinks_;
    void* jackClient();
    // Over ALSA: the sequencer's announcements, for the same purpose.
    std::unique_ptr<AlsaSeqWatch> alsaWatch_;
    // Changes of the port lists so far (0: not known, read the lists every time).
    std::uint64_t portListChanges();
    std::map<unsigned, std::unique_ptr<Input>> inputs_;  // by device number while open
    std::vector<std::unique_ptr<Input>> idle_;           // closed clients kept for reuse
    bool everOpened_ = false;
};

// A pair of virtual ports (one input, one output) under one name, as a device offers them:
// what others send arrives at `onReceive`, on a thread of its own (never the platform's
// callback thread), and `send` answers.
class RtMidiEndpoint {
public:
    using Receive = std::function<void(std::vector<std::uint8_t>)>;
    RtMidiEndpoint(std::string name, Receive onReceive);
    ~RtMidiEndpoint();
    RtMidiEndpoint(const RtMidiEndpoint&) = delete;
    RtMidiEndpoint& operator=(const RtMidiEndpoint&) = delete;

    // Opens both virtual ports; false (with `error()` set) when that failed.
    bool open();
    // Sends a SysEx or short message; 0 when handed over, -1 when not.
    int send(const std::vector<std::uint8_t>& bytes);
    // Stops passing received messages on; waits for `onReceive` in progress to return.
    void stopReceiving();
    std::string error() const { return error_; }

private:
    void pump();

    std::string name_;
    Receive onReceive_;
    std::string error_;
    std::unique_ptr<RtMidiIn> in_;
    std::unique_ptr<RtMidiOut> out_;
    detail::MidiFailure inFailure_, outFailure_;
    std::mutex mutex_;
    std::mutex sendMutex_;
    std::condition_variable cv_;
    std::deque<std::vector<std::uint8_t>> queue_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace tovrel::midi

// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/JackMidiClient.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

#include "midi/MidiPorts.h"

#ifdef TOVREL_HAVE_JACK
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>
#endif

namespace tovrel::midi {

#ifdef TOVREL_HAVE_JACK

namespace {

// What one output port can hold queued between two process cycles: a few of the largest
// messages a port accepts.
constexpr std::size_t kRingBytes = 4 * (kMaxSysExBytes + sizeof(std::uint32_t));
// The longest SysEx message put back together from pieces; a longer one is dropped.
constexpr std::size_t kLongestReceived = 4 * kMaxSysExBytes;
// Ports of each direction registered with the client before any is asked for, at most:
// registering a port is a change of the server's graph that every client hears of, and can cost
// as much as a connection. As many as a detection listens on and asks.
constexpr int kPortsMadeAhead = 10;

struct InPort {
    jack_port_t* port = nullptr;
    JackMidiClient::Deliver deliver;
    std::vector<std::uint8_t> sysEx;  // a SysEx message arriving in pieces
    bool inSysEx = false;

    // One event of the process cycle: whole messages are passed on, pieces of a SysEx
    // message gathered first. Timing clock, time code and active sensing are dropped.
    void receive(const std::uint8_t* data, std::size_t size) {
        if (size == 0) return;
        const std::uint8_t first = data[0];
        if (first == 0xF1 || first == 0xF8 || first == 0xFE) return;
        if (first >= 0xF8) {  // other real-time bytes may come in the middle of a SysEx message
            deliver(data, size);
            return;
        }
        if (first == 0xF0) {
            sysEx.clear();
            inSysEx = true;
        } else if (inSysEx && first >= 0x80 && first != 0xF7) {
            inSysEx = false;  // a new message ends an unfinished SysEx message
        }
        if (!inSysEx) {
            deliver(data, size);
            return;
        }
        if (sysEx.size() + size > kLongestReceived) {
            inSysEx = false;
            sysEx.clear();
            return;
        }
        sysEx.insert(sysEx.end(), data, data + size);
        if (data[size - 1] == 0xF7) {
            inSysEx = false;
            deliver(sysEx.data(), sysEx.size());
            sysEx.clear();
        }
    }
};

struct OutPort {
    jack_port_t* port = nullptr;
    jack_ringbuffer_t* ring = nullptr;
    ~OutPort() {
        if (ring) jack_ringbuffer_free(ring);
    }

    // Writes what is queued into the cycle's buffer, as much as fits. The server takes a new
    // connection into its graph at the start of a later cycle than the one jack_connect asked
    // in: until the port's connection is there, a message written would reach no one, so it
    // waits in the ring.
    void flush(void* buffer) {
        jack_midi_clear_buffer(buffer);
        if (jack_port_connected(port) <= 0) return;
        std::uint32_t size = 0;
        while (jack_ringbuffer_read_space(ring) >= sizeof size) {
            jack_ringbuffer_peek(ring, reinterpret_cast<char*>(&size), sizeof size);
            if (jack_ringbuffer_read_space(ring) < sizeof size + size) break;
            jack_midi_data_t* slot = jack_midi_event_reserve(buffer, 0, size);
            if (!slot) break;  // the cycle is full: the rest goes in the next one
            jack_ringbuffer_read_advance(ring, sizeof size);
            jack_ringbuffer_read(ring, reinterpret_cast<char*>(slot), size);
        }
    }
};

}  // namespace

struct JackMidiClient::State {
    jack_client_t* client = nullptr;
    std::atomic<bool> running{false};

    // What the process thread works on: changed only under `live`, which it holds for a cycle.
    std::mutex live;
    std::vector<InPort*> inputs;
    std::vector<OutPort*> outputs;

    // The ports by id, for the other threads; never taken by the process thread.
    std::mutex control;
    std::map<int, std::unique_ptr<InPort>> inById;
    std::map<int, std::shared_ptr<OutPort>> outById;
    int lastId = 0;
    // Registered ports not connected to anything, for the next port opened.
    std::vector<jack_port_t*> spareIn, spareOut;
    int takenIn = 0, takenOut = 0;  // ports asked for so far
    int registered = 0;             // for the ports' names

    // The client's requests to the server, one at a time: libjack does not keep two threads'
    // requests on one client apart.
    std::mutex server;
    int connect(const char* from, const char* to) {
        std::lock_guard<std::mutex> g(server);
        return jack_connect(client, from, to);
    }

    // A spare port of the direction, or a new one; null when the server refuses.
    jack_port_t* takePort(bool input) {
        {
            std::lock_guard<std::mutex> g(control);
            ++(input ? takenIn : takenOut);
            auto& spare = input ? spareIn : spareOut;
            if (!spare.empty()) {
                jack_port_t* port = spare.back();
                spare.pop_back();
                return port;
            }
        }
        return makePort(input);
    }
    jack_port_t* makePort(bool input) {
        int n;
        {
            std::lock_guard<std::mutex> g(control);
            n = ++registered;
        }
        std::lock_guard<std::mutex> g(server);
        return jack_port_register(client, ((input ? "in" : "out") + std::to_string(n)).c_str(),
                                  JACK_DEFAULT_MIDI_TYPE,
                                  input ? JackPortIsInput : JackPortIsOutput, 0);
    }
    // Disconnects a port no longer used and keeps it for the next one.
    void givePort(bool input, jack_port_t* port) {
        {
            std::lock_guard<std::mutex> g(server);
            jack_port_disconnect(client, port);
        }
        std::lock_guard<std::mutex> g(control);
        (input ? spareIn : spareOut).push_back(port);
    }

    static int process(jack_nframes_t frames, void* arg) {
        auto* s = static_cast<State*>(arg);
        std::lock_guard<std::mutex> g(s->live);
        for (InPort* in : s->inputs) {
            void* buffer = jack_port_get_buffer(in->port, frames);
            const jack_nframes_t count = jack_midi_get_event_count(buffer);
            for (jack_nframes_t i = 0; i < count; ++i) {
                jack_midi_event_t event;
                if (jack_midi_event_get(&event, buffer, i) == 0)
                    in->receive(event.buffer, event.size);
            }
        }
        for (OutPort* out : s->outputs) out->flush(jack_port_get_buffer(out->port, frames));
        return 0;
    }
};

JackMidiClient::JackMidiClient(const std::string& clientName) {
    jack_status_t status;
    jack_client_t* client =
        jack_client_open((clientName + "-ports").c_str(), JackNoStartServer, &status);
    if (!client) return;
    auto state = std::make_shared<State>();
    state->client = client;
    jack_set_process_callback(client, &State::process, state.get());
    jack_on_shutdown(
        client, [](void* arg) { static_cast<State*>(arg)->running = false; }, state.get());
    if (jack_activate(client) != 0) {
        jack_client_close(client);
        return;
    }
    state->running = true;
    state_ = std::move(state);
}

JackMidiClient::~JackMidiClient() {
    if (!state_) return;
    jack_deactivate(state_->client);
    jack_client_close(state_->client);
}

bool JackMidiClient::running() const {
    return state_ && state_->running;
}

void JackMidiClient::makePortsAhead() {
    if (!running()) return;
    State& s = *state_;
    // As many of each direction as there are ports to connect them to now (up to the most made
    // ahead), less those asked for meanwhile: a port more is work for every client of the
    // server.
    auto count = [&](unsigned long flags) {
        int n = 0;
        if (const char** names = jack_get_ports(s.client, nullptr, JACK_DEFAULT_MIDI_TYPE, flags)) {
            while (names[n] && n < kPortsMadeAhead) ++n;
            jack_free(names);
        }
        return n;
    };
    const int sources = count(JackPortIsOutput), sinks = count(JackPortIsInput);
    for (int i = 0; i < std::max(sources, sinks); ++i)
        for (bool input : {true, false}) {
            {
                std::lock_guard<std::mutex> g(s.control);
                const int had =
                    input ? s.takenIn + int(s.spareIn.size()) : s.takenOut + int(s.spareOut.size());
                if (had >= (input ? sources : sinks)) continue;
            }
            if (jack_port_t* port = s.makePort(input)) {
                std::lock_guard<std::mutex> g(s.control);
                (input ? s.spareIn : s.spareOut).push_back(port);
            }
        }
}

int JackMidiClient::openInput(const std::string& source, Deliver deliver) {
    if (!running() || !deliver) return 0;
    State& s = *state_;
    int id;
    {
        std::lock_guard<std::mutex> g(s.control);
        id = ++s.lastId;
    }
    auto in = std::make_unique<InPort>();
    in->deliver = std::move(deliver);
    in->sysEx.reserve(kMaxSysExBytes);
    in->port = s.takePort(true);
    if (!in->port) return 0;
    {
        std::lock_guard<std::mutex> g(s.live);
        s.inputs.push_back(in.get());
    }
    const int connected = s.connect(source.c_str(), jack_port_name(in->port));
    if (connected != 0 && connected != EEXIST) {
        {
            std::lock_guard<std::mutex> g(s.live);
            s.inputs.erase(std::find(s.inputs.begin(), s.inputs.end(), in.get()));
        }
        s.givePort(true, in->port);
        return 0;
    }
    std::lock_guard<std::mutex> g(s.control);
    s.inById[id] = std::move(in);
    return id;
}

void JackMidiClient::closeInput(int id) {
    if (!state_) return;
    State& s = *state_;
    std::unique_ptr<InPort> in;
    {
        std::lock_guard<std::mutex> g(s.control);
        auto it = s.inById.find(id);
        if (it == s.inById.end()) return;
        in = std::move(it->second);
        s.inById.erase(it);
    }
    {
        // Waits out a cycle in progress: after this the process thread never sees the port.
        std::lock_guard<std::mutex> g(s.live);
        s.inputs.erase(std::find(s.inputs.begin(), s.inputs.end(), in.get()));
    }
    s.givePort(true, in->port);
}

int JackMidiClient::openOutput(const std::string& sink) {
    if (!running()) return 0;
    State& s = *state_;
    int id;
    {
        std::lock_guard<std::mutex> g(s.control);
        id = ++s.lastId;
    }
    auto out = std::make_shared<OutPort>();
    out->ring = jack_ringbuffer_create(kRingBytes);
    if (!out->ring) return 0;
    out->port = s.takePort(false);
    if (!out->port) return 0;
    const int connected = s.connect(jack_port_name(out->port), sink.c_str());
    if (connected != 0 && connected != EEXIST) {
        s.givePort(false, out->port);
        return 0;
    }
    {
        std::lock_guard<std::mutex> g(s.live);
        s.outputs.push_back(out.get());
    }
    std::lock_guard<std::mutex> g(s.control);
    s.outById[id] = std::move(out);
    return id;
}

void JackMidiClient::closeOutput(int id) {
    if (!state_) return;
    State& s = *state_;
    std::shared_ptr<OutPort> out;
    {
        std::lock_guard<std::mutex> g(s.control);
        auto it = s.outById.find(id);
        if (it == s.outById.end()) return;
        out = std::move(it->second);
        s.outById.erase(it);
    }
    {
        std::lock_guard<std::mutex> g(s.live);
        s.outputs.erase(std::find(s.outputs.begin(), s.outputs.end(), out.get()));
    }
    s.givePort(false, out->port);
}

bool JackMidiClient::send(int id, const std::uint8_t* data, std::size_t size) {
    if (!running() || !data || size == 0 || size > kMaxSysExBytes) return false;
    State& s = *state_;
    std::lock_guard<std::mutex> g(s.control);
    auto it = s.outById.find(id);
    if (it == s.outById.end()) return false;
    jack_ringbuffer_t* ring = it->second->ring;
    const auto length = std::uint32_t(size);
    if (jack_ringbuffer_write_space(ring) < sizeof length + size) return false;
    // The size first: the process thread takes a message only once all of it is there.
    jack_ringbuffer_write(ring, reinterpret_cast<const char*>(&length), sizeof length);
    jack_ringbuffer_write(ring, reinterpret_cast<const char*>(data), size);
    return true;
}

#else  // no JACK: a client that never runs

struct JackMidiClient::State {};
JackMidiClient::JackMidiClient(const std::string&) {}
JackMidiClient::~JackMidiClient() = default;
bool JackMidiClient::running() const {
    return false;
}
int JackMidiClient::openInput(const std::string&, Deliver) {
    return 0;
}
void JackMidiClient::closeInput(int) {}
int JackMidiClient::openOutput(const std::string&) {
    return 0;
}
void JackMidiClient::closeOutput(int) {}
void JackMidiClient::makePortsAhead() {}
bool JackMidiClient::send(int, const std::uint8_t*, std::size_t) {
    return false;
}

#endif

}  // namespace tovrel::midi

// SPDX-License-Identifier: GPL-3.0-or-later
// Over JACK, every MIDI port the program opens on one client of our own. RtMidi makes a JACK
// client for each port it opens, and a client costs a round trip through the server of tens of
// milliseconds that the server serves one at a time; a port on a running client costs a small
// fraction of that. So a detection that listens on every input and asks every output opens them
// all in about the time of one client.
//
// Received messages are handed to each input's callback on JACK's process thread (as RtMidi
// does): the callback must only copy and hand over. Sent messages wait in a ring of their
// output port until a process cycle in which the port is connected writes them. Without JACK
// it never runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tovrel::midi {

class JackMidiClient {
public:
    // Gets one complete message (a SysEx message whole, however JACK split it).
    using Deliver = std::function<void(const std::uint8_t* data, std::size_t size)>;

    // Opens and activates the client "`clientName`-ports"; running() tells whether that worked.
    explicit JackMidiClient(const std::string& clientName);
    ~JackMidiClient();
    JackMidiClient(const JackMidiClient&) = delete;
    JackMidiClient& operator=(const JackMidiClient&) = delete;

    // False when the client could not be opened, or the server has shut it down since.
    bool running() const;

    // Registers ports ahead, as many of each direction as there are ports to connect them to
    // (up to ten, less those opened meanwhile): registering a port is a change of the server's
    // graph that every client hears of. Meant for a thread of its own, while the ports are
    // already in use.
    void makePortsAhead();

    // Connects the port named `source` to an input port of the client (one of those registered
    // with it ahead, while there are): its messages reach `deliver` until closeInput returns.
    // Returns the port's id, or 0 when that failed.
    int openInput(const std::string& source, Deliver deliver);
    // Disconnects the port and keeps it for the next one opened.
    void closeInput(int id);
    // Connects an output port of the client to the port named `sink`; 0 when that failed.
    int openOutput(const std::string& sink);
    // As closeInput; what the port still had to send is dropped.
    void closeOutput(int id);
    // Queues one complete message on output `id` for the next process cycle. False when the
    // port is unknown, the server is gone or the message does not fit in what is left queued.
    // One thread at a time per port.
    bool send(int id, const std::uint8_t* data, std::size_t size);

private:
    struct State;  // the ports and what the process thread reads; outlives the client
    std::shared_ptr<State> state_;
};

}  // namespace tovrel::midi

// SPDX-License-Identifier: GPL-3.0-or-later
// Over JACK, port identities and port-list changes: a client of our own that counts, on JACK's
// notification thread, every change of the port lists and every time a port of a given name was
// registered, so that a port gone and back under the same name is a new port, and the lists are
// read again only after a change. Without JACK it never runs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tovrel::midi {

class JackPortTracker {
public:
    // Opens the client "`clientName`-ids"; running() tells whether that worked.
    explicit JackPortTracker(const std::string& clientName);
    ~JackPortTracker();
    JackPortTracker(const JackPortTracker&) = delete;
    JackPortTracker& operator=(const JackPortTracker&) = delete;

    bool running() const { return client_ != nullptr; }
    // Changes of the port lists so far, counted from 1; 0 when not running.
    std::uint64_t changes() const;
    // The identity of the port named `name` while it exists; 0 when unknown or not running.
    std::uint64_t identity(const std::string& name) const;

private:
    struct Counts;  // what the client's callbacks count; outlives the client
    std::shared_ptr<Counts> counts_;
    void* client_ = nullptr;
};

}  // namespace tovrel::midi

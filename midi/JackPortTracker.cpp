// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/JackPortTracker.h"

#include <atomic>
#include <map>
#include <mutex>

#ifdef TOVREL_HAVE_JACK
#include <jack/jack.h>
#endif

namespace tovrel::midi {

// Keeps two tallies that JACK's callbacks write and the tracker's methods read: one atomic number
// for any change, and under the mutex a count per port name. The constructor opens the client,
// hooks up both callbacks and activates it; changes() then tells when to look again and identity()
// which appearance of a name is present. The change count starts at 1 because 0 means not running.
struct JackPortTracker::Counts {
    std::atomic<std::uint64_t> changes{1};
    std::mutex mutex;
    std::map<std::string, std::uint64_t> registrations;
    void* client = nullptr;
};

JackPortTracker::JackPortTracker(const std::string& clientName) {
#ifdef TOVREL_HAVE_JACK
    jack_status_t status;
    auto* client = jack_client_open((clientName + "-ids").c_str(), JackNoStartServer, &status);
    if (!client) return;
    counts_ = std::make_shared<Counts>();
    counts_->client = client;
    // Run on JACK's notification thread; the counts outlive the client.
    jack_set_port_registration_callback(
        client,
        [](jack_port_id_t id, int registered, void* arg) {
            auto* counts = static_cast<Counts*>(arg);
            counts->changes.fetch_add(1);
            // A port that goes keeps its count, so its return under the same name yields a higher
            // one.
            if (!registered) return;
            auto* c = static_cast<jack_client_t*>(counts->client);
            if (jack_port_t* port = jack_port_by_id(c, id)) {
                std::lock_guard<std::mutex> g(counts->mutex);
                ++counts->registrations[jack_port_name(port)];
            }
        },
        counts_.get());
    jack_set_port_rename_callback(
        client,
        [](jack_port_id_t, const char*, const char* newName, void* arg) {
            auto* counts = static_cast<Counts*>(arg);
            counts->changes.fetch_add(1);
            std::lock_guard<std::mutex> g(counts->mutex);
            // A port renamed to this name counts as newly registered under it.
            ++counts->registrations[newName];
        },
        counts_.get());
    if (jack_activate(client) != 0) {
        jack_client_close(client);
        return;
    }
    // Set last, so a non-null `client_` implies an active client and existing counts.
    client_ = client;
#else
    (void)clientName;
#endif
}

JackPortTracker::~JackPortTracker() {
#ifdef TOVREL_HAVE_JACK
    // Closed before the members are destroyed, since the callbacks hold a bare pointer to the
    // counts.
    if (client_) jack_client_close(static_cast<jack_client_t*>(client_));
#endif
}

std::uint64_t JackPortTracker::changes() const {
    return client_ ? counts_->changes.load() : 0;
}

std::uint64_t JackPortTracker::identity(const std::string& name) const {
#ifdef TOVREL_HAVE_JACK
    if (!client_) return 0;
    // Counts are never erased, so only JACK can tell whether the port still exists.
    if (!jack_port_by_name(static_cast<jack_client_t*>(client_), name.c_str())) return 0;
    std::lock_guard<std::mutex> g(counts_->mutex);
    auto it = counts_->registrations.find(name);
    // A port older than this client has no count and gets 1; after its first return it gets 2.
    return 1 + (it == counts_->registrations.end() ? 0 : it->second);
#else
    (void)name;
    return 0;
#endif
}

}  // namespace tovrel::midi

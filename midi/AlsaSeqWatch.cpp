// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/AlsaSeqWatch.h"

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#ifdef TOVREL_HAVE_ALSA
#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#endif

namespace tovrel::midi {

namespace {

// The address at the end of an RtMidi ALSA port name: "...  CLIENT:PORT".
bool parseAddress(const std::string& name, int& client, int& port) {
    // Only the last word counts, so spaces and colons earlier in the name do no harm: "My:Synth
    // 20:0" gives client 20, port 0.
    const std::size_t space = name.rfind(' ');
    if (space == std::string::npos) return false;
    const std::string tail = name.substr(space + 1);
    const std::size_t colon = tail.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == tail.size()) return false;
    // Just the first colon is exempt, so a second one fails the digit test.
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (i != colon && (tail[i] < '0' || tail[i] > '9')) return false;
    if (tail.size() > 12) return false;
    client = std::stoi(tail.substr(0, colon));
    port = std::stoi(tail.substr(colon + 1));
    return true;
}

}  // namespace

// What the watch thread and the callers share. The thread turns the sequencer's announcements into
// counts; callers read `changes` without a lock and `starts` under `mutex`. It is held by pointer,
// so its address stays the same while the thread runs.
struct AlsaSeqWatch::State {
    // Begins at 1, so a running watch differs from the 0 that changes() gives without a state.
    std::atomic<std::uint64_t> changes{1};
    std::mutex mutex;
    // How often a client (port -1) or a port started at an address since the watch began.
    std::map<std::pair<int, int>, std::uint64_t> starts;
#ifdef TOVREL_HAVE_ALSA
    snd_seq_t* events = nullptr;   // read by the thread only
    snd_seq_t* queries = nullptr;  // asked under `mutex`
    // An eventfd; the destructor writes to it to wake the thread and end it.
    int stopFd = -1;
    std::thread thread;

    void run() {
        const int n = snd_seq_poll_descriptors_count(events, POLLIN);
        // One entry more than the sequencer needs, for stopFd at the end.
        std::vector<pollfd> fds(std::size_t(n) + 1);
        snd_seq_poll_descriptors(events, fds.data(), unsigned(n), POLLIN);
        fds[std::size_t(n)] = pollfd{stopFd, POLLIN, 0};
        for (;;) {
            // No time-out: the thread sleeps until an announcement or the stop. A wait cut short
            // by a signal is started again.
            if (poll(fds.data(), fds.size(), -1) < 0) continue;
            // Looked at before the events, so a stop is obeyed even while announcements keep
            // coming.
            if (fds[std::size_t(n)].revents) return;
            snd_seq_event_t* ev = nullptr;
            // The handle is non-blocking, so reading with nothing there returns an error and ends
            // the loop.
            while (snd_seq_event_input(events, &ev) >= 0 && ev) {
                note(*ev);
                // Counts only what the library has already buffered; anything still in the kernel
                // makes the next poll return at once.
                if (snd_seq_event_input_pending(events, 0) == 0) break;
            }
        }
    }

    void note(const snd_seq_event_t& ev) {
        switch (ev.type) {
            case SND_SEQ_EVENT_CLIENT_START: {
                std::lock_guard<std::mutex> g(mutex);
                // Port -1 keeps the client's own count apart from those of its ports, which are
                // numbered from 0.
                ++starts[{ev.data.addr.client, -1}];
                break;
            }
            case SND_SEQ_EVENT_PORT_START: {
                std::lock_guard<std::mutex> g(mutex);
                ++starts[{ev.data.addr.client, ev.data.addr.port}];
                break;
            }
            case SND_SEQ_EVENT_CLIENT_EXIT:
            case SND_SEQ_EVENT_CLIENT_CHANGE:
            case SND_SEQ_EVENT_PORT_EXIT:
            case SND_SEQ_EVENT_PORT_CHANGE:
                break;
            default:
                return;
        }
        // Raised after the start is recorded, so a caller that sees the new number also finds the
        // start in identity().
        changes.fetch_add(1);
    }
#endif
};

std::unique_ptr<AlsaSeqWatch> AlsaSeqWatch::start(const std::string& clientName) {
#ifdef TOVREL_HAVE_ALSA
    auto state = std::make_unique<State>();
    // Undoes whatever was set up so far; null handles and a stopFd of -1 mark what was not. It is
    // not used once the thread runs.
    auto fail = [&]() -> std::unique_ptr<AlsaSeqWatch> {
        if (state->events) snd_seq_close(state->events);
        if (state->queries) snd_seq_close(state->queries);
        if (state->stopFd >= 0) close(state->stopFd);
        return nullptr;
    };
    if (snd_seq_open(&state->events, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) < 0) {
        state->events = nullptr;
        return fail();
    }
    // A handle of its own for questions, because the thread reads the other one without taking the
    // mutex.
    if (snd_seq_open(&state->queries, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0) {
        state->queries = nullptr;
        return fail();
    }
    snd_seq_set_client_name(state->events, clientName.c_str());
    snd_seq_set_client_name(state->queries, (clientName + "-q").c_str());
    // Not a port anyone else can connect to: it only hears the announcements.
    const int port = snd_seq_create_simple_port(state->events, "announcements",
                                                SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                                SND_SEQ_PORT_TYPE_APPLICATION);
    // Subscribed before the thread starts; announcements arriving in between wait in the queue for
    // its first poll.
    if (port < 0 || snd_seq_connect_from(state->events, port, SND_SEQ_CLIENT_SYSTEM,
                                         SND_SEQ_PORT_SYSTEM_ANNOUNCE) < 0)
        return fail();
    state->stopFd = eventfd(0, EFD_CLOEXEC);
    if (state->stopFd < 0) return fail();
    // Taken before the move below empties `state`; the object itself stays where it is, so the
    // thread's pointer remains good.
    State* s = state.get();
    s->thread = std::thread([s] { s->run(); });
    std::unique_ptr<AlsaSeqWatch> watch(new AlsaSeqWatch);
    watch->state_ = std::move(state);
    return watch;
#else
    (void)clientName;
    return nullptr;
#endif
}

AlsaSeqWatch::~AlsaSeqWatch() {
#ifdef TOVREL_HAVE_ALSA
    if (!state_) return;
    const std::uint64_t one = 1;
    if (write(state_->stopFd, &one, sizeof one) != sizeof one) {
        // The thread would not end: leave it and what it uses.
        state_->thread.detach();
        (void)state_.release();
        return;
    }
    // The thread must have ended before the handles and descriptor it uses are closed.
    state_->thread.join();
    snd_seq_close(state_->events);
    snd_seq_close(state_->queries);
    close(state_->stopFd);
#endif
}

std::uint64_t AlsaSeqWatch::changes() const {
    return state_ ? state_->changes.load() : 0;
}

std::uint64_t AlsaSeqWatch::identity(const std::string& portName) {
    int client = 0, port = 0;
    if (!state_ || !parseAddress(portName, client, port)) return 0;
#ifdef TOVREL_HAVE_ALSA
    // Guards the counts and also keeps two callers from using the query handle at once.
    std::lock_guard<std::mutex> g(state_->mutex);
    snd_seq_port_info_t* info;
    snd_seq_port_info_alloca(&info);
    // A well-formed address where no port exists now gives 0 as well.
    if (snd_seq_get_any_port_info(state_->queries, client, port, info) < 0) return 0;
    // A client that ended and a new one under its number are told apart by the count of
    // clients started there; so are ports within a client.
    const auto count = [&](int p) {
        const auto it = state_->starts.find({client, p});
        return it == state_->starts.end() ? std::uint64_t(0) : it->second;
    };
    // The leading 1 keeps an existing port apart from 0, even one present since before the watch.
    // With two client starts and three port starts the result is 1 + 2 * 2^32 + 3 = 8589934596; a
    // further start of either changes it.
    return 1 + (count(-1) << 32) + count(port);
#else
    return 0;
#endif
}

}  // namespace tovrel::midi

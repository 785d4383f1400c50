// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/RawMidiEndpoint.h"

#include <cerrno>
#include <cstring>

#ifdef TOVREL_HAVE_ALSA
#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#endif

namespace tovrel::midi {

// Reads a raw MIDI byte stream, cuts it into messages for a callback, and writes messages back
// out. open() must succeed before send() can work; it also starts the thread that runs read(),
// where the callback is called. An event file descriptor shared by stopReceiving() and read() ends
// that thread. Built without ALSA, opening and sending just fail.
RawMidiEndpoint::RawMidiEndpoint(std::string device, Receive onReceive)
    : device_(std::move(device)), onReceive_(std::move(onReceive)) {}

RawMidiEndpoint::~RawMidiEndpoint() {
    // Comes before the handles are closed because read() polls and reads through in_ and stopFd_.
    stopReceiving();
#ifdef TOVREL_HAVE_ALSA
    if (out_) {
        // Waits until the bytes already written have gone out; closing at once could cut off the
        // last message.
        snd_rawmidi_drain(static_cast<snd_rawmidi_t*>(out_));
        snd_rawmidi_close(static_cast<snd_rawmidi_t*>(out_));
    }
    if (in_) snd_rawmidi_close(static_cast<snd_rawmidi_t*>(in_));
    if (stopFd_ >= 0) close(stopFd_);
#endif
}

bool RawMidiEndpoint::open() {
#ifdef TOVREL_HAVE_ALSA
    snd_rawmidi_t *in = nullptr, *out = nullptr;
    if (int e = snd_rawmidi_open(&in, &out, device_.c_str(), SND_RAWMIDI_NONBLOCK); e < 0) {
        error_ = "cannot open raw MIDI device " + device_ + ": " + snd_strerror(e);
        return false;
    }
    in_ = in;
    out_ = out;
    // Writes wait for room; reads are woken by poll.
    snd_rawmidi_nonblock(out, 0);
    stopFd_ = eventfd(0, EFD_CLOEXEC);
    if (stopFd_ < 0) {
        error_ = "cannot make an event file descriptor";
        return false;
    }
    // Started last, since read() takes in_ and stopFd_ as it begins.
    thread_ = std::thread([this] { read(); });
    return true;
#else
    error_ = "raw MIDI devices need ALSA";
    return false;
#endif
}

int RawMidiEndpoint::send(const std::vector<std::uint8_t>& bytes) {
#ifdef TOVREL_HAVE_ALSA
    if (!out_ || bytes.empty()) return -1;
    // Held for the whole loop: a write may take only part of the bytes, and another sender's must
    // not land in between. After a failed write, part of the message may already be out.
    std::lock_guard<std::mutex> g(sendMutex_);
    auto* out = static_cast<snd_rawmidi_t*>(out_);
    std::size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = snd_rawmidi_write(out, bytes.data() + at, bytes.size() - at);
        if (n < 0) return -1;
        at += std::size_t(n);
    }
    return 0;
#else
    (void)bytes;
    return -1;
#endif
}

// Does nothing when no thread runs, so the destructor may call it again. It must not be called
// from onReceive, which runs on the thread being joined.
void RawMidiEndpoint::stopReceiving() {
#ifdef TOVREL_HAVE_ALSA
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    // poll waits without a timeout, so this write is what wakes it. Messages in the block already
    // read are still delivered before the join returns.
    if (write(stopFd_, &one, sizeof one) == sizeof one)
        thread_.join();
    else
        thread_.detach();
#endif
}

void RawMidiEndpoint::read() {
#ifdef TOVREL_HAVE_ALSA
    auto* in = static_cast<snd_rawmidi_t*>(in_);
    const int n = snd_rawmidi_poll_descriptors_count(in);
    std::vector<pollfd> fds(std::size_t(n) + 1);
    snd_rawmidi_poll_descriptors(in, fds.data(), unsigned(n));
    // The stop descriptor takes the extra last slot, after ALSA's own n; the loop tests it before
    // it reads.
    fds[std::size_t(n)] = pollfd{stopFd_, POLLIN, 0};
    std::vector<std::uint8_t> message;  // the message being read
    std::size_t expected = 0;           // a channel message's length, 0 for SysEx
    std::uint8_t buffer[1024];
    for (;;) {
        if (poll(fds.data(), fds.size(), -1) < 0) continue;
        if (fds[std::size_t(n)].revents) return;
        const ssize_t got = snd_rawmidi_read(in, buffer, sizeof buffer);
        if (got == -EAGAIN) continue;
        if (got < 0) return;
        for (ssize_t i = 0; i < got; ++i) {
            const std::uint8_t b = buffer[i];
            if (b >= 0xF8) continue;  // real-time bytes may come anywhere
            if (b & 0x80) {
                if (b == 0xF7) {
                    // An end byte outside a SysEx message delivers nothing and drops whatever was
                    // begun.
                    if (!message.empty() && message[0] == 0xF0) {
                        message.push_back(b);
                        onReceive_(std::move(message));
                    }
                    message.clear();
                    continue;
                }
                // A new status byte discards an unfinished message.
                message.assign(1, b);
                const std::uint8_t kind = b & 0xF0;
                expected = b == 0xF0                        ? 0
                           : (kind == 0xC0 || kind == 0xD0) ? 2
                           : b < 0xF0                       ? 3
                           : (b == 0xF1 || b == 0xF3)       ? 2
                           : b == 0xF2                      ? 3
                                                            : 1;
            } else if (!message.empty()) {
                message.push_back(b);
            }
            if (!message.empty() && expected != 0 && message.size() == expected) {
                const std::uint8_t status = message[0];
                onReceive_(std::move(message));
                // Running status: the next data bytes belong to the same kind of message.
                message.clear();
                // After 90 3C 40 is delivered, 90 is kept, so the bytes 3E 40 complete 90 3E 40.
                // Statuses from F0 up are not kept, and data bytes after them are dropped until a
                // new status comes.
                if (status < 0xF0) message.push_back(status);
            }
        }
    }
#endif
}

}  // namespace tovrel::midi

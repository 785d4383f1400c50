// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/Clock.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace tovrel::midi {

namespace {
// Supplies two kinds of time: real time counted from the construction of a SystemClock, and
// virtual time that moves only when somebody waits or advances it. A virtual wait repeats one
// cycle: settle the sources at the present time, ask them for their next event, jump to it. The
// virtual clock's mutex guards just the present time and the source list, and is released before a
// source is called, so a source can read the clock while it delivers.
std::int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

SystemClock::SystemClock() : startNs_(steadyNs()) {}

std::int64_t SystemClock::nowMs() const {
    return (steadyNs() - startNs_) / 1000000;
}

void SystemClock::sleepFor(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool SystemClock::waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, int ms,
                          const std::function<bool()>& ready) {
    // A negative `ms` counts as 0: `ready` is still evaluated and its value returned.
    return cv.wait_for(lock, std::chrono::milliseconds(std::max(ms, 0)), ready);
}

void SystemClock::waitUntilTime(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                                std::int64_t dueMs) {
    auto due = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(startNs_)) +
               std::chrono::milliseconds(dueMs);
    cv.wait_until(lock, due);
}

std::int64_t VirtualClock::nowMs() const {
    std::lock_guard<std::mutex> g(mutex_);
    return now_;
}

void VirtualClock::addSource(TimedSource* source) {
    std::lock_guard<std::mutex> g(mutex_);
    sources_.push_back(source);
}

void VirtualClock::removeSource(TimedSource* source) {
    std::lock_guard<std::mutex> g(mutex_);
    sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

// The larger value wins, so an `ms` already past leaves the time as it is. The sources are told
// after the unlock, when nowMs() already gives the new time.
void VirtualClock::setNow(std::int64_t ms) {
    std::vector<TimedSource*> sources;
    {
        std::lock_guard<std::mutex> g(mutex_);
        now_ = std::max(now_, ms);
        sources = sources_;
    }
    for (auto* s : sources) s->timeMoved();
}

std::int64_t VirtualClock::nextEvent() {
    std::vector<TimedSource*> sources;
    {
        std::lock_guard<std::mutex> g(mutex_);
        sources = sources_;
    }
    std::int64_t next = -1;
    for (auto* s : sources) {
        std::int64_t t = s->nextEventMs();
        // Negative answers mean nothing pending and are skipped: -1, 40 and 25 give 25.
        if (t >= 0 && (next < 0 || t < next)) next = t;
    }
    return next;
}

void VirtualClock::settleAll() {
    // Deliveries of one source may schedule events on another; settle until nothing is due.
    for (;;) {
        std::vector<TimedSource*> sources;
        std::int64_t now;
        {
            std::lock_guard<std::mutex> g(mutex_);
            sources = sources_;
            now = now_;
        }
        for (auto* s : sources) s->settle(now);
        std::int64_t next = nextEvent();
        if (next < 0 || next > now) return;
    }
}

// Stops at each event's own time, so that a delivery sees nowMs() equal to its due time. From 0 to
// 20 with events at 10 and 30: jumps to 10, delivers, finds 30 too late, then ends at 20.
void VirtualClock::advanceTo(std::int64_t ms) {
    for (;;) {
        settleAll();
        std::int64_t next = nextEvent();
        if (next < 0 || next > ms) break;
        setNow(next);
    }
    setNow(ms);
    settleAll();
}

void VirtualClock::sleepFor(int ms) {
    advanceTo(nowMs() + std::max(ms, 0));
}

bool VirtualClock::waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable&, int ms,
                           const std::function<bool()>& ready) {
    const std::int64_t deadline = nowMs() + std::max(ms, 0);
    for (;;) {
        // Deliveries may need the caller's mutex to change what `ready` reads, so it is released
        // while the sources run and taken again for each check.
        lock.unlock();
        settleAll();
        lock.lock();
        if (ready()) return true;
        lock.unlock();
        std::int64_t next = nextEvent();
        if (next < 0 || next > deadline) {
            setNow(deadline);
            settleAll();
            lock.lock();
            return ready();
        }
        setNow(next);
        lock.lock();
    }
}

void VirtualClock::waitUntilTime(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                                 std::int64_t) {
    // Woken by TimedSource::timeMoved() or by new work.
    cv.wait(lock);
}

}  // namespace tovrel::midi

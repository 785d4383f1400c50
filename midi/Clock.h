// SPDX-License-Identifier: GPL-3.0-or-later
// Time as the waiting procedures see it. Production uses the system clock; tests use a
// virtual clock whose waits advance virtual time at once and let the in-memory bus deliver
// whatever is due by then, so that schedules of seconds run in microseconds.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace tovrel::midi {

class Clock {
public:
    virtual ~Clock() = default;

    // Milliseconds since an arbitrary start; never goes backwards.
    virtual std::int64_t nowMs() const = 0;

    // Waits `ms` milliseconds.
    virtual void sleepFor(int ms) = 0;

    // Waits until `ready()` holds or `ms` milliseconds have passed; returns `ready()`.
    // `lock` holds the mutex that guards what `ready` reads and is held when `ready` is
    // called; whoever changes that state notifies `cv` under the same mutex.
    virtual bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, int ms,
                         const std::function<bool()>& ready) = 0;

    // A passive wait for an event source's own thread: returns when `wake` holds, when
    // `dueMs` has come (in this clock's time) or spuriously. Never advances time.
    virtual void waitUntilTime(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                               std::int64_t dueMs) = 0;
};

class SystemClock : public Clock {
public:
    SystemClock();
    std::int64_t nowMs() const override;
    void sleepFor(int ms) override;
    bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, int ms,
                 const std::function<bool()>& ready) override;
    void waitUntilTime(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                       std::int64_t dueMs) override;

private:
    std::int64_t startNs_;
};

// Something that delivers events at points of virtual time (the in-memory bus).
class TimedSource {
public:
    virtual ~TimedSource() = default;
    // Earliest pending event time, or -1 when nothing is pending.
    virtual std::int64_t nextEventMs() = 0;
    // Returns once every event due at or before `nowMs` has been delivered, including
    // events that those deliveries caused and that are due by then.
    virtual void settle(std::int64_t nowMs) = 0;
    // Time has moved: wake any passive waiter.
    virtual void timeMoved() = 0;
};

class VirtualClock : public Clock {
public:
    std::int64_t nowMs() const override;
    void sleepFor(int ms) override;
    bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, int ms,
                 const std::function<bool()>& ready) override;
    void waitUntilTime(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                       std::int64_t dueMs) override;

    void addSource(TimedSource* source);
    void removeSource(TimedSource* source);

    // Moves time forward to `ms` (never back), delivering what falls due on the way.
    void advanceTo(std::int64_t ms);
    void advanceBy(int ms) { advanceTo(nowMs() + ms); }

private:
    void settleAll();
    std::int64_t nextEvent();
    void setNow(std::int64_t ms);

    mutable std::mutex mutex_;
    std::int64_t now_ = 0;
    std::vector<TimedSource*> sources_;
};

}  // namespace tovrel::midi

// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/DeferredPorts.h"

#include <utility>

namespace tovrel::midi {

DeferredPorts::DeferredPorts(Maker make) : make_(std::move(make)) {}

DeferredPorts::~DeferredPorts() {
    std::thread maker;
    {
        std::lock_guard<std::mutex> g(mutex_);
        maker = std::move(thread_);
    }
    if (maker.joinable()) maker.join();
}

void DeferredPorts::prepare() {
    std::lock_guard<std::mutex> g(mutex_);
    if (made_ || thread_.joinable()) return;
    thread_ = std::thread([this] { ports(); });
}

MidiPorts& DeferredPorts::ports() {
    std::call_once(once_, [this] {
        ports_ = make_();
        std::lock_guard<std::mutex> g(mutex_);
        made_ = true;
    });
    return *ports_;
}

bool DeferredPorts::made() const {
    std::lock_guard<std::mutex> g(mutex_);
    return made_;
}

}  // namespace tovrel::midi

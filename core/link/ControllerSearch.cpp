// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/link/ControllerSearch.h"

#include <algorithm>

#include "core/link/Detection.h"
#include "core/link/LinkBytes.h"

namespace tovrel::ctl {

// Finds controllers by putting each ask to the link in turn and merging the answers by output
// name. The asks come from identifyAsks(), which takes the first model of each distinct subId, and
// findAll() repeats the whole round until something answers, the device counts rule it out, the
// attempts run out or it is cancelled. The cancel flag is shared between threads under the mutex,
// and the condition variable cuts short the pause between rounds.
QStringList identifyAsks(const QString& model) {
    if (!model.isEmpty()) return {model};
    QStringList asks;
    std::vector<std::uint8_t> forms;
    for (const models::Descriptor* row : models::all()) {
        if (std::find(forms.begin(), forms.end(), row->subId) != forms.end()) continue;
        forms.push_back(row->subId);
        asks << row->text;
    }
    return asks;
}

ControllerSearch::ControllerSearch(midiMethodClass& link, midi::Clock& clock)
    : link_(link), clock_(clock) {}

void ControllerSearch::cancel() {
    {
        // Set under the mutex so that a search about to wait cannot miss it. The lock is released
        // before the link is called, which needs telling separately because findControllers() is
        // not given this flag.
        std::lock_guard<std::mutex> g(mutex_);
        cancelled_ = true;
    }
    changed_.notify_all();
    link_.cancelDetection();
}

bool ControllerSearch::cancelled() const {
    std::lock_guard<std::mutex> g(mutex_);
    return cancelled_;
}

namespace {

// Adds `c` unless its output is listed already; an answer that was no identify reply gives way
// to one that is.
void merge(std::vector<FoundController>& into, const FoundController& c) {
    // A better answer replaces the entry in place, so the order of finding stays.
    const auto same = std::find_if(into.begin(), into.end(), [&](const FoundController& f) {
        return f.outputName == c.outputName;
    });
    if (same == into.end())
        into.push_back(c);
    else if (same->deviceCode == 0 && c.deviceCode != 0)
        *same = c;
}

}  // namespace

SearchResult ControllerSearch::findAll(const QStringList& asks, int attempts) {
    SearchResult r;
    const midi::DetectionTiming timing;
    for (int attempt = 1; attempt <= attempts && !cancelled(); ++attempt) {
        // The pause comes before every attempt but the first, so ten attempts have nine. A cancel
        // here leaves `attempts` at the rounds really begun.
        if (attempt > 1) {
            std::unique_lock<std::mutex> lock(mutex_);
            if (clock_.waitFor(lock, changed_, timing.attemptPauseMs,
                               [this] { return cancelled_; }))
                break;
        }
        r.attempts = attempt;
        bool usable = true;
        // A find does not end the round, as another output may answer only a later form.
        for (const QString& ask : asks) {
            for (const FoundController& c : link_.findControllers(ask, 1)) merge(r.controllers, c);
            r.inputs = link_.inputDeviceCount();
            r.outputs = link_.outputDeviceCount();
            // No device, or too many: another form would find the same.
            usable = r.inputs > 0 && r.outputs > 0 && r.inputs <= timing.maxDevices &&
                     r.outputs <= timing.maxDevices;
            if (!usable || cancelled()) break;
        }
        if (!r.controllers.empty() || !usable) break;
    }
    // Drops what was found before the cancel, but keeps the attempt and device counts.
    if (cancelled()) r.controllers.clear();
    return r;
}

}  // namespace tovrel::ctl

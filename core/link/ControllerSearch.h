// SPDX-License-Identifier: GPL-3.0-or-later
// Every controller on the MIDI ports, not just the first: each output is asked with each form
// of the identify request (the Zunic is asked differently from the other models), and every port
// that answered is listed once.
#pragma once

#include <QString>
#include <QStringList>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "core/link/midiMethodClass.h"
#include "midi/Clock.h"

namespace tovrel::ctl {

// The models to ask as: the one named, or, with none named, one model for each distinct form of
// the identify request.
QStringList identifyAsks(const QString& model);

struct SearchResult {
    std::vector<FoundController> controllers;  // in the order found; each output once
    int attempts = 0;                          // attempts made
    // The device counts the last attempt read (0 when there were none to ask).
    unsigned inputs = 0, outputs = 0;
};

class ControllerSearch {
public:
    // As many attempts as a detection makes, while nothing answers.
    static constexpr int kAttempts = 10;

    ControllerSearch(midiMethodClass& link, midi::Clock& clock);

    // Asks every output with every form of `asks`, in attempts a detection's pause apart while
    // none answers (at most `attempts`). A port that answered one form is not listed again for
    // another, unless the first answer was no identify reply and this one is. Leaves the link
    // not ready; its inputs stay open.
    SearchResult findAll(const QStringList& asks, int attempts = kAttempts);

    // Ends a running search from any thread, as a search that found nothing; stays in force.
    void cancel();
    bool cancelled() const;

private:
    midiMethodClass& link_;
    midi::Clock& clock_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool cancelled_ = false;
};

}  // namespace tovrel::ctl

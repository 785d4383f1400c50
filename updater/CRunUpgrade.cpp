// SPDX-License-Identifier: GPL-3.0-or-later
#include "updater/CRunUpgrade.h"

CRunUpgrade::CRunUpgrade(tovrel::midi::MidiPorts& ports, tovrel::midi::Clock& clock,
                         tovrel::flash::Limits limits, QObject* parent)
    : QThread(parent), upgrader_(ports, clock, *this, limits) {
    // The reset comes before start(), while no second thread can be using the upgrader. The
    // progress signal it causes reaches nobody, as nothing can be connected yet.
    upgrader_.resetUpgrade();
    start(QThread::NormalPriority);
}

CRunUpgrade::~CRunUpgrade() {
    // A QThread must not be destroyed while it runs, and run() uses the members that go next.
    stop();
}

void CRunUpgrade::run() {
    for (;;) {
        std::shared_ptr<const tovrel::FirmwareImage> image;
        {
            // The lock covers only the queue. It has to be free during the upgrade, because
            // notice() takes the same mutex on this thread.
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return abort_ || !requests_.empty(); });
            // A stop wins over waiting requests, which are then never started.
            if (abort_) return;
            image = std::move(requests_.front());
            requests_.pop_front();
        }
        // A failed upgrade leaves no part-filled bar behind: the bar goes back to its start.
        if (!upgrader_.runUpgrade(std::move(image))) emit progressPositionChanged(0);
    }
}

void CRunUpgrade::resetUpgrade() {
    upgrader_.resetUpgrade();
}

void CRunUpgrade::postRunUpgrade(std::shared_ptr<const tovrel::FirmwareImage> image) {
    {
        std::lock_guard<std::mutex> g(mutex_);
        requests_.push_back(std::move(image));
    }
    wake_.notify_one();
}

void CRunUpgrade::stop() {
    // The order matters: first the running upgrade is told to leave its wait, then the loop is
    // told to end, then the thread is joined. Only after that are the ports closed, when the
    // worker can no longer use them. A second call finds the thread finished and does no harm.
    upgrader_.requestStop();
    {
        std::lock_guard<std::mutex> g(mutex_);
        abort_ = true;
    }
    wake_.notify_one();
    wait();
    upgrader_.closePorts();
}

QString CRunUpgrade::noticeText() const {
    std::lock_guard<std::mutex> g(mutex_);
    return noticeText_;
}

void CRunUpgrade::notice(const std::string& text) {
    const QString copy = QString::fromLatin1(text.data(), int(text.size()));
    {
        std::lock_guard<std::mutex> g(mutex_);
        noticeText_ = copy;
    }
    // Emitted after the lock is released, so a directly connected slot could call noticeText()
    // without deadlock.
    emit noticePosted(copy);
}

void CRunUpgrade::progressPosition(unsigned position) {
    emit progressPositionChanged(int(position));
}

void CRunUpgrade::deviceVersion(const std::string& text) {
    emit deviceVersionChanged(QString::fromLatin1(text.data(), int(text.size())));
}

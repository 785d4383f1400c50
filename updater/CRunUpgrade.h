// SPDX-License-Identifier: GPL-3.0-or-later
// The upgrade worker: a thread of its own that runs one upgrade per request. Requests come in
// under a mutex; everything the worker has to say goes out through its signals, which the
// dialog connects queued, so that only the dialog's thread touches the dialog.
#pragma once

#include <QObject>
#include <QString>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "core/flash/FirmwareImage.h"
#include "core/flash/Upgrader.h"

// The messages between the dialog and the worker, by number, and what carries each here:
//   2024 run one upgrade          CRunUpgrade::postRunUpgrade
//   2025 add a notice             CRunUpgrade::noticePosted (the dialog's own: loadImage)
//   2026 progress range           set by the dialog's loadImage itself
//   2027 progress position        CRunUpgrade::progressPositionChanged
enum SkeldaMessage : int {
    kRunUpgradeMessage = 2024,
    kNoticeMessage = 2025,
    kProgressRangeMessage = 2026,
    kProgressPosMessage = 2027,
};

class CRunUpgrade : public QThread, private tovrel::UpgradeView {
    Q_OBJECT
public:
    // Starts the thread, which then waits for requests.
    CRunUpgrade(tovrel::midi::MidiPorts& ports, tovrel::midi::Clock& clock,
                tovrel::flash::Limits limits = {}, QObject* parent = nullptr);
    ~CRunUpgrade() override;

    int dataLength = 0;  // data bytes of the image the dialog holds

    // On the dialog's thread, while no upgrade runs.
    void resetUpgrade();
    // Asks for one upgrade of `image` (message 2024). The worker keeps its own reference to the
    // image, so a file loaded meanwhile cannot change what it writes. Requests run in order.
    void postRunUpgrade(std::shared_ptr<const tovrel::FirmwareImage> image);
    // Ends a running upgrade at its next wait and the thread with it; closes the ports.
    void stop();

    // The text of the last notice the worker produced.
    QString noticeText() const;

signals:
    // Emitted on the worker's thread, deviceVersionChanged on the MIDI callback's: connect
    // them queued.
    void noticePosted(const QString& text);
    void progressPositionChanged(int position);
    void autoStartChanged(bool enabled);
    void deviceVersionChanged(const QString& text);

protected:
    void run() override;

private:
    void notice(const std::string& text) override;
    void progressPosition(unsigned position) override;
    void autoStartEnabled(bool enabled) override { emit autoStartChanged(enabled); }
    void deviceVersion(const std::string& text) override;
    void post(QEvent* event);  // a report to the dialog

    tovrel::Upgrader upgrader_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    // Guarded by mutex_:
    std::deque<std::shared_ptr<const tovrel::FirmwareImage>> requests_;
    bool abort_ = false;
    QString noticeText_;
};

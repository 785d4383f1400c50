// The upgrade worker: a thread with an event loop of its own that runs one upgrade per message
// 2024 and reports to the dialog with the messages 2025 (notice) and 2027 (progress position).
#pragma once

#include <QEvent>
#include <QObject>
#include <QString>
#include <QThread>
#include <memory>
#include <mutex>

#include "FirmwareImage.h"
#include "Upgrader.h"

// Message numbers between the dialog and the worker, as posted events.
enum SkeldaMessage : int {
    kRunUpgradeMessage = 2024,     // to the worker: run one upgrade
    kNoticeMessage = 2025,         // to the dialog: add a notice
    kProgressRangeMessage = 2026,  // to the dialog: progress range first..second
    kProgressPosMessage = 2027,    // to the dialog: progress position first
};

// A notice carries its own copy of the text.
class NoticeEvent : public QEvent {
public:
    explicit NoticeEvent(QString text) : QEvent(Type(kNoticeMessage)), text(std::move(text)) {}
    const QString text;
};

class ProgressEvent : public QEvent {
public:
    ProgressEvent(SkeldaMessage message, int first, int second = 0)
        : QEvent(Type(message)), first(first), second(second) {}
    const int first, second;
};

// Message 2024; the worker keeps its own reference to the image it writes, so a file loaded
// meanwhile cannot change it.
class RunUpgradeEvent : public QEvent {
public:
    explicit RunUpgradeEvent(std::shared_ptr<const tovrel::FirmwareImage> image)
        : QEvent(Type(kRunUpgradeMessage)), image(std::move(image)) {}
    const std::shared_ptr<const tovrel::FirmwareImage> image;
};

class CRunUpgrade : public QThread, private tovrel::UpgradeView {
    Q_OBJECT
public:
    // Reports go to `dialog` as posted events. Starts the thread.
    CRunUpgrade(tovrel::midi::MidiPorts& ports, tovrel::midi::Clock& clock, QObject* dialog,
                tovrel::flash::Limits limits = {});
    ~CRunUpgrade() override;

    int dataLength = 0;  // data bytes of the image the dialog holds

    // On the dialog's thread, while no upgrade runs.
    void resetUpgrade();
    // Posts message 2024 to the worker's queue.
    void postRunUpgrade(std::shared_ptr<const tovrel::FirmwareImage> image);
    // Ends a running upgrade at its next wait and the thread with it; closes the ports.
    void stop();

    // The text of the last notice the worker produced.
    QString noticeText() const;

signals:
    // Emitted on the worker's and the MIDI callback's threads; connect them queued.
    void autoStartChanged(bool enabled);
    void deviceVersionChanged(const QString& text);

protected:
    void run() override;

private:
    class Receiver;
    void notice(const std::string& text) override;
    void progressPosition(unsigned position) override;
    void autoStartEnabled(bool enabled) override { emit autoStartChanged(enabled); }
    void deviceVersion(const std::string& text) override;
    void post(QEvent* event);  // a report to the dialog

    QObject* dialog_;
    tovrel::Upgrader upgrader_;
    std::unique_ptr<QObject> receiver_;
    mutable std::mutex noticeMutex_;
    QString noticeText_;
};

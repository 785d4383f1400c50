#include "CRunUpgrade.h"

#include <QCoreApplication>

#include "HandOver.h"

// Lives in the worker thread and takes its messages.
class CRunUpgrade::Receiver : public QObject {
public:
    Receiver(tovrel::Upgrader& upgrader, QObject* dialog) : upgrader_(upgrader), dialog_(dialog) {}
    bool event(QEvent* e) override {
        tovrel::takeOver(e);  // posted by postRunUpgrade
        if (e->type() != QEvent::Type(kRunUpgradeMessage)) return QObject::event(e);
        // A failed upgrade leaves no part-filled bar behind: the bar goes back to its start.
        if (!upgrader_.runUpgrade(static_cast<RunUpgradeEvent*>(e)->image) && dialog_) {
            auto* reset = new ProgressEvent(kProgressPosMessage, 0);
            tovrel::handOver(reset);  // to CSkeldaDlg::event
            QCoreApplication::postEvent(dialog_, reset);
        }
        return true;
    }

private:
    tovrel::Upgrader& upgrader_;
    QObject* dialog_;
};

CRunUpgrade::CRunUpgrade(tovrel::midi::MidiPorts& ports, tovrel::midi::Clock& clock,
                         QObject* dialog, tovrel::flash::Limits limits)
    : dialog_(dialog),
      upgrader_(ports, clock, *this, limits),
      receiver_(std::make_unique<Receiver>(upgrader_, dialog)) {
    receiver_->moveToThread(this);
    upgrader_.resetUpgrade();
    start(QThread::NormalPriority);
}

CRunUpgrade::~CRunUpgrade() {
    stop();
}

void CRunUpgrade::run() {
    exec();
    tovrel::handOver(this);  // to stop(), once wait() returns
}

void CRunUpgrade::resetUpgrade() {
    upgrader_.resetUpgrade();
}

void CRunUpgrade::postRunUpgrade(std::shared_ptr<const tovrel::FirmwareImage> image) {
    auto* event = new RunUpgradeEvent(std::move(image));
    tovrel::handOver(event);  // to Receiver::event, through Qt's event queue
    QCoreApplication::postEvent(receiver_.get(), event);
}

void CRunUpgrade::stop() {
    upgrader_.requestStop();
    quit();
    wait();
    tovrel::takeOver(this);
    upgrader_.closePorts();
}

QString CRunUpgrade::noticeText() const {
    std::lock_guard<std::mutex> g(noticeMutex_);
    return noticeText_;
}

void CRunUpgrade::notice(const std::string& text) {
    const QString copy = QString::fromLatin1(text.data(), int(text.size()));
    {
        std::lock_guard<std::mutex> g(noticeMutex_);
        noticeText_ = copy;
    }
    if (dialog_) post(new NoticeEvent(copy));
}

void CRunUpgrade::progressPosition(unsigned position) {
    if (dialog_) post(new ProgressEvent(kProgressPosMessage, int(position)));
}

void CRunUpgrade::post(QEvent* event) {
    tovrel::handOver(event);  // to CSkeldaDlg::event, through Qt's event queue
    QCoreApplication::postEvent(dialog_, event);
}

void CRunUpgrade::deviceVersion(const std::string& text) {
    emit deviceVersionChanged(QString::fromLatin1(text.data(), int(text.size())));
}

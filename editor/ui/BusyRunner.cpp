#include "BusyRunner.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <thread>

namespace tovrel {

void runWithProgress(QWidget* parent, const QString& label, const std::function<void()>& job,
                     const std::function<void()>& cancel, int showAfterMs) {
    QEventLoop loop;
    std::unique_ptr<QProgressDialog> progress;
    QTimer showTimer;
    showTimer.setSingleShot(true);
    QObject::connect(&showTimer, &QTimer::timeout, &loop, [&] {
        progress = std::make_unique<QProgressDialog>(label, QObject::tr("Cancel"), 0, 0, parent);
        progress->setObjectName(kProgressObjectName);
        if (parent) progress->setWindowTitle(parent->window()->windowTitle());
        progress->setWindowModality(Qt::ApplicationModal);
        progress->setAutoClose(false);
        progress->setAutoReset(false);
        progress->setMinimumDuration(0);
        QObject::connect(progress.get(), &QProgressDialog::canceled, &loop, [&] { cancel(); });
        progress->show();
    });
    showTimer.start(showAfterMs);

    std::thread worker([&] {
        job();
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    showTimer.stop();
    progress.reset();
}

}  // namespace tovrel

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
        // Room for the dialog's own spacing: at its smallest size it squeezes the gaps, and
        // the Cancel button would touch the bar.
        progress->setMinimumSize(progress->sizeHint() + QSize(60, 16));
        progress->show();
    });
    showTimer.start(showAfterMs);

    std::thread worker([&] {
        job();
        // By name: the queued call is then built and released inside Qt, and no functor
        // of ours is released on this thread after the loop has run it.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    showTimer.stop();
    progress.reset();
}

}  // namespace tovrel

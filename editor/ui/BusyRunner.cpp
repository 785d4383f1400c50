// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/BusyRunner.h"

#include <QEventLoop>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <thread>

namespace tovrel {

namespace {
// The progress dialog of the toolkit, with the bar kept clear of the Cancel button below it:
// the toolkit's own placing leaves them a few pixels apart at best, and touching where the
// dialog is small.
class BusyDialog : public QProgressDialog {
public:
    static constexpr int kGap = 10;
    using QProgressDialog::QProgressDialog;

protected:
    void resizeEvent(QResizeEvent* e) override {
        QProgressDialog::resizeEvent(e);
        keepClear();
    }
    void showEvent(QShowEvent* e) override {
        QProgressDialog::showEvent(e);
        keepClear();
    }

private:
    void keepClear() {
        auto* bar = findChild<QProgressBar*>();
        auto* cancel = findChild<QPushButton*>();
        if (!bar || !cancel) return;
        const int gap = cancel->geometry().top() - bar->geometry().bottom() - 1;
        if (gap < kGap) bar->move(bar->x(), bar->y() - (kGap - gap));
    }
};
}  // namespace

void runWithProgress(QWidget* parent, const QString& label, const std::function<void()>& job,
                     const std::function<void()>& cancel, int showAfterMs) {
    QEventLoop loop;
    std::unique_ptr<QProgressDialog> progress;
    QTimer showTimer;
    showTimer.setSingleShot(true);
    QObject::connect(&showTimer, &QTimer::timeout, &loop, [&] {
        progress = std::make_unique<BusyDialog>(label, QObject::tr("Cancel"), 0, 0, parent);
        progress->setObjectName(kProgressObjectName);
        if (parent) progress->setWindowTitle(parent->window()->windowTitle());
        progress->setWindowModality(Qt::ApplicationModal);
        progress->setAutoClose(false);
        progress->setAutoReset(false);
        progress->setMinimumDuration(0);
        QObject::connect(progress.get(), &QProgressDialog::canceled, &loop, [&] { cancel(); });
        // Room for the gap below the bar: at its smallest size the dialog squeezes its spacing.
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

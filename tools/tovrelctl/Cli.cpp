// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/tovrelctl/Cli.h"

#include <signal.h>
#include <unistd.h>

#include <QByteArray>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <thread>

#include "common/StopSignals.h"
#include "core/models/ModelDescriptor.h"
#include "core/preset/BackupFile.h"

namespace tovrel::ctl {

// JACK refuses a client whose name an earlier run still holds while it closes (the server
// renames the new one and then fails to reach it), which scripts that run tovrelctl back to back
// would meet: hence the process id.
std::string clientName() {
    return "tovrelctl-" + std::to_string(getpid());
}

__attribute__((format(printf, 2, 3))) int fail(int code, const char* format, ...) {
    std::fprintf(stderr, "tovrelctl: ");
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    return code;
}

const char* c(const QString& s) {
    static QByteArray keep[8];
    static unsigned next = 0;
    QByteArray& slot = keep[next++ % 8];
    slot = s.toUtf8();
    return slot.constData();
}

namespace {
std::mutex gStopMutex;
std::function<void()> gStop;  // stops the running exchange; guarded by gStopMutex
}  // namespace

std::atomic<bool> gInterrupted{false};

void takeStopSignals() {
    const int fd = routeStopSignals({SIGINT, SIGTERM}, false);
    if (fd < 0) return;  // the signals keep their default: end the program
    std::thread([fd] {
        while (const int sig = nextStopSignal(fd)) {
            if (gInterrupted.exchange(true)) _exit(128 + sig);
            std::lock_guard<std::mutex> g(gStopMutex);
            if (gStop) gStop();
        }
    }).detach();
}

StopHook::StopHook(std::function<void()> stop) {
    std::lock_guard<std::mutex> g(gStopMutex);
    gStop = std::move(stop);
    if (gInterrupted) gStop();
}

StopHook::~StopHook() {
    std::lock_guard<std::mutex> g(gStopMutex);
    gStop = nullptr;
}

QString modelText(const std::string& name) {
    for (const models::Descriptor* row : models::all()) {
        const QString text = row->text, given = QString::fromStdString(name);
        if (given.compare(text, Qt::CaseInsensitive) == 0 ||
            given.compare(text.section(' ', 1), Qt::CaseInsensitive) == 0)
            return text;
    }
    return {};
}

Model modelNamed(const QString& text) {
    return models::byText(text.toUtf8().constData())->model;
}

Model fileModel(const Options& o) {
    return o.model.isEmpty() ? models::all().front()->model : modelNamed(o.model);
}

void progress(const char* what, unsigned done, unsigned total) {
    if (!isatty(STDERR_FILENO) || total == 0) return;
    const unsigned width = 40, filled = done * width / total;
    std::fprintf(stderr, "\r%s [%s%s] %3u%%", what, std::string(filled, '#').c_str(),
                 std::string(width - filled, ' ').c_str(), done * 100 / total);
    if (done >= total) std::fputc('\n', stderr);
}

}  // namespace tovrel::ctl

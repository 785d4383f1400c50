// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/StopSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace tovrel {

namespace {

int gPipe[2] = {-1, -1};

extern "C" void onStopSignal(int sig) {
    const char c = char(sig);
    // Only write and _exit are used, as both may be called in a signal handler. If the pipe takes
    // nothing, the program ends at once with the shell's status for the signal: 143 for SIGTERM
    // (15).
    if (write(gPipe[1], &c, 1) < 0) _exit(128 + sig);
}

}  // namespace

int routeStopSignals(std::initializer_list<int> stopSignals, bool once) {
    if (gPipe[0] >= 0) return gPipe[0];
    if (pipe(gPipe) != 0) return -1;
    // Keeps both ends out of programs started with exec.
    fcntl(gPipe[0], F_SETFD, FD_CLOEXEC);
    fcntl(gPipe[1], F_SETFD, FD_CLOEXEC);
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | (once ? SA_RESETHAND : 0);
    for (int sig : stopSignals) sigaction(sig, &action, nullptr);
    return gPipe[0];
}

int nextStopSignal(int fd) {
    char sig = 0;
    return fd >= 0 && read(fd, &sig, 1) == 1 ? sig : 0;
}

}  // namespace tovrel

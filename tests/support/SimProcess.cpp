// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/SimProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "midi/PortsByName.h"

// Runs tovrel-sim as a child process with its input and output on pipes, so that a test can
// command it and read what it prints. The constructor spawns it and reads until the ready text
// shows; say() writes a line, waitForOutput() reads on, and stop(), which the destructor also
// calls, ends it and collects its status. Output is read only in the constructor and in
// waitForOutput(), both adding to output_. The free functions run one-off commands, check the MIDI
// setup and wait for ports.
extern char** environ;

namespace tovrel::testsupport {

std::string programPath(const std::string& name) {
    return std::string(TOVREL_BIN_DIR) + "/" + name;
}

Outcome runCommand(const std::string& command) {
    Outcome r;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) r.output.append(buffer, n);
    const int s = pclose(p);
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return r;
}

bool overAlsa() {
    const char* api = std::getenv("TOVREL_MIDI_API");
    return api && std::string(api) == "alsa";
}

std::string jackProblem() {
    if (overAlsa())
        return access("/dev/snd/seq", R_OK | W_OK) == 0
                   ? std::string()
                   : "no ALSA sequencer for the tests: run them through tools/with-alsa-vm.sh";
    const char* server = std::getenv("JACK_DEFAULT_SERVER");
    // A variable set to an empty text counts as not set.
    if (!server || !*server)
        return "no JACK server for the tests: run them through tools/with-jack.sh (./test.sh does)";
    return {};
}

SimProcess::SimProcess(std::vector<std::string> args) {
    int pipeFds[2], inFds[2];
    // O_CLOEXEC keeps these descriptors out of the child, which gets only the copies made by
    // adddup2 below. Otherwise it would hold the writing end of its own input and never see that
    // input end.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
    if (pipe2(inFds, O_CLOEXEC) != 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return;
    }
    std::string path = programPath("tovrel-sim");
    std::vector<char*> argv;
    // argv points into `path` and `args`, so both must stay unchanged until the spawn has
    // returned.
    argv.push_back(path.data());
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, inFds[0], STDIN_FILENO);
    int rc = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copies of these ends. If this side kept the writing end open, read()
    // would not report the end of output when the child exits.
    close(pipeFds[1]);
    close(inFds[0]);
    outFd_ = pipeFds[0];
    inFd_ = inFds[1];
    if (rc != 0) {
        // No child exists, so stop() must have no process to signal; it still closes the two
        // pipes.
        pid_ = -1;
        return;
    }
    // A limit for a program that never gets there; a busy machine may take long to start one.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ready_ && std::chrono::steady_clock::now() < deadline) {
        pollfd p{outFd_, POLLIN, 0};
        // Waiting in slices of 100 ms lets the loop look at the deadline even when nothing is
        // printed.
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[512];
        ssize_t n = read(outFd_, buf, sizeof buf);
        if (n <= 0) break;
        output_.append(buf, size_t(n));
        // The whole text is searched, since the ready line may arrive split over two reads.
        ready_ = output_.find(" ready on ports ") != std::string::npos;
    }
}

bool SimProcess::say(const std::string& line) {
    if (inFd_ < 0) return false;
    const std::string text = line + "\n";
    return write(inFd_, text.data(), text.size()) == ssize_t(text.size());
}

bool SimProcess::waitForOutput(const std::string& text, int timeoutMs) {
    // Text already in output_ does not count, even if the test has not looked at it yet; it may
    // have come in with an earlier read.
    const std::size_t from = output_.size();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (output_.find(text, from) == std::string::npos) {
        if (outFd_ < 0 || std::chrono::steady_clock::now() >= deadline) return false;
        pollfd p{outFd_, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[512];
        const ssize_t n = read(outFd_, buf, sizeof buf);
        if (n <= 0) return false;
        output_.append(buf, size_t(n));
    }
    return true;
}

SimProcess::~SimProcess() {
    stop();
}

int SimProcess::stop() {
    int status = -1;
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Until it has ended (it closes its ports first); SIGKILL only for one that hangs.
        int ws = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (waitpid(pid_, &ws, WNOHANG) == pid_) {
                // A death by signal is told apart as the shell does it: SIGTERM, 15, gives 143.
                status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (status < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &ws, 0);
        }
        // Forgetting the process makes a second stop() harmless: it signals nothing and returns
        // -1.
        pid_ = -1;
    }
    if (outFd_ >= 0) close(outFd_);
    outFd_ = -1;
    if (inFd_ >= 0) close(inFd_);
    inFd_ = -1;
    return status;
}

std::pair<int, int> findPorts(midi::MidiPorts& ports, const std::string& name, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto i = midi::findInput(ports, name);
        const auto o = midi::findOutput(ports, name);
        const int in = i ? int(*i) : -1, out = o ? int(*o) : -1;
        // At the deadline the pair is returned as it stands, so one number may be found while the
        // other is -1; check both.
        if ((in >= 0 && out >= 0) || std::chrono::steady_clock::now() > deadline) return {in, out};
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace tovrel::testsupport

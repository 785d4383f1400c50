// tovrel-sim: a simulated Tovrel controller on real (virtual) MIDI ports.
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <queue>
#include <string>
#include <thread>

#include "Bootloader.h"
#include "PresetStore.h"
#include "RtMidiPorts.h"
#include "SimController.h"
#include "VersionOption.h"

using namespace tovrel;

namespace {

const char* kUsage =
    "Usage: tovrel-sim [--model quibo|orlek|tesmar|zunic] [--name PORTNAME]\n"
    "                  [--silent] [--delay MS] [--echo]\n"
    "                  [--preset-silent] [--preset-late MS] [--preset-as M] [--preset-short N]\n"
    "Plays a Tovrel controller on a pair of virtual MIDI ports until SIGINT or SIGTERM.\n"
    "  --version    print the version and exit\n"
    "  --model M    the controller to play (default quibo)\n"
    "  --name N     the name of its ports (default \"Tovrel <Model>\")\n"
    "  --silent     answer nothing\n"
    "  --delay MS   answer every message MS milliseconds late\n"
    "  --echo       send back every SysEx message it does not understand (for measurements)\n"
    "  --preset-silent    answer no preset request\n"
    "  --preset-late MS   answer preset requests MS milliseconds late\n"
    "  --preset-as M      answer preset requests with a factory dump of model M\n"
    "  --preset-short N   answer preset requests with their first N bytes and F7\n";

// Sends answers when they fall due, on a thread of its own.
class DelayedSender {
public:
    explicit DelayedSender(midi::RtMidiEndpoint& port) : port_(port), thread_([this] { run(); }) {}
    ~DelayedSender() {
        {
            std::lock_guard<std::mutex> g(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    void post(sim::Bytes bytes, int delayMs) {
        auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
        {
            std::lock_guard<std::mutex> g(mutex_);
            queue_.push(Item{due, seq_++, std::move(bytes)});
        }
        cv_.notify_all();
    }

private:
    struct Item {
        std::chrono::steady_clock::time_point due;
        unsigned long seq;
        sim::Bytes bytes;
        bool operator>(const Item& o) const { return due != o.due ? due > o.due : seq > o.seq; }
    };
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_) {
            if (queue_.empty()) {
                cv_.wait(lock);
            } else if (queue_.top().due > std::chrono::steady_clock::now()) {
                // A copy: a post while we wait may move the queue's items.
                const auto due = queue_.top().due;
                cv_.wait_until(lock, due);
            } else {
                sim::Bytes bytes = queue_.top().bytes;
                queue_.pop();
                lock.unlock();
                port_.send(bytes);
                lock.lock();
            }
        }
    }
    midi::RtMidiEndpoint& port_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue_;
    unsigned long seq_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

bool parseInt(const char* s, int& out) {
    char* end = nullptr;
    long v = std::strtol(s, &end, 10);
    if (!*s || *end || v < 0 || v > 600000) return false;
    out = int(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (printVersionIfAsked(argc, argv, "tovrel-sim")) return 0;
    sim::Model model = sim::Model::Quibo;
    sim::SimFaults faults;
    sim::PresetFaults presetFaults;
    std::string name;
    bool echo = false;
    sim::BootloaderConfig boot;
    std::string bootError;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            std::fputs(sim::kBootloaderUsage, stdout);
            return 0;
        } else if (a == "--model") {
            const char* v = value();
            auto m = v ? sim::modelFromName(v) : std::nullopt;
            if (!m) {
                std::fprintf(stderr, "tovrel-sim: unknown model '%s'\n%s", v ? v : "", kUsage);
                return 2;
            }
            model = *m;
        } else if (a == "--name") {
            const char* v = value();
            if (!v || !*v) {
                std::fputs("tovrel-sim: --name needs a port name\n", stderr);
                return 2;
            }
            name = v;
        } else if (a == "--echo") {
            echo = true;
        } else if (a == "--silent") {
            faults.silent = true;
        } else if (a == "--delay") {
            const char* v = value();
            if (!v || !parseInt(v, faults.replyDelayMs)) {
                std::fputs("tovrel-sim: --delay needs milliseconds (0-600000)\n", stderr);
                return 2;
            }
        } else if (a == "--preset-silent") {
            presetFaults.noAnswer = true;
        } else if (a == "--preset-late" || a == "--preset-short") {
            const char* v = value();
            int n = 0;
            if (!v || !parseInt(v, n)) {
                std::fprintf(stderr, "tovrel-sim: %s needs a number (0-600000)\n", a.c_str());
                return 2;
            }
            if (a == "--preset-late")
                presetFaults.lateMs = n;
            else
                presetFaults.shortAnswer = std::size_t(n);
        } else if (a == "--preset-as") {
            const char* v = value();
            presetFaults.answerAs = v ? sim::modelFromName(v) : std::nullopt;
            if (!presetFaults.answerAs) {
                std::fprintf(stderr, "tovrel-sim: unknown model '%s'\n", v ? v : "");
                return 2;
            }
        } else if (int taken = sim::takeBootloaderOption(argc, argv, i, boot, bootError)) {
            if (taken < 0) {
                std::fprintf(stderr, "tovrel-sim: %s\n", bootError.c_str());
                return 2;
            }
        } else {
            std::fprintf(stderr, "tovrel-sim: unknown option '%s'\n%s", a.c_str(), kUsage);
            return 2;
        }
    }
    if (name.empty()) name = sim::modelInfo(model).portName;

    // SIGINT and SIGTERM are taken by sigwait below; every thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // A controller left in its loader (an interrupted update) answers the loader's discovery and
    // nothing of the identify exchange or the presets.
    sim::SimController controller(model, faults, !boot.startsInLoader);
    if (!boot.startsInLoader) sim::addPresetStore(controller).setFaults(presetFaults);
    auto loader = std::make_unique<sim::Bootloader>(boot);
    const sim::Bootloader& bootloader = *loader;
    controller.addFeature(std::move(loader));
    if (echo) controller.addFeature(std::make_unique<sim::EchoFeature>());
    int status = 0;
    {
        std::unique_ptr<DelayedSender> sender;
        midi::RtMidiEndpoint port(name, [&](sim::Bytes message) {
            for (auto& r : controller.receive(message)) sender->post(std::move(r.bytes), r.delayMs);
        });
        sender = std::make_unique<DelayedSender>(port);
        if (!port.open()) {
            std::fprintf(stderr, "tovrel-sim: cannot open MIDI ports: %s\n", port.error().c_str());
            status = 1;
        } else {
            std::printf("tovrel-sim: %s ready on ports \"%s\" (%s)\n",
                        sim::modelInfo(model).portName, name.c_str(),
                        midi::midiApiName(midi::chooseMidiApi()).c_str());
            std::fflush(stdout);
            int sig = 0;
            sigwait(&stopSignals, &sig);
        }
        // Stop taking messages before the sender goes, so nothing is posted to it after.
        port.stopReceiving();
        sender.reset();
    }
    if (status == 0 && boot.expected) {
        // With an expected image the exit status says whether it arrived whole.
        const sim::BootloaderStatus b = bootloader.status();
        std::printf("tovrel-sim: firmware image %s (%zu of %zu bytes received)\n",
                    b.verified ? "verified" : "NOT verified", b.image.size(),
                    boot.expected->size());
        status = b.verified ? 0 : 3;
    }
    return status;
}

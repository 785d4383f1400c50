// SPDX-License-Identifier: GPL-3.0-or-later
// Soak over JACK: preset write/read cycles against a simulated Quibo (in a child process) whose
// answers are made late, silent, short or of the wrong model now and then, with flashes against
// tovrel-sim processes with the loader's fault knobs in between. Fails (exit status 1, with a
// message) when a preset is lost or corrupted, when a faulty answer or a bad image is reported as
// success, or when a failed transfer does not succeed on its retry. Prints the memory of this
// process after the warm-up and at the end.
//   tools/with-jack.sh NAME build/release/bin/soak_bench [--summary] [CYCLES [FLASHES]]
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/flash/Upgrader.h"
#include "core/link/midiMethodClass.h"
#include "core/preset/PresetLayouts.h"
#include "core/preset/PresetTransfer.h"
#include "midi/Clock.h"
#include "midi/RtMidiEndpoint.h"
#include "midi/RtMidiPorts.h"
#include "sim/PresetStore.h"
#include "tests/support/SimProcess.h"

using namespace tovrel;
using preset::Model;
using preset::Status;
using Bytes = std::vector<std::uint8_t>;

namespace {

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "soak_bench: FAILED: %s\n", what.c_str());
    std::exit(1);
}

// Figures of /proc/self/status in KiB.
struct Memory {
    long hwm = 0, rss = 0, anon = 0;
};
Memory memoryNow() {
    Memory m;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        const std::pair<const char*, long*> keys[] = {
            {"VmHWM:", &m.hwm}, {"VmRSS:", &m.rss}, {"RssAnon:", &m.anon}};
        for (auto [key, target] : keys)
            if (line.rfind(key, 0) == 0) *target = std::atol(line.c_str() + std::strlen(key));
    }
    return m;
}

// The simulated controller on virtual JACK ports. Answers due later are sent by a thread of
// their own, as tovrel-sim does.
class LocalController {
public:
    LocalController()
        : controller_(sim::Model::Quibo),
          store_(sim::addPresetStore(controller_)),
          port_("Tovrel Quibo",
                [this](Bytes m) {
                    for (auto& r : controller_.receive(m)) post(std::move(r.bytes), r.delayMs);
                }),
          sender_([this] { run(); }) {}
    ~LocalController() {
        port_.stopReceiving();
        {
            std::lock_guard<std::mutex> g(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
        sender_.join();
    }
    bool open() { return port_.open(); }
    sim::PresetStore& store() { return store_; }

private:
    void post(Bytes bytes, int delayMs) {
        std::lock_guard<std::mutex> g(mutex_);
        due_.emplace(std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs),
                     std::move(bytes));
        cv_.notify_all();
    }
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_) {
            if (due_.empty()) {
                cv_.wait(lock);
            } else if (due_.begin()->first > std::chrono::steady_clock::now()) {
                cv_.wait_until(lock, due_.begin()->first);
            } else {
                Bytes bytes = std::move(due_.begin()->second);
                due_.erase(due_.begin());
                lock.unlock();
                port_.send(bytes);
                lock.lock();
            }
        }
    }
    sim::SimController controller_;
    sim::PresetStore& store_;
    midi::RtMidiEndpoint port_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::multimap<std::chrono::steady_clock::time_point, Bytes> due_;
    bool stop_ = false;
    std::thread sender_;
};

bool writeAll(int fd, const void* data, std::size_t size) {
    for (auto* p = static_cast<const char*>(data); size > 0;) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n, size -= std::size_t(n);
    }
    return true;
}
bool readAll(int fd, void* data, std::size_t size) {
    for (auto* p = static_cast<char*>(data); size > 0;) {
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n, size -= std::size_t(n);
    }
    return true;
}

// The controller runs in a child process, so that the memory figures are this process's own
// (the simulator keeps every message it receives), while its preset faults can still be switched
// between two requests and its memory read directly. Commands go down a pipe; each is answered.
class ControllerProcess {
public:
    // Forks; call it before any thread is started.
    ControllerProcess() {
        int down[2], up[2];
        if (pipe(down) != 0 || pipe(up) != 0) fail("pipe");
        pid_ = fork();
        if (pid_ < 0) fail("fork");
        if (pid_ == 0) {
            close(down[1]), close(up[0]);
            serve(down[0], up[1]);
            _exit(0);
        }
        close(down[0]), close(up[1]);
        toChild_ = down[1], fromChild_ = up[0];
        int opened = 0;
        if (!readAll(fromChild_, &opened, sizeof opened) || !opened)
            fail("cannot open the simulated controller's ports");
    }
    ~ControllerProcess() {
        close(toChild_);  // the child ends at the end of its commands
        int status = 0;
        waitpid(pid_, &status, 0);
        close(fromChild_);
    }
    void setFaults(const sim::PresetFaults& f) {
        const Command c{kFaults, f.noAnswer, f.lateMs, f.answerAs ? int(*f.answerAs) : -1,
                        int(f.shortAnswer)};
        if (call(c).size() != 1) fail("the controller process did not take its faults");
    }
    Bytes dump(int number) { return call(Command{kDump, number, 0, 0, 0}); }

private:
    enum { kFaults, kDump };
    struct Command {
        int op, a, b, c, d;
    };
    Bytes call(const Command& c) {
        std::uint32_t size = 0;
        if (!writeAll(toChild_, &c, sizeof c) || !readAll(fromChild_, &size, sizeof size))
            fail("the controller process is gone");
        Bytes reply(size);
        if (size > 1024 || !readAll(fromChild_, reply.data(), size))
            fail("the controller process answered badly");
        return reply;
    }
    static void serve(int in, int out) {
        LocalController device;
        const int opened = device.open() ? 1 : 0;
        writeAll(out, &opened, sizeof opened);
        for (Command c{}; readAll(in, &c, sizeof c);) {
            Bytes reply = {1};
            if (c.op == kFaults)
                device.store().setFaults(
                    {c.a != 0, c.b,
                     c.c < 0 ? std::nullopt : std::optional<sim::Model>(sim::Model(c.c)),
                     std::size_t(c.d)});
            else
                reply = device.store().dump(c.a);
            const auto size = std::uint32_t(reply.size());
            if (!writeAll(out, &size, sizeof size) || !writeAll(out, reply.data(), size)) break;
        }
    }
    pid_t pid_ = -1;
    int toChild_ = -1, fromChild_ = -1;
};

// Sendable values for every Quibo row: controllers 0-127 (the transport buttons also the five
// functions, the master encoder also master volume), notes 0-127, channels 1-16 and "--", both
// modes.
void randomQuibo(PresetValues& rows, std::mt19937& rng) {
    auto pick = [&](int n) { return std::uint8_t(rng() % unsigned(n)); };
    auto fill = [&](ControlValue& r, int ccs) {
        r.setType(pick(2)), r.setNote(pick(128)), r.setChannel(pick(17)), r.setMode(pick(2));
        const std::uint8_t cc = pick(ccs);
        r.setCC(ccs == 129 && cc == 128 ? 133 : cc);
    };
    for (ControlValue& r : rows.quiboKnobRows) fill(r, 128);
    for (ControlValue& r : rows.quiboPadRows) fill(r, 128);
    for (ControlValue& r : rows.quiboTransportRows) fill(r, 133);
    fill(rows.quiboSliderRow, 128);
    fill(rows.quiboMasterRow, 129);
}

// The answer holds what was written: the same body bytes, and its rows decode to the same write.
bool holds(const preset::Dump& answer, const Bytes& write, int number) {
    const std::size_t length = write.size();
    if (!std::equal(write.begin() + 10, write.end() - 1, answer.begin() + 10)) return false;
    PresetValues back;
    preset::decodeBody(Model::Quibo, answer, back);
    return preset::presetWrite(Model::Quibo, number, back).message == write &&
           answer[length - 1] == 0xF7;
}

// The preset faults of one cycle: the answers of its first read.
struct CycleFault {
    const char* name;
    int every, phase;  // cycles i with i % every == phase
    bool readFails;    // the read must fail
    sim::PresetFaults faults;
};
const CycleFault kCycleFaults[] = {
    {"silent answer", 50, 7, true, {true, 0, std::nullopt, 0}},
    {"short answer", 50, 22, true, {false, 0, std::nullopt, 40}},
    {"answer of another model", 50, 37, true, {false, 0, sim::Model::Tesmar, 0}},
    {"late answer within the wait", 10, 3, false, {false, 0, std::nullopt, 0}},
};

struct Counts {
    int injected = 0, failedAsDue = 0, recovered = 0, unexpectedFailures = 0;
};

// A loader image of `size` random bytes in a firmware file; returns the file's path.
std::string writeImage(std::size_t size, std::mt19937& rng, int index) {
    Bytes file(size);
    for (auto& b : file) b = std::uint8_t(rng());
    const std::string trailer = std::string("TvBnc", 5) + "100" + std::string(2, '\0') + "Zerix";
    file.insert(file.end(), trailer.begin(), trailer.end());
    const std::string path =
        "/tmp/soak-" + std::to_string(getpid()) + "-" + std::to_string(index) + ".bin";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    return path;
}

class FlashView : public UpgradeView {
public:
    // What the user is told, to check it against the upgrade's result.
    void notice(const std::string& text) override { ok = ok || text == flash::kUpdateOkNotice; }
    void progressPosition(unsigned) override {}
    void autoStartEnabled(bool) override {}
    void deviceVersion(const std::string&) override {}
    bool ok = false;
};

// One flash against a fresh tovrel-sim that expects the image: true when the upgrade reported
// success. Success with an image the simulator did not verify ends the soak.
bool flashOnce(midi::MidiPorts& ports, const std::string& path, std::vector<std::string> knobs) {
    std::vector<std::string> args = {"--model",     "quibo",   "--name", "Tovrel Soak Loader",
                                     "--in-loader", "--image", path};
    args.insert(args.end(), knobs.begin(), knobs.end());
    testsupport::SimProcess sim(args);
    if (!sim.ready()) fail("tovrel-sim did not start: " + sim.output());
    if (testsupport::findPorts(ports, "Tovrel Soak Loader").first < 0)
        fail("the loader's ports did not appear");
    const ImageLoad load = loadImageFile(path);
    if (load.result != ImageLoad::Accepted) fail("the image was not accepted");
    FlashView view;
    midi::SystemClock clock;
    bool reported = false;
    std::thread worker([&] {
        Upgrader upgrader(ports, clock, view);
        reported = upgrader.runUpgrade(load.image);
    });
    worker.join();
    const bool verified = sim.stop() == 0;
    if (reported != view.ok) fail("runUpgrade and the notices disagree");
    if (reported && !verified) fail("a flash reported success with an image not verified");
    return reported;
}

}  // namespace

int main(int argc, char** argv) {
    const bool summary = argc > 1 && std::strcmp(argv[1], "--summary") == 0;
    const int firstNumber = summary ? 2 : 1;
    const int cycles = argc > firstNumber ? std::max(1, std::atoi(argv[firstNumber])) : 1000;
    const int flashes = argc > firstNumber + 1 ? std::max(0, std::atoi(argv[firstNumber + 1])) : 20;
    if (const std::string p = testsupport::jackProblem(); !p.empty()) fail(p);
    const auto t0 = std::chrono::steady_clock::now();
    const Memory initial = memoryNow();  // before any work
    ControllerProcess device;
    // Two clients of the same name: each leaves the other's ports out of its lists.
    midi::RtMidiPorts linkPorts("tovrel-soak"), flashPorts("tovrel-soak");
    if (testsupport::findPorts(linkPorts, "Tovrel Quibo").first < 0) fail("no Quibo ports");
    midi::SystemClock clock;
    midiMethodClass link(linkPorts, clock);
    link.connectDevice("Tovrel Quibo");
    if (link.linkReady() != 1) fail("the Quibo was not detected");
    preset::PresetTransfer transfer(link);

    std::mt19937 rng(20261214);
    std::map<int, Bytes> lastWritten;  // preset number -> last write read back intact
    Counts presetCounts, flashCounts;
    int flashesDone = 0, flashAttempts = 0;
    // Memory after the warm-up (ten cycles and the first flash, when every JACK client of this
    // process is open): from there on it must not grow.
    Memory start{};
    const int flashEvery = flashes > 0 ? std::max(1, cycles / flashes) : 0;

    auto cycle = [&](int i) {
        const int number = i % 4;
        PresetValues rows;
        randomQuibo(rows, rng);
        const preset::EncodedPreset write = preset::presetWrite(Model::Quibo, number, rows);
        if (!write.unsendable.isEmpty())
            fail("unsendable rows made: " + write.unsendable.join(", ").toStdString());
        const CycleFault* fault = nullptr;
        for (const CycleFault& f : kCycleFaults)
            if (i % f.every == f.phase) fault = &f;
        sim::PresetFaults faults = fault ? fault->faults : sim::PresetFaults{};
        if (fault && !fault->readFails) faults.lateMs = 20 + int(rng() % 200);  // wait: 300 ms
        if (fault) ++presetCounts.injected;
        if (transfer.download(Model::Quibo, write.message) != Status::Ok)
            fail("cycle " + std::to_string(i) + ": the write could not be sent");
        for (int attempt = 0; attempt < 3; ++attempt) {
            device.setFaults(attempt == 0 ? faults : sim::PresetFaults{});
            const preset::Fetched got = transfer.upload(Model::Quibo, number);
            const bool due = attempt == 0 && fault && fault->readFails;
            if (got.status == Status::Ok) {
                if (due)
                    fail("cycle " + std::to_string(i) + ": a read with a " + fault->name +
                         " was reported as good");
                if (!holds(got.dump, write.message, number))
                    fail("cycle " + std::to_string(i) + ": preset " + std::to_string(number) +
                         " read back differs from what was written");
                if (attempt > 0) ++presetCounts.recovered;
                lastWritten[number] = write.message;
                return;
            }
            if (due)
                ++presetCounts.failedAsDue;
            else
                ++presetCounts.unexpectedFailures;
        }
        fail("cycle " + std::to_string(i) + ": preset " + std::to_string(number) +
             " could not be read back after 3 attempts");
    };

    // Loader faults by flash; the packet numbers are drawn within the image.
    auto flash = [&](int f) {
        const std::size_t size = 8192 + rng() % 8192;
        const int packets = int((size + 27) / 28);
        const std::string path = writeImage(size, rng, f);
        auto packet = [&] { return std::to_string(rng() % unsigned(packets)); };
        std::vector<std::string> knobs;
        switch (f % 5) {
            case 0:
                knobs = {"--nak-every", std::to_string(5 + rng() % 20)};
                break;
            case 1:
                knobs = {"--drop-ack", packet()};
                break;
            case 2:
                knobs = {"--garble", packet()};
                break;
            case 3:
                knobs = {"--nak-every", "9", "--drop-ack", packet(), "--garble", packet()};
                break;
            default:
                // Late answers: a loader busy past the packet's wait (its ACK and the repeat's
                // come together) and one that erases slowly after the start command.
                knobs = {"--busy-after", packet(),
                         "--busy-ms",    std::to_string(1100 + rng() % 1500),
                         "--start-busy", std::to_string(1000 + rng() % 3000)};
                break;
        }
        const std::vector<std::string> retryKnobs = knobs;
        const bool mustFail = f % 10 == 9;  // the loader falls silent part-way
        if (mustFail) knobs.insert(knobs.end(), {"--silent-from", packet()});
        if (!knobs.empty()) ++flashCounts.injected;
        bool ok = false;
        for (int attempt = 0; attempt < 3 && !ok; ++attempt) {
            ++flashAttempts;
            ok = flashOnce(flashPorts, path, attempt == 0 ? knobs : retryKnobs);
            if (ok && attempt == 0 && mustFail) fail("a flash succeeded past a silent loader");
            if (ok && attempt > 0) ++flashCounts.recovered;
            if (!ok && attempt == 0 && mustFail) ++flashCounts.failedAsDue;
            if (!ok && !(attempt == 0 && mustFail)) ++flashCounts.unexpectedFailures;
        }
        std::remove(path.c_str());
        if (!ok) fail("flash " + std::to_string(f) + " failed three times");
        ++flashesDone;
    };

    // The check itself: a well-formed answer that holds the factory preset in place of the one
    // just written passes as a read, and must be caught as a different preset.
    {
        PresetValues rows;
        randomQuibo(rows, rng);
        const Bytes write = preset::presetWrite(Model::Quibo, 0, rows).message;
        transfer.download(Model::Quibo, write);
        device.setFaults({false, 0, sim::Model::Quibo, 0});
        const preset::Fetched got = transfer.upload(Model::Quibo, 0);
        device.setFaults({});
        if (got.status != Status::Ok || holds(got.dump, write, 0))
            fail("the comparison does not tell the factory preset from the one written");
    }
    for (int i = 0; i < cycles; ++i) {
        cycle(i);
        if (flashEvery && i % flashEvery == 0 && flashesDone < flashes) flash(flashesDone);
        if (i == 9 || (cycles <= 9 && i == cycles - 1)) start = memoryNow();
    }
    while (flashesDone < flashes) flash(flashesDone);
    device.setFaults({});

    // Every preset the controller holds is the last one written, both as stored and as read.
    for (const auto& [number, write] : lastWritten) {
        const Bytes stored = device.dump(number);
        if (stored.size() != write.size() ||
            !holds(preset::dumpFrom(stored.data(), stored.size()), write, number))
            fail("stored preset " + std::to_string(number) + " is not the last one written");
        const preset::Fetched got = transfer.upload(Model::Quibo, number);
        if (got.status != Status::Ok || !holds(got.dump, write, number))
            fail("preset " + std::to_string(number) + " does not read back as last written");
    }
    const Memory end = memoryNow();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const long anonGrowth = end.anon - start.anon;
    const bool grew = anonGrowth > 1024;  // 1 MiB of heap: room for the allocator's own slack

    if (summary) {
        for (auto [key, c] :
             {std::pair{"soak_cycle", presetCounts}, std::pair{"soak_flash", flashCounts}})
            std::printf("%s_faults %d\n%s_failed_due %d\n%s_failed_unasked %d\n%s_recovered %d\n",
                        key, c.injected, key, c.failedAsDue, key, c.unexpectedFailures, key,
                        c.recovered);
        std::printf("soak_cycles %d\nsoak_flashes %d\nsoak_flash_attempts %d\n", cycles,
                    flashesDone, flashAttempts);
        const std::pair<const char*, long Memory::*> figures[] = {
            {"hwm", &Memory::hwm}, {"rss", &Memory::rss}, {"anon", &Memory::anon}};
        for (auto [key, field] : figures)
            std::printf("soak_%s_initial_kib %ld\nsoak_%s_start_kib %ld\nsoak_%s_end_kib %ld\n",
                        key, initial.*field, key, start.*field, key, end.*field);
        std::printf("soak_seconds %.1f\nsoak_ok %d\n", seconds, grew ? 0 : 1);
    } else {
        std::printf("soak over JACK: %.1f s\n", seconds);
        std::printf(
            "  %d preset write/read cycles on presets 0-3: %d with a fault, %d reads "
            "failed as due, %d failed unasked, %d recovered on a retry; every stored "
            "preset is the last one written\n",
            cycles, presetCounts.injected, presetCounts.failedAsDue,
            presetCounts.unexpectedFailures, presetCounts.recovered);
        std::printf(
            "  %d flashes of 8-16 KiB in %d attempts, %d with loader faults: %d failed as "
            "due, %d failed unasked, %d recovered on a retry; every success verified by "
            "tovrel-sim\n",
            flashesDone, flashAttempts, flashCounts.injected, flashCounts.failedAsDue,
            flashCounts.unexpectedFailures, flashCounts.recovered);
        std::printf("  memory of this process (KiB)     initial  after warm-up        end\n");
        std::printf("    peak resident (VmHWM)     %12ld %14ld %10ld\n", initial.hwm, start.hwm,
                    end.hwm);
        std::printf("    resident (VmRSS)          %12ld %14ld %10ld\n", initial.rss, start.rss,
                    end.rss);
        std::printf("    of it anonymous (RssAnon) %12ld %14ld %10ld\n", initial.anon, start.anon,
                    end.anon);
    }
    if (grew) fail("the heap grew by " + std::to_string(anonGrowth) + " KiB over the soak");
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// tovrel-sim: a simulated Tovrel controller on real (virtual) MIDI ports.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/CommandLine.h"
#include "common/StopSignals.h"
#include "common/VersionOption.h"
#include "midi/RawMidiEndpoint.h"
#include "midi/RtMidiEndpoint.h"
#include "midi/RtMidiPorts.h"
#include "midi/Trace.h"
#include "sim/Bootloader.h"
#include "sim/Player.h"
#include "sim/PresetStore.h"
#include "sim/SimController.h"

using namespace tovrel;

namespace {

// Turns the command line into a simulated controller and runs it on one MIDI connection until a
// stop signal. An incoming message goes from the endpoint's thread through the receive callback in
// main to the controller, and its replies are queued on DelayedSender, whose own thread traces and
// sends them. Unless the controller starts in its loader, a second thread reads commands from
// standard input and posts what they produce to the same sender. The threads share the sender, so
// main starts it before the ports open and ends it only after both sources of messages have
// stopped.
const char* kUsage =
    "Usage: tovrel-sim [--model quibo|orlek|tesmar|zunic] [--name PORTNAME]\n"
    "                  [--silent] [--delay MS] [--echo]\n"
    "                  [--preset-silent] [--preset-late MS] [--preset-as M] [--preset-short N]\n"
    "                  [--trace FILE] [--rawmidi DEVICE]\n"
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
    "  --preset-short N   answer preset requests with their first N bytes and F7\n"
    "  --trace FILE       append every MIDI message to FILE, one JSON object per line\n"
    "  --rawmidi DEVICE   be the device behind an ALSA card's raw MIDI port (hw:1,0 of the\n"
    "                     snd-virmidi card, say) instead of opening virtual ports\n"
    "Lines on standard input play the controls, as the active preset assigns them:\n"
    "  move NAME VALUE    turns a knob or moves a fader or slider to VALUE (0-127)\n"
    "  press NAME         presses a pad or button and lets it go (a toggle: on, then off)\n"
    "  preset N           makes stored preset N (counted from 0) the active one\n"
    "  bank NAME          the pad bank or layer that pad names mean: \"Note B\", \"CC A\", cc\n"
    "  controls           lists the controls\n"
    "NAME as the presets name it (E3, \"Knob 2\", \"Pad 2\"), in double quotes with a blank.\n";

// Sends answers when they fall due, on a thread of its own.
class DelayedSender {
public:
    DelayedSender(std::function<int(const sim::Bytes&)> send, std::string portName)
        : send_(std::move(send)), portName_(std::move(portName)), thread_([this] { run(); }) {}
    // The flag is set under the mutex so the worker cannot miss it between testing stop_ and going
    // to sleep. A send already under way is finished before join returns, but messages still
    // queued are dropped, since run() tests stop_ before it looks at the queue.
    ~DelayedSender() {
        {
            std::lock_guard<std::mutex> g(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    // The due time is taken at the call, on the steady clock, so setting the system time does not
    // shift it. The notification matters even when the queue is not empty: a message with delay 0
    // must wake a worker that is sleeping towards a later one.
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
        // Together with std::greater this puts the earliest due item on top of the queue. Items
        // due at the same instant fall back to seq, so numbers 4 and 5 leave in the order they
        // were posted.
        bool operator>(const Item& o) const { return due != o.due ? due > o.due : seq > o.seq; }
    };
    // The lock is held throughout except while a message is being sent. After each wait the loop
    // starts over and looks at stop_ and the top item again, so a spurious wake-up does no harm.
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_) {
            if (queue_.empty()) {
                cv_.wait(lock);
            } else if (queue_.top().due > std::chrono::steady_clock::now()) {
                // A copy: a post while we wait may move the queue's items.
                const auto due = queue_.top().due;
                // Wakes at the due time or at a notification, whichever is first. If a post has
                // put an earlier item on top, the next round picks that one.
                cv_.wait_until(lock, due);
            } else {
                // top() gives only a const reference, so the bytes are copied out before pop()
                // destroys the item.
                sim::Bytes bytes = queue_.top().bytes;
                queue_.pop();
                // Sending may take long. Without the unlock, post() would hold up the MIDI receive
                // callback and the command thread for that time.
                lock.unlock();
                midi::processTrace().message(midi::Direction::Out, portName_, bytes.data(),
                                             bytes.size());
                send_(bytes);
                lock.lock();
            }
        }
    }
    std::function<int(const sim::Bytes&)> send_;
    const std::string portName_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue_;
    unsigned long seq_ = 0;
    bool stop_ = false;
    // Must stay the last member: members are initialised in the order of declaration, and run()
    // uses the mutex, the queue and stop_ as soon as the thread starts.
    std::thread thread_;
};

// Accepts a whole decimal number from 0 to 600000 and leaves `out` as it was otherwise. An empty
// string and trailing text such as "12x" fail; a number too large for long comes back from strtol
// as its limit and fails the range test. The upper bound also keeps the conversion to int exact.
bool parseInt(const char* s, int& out) {
    char* end = nullptr;
    long v = std::strtol(s, &end, 10);
    if (!*s || *end || v < 0 || v > 600000) return false;
    out = int(v);
    return true;
}

QCommandLineOption flag(const char* name) {
    return QCommandLineOption(QString::fromLatin1(name));
}

// The non-empty value name is what makes the Qt parser expect a value after the option; flag()
// leaves it out.
QCommandLineOption valued(const char* name, const char* valueName) {
    return QCommandLineOption(QString::fromLatin1(name), QString(), QString::fromLatin1(valueName));
}

const QCommandLineOption kHelpOption{{QStringLiteral("h"), QStringLiteral("help")}};

// Plays the command lines of standard input until it ends or `stop` is set; each line's outcome
// is printed as one line. Standard input is left alone when it is a terminal this program does
// not have in the foreground.
void playCommands(sim::Player& player, DelayedSender& sender, const std::atomic<bool>& stop) {
    // A background job that reads from its terminal is stopped by SIGTTIN, which would halt the
    // whole simulator. Pipes and files are not terminals and go on to be read.
    if (isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) != getpgrp()) return;
    constexpr std::size_t kLongestLine = 4096;
    std::string pending;
    bool overlong = false;
    while (!stop.load()) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        // The 100 ms limit lets the loop see `stop` while no input comes. With an endless wait the
        // join in main would hang until someone typed a line.
        const int ready = poll(&p, 1, 100);
        // A signal that interrupts poll is not an error: it falls through to the next test, which
        // starts another round just as a time-out does.
        if (ready < 0 && errno != EINTR) return;
        if (ready <= 0) continue;
        char buf[512];
        const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) return;  // the end of the input (or an error): no more commands
        // A read need not end at a line's end. `pending` keeps a partial line for the next read,
        // and one read may hold several lines.
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] != '\n') {
                // Bounds the memory one line can take. A line of 4096 bytes still runs; from byte
                // 4097 on the rest is dropped and the line is marked overlong.
                if (pending.size() < kLongestLine)
                    pending += buf[i];
                else
                    overlong = true;
                continue;
            }
            // An overlong line is reported and not run, because its kept beginning could be a
            // valid command with another meaning.
            const sim::Played played =
                overlong ? sim::Played{{}, "line too long", false} : player.run(pending);
            // Delay 0 still goes through the sender's queue, so commands and replies are sent by
            // one thread and never at the same time.
            for (const sim::Bytes& m : played.messages) sender.post(m, 0);
            if (!played.text.empty()) {
                std::printf("tovrel-sim: %s\n", played.text.c_str());
                // Output to a pipe is buffered in blocks, so a program that drives this one would
                // otherwise wait for the outcome of its command.
                std::fflush(stdout);
            }
            pending.clear();
            overlong = false;
        }
    }
}
const QCommandLineOption kVersionOption = flag("version");
const QCommandLineOption kModel = valued("model", "M");
const QCommandLineOption kName = valued("name", "N");
const QCommandLineOption kSilent = flag("silent");
const QCommandLineOption kDelay = valued("delay", "MS");
const QCommandLineOption kEcho = flag("echo");
const QCommandLineOption kPresetSilent = flag("preset-silent");
const QCommandLineOption kPresetLate = valued("preset-late", "MS");
const QCommandLineOption kPresetAs = valued("preset-as", "M");
const QCommandLineOption kPresetShort = valued("preset-short", "N");
const QCommandLineOption kTrace = valued("trace", "FILE");
const QCommandLineOption kRawMidi = valued("rawmidi", "DEVICE");
// The firmware loader's options; sim::takeBootloaderOption reads their values.
const QCommandLineOption kInLoader = flag("in-loader");
// main walks this table twice, to register the options and to collect their values. --in-loader
// stays outside because it takes no value and is read with isSet.
const QCommandLineOption kLoaderOptions[] = {
    valued("image", "FILE"),    valued("boot-header", "HEX"),    valued("boot-version", "N"),
    valued("nak-every", "K"),   valued("drop-ack", "N"),         valued("garble", "N"),
    valued("silent-from", "N"), valued("discovery-delay", "MS"), valued("busy-after", "N"),
    valued("busy-ms", "MS"),    valued("start-busy", "MS"),
};

// Gives the loader's option `name` with `value` (none: missing) to sim::takeBootloaderOption;
// empty when it took it, else what is wrong.
std::string takeLoaderOption(const QString& name, const QString* value,
                             sim::BootloaderConfig& boot) {
    // Rebuilds the small argument list the loader's parser expects, for example "tovrel-sim",
    // "--nak-every", "3", with `i` at the option. Without a value the list ends after the option,
    // which is how the error for a missing value is obtained.
    std::vector<std::string> words{"tovrel-sim", "--" + localText(name)};
    if (value) words.push_back(localText(*value));
    std::vector<char*> argv;
    // The pointers lead into the strings of `words`, so nothing may be added to `words` from here
    // on.
    for (std::string& w : words) argv.push_back(w.data());
    int i = 1;
    std::string error;
    if (sim::takeBootloaderOption(int(argv.size()), argv.data(), i, boot, error) < 0) return error;
    return {};
}

}  // namespace

// Exit status: 0 for a normal end, 1 when the MIDI ports cannot be opened, 2 for a bad command
// line or a trace file that cannot be written, 3 when an expected firmware image was not verified.
int main(int argc, char** argv) {
    QList<QCommandLineOption> options{
        kHelpOption,   kVersionOption, kModel,    kName,        kSilent,   kDelay, kEcho,
        kPresetSilent, kPresetLate,    kPresetAs, kPresetShort, kInLoader, kTrace, kRawMidi};
    for (const QCommandLineOption& o : kLoaderOptions) options << o;
    CommandLine line(argc, argv, options);
    const QCommandLineParser& parser = line.parser();
    if (line.isSetPlainly(kVersionOption)) {
        printVersion("tovrel-sim");
        return 0;
    }
    sim::Model model = sim::Model::Quibo;
    sim::SimFaults faults;
    sim::PresetFaults presetFaults;
    std::string name;
    const bool echo = parser.isSet(kEcho);
    faults.silent = parser.isSet(kSilent);
    presetFaults.noAnswer = parser.isSet(kPresetSilent);
    sim::BootloaderConfig boot;
    boot.startsInLoader = parser.isSet(kInLoader);

    // Every problem is noted at its argument; the first one in their order is reported (the
    // texts end with their newline).
    const std::string usage = std::string("\n") + kUsage;
    // Returns no newline, unlike the two texts below it: --model adds the usage and --preset-as
    // only a line end.
    auto unknownModel = [](const QString& v) { return "unknown model '" + localText(v) + "'"; };
    const std::string needsPortName = "--name needs a port name\n";
    const std::string needsMilliseconds = "--delay needs milliseconds (0-600000)\n";
    auto needsNumber = [](const QString& option) {
        return localText(option) + " needs a number (0-600000)\n";
    };
    line.noteParseProblems(
        [&](const QString& a) { return "unknown option '" + localText(a) + "'" + usage; },
        [&](const QString& option) -> std::string {
            // Cuts the two leading dashes, "--delay" becoming "delay", to compare with the names
            // the options were declared with.
            const QString n = option.mid(2);
            if (kModel.names().contains(n)) return unknownModel({}) + usage;
            if (kName.names().contains(n)) return needsPortName;
            if (kDelay.names().contains(n)) return needsMilliseconds;
            if (kPresetLate.names().contains(n) || kPresetShort.names().contains(n))
                return needsNumber(option);
            if (kPresetAs.names().contains(n)) return unknownModel({}) + "\n";
            if (kTrace.names().contains(n)) return "--trace needs a file\n";
            if (kRawMidi.names().contains(n)) return "--rawmidi needs a device\n";
            // What is left is an option of the loader. It is tried without a value just for its
            // error text, on a scratch configuration so that `boot` stays untouched.
            sim::BootloaderConfig scratch;
            return takeLoaderOption(n, nullptr, scratch) + "\n";
        });
    const QStringList positional = parser.positionalArguments();
    if (!positional.isEmpty())
        line.note(line.positionalAt(0),
                  "unknown option '" + localText(positional[0]) + "'" + usage);
    line.forEachValue(kModel, [&](const QString& v, int at) {
        const auto m = sim::modelFromName(localText(v));
        if (m)
            model = *m;
        else
            line.note(at, unknownModel(v) + usage);
    });
    line.forEachValue(kName, [&](const QString& v, int at) {
        name = localText(v);
        if (name.empty()) line.note(at, needsPortName);
    });
    line.forEachValue(kDelay, [&](const QString& v, int at) {
        // Writes straight into the fault settings; a bad value leaves the delay unchanged and is
        // noted at its position.
        if (!parseInt(localText(v).c_str(), faults.replyDelayMs)) line.note(at, needsMilliseconds);
    });
    line.forEachValue(kPresetLate, [&](const QString& v, int at) {
        if (!parseInt(localText(v).c_str(), presetFaults.lateMs))
            line.note(at, needsNumber(QStringLiteral("--preset-late")));
    });
    line.forEachValue(kPresetShort, [&](const QString& v, int at) {
        int n = 0;
        if (parseInt(localText(v).c_str(), n))
            presetFaults.shortAnswer = std::size_t(n);
        else
            line.note(at, needsNumber(QStringLiteral("--preset-short")));
    });
    std::string trace;
    line.forEachValue(kTrace, [&](const QString& v, int at) {
        trace = localText(v);
        if (trace.empty()) line.note(at, "--trace needs a file\n");
    });
    std::string rawMidi;
    line.forEachValue(kRawMidi, [&](const QString& v, int at) {
        rawMidi = localText(v);
        if (rawMidi.empty()) line.note(at, "--rawmidi needs a device\n");
    });
    line.forEachValue(kPresetAs, [&](const QString& v, int at) {
        // An unknown name leaves answerAs empty, and the noted problem then ends the program
        // before the presets are set up.
        presetFaults.answerAs = sim::modelFromName(localText(v));
        if (!presetFaults.answerAs) line.note(at, unknownModel(v) + "\n");
    });
    // The loader's options in the order given (--image and --boot-header both set the header).
    struct LoaderValue {
        int at;
        QString name, value;
    };
    std::vector<LoaderValue> loaderValues;
    // This collects the values option by option, not in command-line order. Given "--boot-header X
    // --image F", the image comes first here, as it does in the table; sorting by position puts
    // the header first again, so the image is applied last, as typed.
    for (const QCommandLineOption& o : kLoaderOptions)
        line.forEachValue(o, [&](const QString& v, int at) {
            loaderValues.push_back({at, o.names().constFirst(), v});
        });
    std::sort(loaderValues.begin(), loaderValues.end(),
              [](const LoaderValue& a, const LoaderValue& b) { return a.at < b.at; });
    for (const LoaderValue& v : loaderValues) {
        const std::string error = takeLoaderOption(v.name, &v.value, boot);
        if (!error.empty()) line.note(v.at, error + "\n");
    }
    const int helpAt = line.indexOf(kHelpOption);
    // Help counts only when it stands before the first problem: "--help --bogus" prints the help
    // and returns 0, while "--bogus --help" reports the unknown option and returns 2.
    if (helpAt < line.problemAt() && parser.isSet(kHelpOption)) {
        std::fputs(kUsage, stdout);
        std::fputs(sim::kBootloaderUsage, stdout);
        return 0;
    }
    if (line.hasProblem()) {
        std::fprintf(stderr, "tovrel-sim: %s", line.problem().c_str());
        return 2;
    }
    // Has to wait until all options are read, because the default name depends on the model
    // finally chosen.
    if (name.empty()) name = sim::modelInfo(model).portName;
    if (!trace.empty()) {
        const std::string why = midi::processTrace().open(trace, "tovrel-sim");
        if (!why.empty()) {
            std::fprintf(stderr, "tovrel-sim: cannot write the trace to %s: %s\n", trace.c_str(),
                         why.c_str());
            return 2;
        }
    }

    // SIGINT and SIGTERM end the wait below.
    const int stopSignals = routeStopSignals({SIGINT, SIGTERM}, false);

    // A controller left in its loader (an interrupted update) answers the loader's discovery and
    // nothing of the identify exchange or the presets.
    sim::SimController controller(model, faults, !boot.startsInLoader);
    // Stays null when the controller starts in its loader. The same test later decides whether
    // standard input is read at all.
    sim::PresetStore* store = nullptr;
    if (!boot.startsInLoader) {
        store = &sim::addPresetStore(controller);
        store->setFaults(presetFaults);
    }
    auto loader = std::make_unique<sim::Bootloader>(boot);
    // Taken before the move below, which leaves `loader` empty. The controller then owns the
    // object and lives until main returns, so the status can still be read at the end.
    const sim::Bootloader& bootloader = *loader;
    controller.addFeature(std::move(loader));
    if (echo) controller.addFeature(std::make_unique<sim::EchoFeature>());
    int status = 0;
    {
        // Declared before the ports because the receive callback refers to it, but filled after
        // them because its send function needs them. Both exist before open() is called, so the
        // first message finds a sender.
        std::unique_ptr<DelayedSender> sender;
        const std::string portName = rawMidi.empty() ? name : rawMidi;
        auto receive = [&](sim::Bytes message) {
            midi::processTrace().message(midi::Direction::In, portName, message.data(),
                                         message.size());
            // Replies are queued, not sent here, so a late answer does not hold up the messages
            // that follow it.
            for (auto& r : controller.receive(message)) sender->post(std::move(r.bytes), r.delayMs);
        };
        // Virtual ports of its own, or the far side of a card's raw MIDI device.
        std::unique_ptr<midi::RtMidiEndpoint> virtualPorts;
        std::unique_ptr<midi::RawMidiEndpoint> cardPort;
        if (rawMidi.empty())
            virtualPorts = std::make_unique<midi::RtMidiEndpoint>(name, receive);
        else
            cardPort = std::make_unique<midi::RawMidiEndpoint>(rawMidi, receive);
        sender = std::make_unique<DelayedSender>(
            [&](const sim::Bytes& b) {
                return virtualPorts ? virtualPorts->send(b) : cardPort->send(b);
            },
            portName);
        const bool opened = virtualPorts ? virtualPorts->open() : cardPort->open();
        if (!opened) {
            std::fprintf(stderr, "tovrel-sim: cannot open MIDI ports: %s\n",
                         (virtualPorts ? virtualPorts->error() : cardPort->error()).c_str());
            status = 1;
        } else {
            // Tests wait for " ready on ports ".
            std::printf(
                "tovrel-sim: %s ready on ports \"%s\" (%s)\n", sim::modelInfo(model).portName,
                portName.c_str(),
                virtualPorts ? midi::midiApiName(midi::chooseMidiApi()).c_str() : "ALSA raw MIDI");
            std::fflush(stdout);
            std::atomic<bool> stopPlaying{false};
            std::unique_ptr<sim::Player> player;
            std::thread playing;
            if (store) {
                player = std::make_unique<sim::Player>(*store);
                // The thread works on references to locals of this block, so it must be joined
                // before the block ends.
                playing = std::thread([&] { playCommands(*player, *sender, stopPlaying); });
            }
            while (!nextStopSignal(stopSignals))
                if (stopSignals < 0) pause();  // the signals end the program themselves
            // Set before the join, which then takes about one poll interval at most when the input
            // is idle.
            stopPlaying = true;
            if (playing.joinable()) playing.join();
        }
        // Stop taking messages before the sender goes, so nothing is posted to it after.
        if (virtualPorts) virtualPorts->stopReceiving();
        if (cardPort) cardPort->stopReceiving();
        // Joins the sending thread while the ports still exist. Left to the end of the scope, the
        // ports would be destroyed first, as they were declared later, and a message falling due
        // could be sent through a destroyed one.
        sender.reset();
    }
    // Skipped when the ports failed to open, so status 1 is not replaced by a verdict on an image
    // that could not arrive.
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

// tovrelctl: the main jobs of the editor and the updater from a terminal. Every exchange with
// the controller goes through the editor's link and transfer services and the updater's
// Upgrader; this file only parses commands, reads and writes files and prints.
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/preset/BackupFile.h"
#include "midi/Clock.h"
#include "common/CommandLine.h"
#include "core/link/ControllerSearch.h"
#include "tools/tovrelctl/Doctor.h"
#include "core/link/LinkBytes.h"
#include "tools/tovrelctl/PortSubset.h"
#include "core/preset/PresetLayouts.h"
#include "core/preset/PresetText.h"
#include "core/preset/PresetTransfer.h"
#include "core/models/PresetValues.h"
#include "midi/RtMidiPorts.h"
#include "core/preset/SafetyBackup.h"
#include "midi/Trace.h"
#include "midi/TracingPorts.h"
#include "core/flash/Upgrader.h"
#include "common/VersionOption.h"
#include "core/link/midiMethodClass.h"

using namespace tovrel;
using preset::Model;
using preset::Status;

namespace {

enum Exit {
    Ok = 0,
    Differ = 1,
    Usage = 2,
    NoDevice = 3,
    NoAnswer = 4,
    BadFile = 5,
    TransferFailed = 6,
    Interrupted = 130  // SIGINT or SIGTERM stopped the exchange
};

// The MIDI client's name: "tovrelctl-PID". JACK refuses a client whose name an earlier run still
// holds while it closes (the server renames the new one and then fails to reach it), which
// scripts that run tovrelctl back to back would meet.
std::string clientName() {
    return "tovrelctl-" + std::to_string(getpid());
}

const char* const kOptions =
    "Options:\n"
    "  --model M            quibo, orlek, tesmar or zunic (files carry no model;\n"
    "                       default quibo); with a controller, the model it must be\n"
    "  --preset N           one preset, numbered as the editor's lists number them\n"
    "  --port NAME          talk to the input and the output whose names contain\n"
    "                       NAME instead of looking for the controller on every port\n"
    "  --port-in N --port-out N\n"
    "                       the same with the ports' numbers (from `ports`)\n"
    "  --trace FILE         append every MIDI message and every step of the exchange\n"
    "                       to FILE, one JSON object per line (for a bug report)\n"
    "  --help               this text\n"
    "  --version            print the version and exit\n";

const std::map<std::string, std::string> kHelp = {
    {"",
     "Usage: tovrelctl COMMAND [ARGS] [OPTIONS]\n"
     "Talks to a Tovrel controller over MIDI and reads its backup files.\n"
     "Commands:\n"
     "  ports                    list the MIDI input and output ports\n"
     "  detect                   find the controller and print its model\n"
     "  detect --all             list every controller on the ports\n"
     "  backup FILE              save every preset of the controller to FILE\n"
     "  restore FILE             write the presets of a backup file into the controller\n"
     "  show [FILE]              print presets of the controller or of a backup file\n"
     "  export --json [FILE]     print a preset as JSON\n"
     "  import --json JSON       write a JSON preset into the controller\n"
     "  diff A B                 list the controls in which two presets differ\n"
     "  flash IMAGE              write a firmware image into the controller\n"
     "  doctor [--image IMAGE]   check everything between here and the controller,\n"
     "                           for a bug report\n"
     "`tovrelctl COMMAND --help` tells more.\n"
     "Exit status: 0 ok, 1 presets differ (diff), 2 usage, 3 no device,\n"
     "4 no answer, 5 bad file, 6 transfer failed, 130 interrupted (Ctrl-C or SIGTERM\n"
     "stop the exchange at its next step and close the ports)\n"},
    {"ports",
     "Usage: tovrelctl ports\nNames the MIDI system in use (ALSA or JACK) and lists its input and\n"
     "output ports by number.\n"},
    {"detect",
     "Usage: tovrelctl detect [--all] [--model M] [--port NAME | --port-in N --port-out N]\n"
     "Finds the controller as the editor does and prints its model.\n"
     "  --all                asks every output with each form of the identify request\n"
     "                       (only M's with --model) and lists every controller that\n"
     "                       answers, one a line: model, input port, output port.\n"
     "                       Exit status 0 when at least one answered.\n"},
    {"backup",
     "Usage: tovrelctl backup FILE [--model M] [--port NAME | --port-in N --port-out N]\n"
     "Reads every stored preset and writes them to FILE in the editor's backup\n"
     "layout (300 bytes and one 00 byte per preset). FILE is replaced only once the\n"
     "new one is complete.\n"},
    {"restore",
     "Usage: tovrelctl restore FILE [--preset N] [--model M]\n"
     "                         [--port NAME | --port-in N --port-out N]\n"
     "Writes preset N of the backup FILE (every preset without --preset) into the\n"
     "same preset of the controller, then reads each back to check it arrived.\n"},
    {"show",
     "Usage: tovrelctl show [FILE] [--preset N] [--model M]\n"
     "                      [--port NAME | --port-in N --port-out N]\n"
     "Prints presets as a table of controls and what each sends: those of the backup\n"
     "FILE (read as model M, default quibo), or without FILE those stored in the\n"
     "controller. --preset N prints only preset N.\n"},
    {"export",
     "Usage: tovrelctl export --json [FILE] [--preset N] [--model M]\n"
     "                        [--port NAME | --port-in N --port-out N]\n"
     "Prints one preset as JSON: preset N (default the first) of the backup FILE, or\n"
     "without FILE of the controller. Edit it and give it to `import`.\n"},
    {"import",
     "Usage: tovrelctl import --json JSON [--preset N]\n"
     "                        [--port NAME | --port-in N --port-out N]\n"
     "Writes the preset in the file JSON into preset N of the controller (default\n"
     "the preset the file names). Controls the file leaves out keep what the\n"
     "controller holds. Unknown controls, values out of range and settings the\n"
     "controller cannot store are refused by name and nothing is sent.\n"},
    {"diff",
     "Usage: tovrelctl diff A B [--preset N] [--model M]\n"
     "A and B are backup files or JSON presets. Prints, preset by preset, each\n"
     "control whose message differs. Exit status 0 when none differ, 1 when some do.\n"},
    {"flash",
     "Usage: tovrelctl flash IMAGE [--no-backup] [--port NAME | --port-in N --port-out N]\n"
     "Writes the firmware image file IMAGE into the controller with the updater's\n"
     "protocol. Progress goes to standard error. First, when the controller answers\n"
     "as the editor finds it, every preset is backed up to a dated file in the\n"
     "program's data folder; a failed backup stops the flash (unless you answer yes\n"
     "at the terminal).\n"
     "  --no-backup          flash without backing up the presets first\n"},
    {"doctor",
     "Usage: tovrelctl doctor [--model M] [--image IMAGE]\n"
     "Prints a report to paste into a bug report: the version, the MIDI system, the\n"
     "ports, which ports answer the identify request and as which model (every\n"
     "output asked, as detect --all), the round trip of 20 identify exchanges with\n"
     "the first controller found (of model M with --model), and the problems found\n"
     "with what to do about each. It sends only identify and discovery requests and\n"
     "changes nothing on the controller.\n"
     "  --image IMAGE        also check the firmware image file IMAGE, and ask the\n"
     "                       ports where no controller runs its firmware whether a\n"
     "                       loader answers for the image's device header\n"
     "Exit status: 0 when a controller (of model M) answered all 20 exchanges in time\n"
     "and IMAGE, when given, is valid; otherwise that of the first problem found:\n"
     "3 no MIDI system, no ports or no such controller, 4 no answer or exchanges\n"
     "unanswered, 5 the image is not valid, 130 interrupted.\n"},
};

struct Options {
    std::string command;
    std::vector<std::string> args;
    QString model;  // "Tovrel Zunic", or empty
    int preset = -1;
    int portIn = -1, portOut = -1;
    std::string port;   // --port: a piece of the ports' names
    std::string trace;  // --trace: the file the trace goes to
    bool json = false;
    bool noBackup = false;  // flash: no backup of the presets first
    bool all = false;       // detect: every controller
    std::string image;      // doctor: the image file to check
};

int usage(const std::string& command, const std::string& problem) {
    const std::string& help = kHelp.at(command);
    std::fprintf(stderr, "tovrelctl: %s\n%s", problem.c_str(), help.c_str());
    if (command.empty() || help.find("--") != std::string::npos) std::fputs(kOptions, stderr);
    return Usage;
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

// UTF-8 for printf; a few may be used in one call.
const char* c(const QString& s) {
    static QByteArray keep[8];
    static unsigned next = 0;
    QByteArray& slot = keep[next++ % 8];
    slot = s.toUtf8();
    return slot.constData();
}

// Ctrl-C and SIGTERM reach a thread of their own (through a pipe from the handler), which stops
// the running exchange at its next step; the program then ends the usual way and closes its ports
// (a JACK client that just vanishes leaves the server's bookkeeping behind). A second signal ends
// the program at once.
std::mutex gStopMutex;
std::function<void()> gStop;  // stops the running exchange; guarded by gStopMutex
std::atomic<bool> gInterrupted{false};

int gSignalPipe[2] = {-1, -1};

extern "C" void onStopSignal(int sig) {
    const char c = char(sig);
    if (write(gSignalPipe[1], &c, 1) < 0) _exit(128 + sig);
}

void takeStopSignals() {
    if (pipe(gSignalPipe) != 0) return;  // the signals keep their default: end the program
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::thread([] {
        char sig = 0;
        while (read(gSignalPipe[0], &sig, 1) == 1) {
            if (gInterrupted.exchange(true)) _exit(128 + sig);
            std::lock_guard<std::mutex> g(gStopMutex);
            if (gStop) gStop();
        }
    }).detach();
}

// While it lives, a signal runs `stop`.
class StopHook {
public:
    explicit StopHook(std::function<void()> stop) {
        std::lock_guard<std::mutex> g(gStopMutex);
        gStop = std::move(stop);
        if (gInterrupted) gStop();
    }
    ~StopHook() {
        std::lock_guard<std::mutex> g(gStopMutex);
        gStop = nullptr;
    }
    StopHook(const StopHook&) = delete;
    StopHook& operator=(const StopHook&) = delete;
};

// "zunic" or "Tovrel Zunic" -> "Tovrel Zunic"; empty when no model has that name.
QString modelText(const std::string& name) {
    for (const ModelRow* row : models::all()) {
        const QString text = row->text, given = QString::fromStdString(name);
        if (given.compare(text, Qt::CaseInsensitive) == 0 ||
            given.compare(text.section(' ', 1), Qt::CaseInsensitive) == 0)
            return text;
    }
    return {};
}

Model fileModel(const Options& o) {
    return *preset::loadModel(o.model.isEmpty() ? QString(models::all().front()->text) : o.model);
}

void progress(const char* what, unsigned done, unsigned total) {
    if (!isatty(STDERR_FILENO) || total == 0) return;
    const unsigned width = 40, filled = done * width / total;
    std::fprintf(stderr, "\r%s [%s%s] %3u%%", what, std::string(filled, '#').c_str(),
                 std::string(width - filled, ' ').c_str(), done * 100 / total);
    if (done >= total) std::fputc('\n', stderr);
}

// The ports: all of them, or the two the user named; traced when a trace is open.
struct Ports {
    midi::RtMidiPorts all{clientName()};
    std::unique_ptr<midi::NamedPortPair> subset;
    std::unique_ptr<midi::TracingPorts> traced;
    midi::MidiPorts& use() {
        if (traced) return *traced;
        return subset ? *subset : static_cast<midi::MidiPorts&>(all);
    }
};

// The input and output ports by number, as `ports` lists them.
std::string portList(midi::MidiPorts& p) {
    std::string text = "Inputs:\n";
    for (unsigned i = 0; i < p.inputCount(); ++i)
        text += "  " + std::to_string(i) + "  " + p.inputName(i) + "\n";
    text += "Outputs:\n";
    for (unsigned i = 0; i < p.outputCount(); ++i)
        text += "  " + std::to_string(i) + "  " + p.outputName(i) + "\n";
    return text;
}

// The two ports that --port, or --port-in and --port-out, name.
int chooseNamedPorts(const Options& o, Ports& p) {
    if (!o.port.empty()) {
        const auto in = midi::findInput(p.all, o.port), out = midi::findOutput(p.all, o.port);
        if (!in || !out) {
            const char* missing = !in && !out ? "no input and no output port"
                                  : !in       ? "no input port"
                                              : "no output port";
            std::string list = portList(p.all);
            if (!list.empty() && list.back() == '\n') list.pop_back();
            return fail(NoDevice, "%s has \"%s\" in its name; the ports are:\n%s", missing,
                        o.port.c_str(), list.c_str());
        }
        p.subset = std::make_unique<midi::NamedPortPair>(p.all, p.all.inputName(*in),
                                                         p.all.outputName(*out));
        return Ok;
    }
    if (o.portIn < 0 && o.portOut < 0) return Ok;
    if (unsigned(o.portIn) >= p.all.inputCount())
        return fail(NoDevice, "there is no input port %d (see tovrelctl ports)", o.portIn);
    if (unsigned(o.portOut) >= p.all.outputCount())
        return fail(NoDevice, "there is no output port %d (see tovrelctl ports)", o.portOut);
    p.subset = std::make_unique<ctl::PortSubset>(p.all, unsigned(o.portIn), unsigned(o.portOut));
    return Ok;
}

int choosePorts(const Options& o, Ports& p) {
    if (!p.all.available()) return fail(NoDevice, "no MIDI system could be reached");
    if (!p.all.problem().empty()) return fail(NoDevice, "%s", p.all.problem().c_str());
    if (int e = chooseNamedPorts(o, p)) return e;
    if (midi::processTrace().enabled())
        p.traced = std::make_unique<midi::TracingPorts>(
            p.subset ? *p.subset : static_cast<midi::MidiPorts&>(p.all));
    return Ok;
}

int ports() {
    midi::RtMidiPorts p(clientName());
    if (!p.available()) return fail(NoDevice, "no MIDI system could be reached");
    if (!p.problem().empty()) return fail(NoDevice, "%s", p.problem().c_str());
    std::printf("MIDI system: %s\n", p.systemName().c_str());
    std::fputs(portList(p).c_str(), stdout);
    return Ok;
}

// A controller found as the editor finds it, with its link open.
struct Device {
    Ports ports;
    midi::SystemClock clock;
    std::unique_ptr<midiMethodClass> link;
    std::unique_ptr<preset::PresetTransfer> transfer;
    Model model = Model::Quibo;
    std::unique_ptr<StopHook> stop;  // goes first
};

// The ports, the link and the transfer service, with a signal stopping either.
int openLink(const Options& o, Device& d) {
    if (int e = choosePorts(o, d.ports)) return e;
    d.link = std::make_unique<midiMethodClass>(d.ports.use(), d.clock);
    d.transfer = std::make_unique<preset::PresetTransfer>(*d.link);
    d.stop = std::make_unique<StopHook>([link = d.link.get(), transfer = d.transfer.get()] {
        link->cancelDetection();
        transfer->cancel();
    });
    return Ok;
}

int connect(const Options& o, Device& d) {
    if (int e = openLink(o, d)) return e;
    midiMethodClass& link = *d.link;
    link.connectDevice(o.model.isEmpty() ? QString(models::all().front()->text) : o.model);
    if (gInterrupted) return fail(Interrupted, "interrupted");
    if (link.linkReady() != 1) {
        if (link.inputDeviceCount() == 0 || link.outputDeviceCount() == 0)
            return fail(NoDevice, "no MIDI device found");
        return fail(NoAnswer, "no controller answered");
    }
    const ModelRow* row = models::byCode(link.deviceCode());
    if (!row) return fail(NoDevice, "an unknown device answered (code %d)", link.deviceCode());
    const auto ready =
        preset::readyModel(link.deviceCode(), o.model.isEmpty() ? row->text : o.model);
    if (!ready) return fail(NoDevice, "%s is connected, not %s", row->text, c(o.model));
    d.model = *ready;
    return Ok;
}

int transferError(Status s, int presetItem, const char* doing) {
    if (isatty(STDERR_FILENO)) std::fputc('\n', stderr);
    if (gInterrupted || s == Status::Cancelled) return fail(Interrupted, "interrupted");
    if (s == Status::NoAnswer)
        return fail(NoAnswer, "preset %d: no answer while %s", presetItem, doing);
    return fail(TransferFailed, "preset %d: the message could not be sent while %s", presetItem,
                doing);
}

// Reads preset `presetItem` of the controller into `rows`.
int readDevicePreset(Device& d, int presetItem, PresetValues& rows) {
    const preset::Fetched f =
        d.transfer->request(d.model, presetItem - 1, preset::waitsOf(d.model).backup);
    if (f.status != Status::Ok) return transferError(f.status, presetItem, "reading");
    preset::decodeBody(d.model, f.dump, rows);
    return Ok;
}

// Writes the rows into preset `presetItem` and reads it back: the preset counts as written
// only when what the controller then holds encodes to the same message.
int sendable(const preset::EncodedPreset& write, Model m, int presetItem) {
    if (write.unsendable.isEmpty()) return Ok;
    return fail(BadFile, "preset %d: the %s cannot store what these controls are set to: %s",
                presetItem, c(preset::modelText(m)),
                c(write.unsendable.join(QStringLiteral(", "))));
}

int writeAndCheck(Device& d, int presetItem, const PresetValues& rows) {
    const preset::EncodedPreset write = preset::presetWrite(d.model, presetItem - 1, rows);
    if (int e = sendable(write, d.model, presetItem)) return e;
    const Status s = d.transfer->download(d.model, write.message);
    if (s != Status::Ok) return transferError(s, presetItem, "writing");
    PresetValues back;
    if (int e = readDevicePreset(d, presetItem, back)) return e;
    if (preset::presetWrite(d.model, presetItem - 1, back).message != write.message) {
        midi::traceStep("transfer", [&] {
            return "preset " + std::to_string(presetItem - 1) + " failed: read back different";
        });
        return fail(TransferFailed, "preset %d: the controller holds something else after writing",
                    presetItem);
    }
    midi::traceStep("transfer", [&] {
        return "preset " + std::to_string(presetItem - 1) + " verified: read back equal";
    });
    return Ok;
}

bool writable(Model m, int presetItem) {
    const preset::ModelBytes& mb = preset::modelBytes(m);
    return presetItem - 1 >= mb.firstWrite && presetItem - 1 <= mb.lastWrite;
}

bool readable(Model m, int presetItem) {
    const preset::ModelBytes& mb = preset::modelBytes(m);
    return presetItem - 1 >= mb.firstRead && presetItem - 1 <= mb.lastRead;
}

int presetRangeError(Model m, bool write) {
    const preset::ModelBytes& mb = preset::modelBytes(m);
    const int lo = (write ? mb.firstWrite : mb.firstRead) + 1,
              hi = (write ? mb.lastWrite : mb.lastRead) + 1;
    return fail(Usage, "the %s has presets %d to %d to %s", c(preset::modelText(m)), lo, hi,
                write ? "write" : "read");
}

int detect(const Options& o) {
    Device d;
    if (int e = connect(o, d)) return e;
    std::printf("%s\n", c(preset::modelText(d.model)));
    return Ok;
}

int backup(const Options& o) {
    Device d;
    if (int e = connect(o, d)) return e;
    const auto result = d.transfer->backup(
        d.model, [](int done, int total) { progress("backup", unsigned(done), unsigned(total)); });
    if (result.status != Status::Ok)
        return transferError(result.status, result.failedPreset + 1, "backing up");
    const auto image = preset::backupImage(result.dumps);
    const std::string& file = o.args[0];
    if (!preset::writeBackup(QString::fromStdString(file), image))
        return fail(BadFile, "cannot write %s", file.c_str());
    std::printf("%s: %zu presets (%zu bytes) written to %s\n", c(preset::modelText(d.model)),
                result.dumps.size(), image.size(), file.c_str());
    return Ok;
}

// Preset `presetItem` of a backup file, decoded.
int loadFromFile(const std::string& file, Model m, int presetItem, PresetValues& rows) {
    const int record = presetItem - preset::firstLoadItem(m);
    if (record < 0 || record >= preset::loadRecords(m))
        return fail(Usage, "a %s backup holds presets %d to %d", c(preset::modelText(m)),
                    preset::firstLoadItem(m),
                    preset::firstLoadItem(m) + preset::loadRecords(m) - 1);
    const auto loaded = preset::readRecord(QString::fromStdString(file), m, record);
    if (loaded.error == preset::LoadError::CannotOpen)
        return fail(BadFile, "%s: cannot open", file.c_str());
    if (loaded.error == preset::LoadError::TooShort)
        return fail(BadFile, "%s: too short for preset %d", file.c_str(), presetItem);
    if (loaded.error != preset::LoadError::None)
        return fail(BadFile, "%s: not loaded, because %s", file.c_str(), c(loaded.problem));
    preset::decodeBody(m, loaded.dump, rows);
    return Ok;
}

// The preset numbers of a backup file, or the one asked for.
std::vector<int> filePresets(const Options& o, Model m) {
    if (o.preset >= 0) return {o.preset};
    std::vector<int> all;
    for (int n : preset::backupPresets(m)) all.push_back(n + 1);
    return all;
}

int restore(const Options& o) {
    if (!QFile(QString::fromStdString(o.args[0])).open(QIODevice::ReadOnly))
        return fail(BadFile, "%s: cannot open", o.args[0].c_str());
    if (!o.model.isEmpty()) {
        // The model is known: a file that is no backup of it is refused before anything is sent.
        PresetValues checked;
        const Model m = *preset::loadModel(o.model);
        for (int n : filePresets(o, m))
            if (writable(m, n))
                if (int e = loadFromFile(o.args[0], m, n, checked)) return e;
    }
    Device d;
    if (int e = connect(o, d)) return e;
    // Every record is read and checked before the first is written.
    const std::vector<int> numbers = filePresets(o, d.model);
    std::vector<std::unique_ptr<PresetValues>> presets;
    for (int n : numbers) {
        if (!writable(d.model, n)) return presetRangeError(d.model, true);
        presets.push_back(std::make_unique<PresetValues>());
        if (int e = loadFromFile(o.args[0], d.model, n, *presets.back())) return e;
        if (int e = sendable(preset::presetWrite(d.model, n - 1, *presets.back()), d.model, n))
            return e;
    }
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        progress("restore", unsigned(i), unsigned(numbers.size()));
        if (int e = writeAndCheck(d, numbers[i], *presets[i])) return e;
    }
    progress("restore", unsigned(numbers.size()), unsigned(numbers.size()));
    std::printf("%s: %zu preset%s restored from %s and read back equal\n",
                c(preset::modelText(d.model)), numbers.size(), numbers.size() == 1 ? "" : "s",
                o.args[0].c_str());
    return Ok;
}

int show(const Options& o) {
    if (!o.args.empty()) {
        const Model m = fileModel(o);
        for (int n : filePresets(o, m)) {
            PresetValues rows;
            if (int e = loadFromFile(o.args[0], m, n, rows)) return e;
            std::fputs(c(preset::presetTable(m, n, rows)), stdout);
        }
        return Ok;
    }
    Device d;
    if (int e = connect(o, d)) return e;
    if (o.preset >= 0 && !readable(d.model, o.preset)) return presetRangeError(d.model, false);
    for (int n : filePresets(o, d.model)) {
        PresetValues rows;
        if (int e = readDevicePreset(d, n, rows)) return e;
        std::fputs(c(preset::presetTable(d.model, n, rows)), stdout);
    }
    return Ok;
}

int exportJson(const Options& o) {
    PresetValues rows;
    if (!o.args.empty()) {
        const Model m = fileModel(o);
        const int n = o.preset >= 0 ? o.preset : preset::firstLoadItem(m);
        if (int e = loadFromFile(o.args[0], m, n, rows)) return e;
        std::fputs(preset::exportJson(m, n, rows).constData(), stdout);
        return Ok;
    }
    Device d;
    if (int e = connect(o, d)) return e;
    const int n = o.preset >= 0 ? o.preset : preset::firstLoadItem(d.model);
    if (!readable(d.model, n)) return presetRangeError(d.model, false);
    if (int e = readDevicePreset(d, n, rows)) return e;
    std::fputs(preset::exportJson(d.model, n, rows).constData(), stdout);
    return Ok;
}

bool readFile(const std::string& path, QByteArray& bytes) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return false;
    bytes = f.readAll();
    return true;
}

int reportImport(const std::string& file, const preset::Imported& imported) {
    for (const QString& e : imported.errors) std::fprintf(stderr, "%s: %s\n", file.c_str(), c(e));
    return fail(BadFile, "%s: not a preset this tool can use; nothing was sent", file.c_str());
}

int importJson(const Options& o) {
    QByteArray json;
    if (!readFile(o.args[0], json)) return fail(BadFile, "%s: cannot open", o.args[0].c_str());
    {
        PresetValues scratch;  // check the whole document before touching the controller
        const preset::Imported checked = preset::importJson(json, scratch);
        if (!checked.errors.isEmpty()) return reportImport(o.args[0], checked);
        Options withModel = o;
        withModel.model = preset::modelText(*checked.model);
        if (!o.model.isEmpty() && o.model != withModel.model)
            return fail(BadFile, "%s: the preset is for the %s", o.args[0].c_str(),
                        c(withModel.model));
        Device d;
        if (int e = connect(withModel, d)) return e;
        const int n =
            o.preset >= 0 ? o.preset : checked.presetItem.value_or(preset::firstLoadItem(d.model));
        if (!writable(d.model, n)) return presetRangeError(d.model, true);
        PresetValues rows;
        if (int e = readDevicePreset(d, n, rows)) return e;
        const preset::Imported applied = preset::importJson(json, rows, d.model);
        if (!applied.errors.isEmpty()) return reportImport(o.args[0], applied);
        if (int e = writeAndCheck(d, n, rows)) return e;
        std::printf("%s: preset %d written from %s and read back equal\n",
                    c(preset::modelText(d.model)), n, o.args[0].c_str());
    }
    return Ok;
}

// One side of a diff: the presets of a backup file or the one preset of a JSON file.
struct Side {
    std::string file;
    bool json = false;
    QByteArray bytes;
    std::optional<Model> model;  // JSON files name theirs
    int jsonPreset = -1;
};

int loadSide(Side& s) {
    if (!readFile(s.file, s.bytes)) return fail(BadFile, "%s: cannot open", s.file.c_str());
    s.json = s.bytes.trimmed().startsWith('{');
    if (!s.json) return Ok;
    PresetValues scratch;
    const preset::Imported i = preset::importJson(s.bytes, scratch);
    if (!i.errors.isEmpty()) return reportImport(s.file, i);
    s.model = i.model;
    s.jsonPreset = i.presetItem.value_or(preset::firstLoadItem(*i.model));
    return Ok;
}

int rowsOf(const Side& s, Model m, int n, PresetValues& rows) {
    if (s.json) return preset::importJson(s.bytes, rows, m).errors.isEmpty() ? Ok : BadFile;
    return loadFromFile(s.file, m, n, rows);
}

int diff(const Options& o) {
    Side a, b;
    a.file = o.args[0];
    b.file = o.args[1];
    if (int e = loadSide(a)) return e;
    if (int e = loadSide(b)) return e;
    Model m = fileModel(o);
    for (const Side* s : {&a, &b}) {
        if (!s->model) continue;
        if (!o.model.isEmpty() && *s->model != m)
            return fail(BadFile, "%s holds a %s preset", s->file.c_str(),
                        c(preset::modelText(*s->model)));
        m = *s->model;
    }
    if (a.model && b.model && *a.model != *b.model)
        return fail(BadFile, "%s and %s are presets of different models", a.file.c_str(),
                    b.file.c_str());
    std::vector<std::pair<int, int>> pairs;
    if (a.json || b.json) {
        const int na = a.json ? a.jsonPreset : b.jsonPreset, nb = b.json ? b.jsonPreset : na;
        pairs.emplace_back(o.preset >= 0 && !a.json ? o.preset : na,
                           o.preset >= 0 && !b.json ? o.preset : nb);
    } else {
        for (int n : filePresets(o, m)) pairs.emplace_back(n, n);
    }
    bool differ = false;
    for (const auto& [na, nb] : pairs) {
        PresetValues ra, rb;
        if (int e = rowsOf(a, m, na, ra)) return e;
        if (int e = rowsOf(b, m, nb, rb)) return e;
        const QStringList lines = preset::diffControls(m, ra, rb);
        if (lines.isEmpty()) continue;
        differ = true;
        if (na == nb)
            std::printf("%s, preset %d:\n", c(preset::modelText(m)), na);
        else
            std::printf("%s, preset %d and preset %d:\n", c(preset::modelText(m)), na, nb);
        for (const QString& l : lines) std::printf("  %s\n", c(l));
    }
    return differ ? Differ : Ok;
}

class FlashView : public UpgradeView {
public:
    explicit FlashView(unsigned total) : total_(total) {}
    void notice(const std::string& text) override {
        std::lock_guard<std::mutex> g(mutex_);
        if (barOpen_) std::fputc('\n', stderr);
        barOpen_ = false;
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    void progressPosition(unsigned position) override {
        std::lock_guard<std::mutex> g(mutex_);
        if (position == 0 || position == shown_) return;  // drawn already
        shown_ = position;
        progress("flash", position, total_);
        barOpen_ = isatty(STDERR_FILENO) && position < total_;
    }
    void autoStartEnabled(bool) override {}
    void deviceVersion(const std::string& text) override {
        std::lock_guard<std::mutex> g(mutex_);
        std::fprintf(stderr, "Device version: %s\n", text.c_str());
    }

private:
    std::mutex mutex_;
    unsigned total_, shown_ = 0;
    bool barOpen_ = false;
};

// Backs up every preset of the controller before a flash. Ok also when no controller answers
// the editor's identify exchange (one left in its loader by an interrupted update does not):
// then there is nothing to back up.
int backupBeforeFlash(const Options& o) {
    std::fprintf(stderr, "Backing up the presets first (--no-backup skips this)...\n");
    Device d;
    if (int e = openLink(o, d)) return e;
    // One look for each form of the identify request (the Zunic's differs) is enough: a
    // controller that answers does so at once.
    for (const QString& ask : ctl::identifyAsks(o.model)) {
        d.link->connectDevice(ask, 1);
        if (gInterrupted) return fail(Interrupted, "interrupted");
        if (d.link->linkReady() == 1) break;
    }
    const ModelRow* row = d.link->linkReady() == 1 ? models::byCode(d.link->deviceCode()) : nullptr;
    const auto model = row ? preset::readyModel(row->deviceCode, row->text) : std::nullopt;
    if (!model) {
        std::fprintf(stderr,
                     "No controller answered as the editor finds one: no presets to back up.\n");
        return Ok;
    }
    const auto result = d.transfer->backup(
        *model, [](int done, int total) { progress("backup", unsigned(done), unsigned(total)); });
    if (result.status != Status::Ok)
        return transferError(result.status, result.failedPreset + 1, "backing up");
    const preset::SafetyBackup saved = preset::writeSafetyBackup(*model, result.dumps);
    if (!saved.ok) return fail(BadFile, "backup: %s", c(saved.error));
    std::fprintf(stderr, "%s: %zu presets backed up to %s\n", c(preset::modelText(*model)),
                 result.dumps.size(), c(saved.path));
    return Ok;
}

// After a failed backup: go on only when the user at the terminal says so.
bool flashAnyway() {
    if (!isatty(STDIN_FILENO) || !isatty(STDERR_FILENO)) return false;
    std::fprintf(stderr, "The presets could not be backed up. Flash anyway? [y/N] ");
    char answer[16] = {};
    if (!std::fgets(answer, sizeof answer, stdin)) return false;
    return answer[0] == 'y' || answer[0] == 'Y';
}

int flashImage(const Options& o) {
    const std::string& file = o.args[0];
    const ImageLoad load = loadImageFile(file);
    if (load.result != ImageLoad::Accepted)
        return fail(BadFile, "%s: %s", file.c_str(),
                    load.result == ImageLoad::CannotOpen ? "cannot open"
                                                         : "not a firmware image for this loader");
    std::fprintf(stderr, "Image: %s, %u packets\n", load.description.c_str(),
                 load.image->blockCount);
    if (!o.noBackup) {
        const int e = backupBeforeFlash(o);
        if (e == Interrupted) return e;
        if (e != Ok && !flashAnyway())
            return fail(e,
                        "nothing was flashed, since the presets could not be backed up "
                        "(--no-backup flashes without a backup)");
    }
    Ports p;
    if (int e = choosePorts(o, p)) return e;
    midi::SystemClock clock;
    FlashView view(load.image->blockCount);
    Upgrader::Outcome outcome;
    {
        Upgrader upgrader(p.use(), clock, view);
        StopHook stop([&upgrader] { upgrader.requestStop(); });
        upgrader.runUpgrade(load.image);
        outcome = upgrader.outcome();
    }
    if (gInterrupted) return fail(Interrupted, "interrupted");
    switch (outcome) {
        case Upgrader::Outcome::Flashed:
            std::printf("flash: %u packets written and acknowledged\n", load.image->blockCount);
            return Ok;
        case Upgrader::Outcome::NoMidi:
            return fail(NoDevice, "no controller found: no MIDI device, or too many");
        case Upgrader::Outcome::NoLoader:
            return fail(NoDevice,
                        "no controller answered to this image's device header %s; the image may "
                        "be for another model",
                        flash::headerText(load.image->deviceHeader).c_str());
        case Upgrader::Outcome::NotReached:
            return fail(NoDevice,
                        "the controller's loader answered, but no port to it stayed open");
        case Upgrader::Outcome::NoAnswer:
            return fail(TransferFailed, "the flash failed: the controller stopped answering");
        case Upgrader::Outcome::Refused:
            return fail(TransferFailed, "the flash failed: the controller kept refusing a packet");
        case Upgrader::Outcome::Stopped:
            break;
    }
    return fail(Interrupted, "interrupted");
}

// Every controller that answers, one a line.
int detectAll(const Options& o) {
    Device d;
    if (int e = openLink(o, d)) return e;
    d.stop.reset();  // the search stops the link itself
    ctl::ControllerSearch search(*d.link, d.clock);
    StopHook stop([&search] { search.cancel(); });
    const ctl::SearchResult r = search.findAll(ctl::identifyAsks(o.model));
    if (gInterrupted) return fail(Interrupted, "interrupted");
    for (const FoundController& c : r.controllers) {
        const ModelRow* row = models::byCode(c.deviceCode);
        std::printf("%s  in \"%s\"  out \"%s\"\n", row ? row->text : "(no identify reply)",
                    c.inputName.c_str(), c.outputName.c_str());
    }
    if (!r.controllers.empty()) return Ok;
    if (r.inputs == 0 || r.outputs == 0) return fail(NoDevice, "no MIDI device found");
    return fail(NoAnswer, "no controller answered");
}

int doctor(const Options& o) {
    midi::RtMidiPorts ports(clientName());
    midi::SystemClock clock;
    ctl::Doctor doctor(ports, clock, ctl::midiSystemOf(ports));
    ctl::Findings findings;
    if (isatty(STDERR_FILENO))
        std::fprintf(stderr, "Asking every MIDI output (up to %d attempts a second apart)...\n",
                     ctl::ControllerSearch::kAttempts);
    {
        StopHook stop([&doctor] { doctor.cancel(); });
        findings = doctor.examine(o.model, o.image);
    }
    std::fputs(ctl::reportText(findings).c_str(), stdout);
    switch (ctl::verdictOf(findings)) {
        case ctl::Verdict::Ok:
            return Ok;
        case ctl::Verdict::NoDevice:
            return NoDevice;
        case ctl::Verdict::NoAnswer:
            return NoAnswer;
        case ctl::Verdict::BadFile:
            return BadFile;
        case ctl::Verdict::Interrupted:
            break;
    }
    return Interrupted;
}

// Number of FILE arguments each command takes: {least, most}.
const std::map<std::string, std::pair<std::size_t, std::size_t>> kArgs = {
    {"ports", {0, 0}}, {"detect", {0, 0}}, {"backup", {1, 1}}, {"restore", {1, 1}},
    {"show", {0, 1}},  {"export", {0, 1}}, {"import", {1, 1}}, {"diff", {2, 2}},
    {"flash", {1, 1}}, {"doctor", {0, 0}},
};

bool number(const std::string& v, int lo, int hi, int& out) {
    char* end = nullptr;
    const long n = std::strtol(v.c_str(), &end, 10);
    if (v.empty() || *end || n < lo || n > hi) return false;
    out = int(n);
    return true;
}

// The options. Every command takes every option and reads those it needs; the first argument
// that is no option names the command, the others are its FILE arguments.
const QCommandLineOption kHelpOption{{QStringLiteral("h"), QStringLiteral("help")}};
const QCommandLineOption kVersionOption{QStringLiteral("version")};
const QCommandLineOption kJsonOption{QStringLiteral("json")};
const QCommandLineOption kNoBackupOption{QStringLiteral("no-backup")};
const QCommandLineOption kModelOption{QStringLiteral("model"), QString(), QStringLiteral("M")};
const QCommandLineOption kPresetOption{QStringLiteral("preset"), QString(), QStringLiteral("N")};
const QCommandLineOption kPortInOption{QStringLiteral("port-in"), QString(), QStringLiteral("N")};
const QCommandLineOption kPortOutOption{QStringLiteral("port-out"), QString(), QStringLiteral("N")};
const QCommandLineOption kPortOption{QStringLiteral("port"), QString(), QStringLiteral("NAME")};
const QCommandLineOption kTraceOption{QStringLiteral("trace"), QString(), QStringLiteral("FILE")};
const QCommandLineOption kAllOption{QStringLiteral("all")};
const QCommandLineOption kImageOption{QStringLiteral("image"), QString(), QStringLiteral("IMAGE")};

// The numbers the options take: {option, least, most, where it goes}.
struct NumberOption {
    const QCommandLineOption& option;
    int least, most;
    int Options::*target;
};
const NumberOption kNumberOptions[] = {
    {kPresetOption, 1, 1000, &Options::preset},
    {kPortInOption, 0, 1000, &Options::portIn},
    {kPortOutOption, 0, 1000, &Options::portOut},
};

// Reads the command line into `o`: the exit status when it is all done there (--help,
// --version, a usage error), else -1.
int readCommandLine(int argc, char** argv, Options& o) {
    CommandLine line(argc, argv,
                     {kHelpOption, kVersionOption, kJsonOption, kNoBackupOption, kModelOption,
                      kPresetOption, kPortInOption, kPortOutOption, kPortOption, kTraceOption,
                      kAllOption, kImageOption});
    const QCommandLineParser& parser = line.parser();
    if (line.isSetPlainly(kVersionOption)) {  // before anything else starts
        printVersion("tovrelctl");
        return Ok;
    }
    line.noteParseProblems(
        [](const QString& a) { return "unknown option " + localText(a); },
        [](const QString& option) { return localText(option) + " needs a value"; });
    line.forEachValue(kModelOption, [&](const QString& v, int at) {
        o.model = modelText(localText(v));
        if (o.model.isEmpty()) line.note(at, "unknown model " + localText(v));
    });
    for (const NumberOption& n : kNumberOptions) {
        line.forEachValue(n.option, [&](const QString& v, int at) {
            if (!number(localText(v), n.least, n.most, o.*n.target))
                line.note(at,
                          "bad --" + localText(n.option.names().constLast()) + " " + localText(v));
        });
    }
    line.forEachValue(kPortOption, [&](const QString& v, int at) {
        o.port = localText(v);
        if (o.port.empty()) line.note(at, "--port needs a piece of the ports' names");
    });
    line.forEachValue(kTraceOption, [&](const QString& v, int at) {
        o.trace = localText(v);
        if (o.trace.empty()) line.note(at, "--trace needs a file");
    });
    const QStringList positional = parser.positionalArguments();
    const bool known = !positional.isEmpty() && kHelp.count(localText(positional[0]));
    if (!positional.isEmpty() && !known)
        line.note(line.positionalAt(0), "unknown command " + localText(positional[0]));
    if (line.hasProblem()) {
        // With the help of the command when the command came before the problem.
        const bool commandFirst = known && line.positionalAt(0) < line.problemAt();
        return usage(commandFirst ? localText(positional[0]) : "", line.problem());
    }
    if (!positional.isEmpty()) o.command = localText(positional[0]);
    for (int i = 1; i < positional.size(); ++i) o.args.push_back(localText(positional[i]));
    o.json = parser.isSet(kJsonOption);
    o.noBackup = parser.isSet(kNoBackupOption);
    o.all = parser.isSet(kAllOption);
    o.image = localText(parser.value(kImageOption));
    if (parser.isSet(kHelpOption)) {
        std::fputs(kHelp.at(o.command).c_str(), stdout);
        if (o.command.empty() || kHelp.at(o.command).find("--") != std::string::npos)
            std::fputs(kOptions, stdout);
        return Ok;
    }
    if (o.command.empty()) return usage("", "no command given");
    const auto [least, most] = kArgs.at(o.command);
    if (o.args.size() < least || o.args.size() > most)
        return usage(o.command, "wrong number of arguments");
    if (parser.isSet(kImageOption) && o.image.empty())
        return usage(o.command, "--image needs a file");
    if ((o.portIn < 0) != (o.portOut < 0))
        return usage(o.command, "--port-in and --port-out go together");
    if (!o.port.empty() && o.portIn >= 0)
        return usage(o.command, "--port and --port-in/--port-out exclude each other");
    if ((o.command == "export" || o.command == "import") && !o.json)
        return usage(o.command, o.command + " reads and writes JSON: give --json");
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (int done = readCommandLine(argc, argv, o); done >= 0) return done;
    if (!o.trace.empty()) {
        const std::string why = midi::processTrace().open(o.trace, "tovrelctl");
        if (!why.empty())
            return fail(Usage, "cannot write the trace to %s: %s", o.trace.c_str(), why.c_str());
    }
    takeStopSignals();
    QCoreApplication app(argc, argv);
    if (o.command == "ports") return ports();
    if (o.command == "detect") return o.all ? detectAll(o) : detect(o);
    if (o.command == "doctor") return doctor(o);
    if (o.command == "backup") return backup(o);
    if (o.command == "restore") return restore(o);
    if (o.command == "show") return show(o);
    if (o.command == "export") return exportJson(o);
    if (o.command == "import") return importJson(o);
    if (o.command == "diff") return diff(o);
    return flashImage(o);
}

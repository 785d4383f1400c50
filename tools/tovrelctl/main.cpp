// tovrelctl: the main jobs of the editor and the updater from a terminal. Every exchange with
// the controller goes through the editor's link and transfer services and the updater's
// Upgrader; this file only parses commands and prints.
#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "BackupFile.h"
#include "Clock.h"
#include "LinkBytes.h"
#include "PresetLayouts.h"
#include "PresetTransfer.h"
#include "RowSets.h"
#include "RtMidiPorts.h"
#include "Upgrader.h"
#include "Vocabularies.h"
#include "midiMethodClass.h"

using namespace tovrel;
using preset::Format;

namespace {

enum Exit { Ok = 0, Usage = 2, NoDevice = 3, NoAnswer = 4, BadFile = 5, TransferFailed = 6 };

const char* const kClient = "tovrelctl";

const std::map<std::string, const char*> kHelp = {
    {"",
     "Usage: tovrelctl COMMAND [ARGS] [OPTIONS]\n"
     "Talks to a Tovrel controller over MIDI.\n"
     "Commands:\n"
     "  ports                 list the MIDI input and output ports\n"
     "  detect                find the controller and print its model\n"
     "  backup FILE           save every preset of the controller to FILE\n"
     "  show FILE             print the presets of a backup file as a table\n"
     "  flash IMAGE           write a firmware image into the controller\n"
     "Options: --model quibo|orlek|tesmar|zunic, --help (also after a command)\n"
     "Exit status: 0 ok, 2 usage, 3 no device, 4 no answer, 5 bad file, 6 transfer failed\n"},
    {"ports", "Usage: tovrelctl ports\nLists the MIDI input and output ports by number.\n"},
    {"detect",
     "Usage: tovrelctl detect [--model M]\n"
     "Finds the controller as the editor does and prints its model.\n"},
    {"backup",
     "Usage: tovrelctl backup FILE [--model M]\n"
     "Reads every stored preset and writes them to FILE in the editor's backup\n"
     "layout (300 bytes and one 00 byte per preset). FILE is replaced only once the\n"
     "new one is complete.\n"},
    {"show",
     "Usage: tovrelctl show FILE [--model M] [--preset N]\n"
     "Prints the presets of a backup file (of model M, default quibo) as a table of\n"
     "controls and what each sends. --preset N prints only preset N.\n"},
    {"flash",
     "Usage: tovrelctl flash IMAGE\n"
     "Writes the firmware image file IMAGE into the controller with the updater's\n"
     "protocol. Progress goes to standard error.\n"},
};

int usage(const std::string& command, const std::string& problem) {
    std::fprintf(stderr, "tovrelctl: %s\n%s", problem.c_str(), kHelp.at(command));
    return Usage;
}

// "zunic" or "Tovrel Zunic" -> "Tovrel Zunic"; empty when no model has that name.
QString modelText(const std::string& name) {
    for (const ModelRow& row : kModelRows) {
        const QString text = row.text;
        if (QString::fromStdString(name).compare(text, Qt::CaseInsensitive) == 0 ||
            QString::fromStdString(name).compare(text.section(' ', 1), Qt::CaseInsensitive) == 0)
            return text;
    }
    return {};
}

void progress(const char* what, unsigned done, unsigned total) {
    if (!isatty(STDERR_FILENO) || total == 0) return;
    const unsigned width = 40, filled = done * width / total;
    std::fprintf(stderr, "\r%s [%s%s] %3u%%", what, std::string(filled, '#').c_str(),
                 std::string(width - filled, ' ').c_str(), done * 100 / total);
    if (done >= total) std::fputc('\n', stderr);
}

int ports() {
    midi::RtMidiPorts p(kClient);
    if (!p.available()) {
        std::fprintf(stderr, "tovrelctl: no MIDI system could be reached\n");
        return NoDevice;
    }
    std::printf("Inputs (%s):\n", p.apiName().c_str());
    for (unsigned i = 0; i < p.inputCount(); ++i)
        std::printf("  %u  %s\n", i, p.inputName(i).c_str());
    std::printf("Outputs:\n");
    for (unsigned i = 0; i < p.outputCount(); ++i)
        std::printf("  %u  %s\n", i, p.outputName(i).c_str());
    return Ok;
}

// Detection exactly as the editor makes it; on success the link stays open and `model` holds
// the model that answered.
int detect(midiMethodClass& link, const QString& chosen, preset::Model& model) {
    link.clearCancel();
    link.connectDevice(chosen.isEmpty() ? QString(kModelRows[0].text) : chosen);
    if (link.linkReady() != 1) {
        if (link.inputDeviceCount() == 0 || link.outputDeviceCount() == 0) {
            std::fprintf(stderr, "tovrelctl: no MIDI device found\n");
            return NoDevice;
        }
        std::fprintf(stderr, "tovrelctl: no controller answered\n");
        return NoAnswer;
    }
    const ModelRow* row = modelByCode(link.deviceCode());
    if (!row) {
        std::fprintf(stderr, "tovrelctl: an unknown device answered (code %d)\n",
                     link.deviceCode());
        return NoDevice;
    }
    const auto ready = preset::readyModel(link.deviceCode(), chosen.isEmpty() ? row->text : chosen);
    if (!ready) {
        std::fprintf(stderr, "tovrelctl: %s is connected, not %s\n", row->text,
                     chosen.toUtf8().constData());
        return NoDevice;
    }
    model = *ready;
    return Ok;
}

int backup(midiMethodClass& link, const QString& chosen, const std::string& file) {
    preset::Model model;
    if (int e = detect(link, chosen, model)) return e;
    preset::PresetTransfer transfer(link);
    const auto result = transfer.backup(
        model, [](int done, int total) { progress("backup", unsigned(done), unsigned(total)); });
    if (result.status != preset::Status::Ok) {
        if (isatty(STDERR_FILENO)) std::fputc('\n', stderr);
        const bool silent = result.status == preset::Status::NoAnswer;
        std::fprintf(stderr, "tovrelctl: preset %d: %s\n", result.failedPreset,
                     silent ? "no answer" : "cannot be sent");
        return silent ? NoAnswer : TransferFailed;
    }
    const auto& dumps = result.dumps;
    const auto image = preset::backupImage(dumps);
    if (!preset::writeBackup(QString::fromStdString(file), image)) {
        std::fprintf(stderr, "tovrelctl: cannot write %s\n", file.c_str());
        return BadFile;
    }
    std::printf("%s: %zu presets (%zu bytes) written to %s\n",
                preset::modelText(model).toUtf8().constData(), dumps.size(), image.size(),
                file.c_str());
    return Ok;
}

// What a record's control sends, as table cells.
struct Cells {
    QString type, value, channel, mode;
};

Cells cellsOf(const preset::Record& r) {
    const item& row = *r.row;
    bool note = false, hasMode = false, switchable = false;
    switch (r.format) {
        case Format::QuiboNotePad:
        case Format::TesmarNotePad:
            note = hasMode = true;
            break;
        case Format::CcChMode:
        case Format::QuiboCCPad:
        case Format::TesmarCCPad:
        case Format::QuiboTransport:
            hasMode = true;
            break;
        case Format::TesmarButton:
        case Format::ZunicStripButton:
        case Format::ZunicFunction:
        case Format::ZunicChButton:
            switchable = hasMode = true;
            break;
        default:
            break;
    }
    if (switchable) note = row.getType() == 0;
    Cells c;
    c.type = typeList().value(note ? 0 : 1);
    c.value = note ? noteList().value(row.getNote()) : ccList().value(row.getCC());
    const item& ch = r.channelRow ? *r.channelRow : row;
    c.channel = channelList().value(ch.getChannel());
    c.mode = hasMode ? modeList().value(row.getMode(), QString::number(row.getMode())) : "-";
    return c;
}

int show(const QString& chosen, const std::string& file, int presetNumber) {
    const auto model = preset::loadModel(chosen.isEmpty() ? QString(kModelRows[0].text) : chosen);
    if (!model) return usage("show", "unknown model");
    const int first = preset::firstLoadItem(*model), count = preset::loadRecords(*model);
    int from = 0, to = count;
    if (presetNumber >= 0) {
        if (presetNumber < first || presetNumber >= first + count)
            return usage("show", "--preset must lie between " + std::to_string(first) + " and " +
                                     std::to_string(first + count - 1));
        from = presetNumber - first;
        to = from + 1;
    }
    for (int r = from; r < to; ++r) {
        const auto loaded = preset::readRecord(QString::fromStdString(file), *model, r);
        if (loaded.error != preset::LoadError::None) {
            std::fprintf(stderr, "tovrelctl: %s: %s\n", file.c_str(),
                         loaded.error == preset::LoadError::CannotOpen
                             ? "cannot open"
                             : ("too short for preset " + std::to_string(first + r)).c_str());
            return BadFile;
        }
        RowSets rows;
        preset::decodeBody(*model, loaded.dump, rows);
        std::printf("%s, preset %d\n", preset::modelText(*model).toUtf8().constData(), first + r);
        std::printf("  %-20s %-8s %-24s %-8s %s\n", "Control", "Type", "Sends", "Channel", "Mode");
        for (const auto& rec : preset::layout(*model, rows)) {
            const Cells c = cellsOf(rec);
            std::printf("  %-20s %-8s %-24s %-8s %s\n", rec.name().toUtf8().constData(),
                        c.type.toUtf8().constData(), c.value.simplified().toUtf8().constData(),
                        c.channel.toUtf8().constData(), c.mode.toUtf8().constData());
        }
    }
    return Ok;
}

class FlashView : public UpgradeView {
public:
    explicit FlashView(unsigned total) : total_(total) {}
    void notice(const std::string& text) override {
        std::lock_guard<std::mutex> g(mutex_);
        if (barOpen_) std::fputc('\n', stderr);
        barOpen_ = false;
        std::fprintf(stderr, "%s\n", text.c_str());
        if (text == "Success to find midi in out device!") found = true;
    }
    void progressPosition(unsigned position) override {
        std::lock_guard<std::mutex> g(mutex_);
        if (position == 0) return;
        progress("flash", position, total_);
        barOpen_ = isatty(STDERR_FILENO) && position < total_;
    }
    void autoStartEnabled(bool) override {}
    void deviceVersion(const std::string& text) override {
        std::lock_guard<std::mutex> g(mutex_);
        std::fprintf(stderr, "Device version: %s\n", text.c_str());
    }
    bool found = false;

private:
    std::mutex mutex_;
    unsigned total_;
    bool barOpen_ = false;
};

int flashImage(const std::string& file) {
    const ImageLoad load = loadImageFile(file);
    if (load.result != ImageLoad::Accepted) {
        std::fprintf(stderr, "tovrelctl: %s: %s\n", file.c_str(),
                     load.result == ImageLoad::CannotOpen ? "cannot open"
                                                          : "not a firmware image for this loader");
        return BadFile;
    }
    std::fprintf(stderr, "Image: %s, %u packets\n", load.description.c_str(),
                 load.image->blockCount);
    midi::RtMidiPorts p(kClient);
    midi::SystemClock clock;
    FlashView view(load.image->blockCount);
    bool ok;
    {
        Upgrader upgrader(p, clock, view);
        ok = upgrader.runUpgrade(load.image);
    }
    if (ok) {
        std::printf("flash: %u packets written and acknowledged\n", load.image->blockCount);
        return Ok;
    }
    std::fprintf(stderr, "tovrelctl: %s\n",
                 view.found ? "the flash failed" : "no controller found");
    return view.found ? TransferFailed : NoDevice;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::string command, model;
    std::vector<std::string> args;
    int presetNumber = -1;
    bool help = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            help = true;
        } else if (a == "--model" || a == "--preset") {
            if (i + 1 >= argc) return usage(command, a + " needs a value");
            const std::string v = argv[++i];
            if (a == "--model") {
                model = v;
            } else {
                char* end = nullptr;
                const long n = std::strtol(v.c_str(), &end, 10);
                if (v.empty() || *end || n < 0 || n > 1000)
                    return usage(command, "bad --preset " + v);
                presetNumber = int(n);
            }
        } else if (a.size() > 1 && a[0] == '-') {
            return usage(command, "unknown option " + a);
        } else if (command.empty()) {
            command = a;
            if (!kHelp.count(command)) return usage("", "unknown command " + command);
        } else {
            args.push_back(a);
        }
    }
    if (help) {
        std::fputs(kHelp.at(command), stdout);
        return Ok;
    }
    if (command.empty()) return usage("", "no command given");
    const std::size_t wanted = (command == "ports" || command == "detect") ? 0 : 1;
    if (args.size() != wanted) return usage(command, "wrong number of arguments");
    const QString chosen = model.empty() ? QString() : modelText(model);
    if (!model.empty() && chosen.isEmpty()) return usage(command, "unknown model " + model);

    if (command == "ports") return ports();
    if (command == "show") return show(chosen, args[0], presetNumber);
    if (command == "flash") return flashImage(args[0]);

    midi::RtMidiPorts p(kClient);
    midi::SystemClock clock;
    midiMethodClass link(p, clock);
    if (command == "detect") {
        preset::Model found;
        const int e = detect(link, chosen, found);
        if (e == Ok) std::printf("%s\n", preset::modelText(found).toUtf8().constData());
        return e;
    }
    return backup(link, chosen, args[0]);
}

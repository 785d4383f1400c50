// SPDX-License-Identifier: GPL-3.0-or-later
// tovrelctl end to end: the program runs as its own process, the controller is tovrel-sim on
// the test JACK server.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/Version.h"
#include "core/flash/FirmwareImage.h"
#include "core/flash/FlashProtocol.h"
#include "core/preset/BackupFile.h"
#include "core/preset/PresetTransfer.h"
#include "midi/RtMidiPorts.h"
#include "midi/Trace.h"
#include "tests/support/CaseNames.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempFiles.h"

using namespace tovrel;

namespace {

using testsupport::Outcome;

// Runs tovrelctl with `args`; `prefix` goes before the program (a wrapper such as timeout).
Outcome ctl(const std::string& args, const std::string& prefix = "") {
    return testsupport::runCommand(prefix + testsupport::programPath("tovrelctl") + " " + args);
}

// Runs tovrelctl with `args` and sends it SIGTERM once its input ports appear on the MIDI
// system (it is looking for the controller then).
Outcome ctlStoppedOnceSearching(const std::string& args) {
    Outcome r;
    int out[2];
    if (pipe(out) != 0) return r;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(out[0]);
        close(out[1]);
        execl("/bin/sh", "sh", "-c",
              ("exec " + testsupport::programPath("tovrelctl") + " " + args).c_str(), nullptr);
        _exit(127);
    }
    close(out[1]);
    {
        // The port layer hides the tool set's own clients, so ask the MIDI system itself.
        auto searching = [] {
            std::string ports;
            const char* list = testsupport::overAlsa() ? "cat /proc/asound/seq/clients"
                                                       : "jack_lsp 2>/dev/null";
            if (FILE* p = popen(list, "r")) {
                char buffer[4096];
                std::size_t n;
                while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) ports.append(buffer, n);
                pclose(p);
            }
            return ports.find("tovrelctl") != std::string::npos;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool seen = false;
        while (!(seen = searching()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(seen) << "tovrelctl's ports never appeared";
    }
    kill(pid, SIGTERM);
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) r.output.append(buffer, std::size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string temp(const std::string& name) {
    return testsupport::tempPath(name);
}

// `count` backup records of `model` with an empty body: frame, header and the 00 pad.
std::string records(preset::Model model, int count) {
    std::string out;
    for (int r = 0; r < count; ++r) {
        const preset::Bytes frame =
            preset::presetWriteFrame(model, model == preset::Model::Quibo ? r : r + 1);
        std::string record(frame.begin(), frame.end());
        record.resize(preset::kRecordSize, '\0');
        out += record;
    }
    return out;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

long fileSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in ? long(in.tellg()) : -1;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Changes the controller number of the first control in an exported preset that sends one;
// returns that control's name.
std::string changeFirstCC(std::string& json) {
    const std::regex cc(R"re(\{"control": "([^"]+)"[^}]*"cc": (\d+))re");
    std::smatch m;
    if (!std::regex_search(json, m, cc)) return {};
    const int old = std::stoi(m[2]);
    json.replace(std::size_t(m.position(2)), std::size_t(m.length(2)),
                 std::to_string(old == 74 ? 75 : 74));
    return m[1];
}

// The lines of a trace file, parsed; each must be a JSON object holding only the fields a trace
// may hold.
std::vector<QJsonObject> traceLines(const std::string& path) {
    std::vector<QJsonObject> out;
    const QStringList allowed{"t",      "ms",    "program", "direction", "port",
                              "length", "bytes", "meaning", "step",      "text"};
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) {
        QJsonParseError error{};
        const QJsonDocument d = QJsonDocument::fromJson(QByteArray::fromStdString(l), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << l;
        for (const QString& key : d.object().keys())
            EXPECT_TRUE(allowed.contains(key)) << "a field a trace does not hold: " << l;
        out.push_back(d.object());
    }
    return out;
}

// What one program traced: its messages as "out F0 7E ..." / "in F0 ...", its steps as
// "STEP: TEXT".
struct Traced {
    std::vector<std::string> messages, steps;
    std::vector<std::string> ports;  // of the messages
};
Traced traced(const std::vector<QJsonObject>& lines, const char* program) {
    Traced t;
    for (const QJsonObject& o : lines) {
        if (o["program"].toString() != program) continue;
        if (o.contains("direction")) {
            t.messages.push_back(
                (o["direction"].toString() + " " + o["bytes"].toString()).toStdString());
            t.ports.push_back(o["port"].toString().toStdString());
        } else {
            t.steps.push_back((o["step"].toString() + ": " + o["text"].toString()).toStdString());
        }
    }
    return t;
}

std::string hex(const std::vector<std::uint8_t>& bytes) {
    return midi::hexBytes(bytes.data(), bytes.size());
}

bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

struct ModelCase {
    const char* option;
    preset::Model model;
    const char* text;
    const char* control;  // a piece of a line `show` prints
    int preset;           // one the controller can store
};

class CtlModels : public ::testing::TestWithParam<ModelCase> {};

}  // namespace

// The whole round: detect, back up, show, export and import unchanged (the controller then holds
// what the backup holds), import an edited preset (the diff names exactly the edited control),
// restore the backup (no difference any more).
TEST_P(CtlModels, BackupShowExportImportDiffRestore) {
    ASSERT_EQ(testsupport::jackProblem(), "");
    const ModelCase& c = GetParam();
    const std::string m = std::string(" --model ") + c.option,
                      p = " --preset " + std::to_string(c.preset);
    testsupport::SimProcess sim({"--model", c.option});
    ASSERT_TRUE(sim.ready()) << sim.output();

    Outcome r = ctl(std::string("detect") + m);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, std::string(c.text) + "\n");

    const std::string a = temp(std::string(c.option) + "-a.bin"), b = temp("b.bin"),
                      json = temp("preset.json");
    r = ctl("backup " + a + m);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(fileSize(a), long(preset::backupPresets(c.model).size() * preset::kRecordSize));

    for (const std::string& source : {a + m, std::string("--preset 1") + m}) {
        r = ctl("show " + source);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find(std::string(c.text) + ", preset"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.control), std::string::npos) << r.output;
    }
    const Outcome fromFile = ctl("show " + a + p + m), fromDevice = ctl("show" + p);
    EXPECT_EQ(fromFile.output, fromDevice.output);

    r = ctl("export --json" + p);
    ASSERT_EQ(r.status, 0) << r.output;
    std::string exported = r.output;
    EXPECT_EQ(ctl("export --json " + a + p + m).output, exported) << "file and device agree";
    writeFile(json, exported);
    r = ctl("import --json " + json);
    EXPECT_EQ(r.status, 0) << r.output;
    r = ctl("backup " + b + m);
    ASSERT_EQ(r.status, 0) << r.output;
    r = ctl("diff " + a + " " + b + m);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "");

    const std::string edited = changeFirstCC(exported);
    ASSERT_FALSE(edited.empty()) << exported;
    writeFile(json, exported);
    r = ctl("import --json " + json);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("read back equal"), std::string::npos) << r.output;
    r = ctl("backup " + b + m);
    ASSERT_EQ(r.status, 0) << r.output;
    for (const std::string& other : {b, json}) {
        r = ctl("diff " + a + " " + other + m);
        EXPECT_EQ(r.status, 1) << r.output;
        const auto l = lines(r.output);
        ASSERT_EQ(l.size(), 2u) << r.output;
        EXPECT_EQ(l[0], std::string(c.text) + ", preset " + std::to_string(c.preset) + ":");
        EXPECT_EQ(l[1].rfind("  " + edited + ": sends Control ", 0), 0u) << r.output;
    }

    r = ctl("restore " + a + p + m);
    EXPECT_EQ(r.status, 0) << r.output;
    r = ctl("backup " + b + m);
    ASSERT_EQ(r.status, 0) << r.output;
    r = ctl("diff " + a + " " + b + m);
    EXPECT_EQ(r.status, 0) << r.output;
    r = ctl("restore " + a + m);
    EXPECT_EQ(r.status, 0) << r.output;
    for (const std::string& f : {a, b, json}) std::remove(f.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    AllModels, CtlModels,
    ::testing::Values(ModelCase{"quibo", preset::Model::Quibo, "Tovrel Quibo",
                                "Rev                  Control", 2},
                      ModelCase{"orlek", preset::Model::Orlek, "Tovrel Orlek", "CC Button", 1},
                      ModelCase{"tesmar", preset::Model::Tesmar, "Tovrel Tesmar", "Crossfader", 3},
                      ModelCase{"zunic", preset::Model::Zunic, "Tovrel Zunic", "Crossfader", 3}),
    [](const auto& info) { return std::string(info.param.option); });

TEST(CtlE2e, NamedPortsBypassTheSearch) {
    ASSERT_EQ(testsupport::jackProblem(), "");
    testsupport::SimProcess sim({"--model", "tesmar"});
    ASSERT_TRUE(sim.ready()) << sim.output();
    midi::RtMidiPorts ports("tovrel-ctl-test");
    const auto [in, out] = testsupport::findPorts(ports, "Tovrel Tesmar");
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    const std::string named =
        " --port-in " + std::to_string(in) + " --port-out " + std::to_string(out);
    Outcome r = ctl("detect" + named);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "Tovrel Tesmar\n");
    r = ctl("show --preset 2" + named);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Tovrel Tesmar, preset 2"), std::string::npos) << r.output;
    r = ctl("detect --port-in 99 --port-out " + std::to_string(out));
    EXPECT_EQ(r.status, 3) << r.output;
    EXPECT_NE(r.output.find("there is no input port 99"), std::string::npos) << r.output;
}

// With two controllers on the ports, --port talks to the one whose ports' names hold the text,
// whichever the search would have found first; a name no port has lists the ports there are.
TEST(CtlE2e, PortByNamePicksThatController) {
    ASSERT_EQ(testsupport::jackProblem(), "");
    testsupport::SimProcess keys({"--model", "quibo", "--name", "tvA-Keys"});
    testsupport::SimProcess faders({"--model", "zunic", "--name", "tvB-Faders"});
    ASSERT_TRUE(keys.ready()) << keys.output();
    ASSERT_TRUE(faders.ready()) << faders.output();
    for (const auto& [name, model] : {std::pair<const char*, const char*>{"tvB", "Tovrel Zunic"},
                                      {"tvA-Keys", "Tovrel Quibo"},
                                      {"Faders", "Tovrel Zunic"}}) {
        const Outcome r = ctl(std::string("detect --port ") + name);
        EXPECT_EQ(r.status, 0) << name << "\n" << r.output;
        EXPECT_EQ(r.output, std::string(model) + "\n") << name;
    }
    const Outcome r = ctl("show --preset 2 --port tvB --model zunic");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Tovrel Zunic, preset 2"), std::string::npos) << r.output;

    const Outcome none = ctl("detect --port nonesuch");
    EXPECT_EQ(none.status, 3) << none.output;
    EXPECT_NE(none.output.find("no input and no output port has \"nonesuch\" in its name; the "
                               "ports are:\nInputs:\n"),
              std::string::npos)
        << none.output;
    EXPECT_NE(none.output.find("tvA-Keys"), std::string::npos) << none.output;
    EXPECT_NE(none.output.find("tvB-Faders"), std::string::npos) << none.output;
}

// A backup's trace reads as the exchange: the identify request out and its reply in, then each
// preset request out and its dump in, in that order, with the steps of the detection and the
// transfer; the simulator, tracing into the same file, saw the same. Nothing but MIDI bytes,
// port names and step texts is in it (not the backup file's name).
TEST(CtlE2e, BackupTraceReadsAsTheExchange) {
    ASSERT_EQ(testsupport::jackProblem(), "");
    const std::string trace = temp("backup-trace.jsonl"), file = temp("traced.bin");
    std::remove(trace.c_str());
    testsupport::SimProcess sim({"--model", "quibo", "--trace", trace});
    ASSERT_TRUE(sim.ready()) << sim.output();
    const Outcome r = ctl("backup " + file + " --trace " + trace);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(sim.stop(), 0);

    const std::vector<QJsonObject> lines = traceLines(trace);
    const Traced ctl = traced(lines, "tovrelctl"), simulator = traced(lines, "tovrel-sim");
    // The identify request out and its reply in; on a slow machine a reply that came after
    // its wait is confirmed by asking once more, so every such pair before the first preset
    // request belongs to the detection.
    const std::string identify = "out F0 7E 00 08 02 F7";
    std::vector<std::string> expected;
    ASSERT_GE(ctl.messages.size(), 2u);
    EXPECT_EQ(ctl.messages[0], identify);
    while (expected.size() + 1 < ctl.messages.size() && ctl.messages[expected.size()] == identify) {
        const std::string reply = ctl.messages[expected.size() + 1];
        EXPECT_EQ(reply.rfind("in F0 7E 00 08 02", 0), 0u) << reply;
        EXPECT_EQ(reply.size(), std::string("in ").size() + 15 * 3 - 1) << reply;
        expected.push_back(identify);
        expected.push_back(reply);
    }
    const std::size_t detection = expected.size();
    const std::size_t dumpLength = models::describe(preset::Model::Quibo).writeLength;
    for (int n : preset::backupPresets(preset::Model::Quibo)) {
        const std::size_t at = expected.size();
        expected.push_back("out " + hex(preset::presetRequest(preset::Model::Quibo, n)));
        ASSERT_GT(ctl.messages.size(), at + 1) << "preset " << n;
        const std::string& dump = ctl.messages[at + 1];
        EXPECT_EQ(dump.rfind("in F0", 0), 0u) << dump;
        EXPECT_EQ(dump.size(), std::string("in ").size() + dumpLength * 3 - 1) << dump;
        expected.push_back(dump);
    }
    EXPECT_EQ(ctl.messages, expected);
    for (const std::string& port : ctl.ports)
        EXPECT_NE(port.find("Tovrel Quibo"), std::string::npos) << port;
    // Each message named in the words of the editor's MIDI monitor.
    std::vector<std::string> meanings;
    for (const QJsonObject& o : lines)
        if (o["program"].toString() == "tovrelctl" && o.contains("direction"))
            meanings.push_back(o["meaning"].toString().toStdString());
    ASSERT_GE(meanings.size(), detection + 2);
    EXPECT_EQ(meanings[0], "identify request");
    EXPECT_EQ(meanings[1], "identify reply: Tovrel Quibo");
    EXPECT_EQ(meanings[detection], "request for preset 0 of the Tovrel Quibo");
    EXPECT_EQ(meanings[detection + 1], "dump of preset 0 of the Tovrel Quibo");

    for (const char* step :
         {"detection: attempt: 1 inputs, 1 outputs", "detection: asking every output at once (1)",
          "detection: answer on input 0 pairs with output 0 by name", "detection: output 0 kept",
          "transfer: request for preset 0", "transfer: dump of preset 3 received",
          "transfer: backup complete: 4 presets"})
        EXPECT_TRUE(has(ctl.steps, step)) << step;
    // The simulator's side mirrors it: what tovrelctl sent came in, what it answered went out.
    std::vector<std::string> mirrored;
    for (const std::string& m : expected)
        mirrored.push_back(m[0] == 'o' ? "in" + m.substr(3) : "out" + m.substr(2));
    EXPECT_EQ(simulator.messages, mirrored);
    for (const QJsonObject& o : lines)
        for (const QString& key : o.keys())
            EXPECT_FALSE(o[key].toString().contains(QString::fromStdString(file)));
    std::remove(trace.c_str());
    std::remove(file.c_str());
}

// `ports` names the MIDI system first, and nothing but our own lines reach the terminal: the
// back ends' libraries print nothing of their own, neither when one MIDI system is missing and
// another serves, nor when none answers (then one line of ours says so).
TEST(CtlE2e, PortsNameTheMidiSystemAndOnlyOurWordsReachTheTerminal) {
    ASSERT_EQ(testsupport::jackProblem(), "");
    testsupport::SimProcess sim({"--model", "orlek"});
    ASSERT_TRUE(sim.ready()) << sim.output();
    Outcome r = ctl("ports");
    EXPECT_EQ(r.status, 0) << r.output;
    std::istringstream lines(r.output);
    std::string line;
    std::getline(lines, line);
    EXPECT_TRUE(line == "MIDI system: JACK" || line == "MIDI system: ALSA") << r.output;
    while (std::getline(lines, line))
        EXPECT_TRUE(line == "Inputs:" || line == "Outputs:" || line.rfind("  ", 0) == 0)
            << "a line not of ours: " << line;
    EXPECT_NE(r.output.find("Tovrel Orlek"), std::string::npos) << r.output;

    r = ctl("ports", "env TOVREL_MIDI_API=jack JACK_DEFAULT_SERVER=tovrel-no-such-server ");
    EXPECT_EQ(r.status, 3) << r.output;
    EXPECT_EQ(r.output, "tovrelctl: no JACK server answers\n");

    r = ctl("--version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "tovrelctl " + std::string(kVersion) + "\n" + kLicenceText + "\n");
}

namespace {

struct FlashCase {
    const char* what;
    std::vector<std::string> sim;
    std::string options;
    const char* says;
    bool backedUp;
};

const FlashCase kFlashCases[] = {
    {"a controller", {"--model", "quibo"}, "", "Tovrel Quibo: 4 presets backed up to ", true},
    {"--no-backup", {"--model", "zunic"}, " --no-backup", nullptr, false},
    {"left in its loader, slow to erase and to write",
     {"--model", "tesmar", "--in-loader", "--start-busy", "1500", "--busy-after", "300",
      "--busy-ms", "1300"},
     "",
     "No controller answered as the editor finds one: no presets to back up.",
     false},
};

class CtlFlash : public ::testing::TestWithParam<FlashCase> {};

}  // namespace

// A flash first backs up the presets of a controller that answers as the editor finds one, to a
// dated file in the data folder; a controller left in its loader by an interrupted update (it
// answers only the loader, and is busy erasing and writing now and then) is flashed all the same.
TEST_P(CtlFlash, BacksUpFirstAndIsVerifiedByTheSimulator) {
    const FlashCase& c = GetParam();
    ASSERT_EQ(testsupport::jackProblem(), "");
    std::string image(20000, '\0');
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = char(i * 131 + 7);
    image += std::string("TOVRL107", 8) + std::string(2, '\0') + "Zerix";
    const std::string file = temp("image.bin"), data = temp("data");
    writeFile(file, image);
    std::vector<std::string> args = c.sim;
    args.insert(args.end(), {"--image", file});
    testsupport::SimProcess sim(args);
    ASSERT_TRUE(sim.ready()) << sim.output();
    std::filesystem::remove_all(data);
    const Outcome r = ctl("flash " + file + c.options, "XDG_DATA_HOME='" + data + "' ");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Update OK!"), std::string::npos) << r.output;
    if (c.says) {
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    }
    const std::regex saved(data + "/tovrelctl/backups/Quibo-[0-9]{8}-[0-9]{6}\\.bin");
    std::smatch where;
    EXPECT_EQ(std::regex_search(r.output, where, saved), c.backedUp) << r.output;
    if (c.backedUp) {
        EXPECT_EQ(fileSize(where.str()), long(4 * preset::kRecordSize));
    }
    EXPECT_EQ(sim.stop(), 0) << "the simulator verified the image";
    std::filesystem::remove_all(data);
    std::remove(file.c_str());
}

INSTANTIATE_TEST_SUITE_P(Cases, CtlFlash, ::testing::ValuesIn(kFlashCases),
                         testsupport::namedBy(kFlashCases, &FlashCase::what));

// A flash's trace: the start command, each packet in order with its number and the ACK that
// answered it, and the finish.
TEST(CtlE2e, FlashTraceShowsStartPacketsAcksAndTheFinish) {
    ASSERT_EQ(testsupport::jackProblem(), "");
    std::string bytes(200, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 37 + 1);
    bytes += std::string("TOVRL107", 8) + std::string(2, '\0') + "Zerix";
    const std::string file = temp("traced-image.bin"), trace = temp("flash-trace.jsonl");
    writeFile(file, bytes);
    std::remove(trace.c_str());
    const ImageLoad image = loadImageFile(file);
    ASSERT_EQ(image.result, ImageLoad::Accepted);
    const unsigned n = image.image->blockCount;
    testsupport::SimProcess sim({"--model", "zunic", "--image", file});
    ASSERT_TRUE(sim.ready()) << sim.output();
    const Outcome r = ctl("flash " + file + " --no-backup --trace " + trace);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(sim.stop(), 0) << "the simulator verified the image";

    const Traced t = traced(traceLines(trace), "tovrelctl");
    const std::string ack = "in 90 51 54";
    std::vector<std::string> flashSteps, flashMessages;
    for (const std::string& step : t.steps)
        if (step.rfind("flash: ", 0) == 0) flashSteps.push_back(step.substr(7));
    const std::string start = "out " + hex(flash::startCommand(n));
    const auto from = std::find(t.messages.begin(), t.messages.end(), start);
    ASSERT_NE(from, t.messages.end()) << "no start command";
    flashMessages.assign(from, t.messages.end());

    std::vector<std::string> steps{"start command (" + std::to_string(n) + " packets)"},
        messages{start};
    for (unsigned k = 1; k <= n; ++k) {
        steps.insert(steps.end(),
                     {"ACK", "packet " + std::to_string(k) + " of " + std::to_string(n)});
        messages.insert(messages.end(),
                        {ack, "out " + hex(flash::dataPacket(*image.image, k - 1))});
    }
    steps.insert(steps.end(), {"ACK", "finished: Update OK!"});
    messages.push_back(ack);
    EXPECT_EQ(flashSteps, steps);
    EXPECT_EQ(flashMessages, messages);
    EXPECT_TRUE(has(t.steps, "detection: loader found on output 0"));
    std::remove(trace.c_str());
    std::remove(file.c_str());
}

struct ErrorCase {
    std::string args;
    int status;
    std::string message;
};

void expectErrors(const std::vector<ErrorCase>& cases) {
    for (const ErrorCase& c : cases) {
        const Outcome r = ctl(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
    }
}

namespace {

// Errors found before any controller is needed, and with no controller present. A name in
// braces stands for one of the files the suite writes (CtlErrors::files()).
const ErrorCase kErrorCases[] = {
    {"detect", 3, "no MIDI device found"},
    {"flash {missing}", 5, "cannot open"},
    {"show {missing}", 5, "cannot open"},
    {"restore {missing}", 5, "cannot open"},
    {"show {short}", 5, "too short for preset 2"},
    {"show {short} --preset 2", 5, "too short for preset 2"},
    {"show {short} --preset 9", 2, "a Tovrel Quibo backup holds presets 1 to 4"},
    {"export --json {short} --preset 3", 5, "too short for preset 3"},
    {"show {zeros}", 5,
     "not loaded, because its 311 bytes are not 1 to 4 records of 301 bytes, as a Tovrel "
     "Quibo backup holds"},
    {"show {zunic} --preset 2", 5,
     "not loaded, because Preset 1 in it is not a Tovrel Quibo preset: byte 5 is 25, not the "
     "Tovrel Quibo's model byte 35"},
    {"import --json {missing}", 5, "cannot open"},
    {"import --json {bad json}", 5, "E1: cc 300 is out of range (0 to 171)"},
    {"import --json {short}", 5, "not valid JSON"},
    {"diff {short} {missing}", 5, "cannot open"},
    {"diff {bad json} {short}", 5, "E1: cc 300 is out of range"},
    {"diff {orlek json} {short} --model quibo", 5, "holds a Tovrel Orlek preset"},
    {"export {short}", 2, "give --json"},
    {"backup", 2, "wrong number of arguments"},
    {"detect --port-in 0", 2, "--port-in and --port-out go together"},
    {"detect --port Tovrel --port-in 0 --port-out 0", 2,
     "--port and --port-in/--port-out exclude each other"},
    {"detect --port", 2, "--port needs a value"},
    {"detect --trace /nonexistent/trace.jsonl", 2,
     "cannot write the trace to /nonexistent/trace.jsonl: No such file or directory"},
    {"detect --model nonesuch", 2, "unknown model nonesuch"},
    {"show --preset 0", 2, "bad --preset 0"},
    {"frobnicate", 2, "unknown command frobnicate"},
    // The first problem in the order of the arguments, named as typed, with the help of
    // the command when the command came first.
    {"detect --bogus --model nonesuch", 2, "unknown option --bogus\nUsage: tovrelctl detect"},
    {"--model nonesuch detect --bogus", 2, "unknown model nonesuch\nUsage: tovrelctl COMMAND"},
    {"-x detect", 2, "unknown option -x\nUsage: tovrelctl COMMAND"},
    {"show --preset", 2, "--preset needs a value\nUsage: tovrelctl show"},
    {"show --preset=0", 2, "bad --preset 0"},
    {"detect --json=yes", 2, "unknown option --json=yes"},
    {"show -- file.bin", 2, "unknown option --"},
    {"frobnicate --bogus", 2, "unknown command frobnicate\nUsage: tovrelctl COMMAND"},
    {"--help --bogus", 2, "unknown option --bogus"},
    {"doctor extra", 2, "wrong number of arguments"},
    {"doctor --image=", 2, "--image needs a file"},
};

class CtlErrors : public ::testing::TestWithParam<ErrorCase> {
public:
    // The files the cases name, by the name in braces that stands for each.
    static const std::vector<std::pair<std::string, std::string>>& files() {
        static const std::vector<std::pair<std::string, std::string>> all = {
            {"{short}", temp("short.bin")},   {"{missing}", temp("missing.bin")},
            {"{bad json}", temp("bad.json")}, {"{orlek json}", temp("orlek.json")},
            {"{zeros}", temp("zeros.bin")},   {"{zunic}", temp("zunic.bin")}};
        return all;
    }
    static std::string file(const std::string& name) {
        for (const auto& [braced, path] : files())
            if (braced == name) return path;
        return {};
    }
    static void SetUpTestSuite() {
        writeFile(file("{short}"), records(preset::Model::Quibo, 1));
        writeFile(file("{zeros}"), std::string(preset::kRecordSize + 10, '\0'));
        writeFile(file("{zunic}"), records(preset::Model::Zunic, 4));
        writeFile(file("{bad json}"),
                  R"({"model": "Tovrel Quibo", "controls": [{"control": "E1", "cc": 300}]})");
        writeFile(file("{orlek json}"), R"({"model": "Tovrel Orlek", "controls": []})");
    }
    static void TearDownTestSuite() {
        for (const auto& [braced, path] : files()) std::remove(path.c_str());
    }
    // `args` with each name in braces replaced by its file.
    static std::string withFiles(std::string args) {
        for (const auto& [braced, path] : files())
            for (auto at = args.find(braced); at != std::string::npos; at = args.find(braced))
                args.replace(at, braced.size(), path);
        return args;
    }
};

}  // namespace

TEST_P(CtlErrors, HaveTheirExitCodes) {
    ASSERT_EQ(testsupport::jackProblem(), "");
    ErrorCase c = GetParam();
    c.args = CtlErrors::withFiles(c.args);
    expectErrors({c});
}

INSTANTIATE_TEST_SUITE_P(Cases, CtlErrors, ::testing::ValuesIn(kErrorCases),
                         testsupport::namedBy(kErrorCases, &ErrorCase::args));

// Help for every command, and files that are fine, end with status 0.
TEST(CtlE2e, HelpAndGoodFilesEndWithStatusZero) {
    ASSERT_EQ(testsupport::jackProblem(), "");
    const std::string shortFile = temp("short-ok.bin"), zunic = temp("zunic-ok.bin");
    writeFile(shortFile, records(preset::Model::Quibo, 1));
    writeFile(zunic, records(preset::Model::Zunic, 4));
    EXPECT_EQ(ctl("show " + shortFile + " --preset 1").status, 0);
    for (const char* command : {"", "ports", "detect", "backup", "restore", "show", "export",
                                "import", "diff", "flash", "doctor"}) {
        const Outcome r = ctl(std::string(command) + " --help");
        EXPECT_EQ(r.status, 0) << command;
        EXPECT_NE(r.output.find("Usage: tovrelctl " + std::string(*command ? command : "")),
                  std::string::npos)
            << r.output;
    }
    EXPECT_EQ(ctl("show " + zunic + " --model zunic --preset 5").status, 0);
    for (const std::string& f : {shortFile, zunic}) std::remove(f.c_str());
}

// A backup file with one damaged record is no backup of the model: every command that reads
// backup files refuses it whole, whatever preset is asked for, and restore sends nothing.
struct Damage {
    const char* name;
    std::size_t at;  // the byte of the record that is spoilt; npos: the F7 that ends it
    char value;
};

class CtlDamagedBackup : public ::testing::TestWithParam<std::tuple<int, Damage>> {};

TEST_P(CtlDamagedBackup, IsRefusedByEveryCommandForEveryPreset) {
    const auto [record, damage] = GetParam();
    const preset::Model model = preset::Model::Zunic;
    const int first = preset::firstLoadItem(model), count = preset::loadRecords(model);
    ASSERT_LT(record, count);
    const std::string tag = std::to_string(record) + damage.name;
    const std::string file = temp("damaged-" + tag + ".bin"), good = temp("good-" + tag + ".bin");
    std::string bytes = records(model, count);
    writeFile(good, bytes);
    const std::size_t at =
        damage.at == std::string::npos ? models::describe(model).writeLength - 1 : damage.at;
    bytes[std::size_t(record) * preset::kRecordSize + at] = damage.value;
    writeFile(file, bytes);
    // A preset other than the damaged one.
    const std::string other = " --preset " + std::to_string(first + (record == 0 ? 1 : 0));
    const std::string says =
        "Preset " + std::to_string(first + record) + " in it is not a Tovrel Zunic preset";
    for (const std::string& args :
         {"show " + file, "show " + file + other, "export --json " + file + other,
          "diff " + file + " " + good + other, "diff " + good + " " + file,
          "restore " + file, "restore " + file + other}) {
        const Outcome r = ctl(args + " --model zunic");
        EXPECT_EQ(r.status, 5) << args << "\n" << r.output;
        EXPECT_NE(r.output.find(says), std::string::npos) << args << "\n" << r.output;
    }
    EXPECT_EQ(ctl("show " + good + other + " --model zunic").status, 0);
    std::remove(file.c_str());
    std::remove(good.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    CtlE2e, CtlDamagedBackup,
    ::testing::Combine(::testing::Range(0, 4),
                       ::testing::Values(Damage{"NoF7", std::string::npos, '\x00'},
                                         Damage{"OtherModelByte", 5, '\x35'},
                                         Damage{"NoF0", 0, '\x00'})),
    [](const ::testing::TestParamInfo<std::tuple<int, Damage>>& i) {
        return "Record" + std::to_string(std::get<0>(i.param)) + std::get<1>(i.param).name;
    });

// Errors that need a controller: one that never answers, one whose presets never come, one
// asked to store what it cannot, and a backup too short to restore. Nothing half-done stays.
TEST(CtlE2e, ControllerErrorsHaveTheirExitCodes) {
    ASSERT_EQ(testsupport::jackProblem(), "");
    const std::string out = temp("never.bin"), shortFile = temp("short2.bin"),
                      unsendable = temp("stop.json"), before = temp("before.bin"),
                      after = temp("after.bin");
    {
        testsupport::SimProcess sim({"--model", "zunic", "--silent"});
        ASSERT_TRUE(sim.ready()) << sim.output();
        expectErrors({{"detect", 4, "no controller answered"}});
        // SIGTERM stops the search at its next step; the program ends the usual way. The signal
        // goes once the search is seen under way: its input ports are up.
        const Outcome r = ctlStoppedOnceSearching("detect");
        EXPECT_EQ(r.status, 130) << r.output;
        EXPECT_NE(r.output.find("tovrelctl: interrupted"), std::string::npos) << r.output;
    }
    {
        testsupport::SimProcess sim({"--model", "zunic", "--preset-silent"});
        ASSERT_TRUE(sim.ready()) << sim.output();
        expectErrors({{"backup " + out, 4, "preset 2: no answer while backing up"},
                      {"show --preset 3", 4, "preset 3: no answer while reading"}});
        EXPECT_EQ(fileSize(out), -1) << "no file is left behind";
    }
    testsupport::SimProcess sim({"--model", "tesmar"});
    ASSERT_TRUE(sim.ready()) << sim.output();
    const std::string quibo = temp("quibo.bin");
    writeFile(shortFile, records(preset::Model::Tesmar, 2));
    writeFile(quibo, records(preset::Model::Quibo, 4));
    writeFile(unsendable, R"({"model": "Tovrel Tesmar", "preset": 4, "controls": [
        {"control": "E1", "cc": 20}, {"control": "STOP", "type": "Control", "cc": 140}]})");
    ASSERT_EQ(ctl("backup " + before).status, 0);
    expectErrors({
        {"import --json " + unsendable, 5, "cannot store what these controls are set to: STOP"},
        {"restore " + shortFile, 5, "too short for preset 4"},
        {"restore " + quibo, 5, "Preset 2 in it is not a Tovrel Tesmar preset: byte 5 is 35"},
        {"restore " + before + " --preset 1", 2, "the Tovrel Tesmar has presets 2 to 5 to write"},
        {"import --json " + unsendable + " --model zunic", 5,
         "the preset is for the Tovrel Tesmar"},
    });
    ASSERT_EQ(ctl("backup " + after).status, 0);
    EXPECT_EQ(ctl("diff " + before + " " + after + " --model tesmar").status, 0)
        << "nothing was written";
    for (const std::string& f : {shortFile, unsendable, before, after, quibo})
        std::remove(f.c_str());
}

// detect --all lists every controller on the ports, each once although it answers both forms
// of the identify request; plain detect still names the first.
TEST(CtlE2e, DetectAllListsEveryController) {
    ASSERT_EQ(testsupport::jackProblem(), "");
    testsupport::SimProcess quibo({"--model", "quibo"}), zunic({"--model", "zunic"});
    ASSERT_TRUE(quibo.ready()) << quibo.output();
    ASSERT_TRUE(zunic.ready()) << zunic.output();
    const Outcome r = ctl("detect --all");
    EXPECT_EQ(r.status, 0) << r.output;
    const auto l = lines(r.output);
    ASSERT_EQ(l.size(), 2u) << r.output;
    const std::regex line("(Tovrel \\w+)  in \"[^\"]*\\1[^\"]*\"  out \"[^\"]*\\1[^\"]*\"");
    std::vector<std::string> models;
    for (const std::string& each : l) {
        std::smatch m;
        EXPECT_TRUE(std::regex_match(each, m, line)) << each;
        models.push_back(m[1]);
    }
    std::sort(models.begin(), models.end());
    EXPECT_EQ(models, (std::vector<std::string>{"Tovrel Quibo", "Tovrel Zunic"})) << r.output;
    EXPECT_EQ(ctl("detect --all --model zunic").status, 0);
}

// The doctor's report: a controller that answers everything (exit 0), one that answers nothing
// (the problem says so), and an image with a loader on another port that answers for it.
TEST(CtlE2e, DoctorReportsWhatItFound) {
    ASSERT_EQ(testsupport::jackProblem(), "");
    {
        testsupport::SimProcess sim({"--model", "orlek"});
        ASSERT_TRUE(sim.ready()) << sim.output();
        const Outcome r = ctl("doctor");
        for (const std::regex& part :
             {std::regex("\nTool: tovrelctl " + std::string(kVersion) + " \\(Qt "),
              std::regex("\nMIDI system: (JACK|ALSA)\n"),
              std::regex("\nInput ports:\n  0  [^\n]*Tovrel Orlek"),
              std::regex("\n  Tovrel Orlek on input 0 \"[^\"]*Tovrel Orlek[^\"]*\", output 0 ")})
            EXPECT_TRUE(std::regex_search("\n" + r.output, part)) << r.output;
        // Every exchange is answered. On a loaded machine an answer may come after the 50 ms
        // a detection waits; the report then counts it as late and names that problem alone.
        std::smatch m;
        ASSERT_TRUE(std::regex_search(
            r.output, m,
            std::regex("\n  answered within 50 ms: ([0-9]+) of 20\n"
                       "(  answered later \\(a detection misses these\\): ([0-9]+)\n)?"
                       "  median [0-9.]+ ms, worst ")))
            << r.output;
        const int late = m[3].matched ? std::stoi(m[3]) : 0;
        EXPECT_EQ(std::stoi(m[1]) + late, 20) << r.output;
        if (late == 0) {
            EXPECT_EQ(r.status, 0) << r.output;
            EXPECT_TRUE(std::regex_search(r.output, std::regex("\nProblems found:\n  none\n$")))
                << r.output;
        } else {
            EXPECT_TRUE(std::regex_search(
                r.output, std::regex("\nProblems found:\n  - " + std::to_string(late) +
                                     " of 20 identify exchanges got no answer within 50 ms[^\n]*"
                                     "\n\n?$")))
                << r.output;
        }
    }
    {
        testsupport::SimProcess sim({"--model", "zunic", "--silent"});
        ASSERT_TRUE(sim.ready()) << sim.output();
        Outcome r = ctl("doctor");
        EXPECT_EQ(r.status, 4) << r.output;
        EXPECT_NE(r.output.find("\nProblems found:\n  - No port answered the identify request"),
                  std::string::npos)
            << r.output;
        // Stopped while it searches, it still reports, and says that it was interrupted.
        r = ctlStoppedOnceSearching("doctor");
        EXPECT_EQ(r.status, 130) << r.output;
        EXPECT_NE(r.output.find("\nProblems found:\n  - Interrupted"), std::string::npos)
            << r.output;
    }
    std::string image(1000, '\x11');
    image += std::string("TOVRL107", 8) + std::string(2, '\0') + "Zerix";
    const std::string file = temp("doctor.bin");
    writeFile(file, image);
    testsupport::SimProcess running({"--model", "quibo", "--image", file}),
        inLoader({"--model", "tesmar", "--in-loader", "--image", file});
    ASSERT_TRUE(running.ready()) << running.output();
    ASSERT_TRUE(inLoader.ready()) << inLoader.output();
    Outcome r = ctl("doctor --image " + file);
    EXPECT_EQ(r.status, 0) << r.output;
    for (const std::regex& part :
         {std::regex("\n  valid: TOVRL,V1.07,Firmware,no init \\(1000 data bytes, 36 packets\\)\n"),
          std::regex("\n  output [01] \"[^\"]*Tovrel Tesmar[^\"]*\" \\(answer on input [01] "
                     "\"[^\"]*Tovrel Tesmar[^\"]*\"\\): version 2.05, mode 2"),
          std::regex(
              "\n  not asked: output [01] \"[^\"]*Tovrel Quibo[^\"]*\", where a Tovrel Quibo "
              "runs its firmware"),
          std::regex("\nProblems found:\n  none\n$")})
        EXPECT_TRUE(std::regex_search("\n" + r.output, part)) << r.output;
    r = ctl("doctor --image " + temp("missing.bin"));
    EXPECT_EQ(r.status, 5) << r.output;
    EXPECT_NE(r.output.find("is not valid (it cannot be opened: "), std::string::npos) << r.output;
    std::remove(file.c_str());
}

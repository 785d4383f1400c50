// tovrelctl end to end: the program runs as its own process, the controller is tovrel-sim on
// the test JACK server.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "BackupFile.h"
#include "PresetTransfer.h"
#include "SimProcess.h"

using namespace tovrel;

namespace {

// Runs the command-line program through the shell and judges it by exit status, printed text and
// the files it leaves. ctl gathers the result in an Outcome; where a device is needed, a
// SimProcess must be ready before the command runs. The model cases detect the device, back it up
// and show that same backup file. The other tests flash an image that the simulator verifies, and
// provoke errors with no simulator running.
struct Outcome {
    int status = -1;
    std::string output;  // standard output and error together
};

Outcome ctl(const std::string& args) {
    Outcome r;
    const std::string command = testsupport::programPath("tovrelctl") + " " + args + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    // status is still -1 here, which no exit code can be, so a failed popen cannot pass for an
    // expected status.
    if (!p) return r;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) r.output.append(buffer, n);
    const int s = pclose(p);
    // A program ended by a signal has no exit code and is reported as -1 too.
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return r;
}

std::string temp(const std::string& name) {
    // The process id keeps test runs at the same time from overwriting each other's files.
    return "/tmp/tovrelctl-e2e-" + std::to_string(getpid()) + "-" + name;
}

void writeFile(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before a command reads it.
    std::ofstream(path, std::ios::binary) << bytes;
}

long fileSize(const std::string& path) {
    // Opening at the end makes tellg give the size; a file that cannot be opened gives -1, which
    // no expected size equals.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in ? long(in.tellg()) : -1;
}

struct ModelCase {
    const char* option;
    preset::Model model;
    const char* text;
    const char* control;  // a piece of a line `show` prints
};

class CtlModels : public ::testing::TestWithParam<ModelCase> {};

}  // namespace

TEST_P(CtlModels, DetectBackupShow) {
    ASSERT_EQ(testsupport::jackProblem(), "");
    const ModelCase& c = GetParam();
    testsupport::SimProcess sim({"--model", c.option});
    ASSERT_TRUE(sim.ready()) << sim.output();

    Outcome r = ctl(std::string("detect --model ") + c.option);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, std::string(c.text) + "\n");

    const std::string file = temp(std::string(c.option) + ".bin");
    r = ctl("backup " + file + " --model " + c.option);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(fileSize(file), long(preset::backupPresets(c.model).size() * preset::kRecordSize));

    r = ctl("show " + file + " --model " + c.option);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(std::string(c.text) + ", preset"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(c.control), std::string::npos) << r.output;
    std::remove(file.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    AllModels, CtlModels,
    ::testing::Values(ModelCase{"quibo", preset::Model::Quibo, "Tovrel Quibo",
                                "Rev                  Control"},
                      ModelCase{"orlek", preset::Model::Orlek, "Tovrel Orlek", "CC Button"},
                      ModelCase{"tesmar", preset::Model::Tesmar, "Tovrel Tesmar", "Crossfader"},
                      ModelCase{"zunic", preset::Model::Zunic, "Tovrel Zunic", "Crossfader"}),
    [](const auto& info) { return std::string(info.param.option); });

TEST(CtlE2e, FlashIsVerifiedByTheSimulator) {
    ASSERT_EQ(testsupport::jackProblem(), "");
    std::string image(20000, '\0');
    // A pattern in which neighbouring bytes differ: 7, 138, then 269, which wraps to 13. The 15
    // bytes appended below bring the image to 20015.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = char(i * 131 + 7);
    image += std::string("TOVRL107", 8) + std::string(2, '\0') + "Zerix";
    const std::string file = temp("image.bin");
    writeFile(file, image);
    testsupport::SimProcess sim({"--model", "quibo", "--image", file});
    ASSERT_TRUE(sim.ready()) << sim.output();

    const Outcome r = ctl("flash " + file);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Update OK!"), std::string::npos) << r.output;
    // Stopping the simulator yields its own exit status, so the verdict comes from the receiving
    // side and not just from the program's output.
    EXPECT_EQ(sim.stop(), 0) << "the simulator verified the image";
    std::remove(file.c_str());
}

TEST(CtlE2e, ErrorsHaveTheirExitCodes) {
    ASSERT_EQ(testsupport::jackProblem(), "");
    const std::string shortFile = temp("short.bin"), missing = temp("missing.bin");
    // One whole record and 10 bytes of the next: preset 1 can be shown while preset 2 is cut off.
    writeFile(shortFile, std::string(preset::kRecordSize + 10, '\0'));
    struct Case {
        std::string args;
        int status;
        std::string message;
    };
    // Status 2 goes with wrong arguments, 3 with a missing device and 5 with a file that cannot be
    // used. Preset 9 gives 2 although the file is short as well, so the range error wins.
    const Case cases[] = {
        {"detect", 3, "no MIDI device found"},
        {"flash " + missing, 5, "cannot open"},
        {"show " + missing, 5, "cannot open"},
        {"show " + shortFile, 5, "too short for preset 2"},
        {"show " + shortFile + " --preset 2", 5, "too short for preset 2"},
        {"show " + shortFile + " --preset 9", 2, "--preset must lie between 1 and 4"},
        {"backup", 2, "wrong number of arguments"},
        {"detect --model nonesuch", 2, "unknown model nonesuch"},
        {"frobnicate", 2, "unknown command frobnicate"},
    };
    for (const Case& c : cases) {
        const Outcome r = ctl(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
    }
    EXPECT_EQ(ctl("show " + shortFile + " --preset 1").status, 0);
    // The empty command asks for the general help, for which just the common start of the usage
    // line is looked up.
    for (const char* command : {"", "ports", "detect", "backup", "show", "flash"}) {
        const Outcome r = ctl(std::string(command) + " --help");
        EXPECT_EQ(r.status, 0) << command;
        EXPECT_NE(r.output.find("Usage: tovrelctl " + std::string(*command ? command : "")),
                  std::string::npos)
            << r.output;
    }
    std::remove(shortFile.c_str());
}

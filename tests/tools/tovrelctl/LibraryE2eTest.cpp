// SPDX-License-Identifier: GPL-3.0-or-later
// The preset library end to end: tovrelctl as its own process records what it reads from and
// writes to tovrel-sim on the test JACK server, and `library send` puts a kept preset into
// the controller.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <string>

#include "core/library/Library.h"
#include "core/preset/BackupFile.h"
#include "core/preset/PresetText.h"
#include "core/preset/PresetTransfer.h"
#include "sim/PresetStore.h"
#include "tests/support/SimProcess.h"

using namespace tovrel;
using namespace tovrel::library;

namespace {

struct Rig {
    QTemporaryDir dir;
    std::string library = dir.path().toStdString() + "/library.sqlite";
    std::string file(const char* name) const { return dir.path().toStdString() + "/" + name; }
    testsupport::Outcome ctl(const std::string& args) const {
        return testsupport::runCommand(testsupport::programPath("tovrelctl") + " " + args +
                                       " --model zunic --library " + library);
    }
};

// Every version the library holds, in the order recorded.
std::vector<VersionInfo> allVersions(Library& lib) {
    std::vector<VersionInfo> out;
    for (const PresetInfo& p : lib.list(Filter{}))
        for (const VersionInfo& v : lib.history(p.id)) out.push_back(v);
    std::sort(out.begin(), out.end(),
              [](const VersionInfo& a, const VersionInfo& b) { return a.id < b.id; });
    return out;
}

struct Recorded {
    const char* name;
    const char* args;  // FILE stands for `file` in the rig's folder
    const char* file;
    Origin origin;
    int versions;    // recorded by the command
    int slot;        // of the first
    bool namesFile;  // the version names the file
};

class LibraryRecords : public ::testing::TestWithParam<Recorded> {};

TEST_P(LibraryRecords, WhatTheCommandReadOrWrote) {
    ASSERT_EQ(testsupport::jackProblem(), "");
    testsupport::SimProcess sim({"--model", "zunic"});
    ASSERT_TRUE(sim.ready()) << sim.output();
    Rig rig;
    // A backup and one preset as JSON, made without recording.
    ASSERT_EQ(rig.ctl("backup " + rig.file("setup.bin") + " --no-library").status, 0);
    auto r = rig.ctl("export --json --preset 3 --no-library");
    ASSERT_EQ(r.status, 0) << r.output;
    {
        QFile json(QString::fromStdString(rig.file("setup.json")));
        ASSERT_TRUE(json.open(QIODevice::WriteOnly));
        json.write(QByteArray::fromStdString(r.output));
    }
    ASSERT_FALSE(QFile::exists(QString::fromStdString(rig.library)));

    std::string args = GetParam().args;
    const auto at = args.find("FILE");
    if (at != std::string::npos) args.replace(at, 4, rig.file(GetParam().file));
    r = rig.ctl(args);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("not recorded"), std::string::npos) << r.output;

    Library lib;
    ASSERT_TRUE(lib.open(QString::fromStdString(rig.library))) << lib.error().toStdString();
    const auto versions = allVersions(lib);
    ASSERT_EQ(int(versions.size()), GetParam().versions);
    const VersionInfo& v = versions.front();
    EXPECT_EQ(v.origin, GetParam().origin);
    EXPECT_EQ(v.where.device, QStringLiteral("Tovrel Zunic"));
    EXPECT_TRUE(v.where.port.contains(QStringLiteral("Tovrel Zunic")))
        << v.where.port.toStdString();
    EXPECT_EQ(v.where.slot, GetParam().slot);
    EXPECT_EQ(!v.where.file.isEmpty(), GetParam().namesFile);
    // Each controller slot it touched knows what it held.
    EXPECT_EQ(int(lib.slotStates(QStringLiteral("Tovrel Zunic")).size()), GetParam().versions);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, LibraryRecords,
    ::testing::Values(Recorded{"Backup", "backup FILE", "new.bin", Origin::ReadFromController, 4, 2,
                               true},
                      Recorded{"ExportFromController", "export --json --preset 4", "",
                               Origin::ReadFromController, 1, 4, false},
                      Recorded{"Import", "import --json FILE --preset 5", "setup.json",
                               Origin::WrittenToController, 1, 5, true},
                      Recorded{"RestoreOne", "restore FILE --preset 2", "setup.bin",
                               Origin::WrittenToController, 1, 2, true}),
    [](const ::testing::TestParamInfo<Recorded>& i) { return std::string(i.param.name); });

// What a controller read, a backup file and a JSON file hold of one preset is kept once.
TEST(LibraryE2e, TheSamePresetFromTheControllerAFileAndJsonIsKeptOnce) {
    ASSERT_EQ(testsupport::jackProblem(), "");
    testsupport::SimProcess sim({"--model", "zunic"});
    ASSERT_TRUE(sim.ready()) << sim.output();
    Rig rig;
    ASSERT_EQ(rig.ctl("backup " + rig.file("b.bin")).status, 0);
    auto r = rig.ctl("export --json " + rig.file("b.bin") + " --preset 3");
    ASSERT_EQ(r.status, 0) << r.output;
    {
        QFile json(QString::fromStdString(rig.file("p.json")));
        ASSERT_TRUE(json.open(QIODevice::WriteOnly));
        json.write(QByteArray::fromStdString(r.output));
    }
    r = rig.ctl("library add " + rig.file("b.bin") + " " + rig.file("p.json"));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("5 presets from 2 files: 0 new"), std::string::npos) << r.output;
    Library lib;
    ASSERT_TRUE(lib.open(QString::fromStdString(rig.library)));
    EXPECT_EQ(lib.counts().contents, 4);
    EXPECT_EQ(lib.counts().presets, 4);
    EXPECT_EQ(lib.counts().versions, 4 + 1 + 5);
}

TEST(LibraryE2e, SendWritesAKeptPresetIntoTheControllerAndReadsItBack) {
    ASSERT_EQ(testsupport::jackProblem(), "");
    testsupport::SimProcess sim({"--model", "zunic"});
    ASSERT_TRUE(sim.ready()) << sim.output();
    Rig rig;
    // A preset the controller does not hold: preset 2 with one knob changed, and F4 on a
    // channel of its own (which the controller is told but never gives back).
    PresetValues v;
    const auto dump = sim::factoryDump(sim::Model::Zunic, 1);
    preset::decodeBody(Model::Zunic, preset::dumpFrom(dump.data(), dump.size()), v);
    v.zunicKnobRows[2].setCC(v.zunicKnobRows[2].getCC() == 74 ? 75 : 74);
    v.zunicFnRows[3].setChannel(v.zunicFnRows[3].getChannel() == 5 ? 6 : 5);
    {
        QFile json(QString::fromStdString(rig.file("mine.json")));
        ASSERT_TRUE(json.open(QIODevice::WriteOnly));
        json.write(preset::exportJson(Model::Zunic, std::nullopt, v));
    }
    ASSERT_EQ(rig.ctl("library add " + rig.file("mine.json")).status, 0);

    auto r = rig.ctl("library send 1 --preset 5");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("preset 5 written from the library's 1@1 \"mine\" and read back equal"),
              std::string::npos)
        << r.output;
    // The controller's preset 5 holds it, as far as the library knows.
    r = rig.ctl("library show 1");
    EXPECT_NE(r.output.find("Held by:  Tovrel Zunic preset 5 on \"Tovrel Zunic"), std::string::npos)
        << r.output;
    // Read again (the check above read it back too): what a read can tell is another preset,
    // and the library knows the controller's preset 5 holds that now.
    r = rig.ctl("export --json --preset 5");
    ASSERT_EQ(r.status, 0) << r.output;
    Library lib;
    ASSERT_TRUE(lib.open(QString::fromStdString(rig.library)));
    const auto h = lib.history(1);
    ASSERT_EQ(h.size(), 2u);  // imported, written
    EXPECT_EQ(h[1].origin, Origin::WrittenToController);
    EXPECT_EQ(h[1].where.slot, 5);
    EXPECT_EQ(h[1].fingerprint, h[0].fingerprint);
    // What export reads back is all but F4's channel, which no answer carries: a new preset.
    EXPECT_EQ(lib.counts().presets, 2);
    EXPECT_EQ(lib.history(2).at(0).where.slot, 5);

    // A preset number the model cannot write is refused before anything is sent.
    r = rig.ctl("library send 1 --preset 1");
    EXPECT_EQ(r.status, 2) << r.output;
}

// The backup before a flash is kept too, with the backup file it went to.
TEST(LibraryE2e, TheBackupBeforeAFlashIsKept) {
    ASSERT_EQ(testsupport::jackProblem(), "");
    Rig rig;
    // A small image the simulator's loader takes.
    std::string bytes(200, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 37 + 1);
    bytes += std::string("TOVRL107", 8) + std::string(2, '\0') + "Zerix";
    {
        QFile image(QString::fromStdString(rig.file("image.bin")));
        ASSERT_TRUE(image.open(QIODevice::WriteOnly));
        image.write(bytes.data(), qint64(bytes.size()));
    }
    testsupport::SimProcess sim({"--model", "zunic", "--image", rig.file("image.bin")});
    ASSERT_TRUE(sim.ready()) << sim.output();
    const auto r = rig.ctl("flash " + rig.file("image.bin"));
    ASSERT_EQ(r.status, 0) << r.output;
    Library lib;
    ASSERT_TRUE(lib.open(QString::fromStdString(rig.library)));
    const auto versions = allVersions(lib);
    ASSERT_EQ(versions.size(), 4u);
    for (const VersionInfo& v : versions) {
        EXPECT_EQ(v.origin, Origin::ReadFromController);
        EXPECT_TRUE(v.where.file.contains(QStringLiteral("/tovrelctl/backups/Zunic-")))
            << v.where.file.toStdString();
    }
    EXPECT_EQ(sim.stop(), 0) << "the simulator verified the image";
}

// An unusable library never stops a backup: the command says so once and does its job.
TEST(LibraryE2e, ABackupGoesOnWhenTheLibraryCannotBeUsed) {
    ASSERT_EQ(testsupport::jackProblem(), "");
    testsupport::SimProcess sim({"--model", "zunic"});
    ASSERT_TRUE(sim.ready()) << sim.output();
    Rig rig;
    {
        QFile f(QString::fromStdString(rig.library));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a library\n");
    }
    const auto r = rig.ctl("backup " + rig.file("b.bin"));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(QFile(QString::fromStdString(rig.file("b.bin"))).size(),
              qint64(4 * preset::kRecordSize));
    const auto first = r.output.find("not recorded in the preset library");
    ASSERT_NE(first, std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("not recorded", first + 1), std::string::npos) << r.output;
}

}  // namespace

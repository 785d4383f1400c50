// SPDX-License-Identifier: GPL-3.0-or-later
// The MIDI trace: every line is a JSON object with the fields a bug report needs, whatever the
// message or the port's name, and the tracing ports write both directions under the right names.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "midi/Trace.h"
#include "midi/TracingPorts.h"
#include "midi/VirtualMidiBus.h"
#include "sim/SimPeer.h"
#include "tests/support/TempFiles.h"

using namespace tovrel;
using namespace tovrel::midi;

namespace {

class TraceFile : public ::testing::Test {
protected:
    const std::string path = testsupport::tempPath(
        std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".jsonl");
    void SetUp() override { std::remove(path.c_str()); }
    void TearDown() override { std::remove(path.c_str()); }

    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::ifstream in(path);
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    // Every line parsed, with the fields every line carries checked (the times run forward
    // within each program's lines).
    std::vector<QJsonObject> objects() const {
        std::vector<QJsonObject> out;
        const QRegularExpression utc(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)");
        std::map<QString, double> lastMs;
        for (const std::string& l : lines()) {
            QJsonParseError error{};
            const QJsonDocument d = QJsonDocument::fromJson(QByteArray::fromStdString(l), &error);
            EXPECT_EQ(error.error, QJsonParseError::NoError) << l;
            EXPECT_TRUE(d.isObject()) << l;
            const QJsonObject o = d.object();
            EXPECT_TRUE(utc.match(o["t"].toString()).hasMatch()) << l;
            EXPECT_TRUE(o["ms"].isDouble()) << l;
            double& last = lastMs[o["program"].toString()];
            EXPECT_GE(o["ms"].toDouble(), last) << l;
            last = o["ms"].toDouble();
            EXPECT_FALSE(o["program"].toString().isEmpty()) << l;
            out.push_back(o);
        }
        return out;
    }
};

void expectMessage(const QJsonObject& o, const char* direction, const std::string& port, int length,
                   const char* bytes) {
    EXPECT_EQ(o["direction"].toString().toStdString(), direction);
    EXPECT_EQ(o["port"].toString().toStdString(), port);
    EXPECT_EQ(o["length"].toInt(), length);
    EXPECT_EQ(o["bytes"].toString().toStdString(), bytes);
    EXPECT_FALSE(o["meaning"].toString().isEmpty());
    EXPECT_EQ(o.size(), 8) << "t, ms, program and the message's five fields";
}

const std::vector<std::uint8_t> kIdentify = {0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};

}  // namespace

// One line per message of every kind, and one per step; a port's name or a step's text that
// would break the line (quotes, backslashes, a line break, bytes that are not UTF-8) is escaped.
TEST_F(TraceFile, EveryKindOfLineIsOneJsonObjectWithItsFields) {
    TraceSink sink;
    sink.message(Direction::Out, "not open", kIdentify.data(), kIdentify.size());
    ASSERT_EQ(sink.open(path, "tovrel-test"), "");
    ASSERT_TRUE(sink.enabled());

    MidiMessage sysex;
    sysex.isSysEx = true;
    sysex.data = kIdentify.data();
    sysex.size = kIdentify.size();
    auto packed = [](std::uint32_t p) {
        MidiMessage m;
        m.packed = p;
        return m;
    };
    const std::string odd = "Tovrel \"Q\" \\ 1\n\xFF\xC3\xA9";
    const struct {
        Direction direction;
        std::string port;
        MidiMessage message;
        const char* dirText;
        std::string portRead;
        int length;
        const char* bytes;
    } rows[] = {
        {Direction::Out, "Tovrel Quibo", sysex, "out", "Tovrel Quibo", 6, "F0 7E 00 06 01 F7"},
        {Direction::In, "Tovrel Quibo", sysex, "in", "Tovrel Quibo", 6, "F0 7E 00 06 01 F7"},
        {Direction::In, "Tovrel Zunic", packed(packShort(0x90, 0x51, 0x54)), "in", "Tovrel Zunic",
         3, "90 51 54"},
        {Direction::In, "Tovrel Zunic", packed(packShort(0xC3, 0x05)), "in", "Tovrel Zunic", 2,
         "C3 05"},
        {Direction::In, "Tovrel Zunic", packed(packShort(0xF8)), "in", "Tovrel Zunic", 1, "F8"},
        {Direction::In, odd, packed(packShort(0xB0, 0x07, 0x7F)), "in",
         "Tovrel \"Q\" \\ 1\n\xEF\xBF\xBD\xC3\xA9", 3, "B0 07 7F"},
    };
    for (const auto& row : rows) sink.message(row.direction, row.port, row.message);
    sink.step("detection", "asking output 0 \"Tovrel Quibo\"");
    sink.step("flash", [] { return std::string("packet 1 of 3"); });
    sink.close();
    sink.step("flash", "after the close");

    const std::vector<QJsonObject> o = objects();
    ASSERT_EQ(o.size(), std::size(rows) + 2);
    for (const QJsonObject& line : o) EXPECT_EQ(line["program"].toString(), "tovrel-test");
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].bytes);
        expectMessage(o[i], rows[i].dirText, rows[i].portRead, rows[i].length, rows[i].bytes);
    }
    EXPECT_EQ(o[6]["step"].toString(), "detection");
    EXPECT_EQ(o[6]["text"].toString(), "asking output 0 \"Tovrel Quibo\"");
    EXPECT_EQ(o[7]["step"].toString(), "flash");
    EXPECT_EQ(o[7]["text"].toString(), "packet 1 of 3");
}

// The editor and the updater it starts append to one file at the same time: every line stays
// whole (large SysEx too), and what was in the file before stays.
TEST_F(TraceFile, TwoProgramsAppendWholeLinesToOneFile) {
    {
        TraceSink earlier;
        ASSERT_EQ(earlier.open(path, "tovrel-test"), "");
        earlier.step("detection", "an earlier run");
    }
    TraceSink editor, updater;
    ASSERT_EQ(editor.open(path, "TovrelMiniEditor"), "");
    ASSERT_EQ(updater.open(path, "Skelda"), "");
    std::vector<std::uint8_t> big(kMaxSysExBytes, 0x55);
    big.front() = 0xF0;
    big.back() = 0xF7;
    const int each = 200;
    auto write = [&](TraceSink& sink, const char* port) {
        for (int i = 0; i < each; ++i) sink.message(Direction::Out, port, big.data(), big.size());
    };
    std::thread a(write, std::ref(editor), "Tovrel Quibo"),
        b(write, std::ref(updater), "Tovrel Quibo");
    a.join();
    b.join();
    editor.close();
    updater.close();

    const std::vector<QJsonObject> o = objects();
    ASSERT_EQ(o.size(), std::size_t(1 + 2 * each));
    EXPECT_EQ(o[0]["text"].toString(), "an earlier run");
    int editorLines = 0;
    for (std::size_t i = 1; i < o.size(); ++i) {
        ASSERT_EQ(o[i]["length"].toInt(), int(kMaxSysExBytes)) << "line " << i;
        editorLines += o[i]["program"].toString() == "TovrelMiniEditor";
    }
    EXPECT_EQ(editorLines, each);
}

TEST_F(TraceFile, AFileThatCannotBeWrittenSaysWhy) {
    TraceSink sink;
    EXPECT_EQ(sink.open("/nonexistent/trace.jsonl", "tovrel-test"), "No such file or directory");
    EXPECT_EQ(sink.open("/tmp", "tovrel-test"), "Is a directory");
    EXPECT_FALSE(sink.enabled());
    sink.step("detection", "nowhere");  // nothing to write to, and nothing breaks
}

// Over the in-memory bus with a simulated Quibo beside another device: what is sent is traced
// under the output's name, what arrives under the name of the input it came on, each message
// once, and the program's own callback still gets every message.
TEST_F(TraceFile, TracingPortsTraceBothDirectionsUnderThePortsNames) {
    VirtualClock clock;
    VirtualMidiBus bus(clock);
    const unsigned otherIn = bus.addInput("Other Keys"), otherOut = bus.addOutput("Other Keys");
    sim::plugIn(bus, sim::Model::Quibo);
    TraceSink sink;
    ASSERT_EQ(sink.open(path, "tovrel-test"), "");
    TracingPorts ports(bus, sink);

    int received = 0;
    for (unsigned d = 0; d < ports.inputCount(); ++d)
        ASSERT_TRUE(ports.openInput(d, [&](const MidiMessage&) { ++received; }));
    ASSERT_TRUE(ports.openOutput(otherOut));
    ASSERT_EQ(ports.sendSysEx(kIdentify.data(), kIdentify.size()), 0);  // goes nowhere
    ASSERT_TRUE(ports.openOutput(1));
    const std::vector<std::uint8_t> identify = {0xF0, 0x7E, 0x7F, 0x08, 0x02, 0xF7};
    ASSERT_EQ(ports.sendSysEx(identify.data(), identify.size()), 0);
    clock.advanceBy(10);
    bus.flush();
    bus.inject(otherIn, {0x90, 0x3C, 0x40});
    clock.advanceBy(10);
    bus.flush();
    ports.closeOutput();
    ports.closeInput(0);
    ports.closeInput(1);
    sink.close();

    EXPECT_EQ(received, 2);
    const std::vector<QJsonObject> o = objects();
    ASSERT_EQ(o.size(), 4u);
    expectMessage(o[0], "out", "Other Keys", 6, "F0 7E 00 06 01 F7");
    expectMessage(o[1], "out", "Tovrel Quibo", 6, "F0 7E 7F 08 02 F7");
    EXPECT_EQ(o[2]["direction"].toString(), "in");
    EXPECT_EQ(o[2]["port"].toString(), "Tovrel Quibo");
    EXPECT_EQ(o[2]["length"].toInt(), 15);
    EXPECT_TRUE(o[2]["bytes"].toString().startsWith("F0 7E 00 08 02"))
        << o[2]["bytes"].toString().toStdString();
    expectMessage(o[3], "in", "Other Keys", 3, "90 3C 40");
}

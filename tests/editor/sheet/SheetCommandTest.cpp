// SPDX-License-Identifier: GPL-3.0-or-later
// TovrelMiniEditor --sheet, as a script runs it: on a machine without a display, one page per
// preset of a backup file, and a clear word and a non-zero status for what it cannot use.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "core/preset/BackupFile.h"
#include "core/preset/PresetLayouts.h"
#include "core/preset/PresetText.h"
#include "core/preset/PresetTransfer.h"
#include "tests/editor/sheet/SheetSupport.h"
#include "tests/support/RowFixtures.h"
#include "tests/support/SimProcess.h"

using namespace tovrel;

namespace {

// The status is the exit code, or -1 if the program did not end normally or in time. No test
// expects -1, so a crash cannot pass for a refusal.
struct Ran {
    int status;
    QString output;
};

// The editor with `args`, with no display and no platform named: it must find its own way.
Ran editor(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removed from a copy of the environment, so only the child runs without them and the test's
    // own process keeps its display settings.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    p.setProcessEnvironment(env);
    // Error messages and normal output arrive as one text, so the tests need not know which stream
    // a message went to.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QString::fromStdString(testsupport::programPath("TovrelMiniEditor")), args);
    // This is also false when the program could not be started, not just after the two minutes.
    if (!p.waitForFinished(120000)) return {-1, QString::fromUtf8(p.readAll())};
    // An exit code means something only after a normal exit, so a crash is turned into -1.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAll())};
}

// A backup file of every preset a backup of `m` holds, filled differently each.
void writeBackup(Model m, const QString& path, std::vector<PresetValues>* values = nullptr) {
    std::vector<preset::Dump> dumps;
    int step = 1;
    for (int n : preset::backupPresets(m)) {
        PresetValues v;
        test::fillSendable(m, v, step++);
        const auto w = preset::presetWrite(m, n, v);
        dumps.push_back(preset::dumpFrom(w.message.data(), w.message.size()));
        // Decoded from the dump instead of copied from v, so the caller compares the sheet with
        // what the file really holds.
        if (values) {
            values->emplace_back();
            preset::decodeBody(m, dumps.back(), values->back());
        }
    }
    // ASSERT_TRUE returns from the function without a value, so this one has to be void and hands
    // the values out through the pointer.
    ASSERT_TRUE(preset::writeBackup(path, preset::backupImage(dumps)));
}

TEST(SheetCommand, BackupOfFourPresetsGivesFourPagesWithoutADisplay) {
    QTemporaryDir dir;
    const QString backup = dir.filePath("tesmar.bin"), out = dir.filePath("tesmar.pdf");
    std::vector<PresetValues> values;
    writeBackup(Model::Tesmar, backup, &values);
    // Stops the test before values[2] is read from a shorter vector.
    ASSERT_EQ(values.size(), 4u);
    const Ran run = editor({"--sheet", out, "--model", "tesmar", backup});
    ASSERT_EQ(run.status, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("Tovrel Tesmar: 4 pages written to"))
        << run.output.toStdString();
    EXPECT_EQ(testsupport::pdfPages(out), 4);
    const QString text = testsupport::pdfText(out);
    // The Tesmar's backup holds presets 2 to 5, as its lists number them.
    for (int n = 2; n <= 5; ++n)
        EXPECT_TRUE(text.contains(QStringLiteral("Preset %1 (tesmar.bin)").arg(n)));
    // What the third preset's first encoder sends, from the file's own bytes.
    const models::Record e1 = preset::layout(Model::Tesmar, values[2]).front();
    // The backup starts at preset 2, so values[2] belongs to Preset 4. The space after the number
    // keeps CC 7 from being found in CC 74.
    EXPECT_TRUE(text.contains(QStringLiteral("E1: CC %1 ").arg(e1.row->getCC())));
}

TEST(SheetCommand, JsonPresetAndSvgAndPng) {
    QTemporaryDir dir;
    const QString json = dir.filePath("preset3.json");
    {
        PresetValues v;
        v.zunicKnobRows[0].setCC(74);
        QFile f(json);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(preset::exportJson(Model::Zunic, 3, v));
    }
    // No --model is given: a JSON preset names its model itself, unlike a backup file.
    const Ran svg = editor({"--sheet", dir.filePath("z.svg"), json});
    ASSERT_EQ(svg.status, 0) << svg.output.toStdString();
    const QStringList texts = testsupport::svgTexts(dir.filePath("z.svg"));
    EXPECT_TRUE(texts.contains("Preset 3 (preset3.json)"));
    EXPECT_TRUE(texts.contains("Knob 1: CC 74 Brightness · Ch 1"));
    const Ran png = editor({"--sheet", dir.filePath("z.png"), "--paper", "letter", json});
    ASSERT_EQ(png.status, 0) << png.output.toStdString();
    // Letter paper lying on its side is 11 by 8.5 inches, which at 72 points to the inch is 792 by
    // 612. The picture has two pixels for each point, so 1584 by 1224.
    EXPECT_EQ(QImage(dir.filePath("z.png")).size(), QSize(792 * 2, 612 * 2));
}

struct Refusal {
    const char* name;
    QStringList args;  // "IN" stands for the input file, "OUT" for the sheet
    QByteArray input;  // written to IN, when not empty
    // In the table below, 2 goes with arguments that are wrong in themselves, such as an unknown
    // model or paper, and 5 with an input file that cannot be used. A backup without --model is a
    // 5, since only the file shows that the option is needed.
    int status;
    const char* says;
};

class SheetCommandRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(SheetCommandRefuses, WithAWordAndNoFile) {
    const Refusal& r = GetParam();
    QTemporaryDir dir;
    const QString in = dir.filePath("in.bin"), out = dir.filePath("out.pdf");
    // With no input the file is not created at all, which is what the MissingFile case relies on.
    if (!r.input.isEmpty()) {
        QFile f(in);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(r.input);
    }
    QStringList args;
    // Only a whole argument equal to IN or OUT is replaced; anything else, such as out.doc, is
    // passed on as it stands.
    for (QString a : r.args) args << (a == "IN" ? in : a == "OUT" ? out : a);
    const Ran run = editor(args);
    EXPECT_EQ(run.status, r.status) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(r.says)) << run.output.toStdString();
    EXPECT_FALSE(QFile::exists(out));
}

QByteArray quiboBackupWithDamagedRecord() {
    PresetValues v;
    const auto w = preset::presetWrite(Model::Quibo, 0, v);
    const preset::Dump d = preset::dumpFrom(w.message.data(), w.message.size());
    // The same good record twice. Only the second is damaged afterwards, so the case shows that
    // one unreadable record is enough to refuse the whole file.
    preset::Bytes image = preset::backupImage({d, d});
    image[preset::kRecordSize + 5] = 0x11;  // the second record's model byte
    // The size is passed along because the bytes may contain zeros, at which a plain C string
    // would end. The bytes are copied, so image may go out of scope.
    return QByteArray(reinterpret_cast<const char*>(image.data()), int(image.size()));
}

const Refusal kRefusals[] = {
    {"BackupWithoutModel", {"--sheet", "OUT", "IN"}, QByteArray(302, '\0'), 5, "--model"},
    {"UnknownModel",
     {"--sheet", "OUT", "--model", "kazoo", "IN"},
     {},
     2,
     "unknown model \"kazoo\""},
    {"MissingFile", {"--sheet", "OUT", "--model", "quibo", "IN"}, {}, 5, "cannot open"},
    {"NotABackupOfTheModel",
     {"--sheet", "OUT", "--model", "zunic", "IN"},
     QByteArray(1000, 'x'),
     5,
     "not a backup of the Tovrel Zunic"},
    {"DamagedRecord",
     {"--sheet", "OUT", "--model", "quibo", "IN"},
     quiboBackupWithDamagedRecord(),
     5,
     "not read, because"},
    {"JsonOfAnotherModel",
     {"--sheet", "OUT", "--model", "orlek", "IN"},
     "{\"model\": \"Tovrel Quibo\", \"controls\": []}",
     5,
     "is for the Tovrel Quibo, not the Tovrel Orlek"},
    {"BrokenJson", {"--sheet", "OUT", "IN"}, "{\"model\": ", 5, "not a preset"},
    {"UnknownFormat", {"--sheet", "out.doc", "--model", "quibo"}, {}, 2, ".pdf, .svg or .png"},
    {"UnknownPaper",
     {"--sheet", "OUT", "--model", "quibo", "--paper", "a3"},
     {},
     2,
     "a4 or letter"},
    {"NothingToDraw", {"--sheet", "OUT"}, {}, 2, "name a backup file or a JSON preset"},
};

// The name of each case becomes part of its test name, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Sheet, SheetCommandRefuses, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

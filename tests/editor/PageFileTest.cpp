// SPDX-License-Identifier: GPL-3.0-or-later
// The page without a controller and beside one: edits kept in JSON preset files that tovrelctl
// reads and writes too, the comparison with a stored preset, and no edit lost without a word.
#include <QAction>
#include <QProcess>
#include <QTemporaryDir>

#include "core/preset/BackupFile.h"
#include "core/preset/PresetText.h"
#include "tests/support/CaseNames.h"
#include "tests/support/EachModel.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TransferSupport.h"

using namespace tovrel;
using namespace transfer;

namespace {

// Runs tovrelctl on files only (no MIDI is opened for these commands): exit status and output.
std::pair<int, QByteArray> tovrelctl(const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QString::fromStdString(testsupport::programPath("tovrelctl")), args);
    if (!p.waitForFinished(60000)) return {-1, p.readAll()};
    return {p.exitCode(), p.readAll()};
}

QString modelArg(Model m) {
    return preset::modelText(m).section(' ', 1).toLower();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Values written into a one-record backup file of the model, as tovrelctl reads them.
void writeBackupOf(Model m, PresetValues& values, const QString& path) {
    const auto w = preset::presetWrite(m, models::describe(m).firstWrite, values);
    ASSERT_TRUE(w.unsendable.isEmpty());
    ASSERT_TRUE(preset::writeBackup(
        path, preset::backupImage({preset::dumpFrom(w.message.data(), w.message.size())})));
}

class PageFileOfEachModel : public ::testing::TestWithParam<Model> {};

TEST_P(PageFileOfEachModel, ExportsWhatTovrelctlReadsAndImportsWhatItWrites) {
    const Model m = GetParam();
    QTemporaryDir dir;
    Rig rig(std::nullopt, preset::modelText(m));  // no controller on the bus
    // A page of values that a preset carries whole (some fields of some controls travel in
    // no preset, so a backup file cannot hold them).
    PresetValues filled;
    test::fillSendable(m, filled, 5);
    const auto w = preset::presetWrite(m, models::describe(m).firstWrite, filled);
    PresetValues source;
    preset::decodeBody(m, preset::dumpFrom(w.message.data(), w.message.size()), source);
    rig.rows().setValues(source);
    EXPECT_TRUE(rig.window->pageModified());
    EXPECT_TRUE(rig.window->windowTitle().endsWith("[*]"));

    // The editor's file, and tovrelctl's own JSON of the same values from a backup file.
    const QString editorJson = dir.filePath(modelArg(m) + "-editor");
    rig.prompts.saveName = editorJson;
    rig.window->ui.actionExport_preset->trigger();
    ASSERT_TRUE(QFile::exists(editorJson + ".json"));
    EXPECT_FALSE(rig.window->pageModified());
    EXPECT_EQ(rig.window->windowTitle(), QString("Tovrel Mini Editor"));
    const QString backup = dir.filePath(modelArg(m) + ".bin");
    writeBackupOf(m, source, backup);
    const auto [exported, ctlJson] =
        tovrelctl({"export", "--json", backup, "--model", modelArg(m)});
    ASSERT_EQ(exported, 0) << ctlJson.toStdString();
    const QString ctlPath = dir.filePath(modelArg(m) + "-ctl.json");
    writeFile(ctlPath, ctlJson);

    // tovrelctl reads the editor's file as the same preset ...
    const auto [same, out] = tovrelctl({"diff", editorJson + ".json", ctlPath});
    EXPECT_EQ(same, 0) << out.toStdString();

    // ... and the editor reads tovrelctl's over a page of other values.
    test::fillSendable(m, rig.rows(), 11);
    rig.prompts.asks = {false};  // let those edits go
    rig.prompts.openName = ctlPath;
    rig.window->ui.actionImport_preset->trigger();
    EXPECT_EQ(rig.prompts.questions.size(), 1);
    EXPECT_TRUE(rig.prompts.boxes.isEmpty()) << rig.prompts.boxes.join("\n").toStdString();
    test::expectCarriedEqual(m, source, rig.rows());
    EXPECT_FALSE(rig.window->pageModified());
}

struct RefusedImport {
    const char* what;
    QByteArray json;
    const char* named;
};

const RefusedImport kRefusedImports[] = {
    {"another model", R"({"model": "Tovrel Orlek", "controls": []})",
     "the document is for the Tovrel Orlek, not the Tovrel Zunic"},
    {"an unknown control", R"({"model": "Tovrel Zunic", "controls": [{"control": "Knob 9"}]})",
     "Knob 9"},
    {"a value out of range",
     R"({"model": "Tovrel Zunic", "controls": [{"control": "Knob 1", "cc": 500}]})", "Knob 1"},
    {"not JSON", "{\"model\": ", "not valid JSON"},
};

class PageFileRefusedImport : public ::testing::TestWithParam<RefusedImport> {};

TEST_P(PageFileRefusedImport, IsRefusedByNameAndChangesNothing) {
    const RefusedImport& c = GetParam();
    QTemporaryDir dir;
    Rig rig(std::nullopt, "Tovrel Zunic");
    test::fillSendable(Model::Zunic, rig.rows(), 3);
    rig.window->ui.actionExport_preset->trigger();  // no name given: nothing written
    const PresetValues before = rig.rows().values();
    const QString path = dir.filePath("bad.json");
    writeFile(path, c.json);
    rig.prompts.asks = {false};
    rig.prompts.openName = path;
    rig.window->ui.actionImport_preset->trigger();
    ASSERT_EQ(rig.prompts.boxes.size(), 1);
    EXPECT_TRUE(rig.prompts.boxes[0].startsWith("Import preset|"));
    EXPECT_TRUE(rig.prompts.boxes[0].contains(c.named)) << rig.prompts.boxes[0].toStdString();
    EXPECT_TRUE(rig.prompts.boxes[0].endsWith("Nothing was changed."));
    PresetValues after = rig.rows().values(), was = before;
    EXPECT_TRUE(preset::diffControls(Model::Zunic, was, after).isEmpty());
}

TEST_P(PageFileOfEachModel, CompareListsWhatWritingThePageWouldChange) {
    const Model m = GetParam();
    SCOPED_TRACE(preset::modelText(m).toStdString());
    Rig rig(m);
    const int first = models::describe(m).firstRead;
    rig.prompts.answer = QStringLiteral("Preset %1").arg(first + 1);
    rig.window->uploadPreset(std::uint8_t(first));
    ASSERT_FALSE(rig.window->pageModified());

    rig.window->ui.actionCompare->trigger();
    ASSERT_EQ(rig.prompts.boxes.size(), 1);
    EXPECT_EQ(rig.prompts.boxes[0],
              QStringLiteral("Compare with controller|Preset %1 of the %2 holds what the page "
                             "shows.")
                  .arg(first + 1)
                  .arg(preset::modelText(m)));

    // One control changed on the page: the list names it as tovrelctl diff does.
    PresetValues stored = rig.rows().values();
    PresetValues edited = stored;
    preset::layout(m, edited).front().row->setCC(
        std::uint8_t((preset::layout(m, stored).front().row->getCC() + 1) % 100));
    rig.rows().setValues(edited);
    EXPECT_TRUE(rig.window->pageModified());
    rig.prompts.boxes.clear();
    rig.window->ui.actionCompare->trigger();
    const QStringList differ = preset::diffControls(m, stored, edited);
    ASSERT_EQ(differ.size(), 1);
    ASSERT_EQ(rig.prompts.boxes.size(), 1);
    EXPECT_EQ(rig.prompts.boxes[0],
              QStringLiteral("Compare with controller|Preset %1 of the %2 differs from the page "
                             "in one control (controller -> page):\n%3")
                  .arg(first + 1)
                  .arg(preset::modelText(m), differ[0]));
    // The page is left as it was.
    PresetValues now = rig.rows().values();
    EXPECT_TRUE(preset::diffControls(m, edited, now).isEmpty());
}

TEST(PageFiles, EditsAreNotLostWithoutBeingAsked) {
    QTemporaryDir dir;
    Rig rig(std::nullopt, "Tovrel Tesmar");
    test::fillSendable(Model::Tesmar, rig.rows(), 7);
    ASSERT_TRUE(rig.window->pageModified());
    rig.window->show();

    // Cancel: the window stays, and a load over the page reads nothing.
    EXPECT_FALSE(rig.window->close());
    rig.prompts.openName = dir.filePath("none.bin");
    rig.window->ui.actionLoad_from_file->trigger();
    EXPECT_TRUE(rig.prompts.fileDialogs.isEmpty());
    EXPECT_EQ(rig.prompts.questions.size(), 2);
    EXPECT_TRUE(rig.prompts.questions[0].startsWith(
        "Quit|The Tovrel Tesmar page holds edits that were neither written to the controller "
        "nor exported."));

    // Yes exports first; the window then closes.
    rig.prompts.asks = {true};
    rig.prompts.saveName = dir.filePath("kept.json");
    EXPECT_TRUE(rig.window->close());
    EXPECT_TRUE(QFile::exists(dir.filePath("kept.json")));
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Cases, PageFileRefusedImport, ::testing::ValuesIn(kRefusedImports),
                         testsupport::namedBy(kRefusedImports, &RefusedImport::what));

INSTANTIATE_TEST_SUITE_P(EachModel, PageFileOfEachModel,
                         ::testing::ValuesIn(testsupport::everyModel()),
                         testsupport::ModelCaseName());

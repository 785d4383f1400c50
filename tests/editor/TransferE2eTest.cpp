// SPDX-License-Identifier: GPL-3.0-or-later
// Upload, download, backup and restore of every model over JACK against tovrel-sim.
#include <QAction>
#include <QProcess>
#include <QTemporaryDir>

#include "tests/support/TransferSupport.h"
// after gtest
#include "core/preset/BackupFile.h"
#include "midi/RtMidiPorts.h"
#include "tests/support/RowFixtures.h"
#include "tests/support/SimProcess.h"
#include "tests/support/EachModel.h"

using namespace tovrel;
using namespace transfer;

// Drives the editor's window against a real tovrel-sim process, one per model, and compares rows
// and file bytes. In the first test the steps build on each other: the upload must give the
// factory preset, the download then overwrites that preset, and the backup must therefore hold the
// written bytes in its place, from which a second window restores the rows. In the second test the
// page travels as JSON: editor to file, tovrelctl to the simulator and back to a file, then into
// the editor again. Dialogs are scripted, so their answers are set before the command.
TEST(TransferE2e, EveryModelBothWaysAndThroughAFile) {
    ASSERT_EQ(testsupport::jackProblem(), "");
    QTemporaryDir dir;
    for (Model m : testsupport::everyModel()) {
        const QString name = preset::modelText(m);
        SCOPED_TRACE(name.toStdString());
        // mid(7) drops "Tovrel " from the model's text, so "Tovrel Quibo" starts the simulator
        // with "quibo".
        testsupport::SimProcess simulator({"--model", name.mid(7).toLower().toStdString()});
        ASSERT_TRUE(simulator.ready()) << simulator.output();
        midi::SystemClock clock;
        midi::RtMidiPorts ports("tovrel-transfer-test");
        ASSERT_TRUE(ports.available());
        const auto found = testsupport::findPorts(ports, name.toStdString());
        ASSERT_TRUE(found.first >= 0 && found.second >= 0);

        midiMethodClass link(ports, clock);
        EditorSession session;
        ScriptedPrompts prompts;
        RowSets rows;
        TovrelMiniEditor window(link, session, rows, prompts);
        prompts.answers.push_back(name);
        window.selectDevice();
        ASSERT_EQ(prompts.boxes, QStringList{"Device|" + name + " connected."});
        const sim::PresetStore factory(simModel(m));
        // The waits are fixed upper bounds in real time; on a machine loaded with sanitizer
        // builds an answer can miss one. A command that found no answer is tried again.
        auto run = [&](void (TovrelMiniEditor::*slot)(), std::optional<QString> item) {
            for (int attempt = 0; attempt < 3; ++attempt) {
                const int boxes = prompts.boxes.size();
                // The item is queued again for each attempt, since the dialog of the attempt
                // before has used it up.
                if (item) prompts.answers.push_back(*item);
                (window.*slot)();
                if (prompts.boxes.size() == boxes || !prompts.boxes.last().contains("answer"))
                    return;
                // The box about the missing answer is taken off again, so that the checks for
                // exactly one box count the "connected" box and a failure of another kind.
                prompts.boxes.removeLast();
            }
        };
        const int number = m == Model::Orlek ? 0 : 1;  // "Preset 2", the Orlek's only one

        // Upload.
        run(&TovrelMiniEditor::uploadSlot,
            m == Model::Orlek ? std::nullopt : std::optional<QString>("Preset 2"));
        ASSERT_TRUE(prompts.boxes.size() == 1) << prompts.boxes.join("\n").toStdString();
        expectRowsHold(m, window.rows(), factory.controls(number));

        // Download.
        test::fillSendable(m, window.rows(), 23);
        // The bytes are built from the same rows the download is about to send, and kept: the
        // backup below must return this very message for the written preset.
        const Bytes written = preset::presetWrite(m, number, window.rows().values()).message;
        prompts.answers.push_back(QString("Preset 2"));
        // Not run through the retry: a download sends one write and waits for no answer that could
        // come late.
        window.DownLoadSlot();
        ASSERT_TRUE(prompts.boxes.size() == 1) << prompts.boxes.join("\n").toStdString();

        // Backup: the written preset and the factory ones, byte for byte.
        const QString path = dir.filePath(name + ".bin");
        prompts.saveName = path;
        run(&TovrelMiniEditor::fileSave, std::nullopt);
        ASSERT_TRUE(prompts.boxes.size() == 1) << prompts.boxes.join("\n").toStdString();
        std::vector<Bytes> dumps;
        for (int n : preset::backupPresets(m))
            dumps.push_back(n == number ? written : sim::factoryDump(simModel(m), n));
        EXPECT_EQ(fileBytes(path), expectedBackup(dumps));

        // Restore into a fresh window.
        EditorSession other{name};
        // The session is given the model's name, so this window can decode the file without a
        // selectDevice of its own.
        ScriptedPrompts otherPrompts;
        otherPrompts.openName = path;
        otherPrompts.answers.push_back(QString("Preset 2"));
        RowSets otherRows;
        TovrelMiniEditor restored(link, other, otherRows, otherPrompts);
        restored.fileLoad();
        EXPECT_TRUE(otherPrompts.boxes.isEmpty());
        test::expectCarriedEqual(m, window.rows(), restored.rows());
        EXPECT_EQ(simulator.stop(), 0);
    }
}

// A page exported by the editor, written into the controller by tovrelctl, read back by tovrelctl
// and imported by the editor comes back unchanged, for every model.
TEST(TransferE2e, JsonPresetRoundTripsEditorToTovrelctlAndBack) {
    ASSERT_EQ(testsupport::jackProblem(), "");
    QTemporaryDir dir;
    auto tovrelctl = [](const QStringList& args) {
        // The JSON comes on standard output; what a library beneath says on standard error is
        // kept apart from it (and shown when the command fails).
        QProcess p;
        p.start(QString::fromStdString(testsupport::programPath("tovrelctl")), args);
        const bool finished = p.waitForFinished(120000);
        const QByteArray out = p.readAllStandardOutput(), err = p.readAllStandardError();
        const int status = finished ? p.exitCode() : -1;
        return std::make_pair(status, status == 0 ? out : out + err);
    };
    for (Model m : testsupport::everyModel()) {
        const QString name = preset::modelText(m), arg = name.mid(7).toLower();
        SCOPED_TRACE(name.toStdString());
        testsupport::SimProcess simulator({"--model", arg.toStdString()});
        ASSERT_TRUE(simulator.ready()) << simulator.output();

        // The editor works offline here: only tovrelctl talks to the controller.
        Rig rig(std::nullopt, name);
        PresetValues filled, source;
        test::fillSendable(m, filled, 13);
        const auto w = preset::presetWrite(m, models::describe(m).firstWrite, filled);
        preset::decodeBody(m, preset::dumpFrom(w.message.data(), w.message.size()), source);
        rig.rows().setValues(source);
        const QString out = dir.filePath(arg + "-editor.json"), back = dir.filePath(arg + ".json");
        rig.prompts.saveName = out;
        rig.window->ui.actionExport_preset->trigger();
        ASSERT_TRUE(QFile::exists(out));

        const auto [written, said] = tovrelctl({"import", "--json", out});
        ASSERT_EQ(written, 0) << said.toStdString();
        const QString item = QString::number(preset::firstLoadItem(m));
        const auto [read, json] = tovrelctl({"export", "--json", "--model", arg, "--preset", item});
        ASSERT_EQ(read, 0) << json.toStdString();
        QFile file(back);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
        file.close();

        test::fillSendable(m, rig.rows(), 29);  // other values, let go when asked
        rig.prompts.asks = {false};
        rig.prompts.openName = back;
        rig.window->ui.actionImport_preset->trigger();
        EXPECT_TRUE(rig.prompts.boxes.isEmpty()) << rig.prompts.boxes.join("\n").toStdString();
        test::expectCarriedEqual(m, source, rig.rows());
    }
}

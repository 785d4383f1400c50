// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's detection on real MIDI ports (the test JACK server) against tovrel-sim.
#include <QStatusBar>
#include <QtTest>

#include "editor/TovrelMiniEditor.h"
#include "editor/ui/RowSets.h"
#include "midi/RtMidiPorts.h"
#include "sim/SimController.h"
#include "tests/support/EachModel.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/SimProcess.h"
#include "tests/support/SpineSupport.h"

using namespace tovrel;

// Runs device selection against a simulator in a process of its own, once for each row of a table.
// A row gives the simulated model, the model the user chooses, the message box and status text to
// expect, and extra simulator options. The test looks up the simulator's ports itself, lets the
// window select the device, and then checks that the link ended up on those very ports. Choosing
// the wrong model changes the box and the status, but the link must be ready all the same.
class DetectionE2eTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs the two by name and runs the second once for every row the first adds.
    void findsTheSimulator_data();
    void findsTheSimulator();
};

void DetectionE2eTest::findsTheSimulator_data() {
    QTest::addColumn<QString>("simModel");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("faults");
    // Zunic, for example, becomes the row Zunic with the choice Tovrel Zunic and the box
    // Device|Tovrel Zunic connected.
    for (const tovrel::models::Descriptor* d : tovrel::models::all()) {
        const QString text = d->text;
        const std::string m = tovrel::testsupport::modelCaseName(d->model);
        QTest::newRow(m.c_str()) << QString::fromStdString(m) << text
                                 << QString("Device|%1 connected.").arg(text) << "Connect OK"
                                 << QStringList();
    }
    // A controller busy after power-up answers a second late: found all the same.
    QTest::newRow("Zunic a second late") << "Zunic"
                                         << "Tovrel Zunic"
                                         << "Device|Tovrel Zunic connected."
                                         << "Connect OK" << QStringList{"--delay", "1000"};
    QTest::newRow("Orlek plays, Zunic chosen")
        << "Orlek"
        << "Tovrel Zunic"
        << "Device|Tovrel Orlek is connected, but you have selected another device.  You will "
           "not be able to save settings to the device."
        << "Connect Error" << QStringList();
}

void DetectionE2eTest::findsTheSimulator() {
    QFETCH(QString, simModel);
    QFETCH(QString, chosen);
    QFETCH(QString, box);
    QFETCH(QString, status);
    QFETCH(QStringList, faults);
    QCOMPARE(QString::fromStdString(testsupport::jackProblem()), QString());

    // The ports outlive the simulator, which stops before they close (as a controller that
    // is unplugged first).
    midi::SystemClock clock;
    midi::RtMidiPorts ports("tovrel-test");
    QVERIFY(ports.available());
    std::vector<std::string> args{"--model", simModel.toStdString()};
    // The late row starts the simulator with --model Zunic --delay 1000; the other rows add
    // nothing.
    for (const QString& f : faults) args.push_back(f.toStdString());
    testsupport::SimProcess simulator(args);
    QVERIFY2(simulator.ready(), simulator.output().c_str());
    const auto found = testsupport::findPorts(ports, "Tovrel " + simModel.toStdString());
    // A negative index means that a port was not found; the casts to unsigned below rely on this
    // check.
    QVERIFY(found.first >= 0 && found.second >= 0);

    midiMethodClass link(ports, clock);
    EditorSession session;
    RowSets rows;
    tovrel::testsupport::ScriptedPrompts prompts;
    TovrelMiniEditor window(link, session, rows, prompts);
    // The scripted answer must be in place before selectDevice asks for the model.
    prompts.answer = chosen;
    window.selectDevice();

    QCOMPARE(prompts.boxes, QStringList{box});
    QCOMPARE(window.ui.statusBar->currentMessage(), status);
    QCOMPARE(link.linkReady(), 1);
    QVERIFY(link.isOutputOpen());
    QVERIFY(link.isInputOpen(unsigned(found.first)));
    // answerPort counts from 1 while the port indexes count from 0: input 0 is reported as 1.
    QCOMPARE(link.answerPort(), found.first + 1);
    // The controller is known to the link by its output name, so the index found above is turned
    // into a name to compare.
    QCOMPARE(QString::fromStdString(link.connectedController()->outputName),
             QString::fromStdString(ports.outputName(unsigned(found.second))));
}

QTEST_MAIN(DetectionE2eTest)
#include "DetectionE2eTest.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The simulator's preset memory against the editor's layouts: each side is written from the
// byte tables on its own, so a misreading on either side fails here.
#include <gtest/gtest.h>

#include <set>

#include "core/preset/PresetLayouts.h"
#include "sim/PresetStore.h"
#include "tests/support/EachModel.h"
#include "tests/support/RowChecks.h"
#include "tests/support/RowFixtures.h"

using namespace tovrel;
using preset::Model;
using sim::Control;

namespace {
const std::vector<Model> kModels = testsupport::everyModel();
// The cast goes by number, so both enums must give each model the same value.
sim::Model simModel(Model m) {
    return sim::Model(int(m));
}

// Decodes the dump with the editor's code and compares the rows with the controls the simulator
// reports, so the two sides have to agree on the meaning of the bytes and not just on the bytes.
void expectDumpDecodesToStore(Model m, const sim::PresetStore& store, int preset,
                              const sim::Bytes& dump) {
    PresetValues rows;
    preset::decodeBody(m, preset::dumpFrom(dump.data(), dump.size()), rows);
    testsupport::expectRowsHold(m, rows, store.controls(preset));
}
}  // namespace

TEST(SimPresets, FactoryPresetsAreValidDumpsAndAllDifferent) {
    // The set drops duplicates, so two equal bodies would leave it smaller than the count.
    std::set<sim::Bytes> bodies;
    int count = 0;
    for (Model m : kModels) {
        sim::PresetStore store(simModel(m));
        const auto& mb = models::describe(m);
        EXPECT_EQ(int(store.presetNumbers().size()), mb.lastRead - mb.firstRead + 1);
        for (int n : store.presetNumbers()) {
            sim::Bytes d = store.dump(n);
            // Stops the test on a wrong length, because the lines below index into the dump.
            ASSERT_EQ(d.size(), mb.writeLength);
            EXPECT_EQ(d[0], 0xF0);
            EXPECT_EQ(d[5], mb.modelByte);
            EXPECT_EQ(d.back(), 0xF7);
            for (std::size_t i = 1; i + 1 < d.size(); ++i) {
                EXPECT_LT(d[i], 0x80);
            }
            // The first ten bytes are cut off, among them the model byte, which alone would make
            // dumps of different models differ. What is left has to differ by itself.
            bodies.insert(sim::Bytes(d.begin() + 10, d.end() - 1));
            ++count;
        }
    }
    EXPECT_EQ(int(bodies.size()), count) << "every preset of every model differs from the others";
}

class SimPresetsOfEachModel : public ::testing::TestWithParam<Model> {};

TEST_P(SimPresetsOfEachModel, AnswerToARequestDecodesToWhatTheControllerHolds) {
    const Model m = GetParam();
    sim::SimController sim(simModel(m));
    // A reference to the store that the controller answers from, so the test can compare its
    // contents with what comes back as messages.
    sim::PresetStore& store = sim::addPresetStore(sim);
    for (int n : store.presetNumbers()) {
        SCOPED_TRACE(testing::Message() << "model " << int(m) << " preset " << n);
        sim::Replies r = sim.receive(preset::presetRequest(m, n));
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].bytes, store.dump(n));
        EXPECT_EQ(r[0].delayMs, 0);
        expectDumpDecodesToStore(m, store, n, r[0].bytes);
    }
}

TEST_P(SimPresetsOfEachModel, WriteBuiltByTheEditorReadsBackEqual) {
    const Model m = GetParam();
    const auto& mb = models::describe(m);
    sim::SimController sim(simModel(m));
    sim::PresetStore& store = sim::addPresetStore(sim);
    int writes = 0;
    // The range for writing is separate from the one for reading: Tesmar, for one, has a preset 0
    // that can be read but not written.
    for (int n = mb.firstWrite; n <= mb.lastWrite; ++n) {
        SCOPED_TRACE(testing::Message() << "model " << int(m) << " preset " << n);
        PresetValues rows, back;
        // The number changes with the preset, 48 for preset 1 and 85 for preset 2, so that presets
        // are not all filled from the same one.
        test::fillSendable(m, rows, 37 * n + 11);
        preset::EncodedPreset w = preset::presetWrite(m, n, rows);
        ASSERT_TRUE(w.unsendable.isEmpty());
        EXPECT_TRUE(sim.receive(w.message).empty()) << "a write is not answered";
        // Goes up by exactly one for each write, so a write that is ignored or stored twice fails
        // here.
        EXPECT_EQ(store.writesStored(), ++writes);
        sim::Replies r = sim.receive(preset::presetRequest(m, n));
        ASSERT_EQ(r.size(), 1u);
        preset::decodeBody(m, preset::dumpFrom(r[0].bytes.data(), r[0].bytes.size()), back);
        // This compares the editor with itself, and a mistake made alike in writing and reading
        // would pass. The next line checks the same dump against the simulator's own view and
        // would catch it.
        test::expectCarriedEqual(m, rows, back);
        expectDumpDecodesToStore(m, store, n, r[0].bytes);
    }
}

TEST(SimPresets, WritesTheControllerDoesNotStore) {
    sim::SimController sim(sim::Model::Tesmar);
    sim::PresetStore& store = sim::addPresetStore(sim);
    // Copies taken before the writes, to show afterwards that neither the target nor the read-only
    // preset has changed.
    const sim::Bytes before0 = store.dump(0), before1 = store.dump(1);
    PresetValues rows;
    sim::Bytes w = preset::presetWrite(Model::Tesmar, 1, rows).message;
    sim::Bytes toZero = w;
    toZero[9] = 0x00;  // preset 0 is read-only
    sim::Bytes highByte = w;
    // Byte 100 lies between the frame bytes, where 0x80 and above is not allowed.
    highByte[100] = 0x85;
    sim::Bytes otherModel = preset::presetWrite(Model::Zunic, 1, rows).message;
    sim::Bytes shortWrite(w.begin(), w.begin() + 200);
    // The F7 closes the message properly, so it is the length that is wrong and not the frame.
    shortWrite.push_back(0xF7);
    for (const sim::Bytes& m : {toZero, highByte, otherModel, shortWrite}) sim.receive(m);
    EXPECT_EQ(store.writesStored(), 0);
    EXPECT_EQ(store.dump(0), before0);
    EXPECT_EQ(store.dump(1), before1);
    EXPECT_TRUE(sim.receive(preset::presetRequest(Model::Zunic, 1)).empty()) << "not its model";
    sim::Bytes five = preset::presetRequest(Model::Tesmar, 4);
    // The request is built for preset 4 and then patched, since byte 9 holds the preset number.
    // Preset 5 gets no answer.
    five[9] = 5;
    EXPECT_TRUE(sim.receive(five).empty());
}

TEST(SimPresets, FaultKnobs) {
    sim::SimController sim(sim::Model::Quibo);
    sim::PresetStore& store = sim::addPresetStore(sim);
    const sim::Bytes request = preset::presetRequest(Model::Quibo, 2);

    // The four fields in order: give no answer, delay in milliseconds, model to answer as, and
    // number of bytes after which the dump is cut. Zero or nullopt leaves a fault off.
    store.setFaults({true, 0, std::nullopt, 0});
    EXPECT_TRUE(sim.receive(request).empty());

    store.setFaults({false, 700, std::nullopt, 0});
    sim::Replies r = sim.receive(request);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].delayMs, 700);
    EXPECT_EQ(r[0].bytes, store.dump(2));

    store.setFaults({false, 0, sim::Model::Zunic, 0});
    r = sim.receive(request);
    ASSERT_EQ(r.size(), 1u);
    // The preset number is kept, but the bytes are the factory dump of the other model, not the
    // contents of this store.
    EXPECT_EQ(r[0].bytes, sim::factoryDump(sim::Model::Zunic, 2));
    // The editor decodes it as a Quibo dump all the same: no crash, some rows change.
    PresetValues rows;
    decodeQuiboPreset(preset::dumpFrom(r[0].bytes.data(), r[0].bytes.size()), rows);

    store.setFaults({false, 0, std::nullopt, 40});
    r = sim.receive(request);
    ASSERT_EQ(r.size(), 1u);
    // The cut keeps 40 bytes and then adds F7, which makes 41, so the short dump is still a closed
    // SysEx.
    ASSERT_EQ(r[0].bytes.size(), 41u);
    const sim::Bytes whole = store.dump(2);
    EXPECT_EQ(sim::Bytes(r[0].bytes.begin(), r[0].bytes.end() - 1),
              sim::Bytes(whole.begin(), whole.begin() + 40));
    EXPECT_EQ(r[0].bytes.back(), 0xF7);

    // Clears the cut from the step before. Each setFaults call replaces all the knobs together.
    store.setFaults({});
    sim.setFaults(sim::SimFaults{false, 250});  // the controller's own delay adds up
    store.setFaults({false, 100, std::nullopt, 0});
    r = sim.receive(request);
    ASSERT_EQ(r.size(), 1u);
    // 250 from the controller plus 100 from the store.
    EXPECT_EQ(r[0].delayMs, 350);
}

INSTANTIATE_TEST_SUITE_P(EachModel, SimPresetsOfEachModel,
                         ::testing::ValuesIn(testsupport::everyModel()),
                         testsupport::ModelCaseName());

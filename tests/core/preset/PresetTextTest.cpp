// SPDX-License-Identifier: GPL-3.0-or-later
// The readable forms of a preset: JSON both ways, and the diff.
#include <gtest/gtest.h>

#include <QSet>

#include "core/preset/PresetText.h"
#include "core/preset/PresetTransfer.h"
#include "sim/PresetStore.h"
#include "tests/support/CaseNames.h"
#include "tests/support/EachModel.h"

using namespace tovrel;
using preset::Model;

namespace {

// Drives presets through their readable forms, starting from factory presets taken from the
// simulator. factoryRows fills a set of rows, exportJson and importJson carry it through text, and
// wire encodes it again, so two sets count as equal when they would send the same bytes. The
// refusal cases check that a faulty document is answered with a specific error and leaves the rows
// as they were. Other tests change chosen fields and read the lines of diffControls, which takes
// the earlier rows first.
const std::vector<Model> kModels = testsupport::everyModel();

// Rows holding the simulator's factory preset `number` (they differ per preset and model).
void factoryRows(Model m, int number, PresetValues& rows) {
    // Converts between two enums by value, so the simulator's Model must number the models in the
    // same way as preset::Model.
    const preset::Bytes d = sim::factoryDump(sim::Model(int(m)), number);
    preset::decodeBody(m, preset::dumpFrom(d.data(), d.size()), rows);
}

// Encodes the rows for one fixed preset number per model, whatever preset they came from, so the
// number never causes a difference between two results.
preset::Bytes wire(Model m, const PresetValues& rows) {
    return preset::presetWrite(m, models::describe(m).lastWrite, rows).message;
}

std::string text(const QStringList& l) {
    return l.join('\n').toStdString();
}

}  // namespace

class PresetTextOfEachModel : public ::testing::TestWithParam<Model> {};

TEST_P(PresetTextOfEachModel, ControlNamesAreUniqueSoJsonCanNameThem) {
    const Model m = GetParam();
    PresetValues rows;
    QSet<QString> names;
    for (const auto& r : preset::layout(m, rows))
        EXPECT_FALSE(names.contains(r.name())) << r.name().toStdString();
    for (const auto& r : preset::layout(m, rows)) names.insert(r.name());
}

TEST_P(PresetTextOfEachModel, ExportThenImportGivesTheSamePreset) {
    const Model m = GetParam();
    for (int n : preset::backupPresets(m)) {
        // The target gets no factory values, so a field lost in the JSON is not hidden by a value
        // that was already there.
        PresetValues source, target;
        factoryRows(m, n, source);
        // The loop's n counts from 0 and the document's preset from 1: n = 2 is exported as 3, and
        // the import must report 3.
        const QByteArray json = preset::exportJson(m, n + 1, source);
        const preset::Imported in = preset::importJson(json, target);
        ASSERT_TRUE(in.errors.isEmpty()) << text(in.errors) << json.toStdString();
        EXPECT_EQ(in.model, m);
        EXPECT_EQ(in.presetItem, n + 1);
        EXPECT_EQ(wire(m, target), wire(m, source)) << json.toStdString();
        EXPECT_TRUE(preset::diffControls(m, source, target).isEmpty());
    }
}

TEST(PresetText, ImportKeepsWhatTheDocumentLeavesOutAndTakesNamesOrNumbers) {
    PresetValues rows;
    factoryRows(Model::Quibo, 1, rows);
    const preset::Bytes before = wire(Model::Quibo, rows);
    // The model name is in lower case, and one note is given as a name and the other as a number;
    // all of these must be taken. Without a preset field presetItem stays empty.
    const preset::Imported in = preset::importJson(R"j({"model": "tovrel quibo", "controls": [
        {"control": "E2", "cc": 74, "channel": 16},
        {"control": "Pad 1 (Note A)", "note": "D 3", "mode": "Toggle"
},
        {"control": "Pad 2 (Note A)", "note": 61}]
})j",
                                                   rows);
    ASSERT_TRUE(in.errors.isEmpty()) << text(in.errors);
    EXPECT_FALSE(in.presetItem.has_value());
    EXPECT_EQ(rows.quiboKnobRows[1].getCC(), 74);
    // Channels are 1 to 16 in the document and 0 to 15 in the rows, so 16 is stored as 15.
    EXPECT_EQ(rows.quiboKnobRows[1].getChannel(), 15);
    // D 3 is note 50, which puts C 3 at 48.
    EXPECT_EQ(rows.quiboPadRows[0].getNote(), 50);
    EXPECT_EQ(rows.quiboPadRows[0].getMode(), 0);
    EXPECT_EQ(rows.quiboPadRows[1].getNote(), 61);

    // The import changed rows in place, so the starting point is built afresh from the same
    // factory preset.
    PresetValues original;
    factoryRows(Model::Quibo, 1, original);
    const QStringList d = preset::diffControls(Model::Quibo, original, rows);
    ASSERT_GE(d.size(), 2) << text(d);
    // A line for another control would mean that the import touched a row the document does not
    // mention.
    for (const QString& line : d)
        EXPECT_TRUE(line.startsWith("E2:") || line.startsWith("Pad 1 (Note A):") ||
                    line.startsWith("Pad 2 (Note A):"))
            << line.toStdString();
    EXPECT_NE(wire(Model::Quibo, rows), before);
}

namespace {

struct Refusal {
    const char* json;
    const char* message;
};

// Each message is a fragment to be found in the errors, and the test case is named from it too.
// Some numbers lie just past a limit: cc 172 when 171 is the highest, channel 17 when 16 is.
const Refusal kRefusals[] = {
    {R"j({"model": "Tovrel Quibo", "controls": [)j", "not valid JSON"},
    {R"j([1, 2])j", "not a JSON object"},
    {R"j({"model": "Tovrel Nonesuch", "controls": []})j", "\"model\" must name a controller"},
    {R"j({"model": "Tovrel Orlek", "controls": []})j",
     "for the Tovrel Orlek, not the Tovrel Quibo"},
    {R"j({"model": "Tovrel Quibo", "controls": [], "colour": 1})j", "unknown field \"colour\""},
    {R"j({"model": "Tovrel Quibo", "preset": 5, "controls": []})j", "\"preset\" 5 is out of range"},
    {R"j({"model": "Tovrel Quibo", "controls": {}})j", "\"controls\" must be a list"},
    {R"j({"model": "Tovrel Quibo", "controls": [{"control": "E1", "cc": 5}, {"control": "E9", "cc": 1}]})j",
     "unknown control \"E9\""},
    {R"j({"model": "Tovrel Quibo", "controls": [{"control": "E1"}, {"control": "E1"}]})j",
     "E1 is given twice"},
    {R"j({"model": "Tovrel Quibo", "controls": [{"control": "E1", "cc": 172}]})j",
     "E1: cc 172 is out of range (0 to 171)"},
    {R"j({"model": "Tovrel Quibo", "controls": [{"control": "E1", "cc": 7.5}]})j",
     "E1: cc 7.5 is out of range"},
    // Far outside any int: refused like any other number out of range.
    {R"j({"model": "Tovrel Quibo", "controls": [{"control": "E1", "cc": 2e113}]})j",
     "E1: cc 2e+113 is out of range (0 to 171)"},
    {R"j({"model": "Tovrel Quibo", "controls": [{"control": "E1", "channel": 17}]})j",
     "E1: channel 17 is out of range (1 to 16, or \"--\")"},
    {R"j({"model": "Tovrel Quibo", "controls": [{"control": "E1", "note": 60}]})j",
     "E1 has no field \"note\""},
    {R"j({"model": "Tovrel Quibo", "controls": [{"control": "E1", "mode": "toggle"}]})j",
     "E1 has no field \"mode\""},
    {R"j({"model": "Tovrel Quibo", "controls": [{"control": "Pad 1 (Note A)", "note": "H 2"}]})j",
     "Pad 1 (Note A): note \"H 2\" is out of range"},
    {R"j({"model": "Tovrel Quibo", "controls": [{"control": "Rev", "mode": "latch"}]})j",
     "Rev: mode \"latch\" is out of range (\"toggle\" or \"momentary\")"},
    {R"j({"model": "Tovrel Quibo", "controls": [{"control": "Rev", "mode": 2}]})j",
     "Rev: mode 2 is out of range"},
    {R"j({"model": "Tovrel Quibo", "controls": [{"cc": 1}]})j", "without a \"control\" name"},
};

class ImportRefuses : public ::testing::TestWithParam<Refusal> {};

}  // namespace

TEST_P(ImportRefuses, WhatItCannotUseByNameAndChangesNothing) {
    const Refusal& c = GetParam();
    PresetValues rows;
    factoryRows(Model::Quibo, 2, rows);
    const preset::Bytes before = wire(Model::Quibo, rows);
    // The third argument is the model the caller expects; it is what makes the Orlek document an
    // error here.
    const preset::Imported in = preset::importJson(c.json, rows, Model::Quibo);
    EXPECT_NE(text(in.errors).find(c.message), std::string::npos) << c.json << "\n"
                                                                  << text(in.errors);
    // An import is all or nothing. In the case with E1 and E9 the first entry is valid, yet its cc
    // 5 must not reach the rows when E9 is refused.
    EXPECT_EQ(wire(Model::Quibo, rows), before) << c.json;
}

INSTANTIATE_TEST_SUITE_P(Cases, ImportRefuses, ::testing::ValuesIn(kRefusals),
                         testsupport::namedBy(kRefusals, &Refusal::message));

TEST(PresetText, ZunicStripControlsShareTheirStripChannel) {
    PresetValues rows;
    factoryRows(Model::Zunic, 2, rows);
    // Both controls take their channel from the same strip row, so channels 5 and 6 cannot both be
    // met and the document is refused.
    preset::Imported in = preset::importJson(R"j({"model": "Tovrel Zunic", "controls": [
        {"control": "Knob 3", "channel": 5}, {"control": "Mute 3", "channel": 6}]})j",
                                             rows);
    EXPECT_NE(text(in.errors).find("Knob 3 and Mute 3 share one channel"), std::string::npos)
        << text(in.errors);

    // The refused import must have left rows at the factory values, because the diff below counts
    // changes from there.
    PresetValues original;
    factoryRows(Model::Zunic, 2, original);
    const int strip = original.zunicStripChannelRows[2].getChannel();
    // Picks a stored channel sure to differ from the present one, as the same value would leave
    // nothing to diff. If strip is 4, other is 5, the document says 6 and the diff lines end in
    // Ch6.
    const int other = strip == 4 ? 5 : 4;
    // One arg call fills both %1 places, so the two controls ask for the same channel and do not
    // conflict.
    const QByteArray change = QStringLiteral(R"j({"model": "Tovrel Zunic", "controls": [
        {"control": "Knob 3", "channel": %1}, {"control": "Fader 3", "channel": %1}]})j")
                                  .arg(other + 1)
                                  .toUtf8();
    in = preset::importJson(change, rows);
    ASSERT_TRUE(in.errors.isEmpty()) << text(in.errors);
    EXPECT_EQ(rows.zunicStripChannelRows[2].getChannel(), other);
    // Every control of the strip now sends on the new channel, and nothing else changed.
    const QStringList d = preset::diffControls(Model::Zunic, original, rows);
    // Two controls were named but five lines come back, one for each control on the strip's
    // channel.
    EXPECT_EQ(d.size(), 5) << text(d);
    for (const QString& line : d) {
        EXPECT_TRUE(line.contains(" 3: channel ")) << line.toStdString();
        EXPECT_TRUE(line.endsWith(QStringLiteral("-> Ch%1").arg(other + 1))) << line.toStdString();
    }
}

TEST(PresetText, DiffNamesTypeValueAndModeChanges) {
    PresetValues a, b;
    factoryRows(Model::Tesmar, 3, a);
    factoryRows(Model::Tesmar, 3, b);
    // Each new value is derived from the present one so that it differs whatever the factory
    // preset holds.
    b.tesmarTransportRows[1].setType(b.tesmarTransportRows[1].getType() == 0 ? 1 : 0);
    b.tesmarPadCCRows[4].setMode(a.tesmarPadCCRows[4].getMode() == 0 ? 1 : 0);
    b.tesmarKnobRows[0].setCC(a.tesmarKnobRows[0].getCC() == 1 ? 2 : 1);
    b.tesmarKnobRows[1].setNote(a.tesmarKnobRows[1].getNote() == 1 ? 2 : 1);  // not sent by a knob
    const QStringList d = preset::diffControls(Model::Tesmar, a, b);
    // Four fields were changed but three are reported, because a knob does not send its note. The
    // lines do not follow the order of the changes: the knob comes first although it was changed
    // after the transport and the pad.
    ASSERT_EQ(d.size(), 3) << text(d);
    EXPECT_TRUE(d[0].startsWith("E1: sends Control ")) << d[0].toStdString();
    EXPECT_TRUE(d[1].startsWith("P5 (CC layer): mode ")) << d[1].toStdString();
    EXPECT_TRUE(d[2].startsWith("PLAY: sends ")) << d[2].toStdString();
}

INSTANTIATE_TEST_SUITE_P(EachModel, PresetTextOfEachModel,
                         ::testing::ValuesIn(testsupport::everyModel()),
                         testsupport::ModelCaseName());

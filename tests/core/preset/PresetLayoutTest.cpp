// SPDX-License-Identifier: GPL-3.0-or-later
// The four preset layouts byte by byte: dump bytes in, row values out, and rows in, bytes out.
#include <gtest/gtest.h>

#include <functional>

#include "core/preset/PresetLayouts.h"
#include "tests/support/CaseNames.h"
#include "tests/support/EachModel.h"
#include "tests/support/RowFixtures.h"

using namespace tovrel;
using namespace tovrel::preset;
using test::RowValue;

namespace {

using RowRef = std::function<ControlValue&(PresetValues&)>;
// Gives a function that picks a row out of whichever PresetValues it is handed, so the static
// tables can name rows before such an object exists. The expression is pasted behind "r.".
#define ROW(expr) [](PresetValues& r) -> ControlValue& { return r.expr; }

using Patches = std::vector<std::pair<int, Bytes>>;  // bytes at an offset; all others 00

// Offsets count from the start of the whole message, not of the body. Later patches overwrite
// earlier ones, and each must end inside the Dump, as std::copy checks no bounds.
Dump dumpWith(const Patches& patches) {
    Dump d{};
    for (const auto& [at, bytes] : patches) std::copy(bytes.begin(), bytes.end(), d.begin() + at);
    return d;
}

void decode(Model m, const Dump& d, PresetValues& rs) {
    // There is no default, so a compiler that checks enum switches points here when a model is
    // added.
    switch (m) {
        case Model::Quibo:
            return decodeQuiboPreset(d, rs);
        case Model::Orlek:
            return decodeOrlekPreset(d, rs);
        case Model::Tesmar:
            return decodeTesmarPreset(d, rs);
        case Model::Zunic:
            return decodeZunicPreset(d, rs);
    }
}

// One row with its contents before and after decoding. The whole row is compared, so a field the
// dump must not touch is checked as well as one it sets.
struct Check {
    RowRef row;
    // The five numbers are type, controller, note, channel and mode. Type 0 is a note and 1 a
    // controller on rows that can be either. Mode 0 is toggle and 1 momentary. Controller values
    // from 128 up stand for functions, so 130 is function 2.
    RowValue before, after;
};
struct DecodeCase {
    const char* what;
    Model model;
    Patches dump;
    // Several rows can hang on one dump, as when a Zunic knob record also sets the channel of its
    // strip.
    std::vector<Check> checks;
};

// To read a case, take the first: 01 at byte 76 marks a function, 02 gives 128 + 2 = 130, 03 is
// momentary and 05 is channel 5, hence {0, 130, 0, 5, 1}. The kind codes differ by layout: a
// function is 01 on Quibo, 02 on Tesmar buttons and 03 on Zunic buttons, while a note is 01 on
// Tesmar buttons and 02 on Zunic ones.
const DecodeCase kDecodeCases[] = {
    // Quibo: transport kind and number, mode codes, channel
    {"Q transport function",
     Model::Quibo,
     {{76, {0x01, 0x02, 0x03, 0x05}}},
     {{ROW(quiboTransportRows[0]), {}, {0, 130, 0, 5, 1}}}},
    {"Q transport controller",
     Model::Quibo,
     {{80, {0x00, 0x40, 0x01, 0x00}}},
     {{ROW(quiboTransportRows[1]), {0, 33, 0, 7, 1}, {0, 64, 0, 0, 0}}}},
    {"Q transport function 7 leaves cc",
     Model::Quibo,
     {{84, {0x01, 0x07, 0x01, 0x00}}},
     {{ROW(quiboTransportRows[2]), {0, 33, 0, 7, 1}, {0, 33, 0, 0, 0}}}},
    {"Q transport kind 2 leaves cc",
     Model::Quibo,
     {{88, {0x02, 0x05, 0x03, 0x04}}},
     {{ROW(quiboTransportRows[3]), {0, 33, 0, 0, 0}, {0, 33, 0, 4, 1}}}},
    {"Q transport mode code 02 leaves mode",
     Model::Quibo,
     {{92, {0x00, 0x0A, 0x02, 0x03}}},
     {{ROW(quiboTransportRows[4]), {0, 0, 0, 0, 1}, {0, 10, 0, 3, 1}}}},
    {"Q master volume",
     Model::Quibo,
     {{96, {0x01, 0x05, 0x09}}},
     {{ROW(quiboMasterRow), {}, {0, 133, 0, 9, 0}}}},
    {"Q master kind 1 number 3 is cc 3",
     Model::Quibo,
     {{96, {0x01, 0x03, 0x02}}},
     {{ROW(quiboMasterRow), {}, {0, 3, 0, 2, 0}}}},
    {"Q master any kind gives the number",
     Model::Quibo,
     {{96, {0x02, 0x44, 0x03}}},
     {{ROW(quiboMasterRow), {}, {0, 68, 0, 3, 0}}}},
    {"Q note pad note 90 leaves note",
     Model::Quibo,
     {{28, {0x90, 0x02, 0x04}}},
     {{ROW(quiboPadRows[0]), {0, 0, 50, 0, 0}, {0, 0, 50, 4, 1}}}},
    {"Q note pad mode 00, channel 16",
     Model::Quibo,
     {{43, {0x3C, 0x00, 0x10}}},
     {{ROW(quiboPadRows[5]), {0, 0, 0, 3, 1}, {0, 0, 60, 16, 0}}}},
    {"Q note pad mode code 01 leaves mode",
     Model::Quibo,
     {{31, {0x40, 0x01, 0x02}}},
     {{ROW(quiboPadRows[1]), {0, 0, 0, 0, 1}, {0, 0, 64, 2, 1}}}},
    {"Q CC pad 07 leaves mode, channel 17 leaves channel",
     Model::Quibo,
     {{52, {0x20, 0x07, 0x11}}},
     {{ROW(quiboPadRows[8]), {0, 0, 0, 5, 1}, {0, 32, 0, 5, 1}}}},
    {"Q CC pad mode 03",
     Model::Quibo,
     {{73, {0x21, 0x03, 0x01}}},
     {{ROW(quiboPadRows[15]), {}, {0, 33, 0, 1, 1}}}},
    {"Q knobs and slider",
     Model::Quibo,
     {{10, {0x4A, 0x03}}, {12, {0x05, 0x11}}, {24, {0x07, 0x0F}}, {26, {0x01, 0x10}}},
     {{ROW(quiboKnobRows[0]), {}, {0, 74, 0, 3, 0}},
      {ROW(quiboKnobRows[1]), {0, 0, 0, 9, 0}, {0, 5, 0, 9, 0}},
      {ROW(quiboKnobRows[7]), {}, {0, 7, 0, 15, 0}},
      {ROW(quiboSliderRow), {}, {0, 1, 0, 16, 0}}}},
    // Orlek
    {"O body",
     Model::Orlek,
     {{9, {0x0A, 0x01, 0x0B, 0x02, 0x0C, 0x03}}, {20, {0x0D, 0x04, 0x01}}},
     {{ROW(orlekRows[0]), {}, {0, 10, 0, 1, 0}},
      {ROW(orlekRows[2]), {}, {0, 11, 0, 2, 0}},
      {ROW(orlekRows[3]), {}, {0, 12, 0, 3, 0}},
      {ROW(orlekRows[1]), {1, 0, 9, 0, 0}, {1, 13, 9, 4, 1}}}},
    {"O mode 2 leaves mode",
     Model::Orlek,
     {{20, {0x0D, 0x04, 0x02}}},
     {{ROW(orlekRows[1]), {0, 0, 0, 0, 1}, {0, 13, 0, 4, 1}}}},
    // Tesmar
    {"T encoder kind 01 leaves the row",
     Model::Tesmar,
     {{17, {0x01, 0x4A, 0x03}}},
     {{ROW(tesmarKnobRows[1]), {0, 9, 0, 9, 0}, {0, 9, 0, 9, 0}}}},
    {"T encoder kind 00",
     Model::Tesmar,
     {{17, {0x00, 0x4A, 0x03}}},
     {{ROW(tesmarKnobRows[1]), {0, 9, 0, 9, 0}, {0, 74, 0, 3, 0}}}},
    {"T crossfader kind 05 leaves the row",
     Model::Tesmar,
     {{52, {0x05, 0x10, 0x02}}},
     {{ROW(tesmarCrossfaderRow), {0, 9, 0, 9, 0}, {0, 9, 0, 9, 0}}}},
    {"T master whatever its kind",
     Model::Tesmar,
     {{59, {0x33, 0x10, 0x02}}},
     {{ROW(tesmarMasterRow), {}, {0, 16, 0, 2, 0}}}},
    {"T STOP function",
     Model::Tesmar,
     {{274, {0x02, 0x02, 0x05, 0x01}}},
     {{ROW(tesmarTransportRows[0]), {0, 0, 0, 7, 0}, {1, 130, 0, 7, 1}}}},
    {"T PLAY note",
     Model::Tesmar,
     {{278, {0x01, 0x3C, 0x00, 0x00}}},
     {{ROW(tesmarTransportRows[1]), {1, 5, 0, 7, 1}, {0, 5, 60, 7, 0}}}},
    {"T REC function 7 leaves type and value",
     Model::Tesmar,
     {{282, {0x02, 0x07, 0x00, 0x01}}},
     {{ROW(tesmarTransportRows[2]), {1, 64, 3, 7, 0}, {1, 64, 3, 7, 1}}}},
    {"T REC kind 03 leaves type and value",
     Model::Tesmar,
     {{282, {0x03, 0x10, 0x00, 0x00}}},
     {{ROW(tesmarTransportRows[2]), {0, 64, 3, 7, 1}, {0, 64, 3, 7, 0}}}},
    {"T REC controller",
     Model::Tesmar,
     {{282, {0x00, 0x40, 0x0A, 0x01}}},
     {{ROW(tesmarTransportRows[2]), {0, 0, 3, 7, 0}, {1, 64, 3, 7, 1}}}},
    {"T note pad note 80 leaves note",
     Model::Tesmar,
     {{66, {0x00, 0x80, 0x05, 0x00, 0x7F, 0x00, 0x00, 0x01}}},
     {{ROW(tesmarPadNoteRows[0]), {0, 0, 50, 0, 0}, {0, 0, 50, 5, 1}}}},
    {"T pad mode 02 leaves mode",
     Model::Tesmar,
     {{266, {0x00, 0x15, 0x02, 0, 0, 0, 0, 0x02}}},
     {{ROW(tesmarPadCCRows[12]), {0, 0, 0, 0, 1}, {0, 21, 0, 2, 1}}}},
    {"T last note pad",
     Model::Tesmar,
     {{162, {0x00, 0x24, 0x0F, 0, 0, 0, 0, 0x00}}},
     {{ROW(tesmarPadNoteRows[12]), {0, 0, 0, 0, 1}, {0, 0, 36, 15, 0}}}},
    // Zunic
    {"Z strip 3 fans out from its knob record",
     Model::Zunic,
     {{24, {0x00, 0x11, 0x07}}, {80, {0x00, 0x12, 0x0B}}},
     {{ROW(zunicStripChannelRows[2]), {}, {0, 0, 0, 7, 0}},
      {ROW(zunicKnobRows[2]), {}, {0, 17, 0, 0, 0}},
      {ROW(zunicFaderRows[2]), {0, 0, 0, 4, 0}, {0, 18, 0, 4, 0}}}},
    {"Z mute controller, its channel byte not read",
     Model::Zunic,
     {{12, {0x04}}, {129, {0x00, 0x40, 0x09, 0x03}}},
     {{ROW(zunicMuteRows[0]), {0, 0, 5, 0, 0}, {1, 64, 5, 0, 1}},
      {ROW(zunicStripChannelRows[0]), {}, {0, 0, 0, 4, 0}}}},
    {"Z solo kind 01 changes nothing",
     Model::Zunic,
     {{161, {0x01, 0x40, 0x00, 0x01}}},
     {{ROW(zunicSoloRows[0]), {0, 0, 50, 0, 1}, {0, 0, 50, 0, 1}}}},
    {"Z record note",
     Model::Zunic,
     {{197, {0x02, 0x30, 0x00, 0x01}}},
     {{ROW(zunicRecordRows[1]), {1, 5, 0, 0, 1}, {0, 5, 48, 0, 0}}}},
    {"Z strip kind 03 changes nothing",
     Model::Zunic,
     {{193, {0x03, 0x02, 0x00, 0x01}}},
     {{ROW(zunicRecordRows[0]), {0, 0, 9, 0, 1}, {0, 0, 9, 0, 1}}}},
    {"Z Stop function",
     Model::Zunic,
     {{253, {0x03, 0x02, 0x00, 0x03}}},
     {{ROW(zunicTransportRows[2]), {}, {1, 130, 0, 0, 1}}}},
    {"Z Stop function 9 leaves type and value",
     Model::Zunic,
     {{253, {0x03, 0x09, 0x00, 0x01}}},
     {{ROW(zunicTransportRows[2]), {0, 0, 10, 0, 1}, {0, 0, 10, 0, 0}}}},
    {"Z Rev note",
     Model::Zunic,
     {{245, {0x02, 0x31, 0x04, 0x03}}},
     {{ROW(zunicTransportRows[0]), {1, 3, 0, 2, 0}, {0, 3, 49, 2, 1}}}},
    {"Z function buttons: 02 note, 03 function, 01 nothing",
     Model::Zunic,
     {{225, {0x02, 0x30, 0x05, 0x03}},
      {229, {0x03, 0x04, 0x00, 0x01}},
      {233, {0x01, 0x30, 0x00, 0x03}},
      {237, {0x00, 0x07, 0x00, 0x05}}},
     {{ROW(zunicFnRows[0]), {1, 0, 0, 2, 0}, {0, 0, 48, 2, 1}},
      {ROW(zunicFnRows[1]), {0, 0, 0, 0, 1}, {1, 132, 0, 0, 0}},
      {ROW(zunicFnRows[2]), {0, 0, 10, 0, 0}, {0, 0, 10, 0, 1}},
      {ROW(zunicFnRows[3]), {0, 0, 0, 0, 1}, {1, 7, 0, 0, 1}}}},
    {"Z Ch- note with its channel",
     Model::Zunic,
     {{265, {0x02, 0x24, 0x05, 0x03}}},
     {{ROW(zunicChMinusRow), {}, {0, 0, 36, 5, 1}}}},
    {"Z Ch+ kind 04 still sets channel and mode",
     Model::Zunic,
     {{269, {0x04, 0x24, 0x06, 0x01}}},
     {{ROW(zunicChPlusRow), {1, 10, 0, 0, 1}, {1, 10, 0, 6, 0}}}},
    {"Z crossfader whatever its first byte",
     Model::Zunic,
     {{122, {0x55, 0x0A, 0x03}}},
     {{ROW(zunicCrossfaderRow), {}, {0, 10, 0, 3, 0}}}},
    {"Z master encoder",
     Model::Zunic,
     {{273, {0x00, 0x0B, 0x04}}},
     {{ROW(zunicMasterRow), {}, {0, 11, 0, 4, 0}}}},
};

}  // namespace

class PresetLayoutDecode : public ::testing::TestWithParam<DecodeCase> {};

// Rows are seeded, the dump is decoded once over them, and only then are they compared, so the
// rows of one case are judged after the same decode.
TEST_P(PresetLayoutDecode, ReadsTheTablesBytes) {
    const DecodeCase& c = GetParam();
    PresetValues rs;
    // Without a seed, "left alone" could not be told from "set to 0". How much an unknown kind
    // leaves alone depends on the record: Zunic solo kind 01 changes nothing, whereas Ch+ kind 04
    // keeps type and value but still takes channel and mode.
    for (const Check& k : c.checks) test::put(k.row(rs), k.before);
    decode(c.model, dumpWith(c.dump), rs);
    for (const Check& k : c.checks) {
        EXPECT_EQ(test::valueOf(k.row(rs)), k.after);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PresetLayoutDecode, ::testing::ValuesIn(kDecodeCases),
                         testsupport::namedBy(kDecodeCases, &DecodeCase::what));

namespace {

// The bytes of a model's layout that are never read.
struct NotRead {
    Model model;
    // Offsets into the whole dump, as in Patches.
    std::vector<int> ignored;
};

std::vector<NotRead> bytesNotRead() {
    // Quibo's byte 99 follows the master record at 96 to 98. On Orlek, 15 to 19 lie between the
    // third knob and the CC button at 20, and 23 follows that button's mode byte.
    std::vector<NotRead> cases = {{Model::Quibo, {99}}, {Model::Orlek, {15, 16, 17, 18, 19, 23}}};
    // Tesmar's 59 is the kind byte of the master record, which is decoded whatever its kind, and
    // 286 is the last body byte. Zunic's 122 is the first byte of the crossfader.
    NotRead t{Model::Tesmar, {59, 286}}, z{Model::Zunic, {122}};
    // Eight 7-byte records from byte 10, the master being the last at 10 + 7 * 7 = 59. Kind,
    // number and channel come first, and the other four bytes are ignored. The kind byte stays off
    // this list because an encoder with kind 01 is skipped.
    for (int r = 0; r < 8; ++r)
        for (int o : {3, 4, 5, 6}) t.ignored.push_back(10 + 7 * r + o);
    // 26 pads of 8 bytes from byte 66: 13 note pads, then 13 CC pads from 170. Only number,
    // channel and the mode in the last byte are read.
    for (int p = 0; p < 26; ++p)
        for (int o : {0, 3, 4, 5, 6}) t.ignored.push_back(66 + 8 * p + o);
    // The buttons start at 274, 278 and 282, with the channel as their third byte.
    for (int b = 0; b < 3; ++b) t.ignored.push_back(276 + 4 * b);  // button channels
    // 17 records of 7 bytes: eight knobs from 10, eight faders from 66 and the crossfader at 122.
    for (int r = 0; r < 17; ++r)
        for (int o : {0, 3, 4, 5, 6}) z.ignored.push_back(10 + 7 * r + o);
    // The master encoder has the same shape but sits behind the buttons, outside the loop above.
    for (int o : {0, 3, 4, 5, 6}) z.ignored.push_back(273 + o);
    // The channel of a strip comes from its knob record, at byte 12 for strip 1, so the copy in
    // the fader record is ignored.
    for (int k = 0; k < 8; ++k) z.ignored.push_back(68 + 7 * k);    // fader channels
    // 34 buttons of 4 bytes from 129: 24 strip buttons, 5 function and 5 transport. The last
    // starts at 129 + 4 * 33 = 261. Ch- at 265 and Ch+ at 269 are left out because their channel
    // bytes are read.
    for (int b = 0; b < 34; ++b) z.ignored.push_back(131 + 4 * b);  // strip, Fn, transport channels
    cases.push_back(t), cases.push_back(z);
    return cases;
}

// A case named by its model alone.
template <typename Case>
std::string modelOf(const Case& c) {
    return testsupport::modelCaseName(c.model);
}

class BytesNotRead : public ::testing::TestWithParam<NotRead> {};

}  // namespace

// Bytes a layout never reads: junk in them decodes exactly like 00.
TEST_P(BytesNotRead, HaveNoEffect) {
    const NotRead& c = GetParam();
    Dump plain{}, junk{};
    // Frame and header are not read either (the Orlek body starts at byte 9).
    for (int i = 0; i < (c.model == Model::Orlek ? 9 : 10); ++i) junk[i] = 0x7E;
    // 55 hex is a legal data byte, so if one of these were taken as a controller or note number,
    // the row would show 85 where the plain dump gives 0.
    for (int at : c.ignored) junk[at] = 0x55;
    // Both start fresh, so a difference between them can come only from the junk.
    PresetValues a, b;
    decode(c.model, plain, a);
    decode(c.model, junk, b);
    // Both lists are built for the same model, so index i means the same control in each. Their
    // row pointers are used below while a and b are still alive.
    auto ra = test::carried(c.model, a), rb = test::carried(c.model, b);
    for (std::size_t i = 0; i < ra.size(); ++i)
        EXPECT_EQ(test::valueOf(*ra[i].row), test::valueOf(*rb[i].row)) << "row " << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, BytesNotRead, ::testing::ValuesIn(bytesNotRead()),
                         testsupport::namedBy(bytesNotRead(), modelOf<NotRead>));

namespace {
// The reverse of DecodeCase: rows fills a fresh PresetValues, and only the bytes listed in want
// are compared, so a case can stay with the records it is about.
struct EncodeCase {
    const char* what;
    Model model;
    std::function<void(PresetValues&)> rows;
    Patches want;  // expected bytes at offsets
};
void set(ControlValue& r, RowValue v) {
    test::put(r, v);
}

// Encoding does not always mirror decoding. Quibo's master volume, 133, becomes 01 05 and its
// channel 9 is sent as 00, while controller 64 keeps channel 9. Mode 2 is 07 on a Quibo CC pad but
// falls back to 00 on a note pad, which has no code for it. A Zunic strip channel is written five
// times: strip 5 puts it at 38, 96, 147, 179 and 211, for knob, fader, mute, solo and record.
const EncodeCase kEncodeCases[] = {
    {"Q transport function",
     Model::Quibo,
     [](PresetValues& r) {
         set(r.quiboTransportRows[0], {0, 130, 0, 5, 1});
     },
     {{76, {0x01, 0x02, 0x03, 0x05}}}},
    {"Q transport controller",
     Model::Quibo,
     [](PresetValues& r) {
         set(r.quiboTransportRows[4], {0, 64, 0, 16, 0});
     },
     {{92, {0x00, 0x40, 0x01, 0x10}}}},
    {"Q master volume drops the channel",
     Model::Quibo,
     [](PresetValues& r) {
         set(r.quiboMasterRow, {0, 133, 0, 9, 0});
     },
     {{96, {0x01, 0x05, 0x00}}}},
    {"Q master controller",
     Model::Quibo,
     [](PresetValues& r) {
         set(r.quiboMasterRow, {0, 64, 0, 9, 0});
     },
     {{96, {0x00, 0x40, 0x09}}}},
    {"Q CC pad program change is 07",
     Model::Quibo,
     [](PresetValues& r) { r.quiboPadRows[8].setCC(20), r.quiboPadRows[8].mode = 2; },
     {{52, {0x14, 0x07, 0x00}}}},
    {"Q note pad mode without code is 00",
     Model::Quibo,
     [](PresetValues& r) { r.quiboPadRows[0].setNote(60), r.quiboPadRows[0].mode = 2; },
     {{28, {0x3C, 0x00, 0x00}}}},
    {"Q bank 1 momentary",
     Model::Quibo,
     [](PresetValues& r) {
         // Pad p has its mode at 28 + 3 * p + 1, so pads 4 to 7 land on 41, 44, 47 and 50.
         // Momentary is 02 on a note pad, unlike the 03 of a CC pad.
         for (int p = 4; p < 8; ++p) r.quiboPadRows[p].setMode(1);
     },
     {{41, {0x02}}, {44, {0x02}}, {47, {0x02}}, {50, {0x02}}}},
    {"Q knobs and slider",
     Model::Quibo,
     [](PresetValues& r) {
         set(r.quiboKnobRows[7], {0, 7, 0, 15, 0}), set(r.quiboSliderRow, {0, 1, 0, 16, 0});
     },
     {{24, {0x07, 0x0F, 0x01, 0x10}}}},
    {"O body and its constant bytes",
     Model::Orlek,
     [](PresetValues& r) {
         set(r.orlekRows[0], {0, 10, 0, 1, 0}), set(r.orlekRows[1], {1, 13, 99, 4, 1});
         set(r.orlekRows[2], {0, 11, 0, 2, 0}), set(r.orlekRows[3], {0, 12, 0, 3, 0});
     },
     {{6, {0x01, 0x00, 0x0F}},
      {9,
       {0x0A, 0x01, 0x0B, 0x02, 0x0C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0D, 0x04, 0x01, 0x00,
        0xF7}}}},
    {"T buttons",
     Model::Tesmar,
     [](PresetValues& r) {
         set(r.tesmarTransportRows[0], {1, 130, 0, 6, 1});
         set(r.tesmarTransportRows[1], {0, 0, 60, 2, 0});
         set(r.tesmarTransportRows[2], {1, 64, 0, 0, 1});
     },
     {{274, {0x02, 0x02, 0x06, 0x01, 0x01, 0x3C, 0x02, 0x00, 0x00, 0x40, 0x00, 0x01, 0x00, 0xF7}}}},
    {"T pads and encoders",
     Model::Tesmar,
     [](PresetValues& r) {
         set(r.tesmarKnobRows[1], {0, 74, 0, 3, 0}),
             set(r.tesmarPadNoteRows[12], {0, 0, 36, 15, 1});
         set(r.tesmarPadCCRows[0], {0, 21, 0, 2, 1}), set(r.tesmarMasterRow, {0, 16, 0, 16, 0});
     },
     {{17, {0x00, 0x4A, 0x03, 0x00, 0x7F, 0x00, 0x00}},
      {59, {0x00, 0x10, 0x10, 0x00, 0x7F, 0x00, 0x00}},
      {162, {0x00, 0x24, 0x0F, 0x00, 0x7F, 0x00, 0x00, 0x01}},
      {170, {0x00, 0x15, 0x02, 0x00, 0x7F, 0x00, 0x00, 0x01}}}},
    {"Z strip 5 channel fans out",
     Model::Zunic,
     [](PresetValues& r) { r.zunicStripChannelRows[4].setChannel(9); },
     {{38, {0x00, 0x00, 0x09}}, {96, {0x09}}, {147, {0x09}}, {179, {0x09}}, {211, {0x09}}}},
    {"Z transport and function rows code functions as 03",
     Model::Zunic,
     [](PresetValues& r) {
         set(r.zunicTransportRows[2], {1, 130, 0, 4, 1}), set(r.zunicFnRows[0], {0, 0, 48, 2, 0});
         set(r.zunicFnRows[4], {1, 131, 0, 3, 1}), set(r.zunicFnRows[1], {1, 7, 0, 0, 0});
     },
     {{253, {0x03, 0x02, 0x04, 0x03}},
      {225, {0x02, 0x30, 0x02, 0x01, 0x00, 0x07, 0x00, 0x01}},
      {241, {0x03, 0x03, 0x03, 0x03}}}},
    {"Z Ch buttons, crossfader, master",
     Model::Zunic,
     [](PresetValues& r) {
         set(r.zunicChMinusRow, {0, 0, 36, 5, 1}), set(r.zunicChPlusRow, {1, 10, 0, 6, 0});
         set(r.zunicCrossfaderRow, {0, 10, 0, 3, 0}), set(r.zunicMasterRow, {0, 11, 0, 4, 0});
     },
     {{122, {0x00, 0x0A, 0x03, 0x00, 0x00, 0x00, 0x7F}},
      {265, {0x02, 0x24, 0x05, 0x03, 0x00, 0x0A, 0x06, 0x01}},
      {273, {0x00, 0x0B, 0x04, 0x00, 0x00, 0x00, 0x7F, 0xF7}}}},
};

// For rows that must be fully sendable. A refused control is named in the failure text, and the
// message is still returned so that the byte comparison can run too.
Bytes encode(Model m, int number, PresetValues& rs) {
    EncodedPreset e = presetWrite(m, number, rs);
    EXPECT_TRUE(e.unsendable.isEmpty()) << e.unsendable.join(", ").toStdString();
    return e.message;
}
}  // namespace

class PresetLayoutEncode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(PresetLayoutEncode, WritesTheTablesBytes) {
    const EncodeCase& c = GetParam();
    PresetValues rs;
    // Rows the case does not touch keep their fresh values, which is why some expected records
    // contain plain zeros.
    c.rows(rs);
    // Tesmar and Zunic are written as preset 1, the other two as 0. The expected bytes do not
    // depend on the choice.
    const int number = c.model == Model::Tesmar || c.model == Model::Zunic ? 1 : 0;
    Bytes w = encode(c.model, number, rs);
    // Whole slices are compared, so a failure prints the expected and actual bytes side by side.
    for (const auto& [at, bytes] : c.want)
        EXPECT_EQ(Bytes(w.begin() + at, w.begin() + at + long(bytes.size())), bytes) << "at " << at;
}

INSTANTIATE_TEST_SUITE_P(Cases, PresetLayoutEncode, ::testing::ValuesIn(kEncodeCases),
                         testsupport::namedBy(kEncodeCases, &EncodeCase::what));

// Fresh rows (every field 0) give the constant bytes and the codes of value 0.
TEST(PresetLayout, FreshRowsEncoding) {
    PresetValues rs;
    Bytes q = encode(Model::Quibo, 2, rs);
    Bytes wantQ(90, 0x00);                                          // bytes 10-99
    // wantQ begins at message byte 10, hence the - 10. CC pad p starts at 52 + 3 * p with its mode
    // second, so the first mode is byte 53, index 43. Note pads are left at 00, their code for
    // toggle.
    for (int p = 0; p < 8; ++p) wantQ[52 - 10 + 3 * p + 1] = 0x01;  // CC pads: toggle is 01
    // Here the mode is the third of four bytes: the first is byte 78, index 68.
    for (int i = 0; i < 5; ++i) wantQ[76 - 10 + 4 * i + 2] = 0x01;  // transport: toggle is 01
    EXPECT_EQ(Bytes(q.begin() + 10, q.begin() + 100), wantQ);

    Bytes t = encode(Model::Tesmar, 4, rs);
    // The 7F in the fifth byte is a constant of Tesmar's controller and pad records, present even
    // when the row is empty.
    const Bytes ctl = {0x00, 0x00, 0x00, 0x00, 0x7F, 0x00, 0x00};
    const Bytes pad = {0x00, 0x00, 0x00, 0x00, 0x7F, 0x00, 0x00, 0x00};
    Bytes wantT;
    for (int i = 0; i < 8; ++i) wantT.insert(wantT.end(), ctl.begin(), ctl.end());
    for (int i = 0; i < 26; ++i) wantT.insert(wantT.end(), pad.begin(), pad.end());
    // A fresh row has type 0, a note, which is kind 01 on this model.
    for (int i = 0; i < 3; ++i) wantT.insert(wantT.end(), {0x01, 0x00, 0x00, 0x00});
    wantT.push_back(0x00);  // byte 286
    // The slice runs up to F7, so the length is checked too: 8 * 7 + 26 * 8 + 3 * 4 + 1 = 277
    // bytes, from 10 to 286.
    EXPECT_EQ(Bytes(t.begin() + 10, t.end() - 1), wantT);

    Bytes z = encode(Model::Zunic, 3, rs);
    // Zunic has its constant 7F in the last byte of the record instead of the fifth.
    const Bytes zctl = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x7F};
    Bytes wantZ;
    for (int i = 0; i < 17; ++i) wantZ.insert(wantZ.end(), zctl.begin(), zctl.end());
    // All 36 buttons this time, Ch- and Ch+ included: 02 is the note kind and the closing 01 is
    // toggle.
    for (int i = 0; i < 36; ++i) wantZ.insert(wantZ.end(), {0x02, 0x00, 0x00, 0x01});
    // The master encoder comes last, at 10 + 17 * 7 + 36 * 4 = 273.
    wantZ.insert(wantZ.end(), zctl.begin(), zctl.end());
    EXPECT_EQ(Bytes(z.begin() + 10, z.end() - 1), wantZ);
}

namespace {

// names and zeroFrom both follow the order of the records in the message, not the order in which
// the rows are set.
struct UnsendableCase {
    Model model;
    std::function<void(PresetValues&)> rows;
    QStringList names;
    std::vector<int> zeroFrom;  // first byte of each refused record
};

// Whether a value can be sent depends on the control as well as the number. Knobs, faders and CC
// pads refuse 128 and up, and buttons accept only the functions their layout has a code for. Zunic
// strip buttons have none, so Mute 1 refuses 130, which the transport rows accept.
const UnsendableCase kUnsendableCases[] = {
    {Model::Quibo, [](PresetValues& r) { r.quiboKnobRows[2].setCC(150); }, {"E3"}, {14}},
    {Model::Quibo,
     [](PresetValues& r) {
         // 133 has a code on the Quibo master but not on a transport button, and 128 has none on
         // the master either. Transport row 3 starts at 76 + 4 * 3 = 88.
         r.quiboTransportRows[3].setCC(133), r.quiboMasterRow.setCC(128);
         r.quiboPadRows[10].setCC(128), r.quiboSliderRow.setCC(171);
     },
     {"Modulation slider", "Pad 3 (CC A)", "Play", "Master encoder"},
     {26, 58, 88, 96}},
    {Model::Orlek, [](PresetValues& r) { r.orlekRows[1].setCC(140); }, {"CC Button"}, {20}},
    {Model::Tesmar,
     [](PresetValues& r) {
         set(r.tesmarTransportRows[0], {1, 133, 0, 0, 0});
         set(r.tesmarTransportRows[1], {1, 132, 0, 0, 0});  // has a code
         // CC pads follow the 13 note pads, so number 12 starts at 170 + 8 * 12 = 266.
         r.tesmarPadCCRows[12].setCC(129), r.tesmarCrossfaderRow.setCC(130);
     },
     {"Crossfader", "P13 (CC layer)", "STOP"},
     {52, 266, 274}},
    {Model::Zunic,
     [](PresetValues& r) {
         set(r.zunicMuteRows[0], {1, 130, 0, 0, 0}), set(r.zunicChMinusRow, {1, 129, 0, 0, 0});
         set(r.zunicFnRows[2], {1, 133, 0, 0, 0}), r.zunicFaderRows[7].setCC(171);
         set(r.zunicSoloRows[1], {0, 200, 5, 0, 0});  // a Note row sends its note
     },
     {"Fader 8", "Mute 1", "F3", "Ch-"},
     {115, 129, 233, 265}},
};

class ValuesWithoutCode : public ::testing::TestWithParam<UnsendableCase> {};

}  // namespace

// A value with no code in the layout is never written: the control is named instead, its
// record stays 00, and no byte of the message reaches 80 hex.
TEST_P(ValuesWithoutCode, AreReportedNotWritten) {
    const UnsendableCase& c = GetParam();
    PresetValues rs;
    c.rows(rs);
    const int number = c.model == Model::Tesmar || c.model == Model::Zunic ? 1 : 0;
    EncodedPreset e = presetWrite(c.model, number, rs);
    // Comparing the whole list also proves that no sendable control is reported, such as the Zunic
    // solo row, whose 200 is ignored because its type is note.
    EXPECT_EQ(e.unsendable, c.names);
    // A refused record must not even carry its kind: a Quibo function would otherwise begin with
    // 01 and a Tesmar one with 02.
    for (int at : c.zeroFrom) {
        EXPECT_EQ(e.message[std::size_t(at)], 0x00) << at;
    }
    // Leaves out the first and last bytes, F0 and F7, the only ones allowed to have the top bit
    // set.
    for (std::size_t i = 1; i + 1 < e.message.size(); ++i) {
        EXPECT_LT(e.message[i], 0x80) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ValuesWithoutCode, ::testing::ValuesIn(kUnsendableCases),
                         testsupport::namedBy(kUnsendableCases, modelOf<UnsendableCase>));

// Calls the four encoders directly, each with its own buffer type, instead of going through
// presetWrite. One PresetValues serves them all, since each encoder looks only at the rows of its
// own model.
TEST(PresetLayout, NamedEncodersFillTheGivenBuffer) {
    PresetValues rs;
    rs.tesmarKnobRows[0].setCC(5);
    TesmarWrite t{};
    EXPECT_TRUE(encodeTesmarPreset(t, rs).isEmpty());
    // Knob 1 starts at byte 10 with its kind, so its number is at 11. The constant 7F is the fifth
    // byte, at 14.
    EXPECT_EQ(t[11], 0x05);
    EXPECT_EQ(t[14], 0x7F);
    // Set only after the Tesmar check. Zunic must name this knob, while the Quibo and Orlek
    // encoders below must still report nothing.
    rs.zunicKnobRows[0].setCC(160);
    ZunicWrite z{};
    EXPECT_EQ(encodeZunicPreset(z, rs), QStringList{"Knob 1"});
    QuiboWrite q{};
    EXPECT_TRUE(encodeQuiboPreset(q, rs).isEmpty());
    OrlekWrite o{};
    EXPECT_TRUE(encodeOrlekPreset(o, rs).isEmpty());
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The sheet of one preset, for every model: every control labelled once with what it sends,
// labels that neither meet nor cover a control nor leave the page, long lines shortened with
// "…", and the same texts read back from the SVG and the PDF the painter writes.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QLineF>
#include <QTemporaryDir>
#include <map>
#include <set>

#include "core/models/Layout.h"
#include "core/preset/PresetLayouts.h"
#include "core/preset/PresetText.h"
#include "core/preset/PresetTransfer.h"
#include "editor/sheet/Sheet.h"
#include "editor/sheet/SheetFiles.h"
#include "editor/ui/PanelPictures.h"
#include "tests/editor/sheet/SheetSupport.h"
#include "tests/support/EachModel.h"
#include "tests/support/RowFixtures.h"

using namespace tovrel;
using testsupport::ModelCaseName;

namespace {

// Every page and file is made with this one day, so the printed date does not depend on when the
// tests run. The SVG case looks for it in ISO form and has to change with it.
const QDate kDate(2026, 12, 14);

// A preset as it comes back from a controller: values over every field's range, through the
// model's own bytes.
sheet::Preset filledPreset(Model m, int step) {
    // These values only feed the encoder. The preset gets what decodeBody reads back from the
    // message bytes, so the tests lay out what survives the round trip, not what was put in.
    PresetValues filled;
    test::fillSendable(m, filled, step);
    const auto w = preset::presetWrite(m, models::describe(m).firstWrite, filled);
    sheet::Preset p;
    p.model = m;
    // The step ends up in the preset's name, and the SVG and PDF cases look for it there: step 4
    // must be readable as "Preset 4".
    p.name = QStringLiteral("Preset %1").arg(step);
    preset::decodeBody(m, preset::dumpFrom(w.message.data(), w.message.size()), p.values);
    return p;
}

// The controls of a preset in layout order: name and the words tovrelctl's table uses.
struct Control {
    // A control's place in the vector built from these is its record number. LabelLine::record and
    // Row::record are used as indexes into it, so the order of preset::layout must be kept.
    QString name;
    preset::Sends sends;
};
std::vector<Control> controlsOf(sheet::Preset p) {
    std::vector<Control> out;
    for (const models::Record& r : preset::layout(p.model, p.values))
        out.push_back({r.name(), preset::sendsOf(r)});
    return out;
}

// "Ch1" -> "1", "--" -> "--"
QString channelNumber(const QString& listEntry) {
    // Only the "Ch" prefix goes, so "Ch16" gives "16". Any other entry passes through whole, which
    // is how a label can read "Ch --".
    return listEntry.startsWith("Ch") ? listEntry.mid(2) : listEntry;
}

struct Paper {
    // The id gives the page size, and the short name ends up in the test's name, where gtest
    // accepts only letters, digits and underscores.
    QPageSize::PageSizeId id;
    const char* name;
};
const Paper kPapers[] = {{QPageSize::A4, "A4"}, {QPageSize::Letter, "Letter"}};

// Each test of this fixture runs once for every pair of model and paper. The accessors unpack that
// pair, so the test bodies need not know its order.
class SheetOfEachModel : public ::testing::TestWithParam<std::tuple<Model, Paper>> {
protected:
    Model model() const { return std::get<0>(GetParam()); }
    QPageSize paper() const { return QPageSize(std::get<1>(GetParam()).id); }
};

std::string caseName(const ::testing::TestParamInfo<std::tuple<Model, Paper>>& info) {
    // Both parts are needed: gtest refuses two cases with one name, and each model appears once
    // for A4 and once for Letter.
    return testsupport::modelCaseName(std::get<0>(info.param)) + std::get<1>(info.param).name;
}

TEST_P(SheetOfEachModel, LabelsEveryControlOnceWithWhatItSends) {
    for (int step : {1, 6}) {
        SCOPED_TRACE(step);
        const sheet::Preset p = filledPreset(model(), step);
        const sheet::Page page = sheet::layoutPage(p, paper(), kDate);
        const std::vector<Control> controls = controlsOf(p);
        EXPECT_TRUE(page.complete);

        // Lines are counted per record number. Reading a missing key gives 0, so a control without
        // any label fails the count of one further down instead of being passed over.
        std::map<int, int> labelled, tabled;
        for (const sheet::Label& l : page.labels) {
            EXPECT_FALSE(l.control.isEmpty())
                << "no part of the picture for " << l.part.toStdString();
            for (const sheet::LabelLine& line : l.lines) {
                ++labelled[line.record];
                // The bounds-checked access matters: a negative record turns into a huge index and
                // throws, which fails the test rather than reading outside the vector.
                const Control& c = controls.at(std::size_t(line.record));
                SCOPED_TRACE(line.full.toStdString());
                // The control's name, then what it sends: value words, channel, mode.
                EXPECT_TRUE(line.full.startsWith(c.name + ": "));
                // The value is a number followed by words. Everything after the first space is
                // kept, so "94 Celeste/Det. Depth" yields "Celeste/Det. Depth" with its own space
                // intact.
                const QString valueName = c.sends.value.section(' ', 1);
                EXPECT_TRUE(line.full.contains(valueName));
                if (c.sends.type == "Note") {
                    EXPECT_TRUE(line.full.contains("Note " + valueName));
                }
                const int number = c.sends.value.section(' ', 0, 0).toInt();
                // MIDI controller numbers end at 127. Entries from 128 on are functions such as
                // "MMC Rewind" and carry no "CC" in the label. The space after the number keeps
                // "CC 1 " from matching "CC 10 Pan".
                if (c.sends.type == "Control" && number < 128) {
                    EXPECT_TRUE(line.full.contains(QStringLiteral("CC %1 ").arg(number)));
                }
                EXPECT_TRUE(line.full.contains(
                    QStringLiteral("Ch %1").arg(channelNumber(c.sends.channel))));
                // A mode of "-" means that the control has none, so there is no ending to check.
                // Where there is one, it must be the last word of the line.
                if (c.sends.mode != "-") {
                    EXPECT_TRUE(line.full.endsWith(c.sends.mode));
                }
            }
        }
        for (const sheet::Row& row : page.rows) {
            // A row with a negative record belongs to no control. It must be skipped before the
            // lookup, where the number would be out of range.
            if (row.record < 0) continue;
            ++tabled[row.record];
            const Control& c = controls.at(std::size_t(row.record));
            EXPECT_EQ(row.control, c.name);
            // The label checks above look for parts of a text, while the table's cells are
            // compared whole. A channel "1" cannot pass here for "16".
            EXPECT_EQ(row.channel, channelNumber(c.sends.channel));
            EXPECT_EQ(row.mode, c.sends.mode);
        }
        // The loop runs over the controls, not over the counts, so that a control left out of the
        // picture or the table shows up as 0 and one placed twice as 2.
        for (std::size_t i = 0; i < controls.size(); ++i) {
            EXPECT_EQ(labelled[int(i)], 1) << controls[i].name.toStdString() << " on the picture";
            EXPECT_EQ(tabled[int(i)], 1) << controls[i].name.toStdString() << " in the table";
        }
        EXPECT_EQ(labelled.size(), controls.size());
    }
}

// A preset of the longest words each control can show.
sheet::Preset longestPreset(Model m) {
    sheet::Preset p;
    p.model = m;
    // The name goes into the page's texts, and its 80 extra letters put the header under the same
    // printable-area check as the rest.
    p.name =
        QStringLiteral("A preset with a long name, as a file name may be: ") + QString(80, 'x');
    // Note and controller are both set on every row, so whichever of the two a control sends, its
    // words are long ones.
    p.values.eachRow([](ControlValue& r) {
        r.setCC(94);   // "Celeste/Det. Depth"
        r.setNote(1);  // "C# -1"
        // The channel is an index into the list of entries: 0 reads "Ch 1", 15 reads "Ch 16", and
        // 16 is the entry after them, "--".
        r.setChannel(16);
        r.setMode(1);  // "momentary"
    });
    return p;
}

TEST_P(SheetOfEachModel, LabelsNeitherMeetNorCoverAControlNorLeaveThePage) {
    for (const sheet::Preset& preset :
         {filledPreset(model(), 3), filledPreset(model(), 8), longestPreset(model())}) {
        SCOPED_TRACE(preset.name.toStdString());
        const sheet::Page page = sheet::layoutPage(preset, paper(), kDate);
        EXPECT_TRUE(page.complete);
        const QRectF sheetRect(QPointF(0, 0), page.size);
        const QRectF printable = sheetRect.adjusted(12, 12, -12, -12);  // what any printer prints

        std::vector<QRectF> controls;
        const panel::Picture& picture = panel::pictureOf(model());
        // One factor serves both directions, because the picture keeps its proportions on the
        // page. At a scale of 0.5, a control 100 to the right in the picture lies 50 to the right
        // of the picture's left edge.
        const qreal scale = page.picture.width() / panel::kWidth;
        for (const panel::Part& part : picture.parts) {
            // These kinds are background and lettering. What is left counts as a control, which no
            // label may cover.
            if (part.kind == panel::Box || part.kind == panel::Logo || part.kind == panel::Frame ||
                part.kind == panel::Text || part.kind == panel::Caption)
                continue;
            const QRect r = panel::placeOf(picture, part.name);
            controls.push_back(QRectF(page.picture.left() + r.left() * scale,
                                      page.picture.top() + r.top() * scale, r.width() * scale,
                                      r.height() * scale));
        }
        const QFontMetricsF fm(page.labelFont);
        for (std::size_t i = 0; i < page.labels.size(); ++i) {
            const sheet::Label& a = page.labels[i];
            SCOPED_TRACE(a.part.toStdString());
            EXPECT_TRUE(printable.contains(a.box));
            // Starting at i + 1 compares each pair once, which is enough since intersecting is
            // mutual. QRectF does not count a shared edge as an intersection, so boxes may touch.
            for (std::size_t j = i + 1; j < page.labels.size(); ++j)
                EXPECT_FALSE(a.box.intersects(page.labels[j].box))
                    << page.labels[j].part.toStdString();
            for (const QRectF& c : controls) EXPECT_FALSE(a.box.intersects(c));
            // Every line fits its box; a box away from its control is joined to it.
            for (const sheet::LabelLine& line : a.lines)
                EXPECT_LE(fm.horizontalAdvance(line.shown), a.box.width());
            if (a.leader) {
                // The ends of the leader are meant to lie on the edges of the two rectangles. The
                // slack of 0.01 absorbs rounding that would put such a point just outside.
                EXPECT_TRUE(a.box.adjusted(-0.01, -0.01, 0.01, 0.01).contains(a.from));
                EXPECT_TRUE(a.control.adjusted(-0.01, -0.01, 0.01, 0.01).contains(a.to));
                // A leader passes by every other label.
                const QLineF leader(a.from, a.to);
                // A leader is tested against the four sides of every other box. Only a bounded
                // intersection counts, one within both segments: lines that would meet if they
                // were extended are no crossing.
                for (const sheet::Label& b : page.labels) {
                    if (&b == &a) continue;
                    const QRectF r = b.box;
                    for (const QLineF& edge :
                         {QLineF(r.topLeft(), r.topRight()), QLineF(r.topRight(), r.bottomRight()),
                          QLineF(r.bottomRight(), r.bottomLeft()),
                          QLineF(r.bottomLeft(), r.topLeft())}) {
                        QPointF at;
                        EXPECT_NE(leader.intersects(edge, &at), QLineF::BoundedIntersection)
                            << "the leader crosses " << b.part.toStdString();
                    }
                }
            }
        }
        // The table and the header stay on the page too.
        for (const sheet::Text& t : page.texts) {
            // A text is placed by its baseline, so its top is the ascent higher: with a baseline
            // at 100 and an ascent of 9 the rectangle starts at 91. Each text is measured in its
            // own font.
            const QFontMetricsF tm(t.font);
            EXPECT_TRUE(printable.contains(QRectF(t.at.x(), t.at.y() - tm.ascent(),
                                                  tm.horizontalAdvance(t.text), tm.height())))
                << t.text.toStdString();
        }
        EXPECT_TRUE(printable.contains(page.picture));
    }
}

INSTANTIATE_TEST_SUITE_P(Sheet, SheetOfEachModel,
                         ::testing::Combine(::testing::ValuesIn(testsupport::everyModel()),
                                            ::testing::ValuesIn(kPapers)),
                         caseName);

// Single cases a reader checks on paper: the exact words of a label, and the controls that
// share a part of the picture sharing one label.
struct Case {
    const char* name;
    Model model;
    // Applied to a preset with default values. Rows it leaves alone keep those defaults, which is
    // why the expected lines include "CC 0 Bank Select · Ch 1".
    std::function<void(PresetValues&)> set;
    const char* part;
    std::vector<const char*> lines;  // lines of the label, in order
};

class SheetLabels : public ::testing::TestWithParam<Case> {};

TEST_P(SheetLabels, ReadAsTheUserExpects) {
    const Case& c = GetParam();
    sheet::Preset p;
    p.model = c.model;
    p.name = "Preset 1";
    c.set(p.values);
    const sheet::Page page = sheet::layoutPage(p, QPageSize(QPageSize::A4), kDate);
    const auto it = std::find_if(page.labels.begin(), page.labels.end(),
                                 [&](const sheet::Label& l) { return l.part == c.part; });
    // This must stop the test, because the iterator is dereferenced right after.
    ASSERT_NE(it, page.labels.end());
    QStringList held;
    // The full words are compared, not the shown ones, so the width of the paper has no influence
    // here.
    for (const sheet::LabelLine& line : it->lines) held << line.full;
    // The label holds these lines in this order (a group's label holds more).
    int at = -1;
    for (const char* line : c.lines) {
        // A missing line gives -1 and fails, since `at` is never below -1. A line out of order
        // fails too: after one found at 2, an index of 1 is not greater.
        const int next = held.indexOf(QString::fromUtf8(line));
        EXPECT_GT(next, at) << line << "\nin\n" << held.join('\n').toStdString();
        at = next;
    }
}

const Case kCases[] = {
    {"QuiboEncoder",
     Model::Quibo,
     [](PresetValues& v) {
         v.quiboKnobRows[0].setCC(74);
         v.quiboKnobRows[0].setChannel(0);
     },
     "BtnLayer_En",
     {"E1: CC 74 Brightness · Ch 1", "E2: CC 0 Bank Select · Ch 1", "E3: CC 0 Bank Select · Ch 1",
      "E4: CC 0 Bank Select · Ch 1", "E5: CC 0 Bank Select · Ch 1", "E6: CC 0 Bank Select · Ch 1",
      "E7: CC 0 Bank Select · Ch 1", "E8: CC 0 Bank Select · Ch 1"}},
    {"QuiboPadWithItsFourBanks",
     Model::Quibo,
     [](PresetValues& v) {
         // The pad rows lie bank after bank, four pads each, so pad 2 is at 1, 5, 9 and 13. The
         // first two banks show the note and the last two the controller.
         v.quiboPadRows[1].setNote(60);
         v.quiboPadRows[1].setChannel(9);
         v.quiboPadRows[5].setNote(61);
         v.quiboPadRows[5].setMode(1);
         v.quiboPadRows[9].setCC(20);
         v.quiboPadRows[13].setCC(21);
         v.quiboPadRows[13].setChannel(16);
     },
     "P2",
     {"Pad 2 (Note A): Note C 4 · Ch 10 · toggle", "Pad 2 (Note B): Note C# 4 · Ch 1 · momentary",
      "Pad 2 (CC A): CC 20 Undefined · Ch 1 · toggle",
      "Pad 2 (CC B): CC 21 Undefined · Ch -- · toggle"}},
    {"QuiboTransportFunction",
     Model::Quibo,
     [](PresetValues& v) { v.quiboTransportRows[0].setCC(128); },
     "btnLayer_Zoudai",
     {"Rev: MMC Rewind · Ch 1 · toggle", "FF: CC 0 Bank Select · Ch 1 · toggle",
      "Stop: CC 0 Bank Select · Ch 1 · toggle", "Play: CC 0 Bank Select · Ch 1 · toggle",
      "Rec: CC 0 Bank Select · Ch 1 · toggle"}},
    {"TesmarPadWithBothLayers",
     Model::Tesmar,
     [](PresetValues& v) {
         // The two layers of a pad are kept in separate lists, and a single label on the picture
         // has to gather both.
         v.tesmarPadNoteRows[0].setNote(36);
         v.tesmarPadNoteRows[0].setChannel(9);
         v.tesmarPadCCRows[0].setCC(16);
         v.tesmarPadCCRows[0].setMode(1);
     },
     "BtnLayer_Pn_4",
     {"P1 (note layer): Note C 2 · Ch 10 · toggle",
      "P1 (CC layer): CC 16 General#1 · Ch 1 · momentary"}},
    {"TesmarButtonSendingANote",
     Model::Tesmar,
     [](PresetValues& v) {
         // Type 0 makes the button send its note, and type 1, as in the Orlek case, its
         // controller. Note 62 is two semitones above 60, the "C 4" of the pad case, hence "D 4".
         v.tesmarTransportRows[0].setType(0);
         v.tesmarTransportRows[0].setNote(62);
     },
     "btnLayer_Zoudai_2",
     {"STOP: Note D 4 · Ch 1 · toggle", "PLAY: Note C -1 · Ch 1 · toggle",
      "REC: Note C -1 · Ch 1 · toggle"}},
    {"ZunicStripTogetherOnItsChannel",
     Model::Zunic,
     [](PresetValues& v) {
         v.zunicKnobRows[2].setCC(10);
         // The channel belongs to the strip, not to its controls. Setting it once must show up as
         // "Ch 5" on the knob, the fader and all three buttons.
         v.zunicStripChannelRows[2].setChannel(4);
     },
     "btnLayer_S1_11",
     {"Knob 3: CC 10 Pan · Ch 5", "Fader 3: CC 0 Bank Select · Ch 5",
      "Mute 3: Note C -1 · Ch 5 · toggle", "Solo 3: Note C -1 · Ch 5 · toggle",
      "Record 3: Note C -1 · Ch 5 · toggle"}},
    {"OrlekCCButton",
     Model::Orlek,
     [](PresetValues& v) {
         v.orlekRows[1].setType(1);
         v.orlekRows[1].setCC(64);
         v.orlekRows[1].setChannel(15);
     },
     "Btn_CC_2",
     {"CC Button: CC 64 Damper · Ch 16 · toggle"}},
};

INSTANTIATE_TEST_SUITE_P(Sheet, SheetLabels, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SheetText, LongLinesAreShortenedWithAnEllipsisNotCut) {
    // Letter paper, and the longest words every pad can have.
    sheet::Preset p;
    p.model = Model::Quibo;
    p.name = "Preset 1";
    for (ControlValue& pad : p.values.quiboPadRows) {
        pad.setNote(1);  // "C# -1"
        pad.setCC(94);   // "Celeste/Det. Depth"
        pad.setChannel(16);
        pad.setMode(1);  // "momentary"
    }
    const sheet::Page page = sheet::layoutPage(p, QPageSize(QPageSize::Letter), kDate);
    const QFontMetricsF fm(page.labelFont);
    int shortened = 0;
    for (const sheet::Label& l : page.labels)
        for (const sheet::LabelLine& line : l.lines) {
            // A line that fits is shown in full and needs no check. Only the others must end in
            // the single ellipsis character.
            if (line.shown == line.full) continue;
            ++shortened;
            ASSERT_TRUE(line.shown.endsWith(QChar(0x2026))) << line.shown.toStdString();
            // Without its last character, the ellipsis, the shown text must be the plain start of
            // the full one: words may be dropped at the end but not changed.
            EXPECT_TRUE(line.full.startsWith(line.shown.chopped(1)));
            EXPECT_LE(fm.horizontalAdvance(line.shown), l.box.width());
        }
    // Guards the loop above, which would pass without checking anything if every line happened to
    // fit.
    EXPECT_GT(shortened, 0);
    // The table holds the words the labels had to shorten.
    for (const sheet::Row& row : page.rows)
        if (row.record >= 0 && row.control.contains("CC")) {
            EXPECT_EQ(row.sends, "CC 94 Celeste/Det. Depth");
        }
}

TEST(SheetText, PaperFollowsTheLocale) {
    EXPECT_EQ(sheet::localePaper(QLocale(QLocale::German, QLocale::Germany)), QPageSize::A4);
    EXPECT_EQ(sheet::localePaper(QLocale(QLocale::English, QLocale::UnitedKingdom)), QPageSize::A4);
    EXPECT_EQ(sheet::localePaper(QLocale(QLocale::English, QLocale::UnitedStates)),
              QPageSize::Letter);
}

// The files hold what the layout placed, as text: every label and table cell in the SVG, and
// the PDF's text as poppler extracts it.
class SheetFiles : public ::testing::TestWithParam<Model> {};

TEST_P(SheetFiles, SvgHoldsEveryLabelAndTableTextAsText) {
    QTemporaryDir dir;
    const sheet::Preset p = filledPreset(GetParam(), 4);
    const QString path = dir.filePath("sheet.svg");
    // writeSheet returns an error text, empty on success. Comparing it with an empty string makes
    // a failed write print its reason.
    ASSERT_EQ(sheet::writeSheet(path, {p}, QPageSize(QPageSize::A4), kDate), QString());
    const QStringList texts = testsupport::svgTexts(path);
    const std::multiset<QString> read(texts.begin(), texts.end());
    // The page is laid out a second time with the same arguments as the write, so its texts can
    // serve as the expected content of the file.
    const sheet::Page page = sheet::layoutPage(p, QPageSize(QPageSize::A4), kDate);
    // The file is searched for the shown words, because those are what the painter draws. Each
    // line names its control, so it may occur only once.
    for (const sheet::Label& l : page.labels)
        for (const sheet::LabelLine& line : l.lines)
            EXPECT_EQ(read.count(line.shown), 1u) << line.shown.toStdString();
    // One occurrence or more is accepted, since cells such as a channel or a mode repeat from row
    // to row.
    for (const sheet::Text& t : page.texts)
        EXPECT_GE(read.count(t.text), 1u) << t.text.toStdString();
    EXPECT_TRUE(texts.contains(preset::modelText(GetParam())));
    EXPECT_TRUE(texts.contains("2026-12-14"));
    EXPECT_TRUE(texts.contains("Preset 4"));
}

INSTANTIATE_TEST_SUITE_P(Sheet, SheetFiles, ::testing::ValuesIn(testsupport::everyModel()),
                         ModelCaseName());

TEST(SheetPdf, HasOnePageAPresetWithRealText) {
    QTemporaryDir dir;
    std::vector<sheet::Preset> presets;
    for (int step = 1; step <= 4; ++step) presets.push_back(filledPreset(Model::Zunic, step));
    // Index 2 is "Preset 3". Channel index 2 of its first strip reads "Ch 3", which gives the line
    // looked for in the text below.
    presets[2].values.zunicKnobRows[0].setCC(74);
    presets[2].values.zunicStripChannelRows[0].setChannel(2);
    const QString path = dir.filePath("zunic.pdf");
    ASSERT_EQ(sheet::writeSheet(path, presets, QPageSize(QPageSize::A4), kDate), QString());
    ASSERT_EQ(testsupport::pdfPages(path), 4)
        << "is poppler-utils installed (tools/install-deps.sh)?";
    const QString text = testsupport::pdfText(path);
    for (int step = 1; step <= 4; ++step)
        EXPECT_TRUE(text.contains(QStringLiteral("Preset %1").arg(step)));
    EXPECT_TRUE(text.contains(QStringLiteral("Knob 1: CC 74 Brightness · Ch 3")));
    EXPECT_TRUE(text.contains(QStringLiteral("Tovrel Zunic")));
}

TEST(SheetPdf, SvgAndPngOfSeveralPresetsAreOneFileAPage) {
    QTemporaryDir dir;
    const std::vector<sheet::Preset> presets = {filledPreset(Model::Quibo, 1),
                                                filledPreset(Model::Quibo, 2)};
    for (const char* name : {"two.svg", "two.png"}) {
        const QString path = dir.filePath(name);
        ASSERT_EQ(sheet::writeSheet(path, presets, QPageSize(QPageSize::A4), kDate), QString());
        // These formats hold one page a file, so the given path serves as a pattern: "two.png"
        // becomes "two-1.png" and so on, and nothing may be written under the unnumbered name.
        const QStringList files = sheet::fileNames(path, presets.size());
        ASSERT_EQ(files.size(), 2);
        for (const QString& f : files) EXPECT_TRUE(QFile::exists(f)) << f.toStdString();
        EXPECT_FALSE(QFile::exists(path));
    }
    QImage png(dir.filePath("two-1.png"));
    const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Point);
    // The page is in landscape, so A4's height becomes the width, at two pixels a point: 842 by
    // 595 points give 1684 by 1190 pixels.
    EXPECT_EQ(png.size(), QSize(qRound(a4.height()) * 2, qRound(a4.width()) * 2));
}

}  // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// Touch a control to find it: the simulated controller plays its controls (as its active
// preset assigns them) on the in-memory bus, and the window opens and marks the control found.
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPushButton>

#include "tests/support/TransferSupport.h"
// after gtest
#include "core/models/Vocabularies.h"
#include "core/preset/ControlMessages.h"
#include "core/preset/PresetText.h"
#include "editor/TouchFinder.h"
#include "editor/ui/PageRows.h"
#include "editor/ui/customTab.h"
#include "sim/Player.h"
#include "tests/support/EachModel.h"

using namespace tovrel;
using namespace transfer;

namespace {

// Lets the bus deliver and the window take what it delivered, until `done` holds (or 10 s).
template <class F>
bool waitUntil(Rig& rig, F done) {
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired()) {
        rig.bus.flush();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

struct Touch {
    std::vector<std::string> commands;  // to the simulated controller; the last one plays
    const char* control;                // found on the page
    const char* part = nullptr;         // its own widget on the panel picture, where it has one
};

// A few controls of each model: pads (of either bank or layer), knobs, faders, buttons.
std::vector<Touch> touchesOf(Model m) {
    switch (m) {
        case Model::Quibo:
            return {{{"press \"Pad 2\""}, "Pad 2 (Note A)", "P2"},
                    {{"move E3 64"}, "E3", "E3"},
                    {{"bank \"CC B\"", "press \"Pad 3\""}, "Pad 3 (CC B)", "P3"},
                    {{"move \"Modulation slider\" 90"}, "Modulation slider", "Slider_Mod"}};
        case Model::Orlek:
            return {{{"move Data 10"}, "Data", "dataSlider"},
                    {{"press \"CC Button\""}, "CC Button"}};
        case Model::Tesmar:
            return {{{"press P5"}, "P5 (note layer)", "P5"},
                    {{"bank cc", "press P9"}, "P9 (CC layer)", "P9"},
                    {{"bank note", "press P2"}, "P2 (note layer)", "P2_4"},
                    {{"move E2 5"}, "E2", "E2_2"}};
        case Model::Zunic:
            return {{{"move \"Fader 4\" 100"}, "Fader 4", "verticalSlider_4"},
                    {{"press \"Mute 2\""}, "Mute 2", "btnSound2"},
                    {{"move \"Knob 7\" 1"}, "Knob 7", "ZunicE7"}};
    }
    return {};
}

// A window connected to the model's simulated controller, its page holding the controller's
// preset 1 (the one the controller plays), and a clock of its own for the touches.
struct TouchRig : Rig {
    sim::Player player{*store};
    qint64 now = 0;
    explicit TouchRig(Model m) : Rig(m) {
        const int preset = models::describe(m).lastRead > 0 ? 1 : 0;
        rig().prompts.answer = QStringLiteral("Preset %1").arg(preset + 1);
        window->uploadPreset(std::uint8_t(preset));
        player.run("preset " + std::to_string(preset));
        window->touchFinder().nowMs = [this] { return now; };
    }
    Rig& rig() { return *this; }
    // Plays `commands` on the controller, a while after the touch before.
    void play(const std::vector<std::string>& commands) {
        now += 1000;
        for (const std::string& c : commands) {
            const sim::Played p = player.run(c);
            ASSERT_TRUE(p.ok) << c << ": " << p.text;
            for (const sim::Bytes& b : p.messages) bus.inject(0, b);
        }
    }
    void inject(std::vector<std::uint8_t> bytes) {
        now += 1000;
        bus.inject(0, std::move(bytes));
    }
    // The page's control named `name`.
    const PageControl* control(PageRows& rows, const QString& name) {
        for (const PageControl& c : rows.controls())
            if (c.record.name() == name) return &c;
        return nullptr;
    }
};

class TouchOfEachModel : public ::testing::TestWithParam<Model> {};

}  // namespace

// Each control played opens its group's page (with its pad bank or layer) and marks its row
// and its frame on the panel.
TEST_P(TouchOfEachModel, APlayedControlIsFoundOpenedAndMarked) {
    const Model m = GetParam();
    TouchRig rig(m);
    TovrelMiniEditor& w = *rig.window;
    int found = 0;
    QObject::connect(&w.touchFinder(), &TouchFinder::found, [&] { ++found; });
    for (const Touch& t : touchesOf(m)) {
        SCOPED_TRACE(t.control);
        const int before = found;
        rig.play(t.commands);
        ASSERT_TRUE(waitUntil(rig, [&] { return found > before; }));
        EXPECT_EQ(found, before + 1);  // a press and its release are one touch
        EXPECT_EQ(w.touchFinder().lastFound(), t.control);
        PageRows rows(rig.rows(), m);
        const PageControl* c = rig.control(rows, t.control);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(w.ui.tabWidget->currentIndex(), c->page);
        EXPECT_FALSE(c->row->locked);  // its bank is the active one
        const QList<QWidget*> marked = w.touchFinder().marked();
        for (QComboBox* box : c->boxes()) {
            EXPECT_TRUE(marked.contains(box)) << box->objectName().toStdString();
            EXPECT_TRUE(box->property("touchMarked").toBool());
            EXPECT_EQ(pageOf(box, w.ui.tabWidget), w.ui.tabWidget->currentIndex());
        }
        const int frame = w.ui.tabWidget->frameOfPage(c->page);
        ASSERT_GE(frame, 0);
        EXPECT_TRUE(marked.contains(w.ui.tabWidget->groupButtons[frame]));
        if (t.part) {
            const bool partMarked = std::any_of(marked.begin(), marked.end(), [&](QWidget* x) {
                return x->objectName() == t.part && !w.ui.tabWidget->isAncestorOf(x);
            });
            EXPECT_TRUE(partMarked) << t.part;
        }
    }
    // The marks go after a moment.
    EXPECT_TRUE(waitUntil(rig, [&] { return w.touchFinder().marked().isEmpty(); }));
}

// Two controls that send the same message: each touch goes on to the next, round again.
TEST_P(TouchOfEachModel, TwoMatchesAreFoundInTurn) {
    const Model m = GetParam();
    TouchRig rig(m);
    TovrelMiniEditor& w = *rig.window;
    const std::vector<Touch> touches = touchesOf(m);
    const Touch& played = touches[0];
    QString twin;
    {
        // The last control of the page that can send what the played one sends is set to
        // send it, on the page only.
        PageRows rows(rig.rows(), m);
        const PageControl* a = rig.control(rows, played.control);
        ASSERT_NE(a, nullptr);
        const preset::ControlMessage sent = preset::messageOf(a->record);
        const bool note = sent.kind == preset::ControlMessage::Kind::Note;
        const PageControl* b = nullptr;
        for (const PageControl& c : rows.controls())
            if (&c != a && c.row != a->row &&
                (c.row->typeBox ? c.row->typeBox->isEnabled()
                                : preset::sendsNote(c.record) == note))
                b = &c;
        ASSERT_NE(b, nullptr);
        twin = b->record.name();
        if (b->row->typeBox) b->row->setType(note ? 0 : 1);
        b->row->setNote(std::uint8_t(sent.number));
        b->row->setCC(std::uint8_t(sent.number));
        b->channelRow->setChannel(std::uint8_t(sent.channel));
        if (b->row->getMode() == 2) b->row->setMode(0);
    }
    PageRows rows(rig.rows(), m);
    const preset::ControlMessage sent =
        preset::messageOf(rig.control(rows, played.control)->record);
    const preset::Touched touched{sent.kind, sent.number, std::min(15, sent.channel)};
    ASSERT_EQ(preset::controlsSending(m, rows.values(), touched).size(), 2u) << twin.toStdString();
    const bool playedFirst =
        rig.control(rows, played.control)->index < rig.control(rows, twin)->index;
    const QStringList order =
        playedFirst ? QStringList{played.control, twin} : QStringList{twin, played.control};
    int found = 0;
    QObject::connect(&w.touchFinder(), &TouchFinder::found, [&] { ++found; });
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        rig.play(played.commands);
        ASSERT_TRUE(waitUntil(rig, [&] { return found > i; }));
        EXPECT_EQ(w.touchFinder().lastFound(), order[i % 2]);
        EXPECT_TRUE(rig.status().contains(QStringLiteral("%1 of 2").arg(i % 2 + 1)))
            << rig.status().toStdString();
    }
}

// A message no control of the page sends is named in the status bar.
TEST_P(TouchOfEachModel, AMessageThatMatchesNothingIsSaid) {
    const Model m = GetParam();
    TouchRig rig(m);
    TovrelMiniEditor& w = *rig.window;
    PageRows rows(rig.rows(), m);
    // The first controller number and the first note no control sends.
    for (const auto kind :
         {preset::ControlMessage::Kind::Controller, preset::ControlMessage::Kind::Note}) {
        preset::Touched t{kind, 0, 0};
        while (!preset::controlsSending(m, rows.values(), t).empty()) ++t.number;
        ASSERT_LT(t.number, 128);
        const bool note = kind == preset::ControlMessage::Kind::Note;
        rig.inject({std::uint8_t(note ? 0x90 : 0xB0), std::uint8_t(t.number), 0x40});
        const QString want =
            (note ? QStringLiteral("Note %1 (%2)").arg(t.number).arg(noteName(t.number))
                  : QStringLiteral("CC %1").arg(t.number)) +
            " on channel 1 matches no control of this page: is another preset active on the "
            "controller?";
        ASSERT_TRUE(waitUntil(rig, [&] { return rig.status() == want; }))
            << rig.status().toStdString();
        EXPECT_TRUE(w.touchFinder().lastFound().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(EachModel, TouchOfEachModel,
                         ::testing::ValuesIn(testsupport::everyModel()),
                         testsupport::ModelCaseName());

// What is not a touch: the loader's answers of a firmware update, releases, anything while a
// command runs or with the View menu's entry off.
TEST(Touch, OnlyTheControllersOwnPlayingCounts) {
    TouchRig rig(Model::Quibo);
    TovrelMiniEditor& w = *rig.window;
    int found = 0;
    QObject::connect(&w.touchFinder(), &TouchFinder::found, [&] { ++found; });
    PageRows rows(rig.rows(), Model::Quibo);
    const preset::ControlMessage e3 = preset::messageOf(rig.control(rows, "E3")->record);
    const std::vector<std::uint8_t> touchE3 = {std::uint8_t(0xB0 | (e3.channel & 0x0F)),
                                               std::uint8_t(e3.number), 0x11};
    // Counts the messages the window has taken in: queued after the search's own calls.
    QObject taken;
    int heard = 0;
    QObject::connect(
        &rig.link, &midiMethodClass::getMidiData, &taken, [&] { ++heard; }, Qt::QueuedConnection);
    // The ACK and NAK of the loader, a Note Off; E3 with the View menu's entry off: nothing.
    rig.inject({0x90, 0x51, 0x54});
    rig.inject({0x90, 0x61, 0x00});
    rig.inject({0x80, 0x10, 0x00});
    w.ui.actionFindTouched->setChecked(false);
    rig.inject(touchE3);
    ASSERT_TRUE(waitUntil(rig, [&] { return heard == 4; }));
    EXPECT_EQ(found, 0);
    // While a command runs (a transfer: its answers come meanwhile), nothing either.
    w.ui.actionFindTouched->setChecked(true);
    rig.store->setFaults({false, 50, std::nullopt, 0});
    rig.prompts.answer = QStringLiteral("Preset 1");
    rig.prompts.askAnswer = false;
    rig.bus.inject(0, touchE3, 10);  // during the upload's wait
    w.uploadPreset(1);
    ASSERT_TRUE(waitUntil(rig, [&] { return heard == 5; }));
    EXPECT_EQ(found, 0);
    // Afterwards the next touch is the first found.
    rig.inject(touchE3);
    ASSERT_TRUE(waitUntil(rig, [&] { return found > 0; }));
    EXPECT_EQ(found, 1);
    EXPECT_EQ(w.touchFinder().lastFound(), "E3");
}

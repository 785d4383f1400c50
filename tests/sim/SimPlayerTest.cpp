// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated controller played from command lines: each control sends what the active
// preset holds for it.
#include <gtest/gtest.h>

#include "sim/Player.h"

using namespace tovrel::sim;

namespace {

Control stored(const PresetStore& store, int preset, const std::string& name) {
    for (const NamedControl& c : store.controls(preset))
        if (c.name == name) return *c.value;
    throw std::runtime_error("no control " + name);
}

std::uint8_t channelByte(const Control& c) {
    return std::uint8_t(c.channel > 15 ? 0 : c.channel);
}

}  // namespace

TEST(SimPlayer, MovesAndPressesSendWhatTheActivePresetHolds) {
    const PresetStore store(Model::Zunic);
    Player player(store);
    ASSERT_TRUE(player.run("preset 3").ok);
    // A knob sends its controller with the value, on its strip's channel.
    const Control knob = stored(store, 3, "Knob 2");
    EXPECT_EQ(player.run("move \"Knob 2\" 77").messages,
              (std::vector<Bytes>{{std::uint8_t(0xB0 | channelByte(knob)), knob.number, 77}}));
    // Every button of the preset: a momentary one sends on and off at each press, a toggle one
    // on at the first press and off at the second.
    for (const NamedControl& c : store.controls(3)) {
        if (!c.value || c.value->mode < 0 || c.value->kind == Control::Kind::Function) continue;
        SCOPED_TRACE(c.name);
        const Control& v = *c.value;
        const bool note = v.kind == Control::Kind::Note;
        const std::uint8_t ch = channelByte(v);
        const Bytes on = note ? Bytes{std::uint8_t(0x90 | ch), v.number, 0x64}
                              : Bytes{std::uint8_t(0xB0 | ch), v.number, 0x7F};
        const Bytes off = note ? Bytes{std::uint8_t(0x80 | ch), v.number, 0x00}
                               : Bytes{std::uint8_t(0xB0 | ch), v.number, 0x00};
        const std::string press = "press \"" + c.name + "\"";
        if (v.mode == 1) {
            EXPECT_EQ(player.run(press).messages, (std::vector<Bytes>{on, off}));
        } else {
            EXPECT_EQ(player.run(press).messages, std::vector<Bytes>{on});
            EXPECT_EQ(player.run(press).messages, std::vector<Bytes>{off});
        }
    }
}

TEST(SimPlayer, PadsOfTheChosenBankAndCommandsThatCannotBePlayed) {
    const PresetStore store(Model::Quibo);
    Player player(store);
    EXPECT_EQ(player.run("press \"Pad 2\"").text.rfind("played Pad 2 (Note A):", 0), 0u);
    ASSERT_TRUE(player.run("bank \"cc b\"").ok);
    EXPECT_EQ(player.run("press \"Pad 2\"").text.rfind("played Pad 2 (CC B):", 0), 0u);
    const struct {
        const char* line;
        const char* says;
    } refused[] = {{"move E3 128", "move needs a value from 0 to 127"},
                   {"move E9 1", "no control \"E9\" in preset 0"},
                   {"preset 4", "preset needs a number from 0 to 3"},
                   {"bank X", "no pad bank or layer \"X\""},
                   {"jump", "unknown command \"jump\""}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.line);
        const Played p = player.run(r.line);
        EXPECT_FALSE(p.ok);
        EXPECT_TRUE(p.messages.empty());
        EXPECT_EQ(p.text.rfind(r.says, 0), 0u) << p.text;
    }
    EXPECT_EQ(commandWords("press \"Pad 2\"  x"),
              (std::vector<std::string>{"press", "Pad 2", "x"}));
}

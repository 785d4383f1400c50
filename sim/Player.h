// SPDX-License-Identifier: GPL-3.0-or-later
// Playing the controller's controls, as a musician does on the hardware: turning a knob or
// moving a fader sends what the active preset assigns to it, pressing a pad or a button sends
// its note, controller, program change or transport command. The controller's own buttons
// choose the active preset and the pad bank (Quibo) or pad layer (Tesmar); here they are
// commands too. One line a command:
//   move NAME VALUE     a knob, encoder, fader or slider to VALUE (0-127)
//   press NAME          a pad or button pressed and let go
//   preset N            makes stored preset N (as the controller counts, from 0) the active one
//   bank NAME           the pad bank or layer whose pads "press" names: "Note B", "CC A", "cc"
//   controls            lists the controls of the active preset
// NAME is a control as the presets name it ("E3", "Knob 2", "P5 (CC layer)"), in double quotes
// when it has a blank; a pad name without its bank ("Pad 2", "P5") means the pad of the chosen
// bank or layer.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/PresetStore.h"

namespace tovrel::sim {

struct Played {
    std::vector<Bytes> messages;  // to send, in order
    std::string text;             // one line for the user: what was played, or why not
    bool ok = false;
};

class Player {
public:
    explicit Player(const PresetStore& store);

    // Runs one command line.
    Played run(const std::string& line);

    int activePreset() const { return preset_; }

private:
    Played play(const std::string& name, bool press, int value);
    const PresetStore& store_;
    int preset_;
    std::string bank_;                     // empty: the first bank of each pad
    std::map<std::string, bool> toggled_;  // toggle-mode controls that are on
};

// The words of a command line: blank-separated, a word in double quotes may hold blanks.
std::vector<std::string> commandWords(const std::string& line);

}  // namespace tovrel::sim

// SPDX-License-Identifier: GPL-3.0-or-later
// A main window with its own link on an in-memory bus in virtual time, its own rows and scripted
// dialogs. Destroyed window first, then link, then bus.
#pragma once

#include <memory>

#include "core/link/midiMethodClass.h"
#include "editor/TovrelMiniEditor.h"
#include "editor/ui/RowSets.h"
#include "midi/Clock.h"
#include "midi/VirtualMidiBus.h"
#include "tests/support/ScriptedPrompts.h"

namespace tovrel::testsupport {

struct WindowRig {
    midi::VirtualClock clock;
    midi::VirtualMidiBus bus{clock};
    midiMethodClass link{bus, clock};
    EditorSession session;
    RowSets rowSets;
    ScriptedPrompts prompts;
    std::unique_ptr<TovrelMiniEditor> window =
        std::make_unique<TovrelMiniEditor>(link, session, rowSets, prompts);

    ~WindowRig() { window.reset(); }
};

}  // namespace tovrel::testsupport

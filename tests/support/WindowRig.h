// SPDX-License-Identifier: GPL-3.0-or-later
// A main window with its own link on an in-memory bus in virtual time, its own rows and scripted
// dialogs. Destroyed window first, then link, then bus.
#pragma once

#include <QStackedWidget>
#include <memory>

#include "core/link/midiMethodClass.h"
#include "editor/TovrelMiniEditor.h"
#include "editor/ui/RowSets.h"
#include "editor/ui/customTab.h"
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

    // Builds every editing page and panel picture now, as they are built when first shown (for
    // tests that look at boxes and controls of pages the window has not shown).
    void buildEveryPage() {
        for (int page = 0; page < window->ui.tabWidget->count(); ++page)
            window->ui.tabWidget->ensurePage(page);
        for (int panel = 0; panel < window->ui.stackedWidget->count(); ++panel)
            window->ensurePanel(panel);
    }
};

}  // namespace tovrel::testsupport

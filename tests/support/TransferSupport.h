// SPDX-License-Identifier: GPL-3.0-or-later
// Shared pieces of the transfer tests: scripted dialogs, a window on the in-memory bus with a
// simulated controller, and the check that rows hold what the controller holds.
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QStatusBar>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "core/preset/PresetLayouts.h"
#include "core/preset/PresetTransfer.h"
#include "editor/TovrelMiniEditor.h"
#include "editor/ui/RowSets.h"
#include "editor/ui/UserPrompts.h"
#include "sim/PresetStore.h"
#include "sim/SimPeer.h"
#include "tests/support/RowChecks.h"
#include "tests/support/RowFixtures.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/WindowRig.h"

// The row checks and fixtures on a window's rows: through the rows' values.
namespace tovrel::test {
inline void fillSendable(preset::Model m, RowSets& rows, int step) {
    PresetValues v = rows.values();
    fillSendable(m, v, step);
    rows.setValues(v);
}
template <class A, class B>
void expectCarriedEqual(preset::Model m, const A& want, const B& got) {
    auto values = [](const auto& rows) -> PresetValues {
        if constexpr (std::is_same_v<std::decay_t<decltype(rows)>, RowSets>)
            return rows.values();
        else
            return rows;
    };
    PresetValues a = values(want), b = values(got);
    expectCarriedEqual(m, a, b);
}
}  // namespace tovrel::test
namespace tovrel::testsupport {
inline void expectRowsHold(preset::Model m, const RowSets& rows,
                           const std::vector<sim::NamedControl>& controls) {
    PresetValues v = rows.values();
    expectRowsHold(m, v, controls);
}
}  // namespace tovrel::testsupport

namespace transfer {

using tovrel::preset::Bytes;
using tovrel::preset::Model;

inline tovrel::sim::Model simModel(Model m) {
    return tovrel::sim::Model(int(m));
}

using ScriptedPrompts = tovrel::testsupport::ScriptedPrompts;

// A window with its own link on an in-memory bus in virtual time; `plugged` puts a simulated
// controller with preset memory on the bus and detects it.
struct Rig : tovrel::testsupport::WindowRig {
    std::shared_ptr<tovrel::sim::SimController> sim;
    tovrel::sim::PresetStore* store = nullptr;
    std::int64_t t0 = 0;

    explicit Rig(std::optional<Model> plugged, std::optional<QString> selected = std::nullopt) {
        window->setProgressDelayMs(60000);
        if (plugged) {
            sim = tovrel::sim::plugIn(bus, simModel(*plugged));
            store = &tovrel::sim::addPresetStore(*sim);
            link.connectDevice(tovrel::preset::modelText(*plugged));
        }
        session.selectedModel = selected  ? *selected
                                : plugged ? tovrel::preset::modelText(*plugged)
                                          : QString();
        bus.flush();
        bus.clearSent();
        t0 = clock.nowMs();
    }
    ~Rig() { window.reset(); }

    tovrel::RowSets& rows() { return window->rows(); }
    QString status() const { return window->ui.statusBar->currentMessage(); }
    // What went out since the rig was set up: {virtual ms since then, bytes}.
    std::vector<std::pair<std::int64_t, Bytes>> sent() const {
        std::vector<std::pair<std::int64_t, Bytes>> s;
        for (const auto& m : bus.sent()) s.push_back({m.timeMs - t0, m.bytes});
        return s;
    }
    std::int64_t elapsed() const { return clock.nowMs() - t0; }
};

using tovrel::testsupport::expectRowsHold;

// The bytes of a file, or nothing when it does not exist.
inline std::optional<QByteArray> fileBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return f.readAll();
}

// A backup image of dumps as the controller sends them: each padded with 00 to 300 bytes, then
// the record's 00.
inline QByteArray expectedBackup(const std::vector<Bytes>& dumps) {
    QByteArray image;
    for (const Bytes& d : dumps) {
        QByteArray record(301, '\0');
        std::copy(d.begin(), d.end(), record.begin());
        image += record;
    }
    return image;
}

}  // namespace transfer

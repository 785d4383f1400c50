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

#include "PresetLayouts.h"
#include "PresetStore.h"
#include "PresetTransfer.h"
#include "SimPeer.h"
#include "TovrelMiniEditor.h"
#include "UserPrompts.h"

namespace transfer {

using tovrel::preset::Bytes;
using tovrel::preset::Model;

inline tovrel::sim::Model simModel(Model m) {
    return tovrel::sim::Model(int(m));
}

// Answers the dialogs from a script (an empty script cancels) and records what they showed.
class ScriptedPrompts : public tovrel::UserPrompts {
public:
    struct Choice {
        QWidget* parent;
        QString title, label;
        QStringList items;
        int current;
    };
    std::deque<std::optional<QString>> answers;  // item choices, in order
    QString saveName, openName;                  // what the file dialogs return
    QStringList boxes;                           // "title|text" of every information box
    QStringList fileDialogs;                     // "title|folder|filter"
    std::vector<Choice> choices;

    void information(const QString& title, const QString& text) override {
        boxes << title + "|" + text;
    }
    std::optional<QString> chooseItem(QWidget* parent, const QString& title, const QString& label,
                                      const QStringList& items, int current) override {
        choices.push_back({parent, title, label, items, current});
        if (answers.empty()) return std::nullopt;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
    QString saveFileName(QWidget*, const QString& title, const QString& folder,
                         const QString& filter) override {
        fileDialogs << title + "|" + folder + "|" + filter;
        return saveName;
    }
    QString openFileName(QWidget*, const QString& title, const QString& folder,
                         const QString& filter) override {
        fileDialogs << title + "|" + folder + "|" + filter;
        return openName;
    }
};

// A window with its own link on an in-memory bus in virtual time; `plugged` puts a simulated
// controller with preset memory on the bus and detects it.
struct Rig {
    tovrel::midi::VirtualClock clock;
    tovrel::midi::VirtualMidiBus bus{clock};
    midiMethodClass link{bus, clock};
    tovrel::EditorSession session;
    ScriptedPrompts prompts;
    tovrel::RowSets rowSets;
    std::unique_ptr<TovrelMiniEditor> window;
    std::shared_ptr<tovrel::sim::SimController> sim;
    tovrel::sim::PresetStore* store = nullptr;
    std::int64_t t0 = 0;

    explicit Rig(std::optional<Model> plugged, std::optional<QString> selected = std::nullopt) {
        window = std::make_unique<TovrelMiniEditor>(link, session, rowSets, prompts);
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

// Every row of the model's layout holds what the controller holds in `controls`, in the fields
// the editor reads.
inline void expectRowsHold(Model m, tovrel::RowSets& rows,
                           const std::vector<tovrel::sim::NamedControl>& controls) {
    using F = tovrel::preset::Format;
    using K = tovrel::sim::Control::Kind;
    const auto records = tovrel::preset::layout(m, rows);
    ASSERT_EQ(controls.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto& r = records[i];
        SCOPED_TRACE(controls[i].name);
        ASSERT_EQ(QString::fromStdString(controls[i].name), r.name());
        ASSERT_TRUE(controls[i].value.has_value());
        const auto& c = *controls[i].value;
        const item& row = *r.row;
        const bool switchable = r.format == F::TesmarButton || r.format == F::ZunicStripButton ||
                                r.format == F::ZunicFunction || r.format == F::ZunicChButton;
        if (c.kind == K::Controller) {
            EXPECT_EQ(row.getCC(), c.number);
        }
        if (c.kind == K::Note) {
            EXPECT_EQ(row.getNote(), c.number);
        }
        if (c.kind == K::Function) {
            EXPECT_EQ(row.getCC(), c.number == 5 ? 133 : 128 + c.number);
        }
        if (switchable) {
            EXPECT_EQ(row.getType(), c.kind == K::Note ? 0 : 1);
        }
        if (r.format == F::ZunicKnob) {
            EXPECT_EQ(r.channelRow->getChannel(), c.channel);
        }
        const bool channelRead = !switchable || r.format == F::ZunicChButton;
        if (channelRead && r.format != F::ZunicKnob && r.format != F::ZunicFader) {
            EXPECT_EQ(row.getChannel(), c.channel);
        }
        if (c.mode >= 0) {
            EXPECT_EQ(row.getMode(), c.mode);
        }
    }
}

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

// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's watch over its controller: finding it (the remembered port first, every port
// after that, the user's pick when several answer), and noticing when it leaves or when new
// ports appear while none is connected. It owns no window: it reports through signals and asks
// the window, by a callback, whether it may look for a controller by itself.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/link/midiMethodClass.h"

class QWidget;

namespace tovrel {

class UserPrompts;

class ControllerWatch : public QObject {
    Q_OBJECT

public:
    // `window` is the parent of the progress dialog and of the choice among several
    // controllers; `prompts` asks that choice.
    ControllerWatch(midiMethodClass& link, UserPrompts& prompts, QWidget* window);

    // The controller port remembered from an earlier run (its output's name), and how a new
    // one is kept. By default it is kept for this run only.
    std::function<QString()> rememberedPort;
    std::function<void(const QString& outputName)> rememberPort;
    // Whether the editor may look for a controller that appeared now (no command running, no
    // dialog open). By default it may.
    std::function<bool()> mayConnect;

    // Reads the MIDI port lists every `intervalMs` from now on (see check).
    void start(int intervalMs = 500);
    // One look at the port lists: the controller gone (signalled at once), or new ports while
    // none is connected (signalled once the editor may connect).
    void check();

    // Looks for the controller of `model` off this thread, with the progress dialog: the
    // remembered port first (unless `askEveryPort`), else every port; when several
    // controllers answer, the user picks one. The link is ready on it afterwards.
    void detect(const QString& model, bool askEveryPort, int attempts);
    // Stops a detection under way; it ends as a failed one.
    void cancel();

    // How long detection runs before the progress dialog appears.
    void setProgressDelayMs(int ms) { progressDelayMs_ = ms; }

    // The model whose controller left, until a controller is connected again (empty when none
    // left).
    const QString& leftModel() const { return leftModel_; }

signals:
    // The connected controller's ports are gone; the link is no longer ready.
    void controllerLeft(const QString& model);
    // New ports appeared while no controller was connected, and the editor may look now.
    void portsAppeared();

private:
    // The pick among several controllers; the index chosen.
    std::optional<std::size_t> chooseController(const std::vector<FoundController>& found);
    void rememberPortLists();

    midiMethodClass& link_;
    UserPrompts& prompts_;
    QWidget* window_;
    int progressDelayMs_ = 500;
    QString rememberedThisRun_;
    std::vector<std::string> seenInputs_, seenOutputs_;
    bool appeared_ = false;  // new ports seen while no controller was connected
    QString leftModel_;
};

}  // namespace tovrel

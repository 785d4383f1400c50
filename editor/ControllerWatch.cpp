// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ControllerWatch.h"

#include <QStringList>
#include <QWidget>
#include <QTimer>
#include <algorithm>

#include "core/models/ModelDescriptor.h"
#include "editor/ui/BusyRunner.h"
#include "editor/ui/UserPrompts.h"
#include "midi/PortsByName.h"
#include "midi/Trace.h"

namespace tovrel {

namespace {
// Keeps track of the controller's MIDI ports and decides when to look for it. A timer drives
// check, which compares the current port names with the lists saved at the previous look, and
// emits controllerLeft when the connected controller is gone or portsAppeared when new names turn
// up with none connected. A search itself happens in detect, which tries the remembered port, then
// all ports, connects the link and hands the port's name to rememberPort. Both paths share the
// seen lists: detect refreshes them at its end so that ports it has already covered do not count
// as new.
bool has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}
bool anyNew(const std::vector<std::string>& now, const std::vector<std::string>& before) {
    return std::any_of(now.begin(), now.end(), [&](const auto& n) { return !has(before, n); });
}
}  // namespace

ControllerWatch::ControllerWatch(midiMethodClass& link, UserPrompts& prompts, QWidget* window)
    : QObject(window), link_(link), prompts_(prompts), window_(window) {
    rememberedPort = [this] { return rememberedThisRun_; };
    rememberPort = [this](const QString& name) { rememberedThisRun_ = name; };
    mayConnect = [] { return true; };
}

void ControllerWatch::rememberPortLists() {
    seenInputs_ = link_.inputNames();
    seenOutputs_ = link_.outputNames();
}

void ControllerWatch::start(int intervalMs) {
    // Saved before the first tick, so ports that already exist at start do not count as new and do
    // not by themselves lead to portsAppeared.
    rememberPortLists();
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &ControllerWatch::check);
    timer->start(intervalMs);
}

void ControllerWatch::check() {
    const std::vector<std::string> inputs = link_.inputNames(), outputs = link_.outputNames();
    const bool appeared = anyNew(inputs, seenInputs_) || anyNew(outputs, seenOutputs_);
    // Both lists are replaced before any return below, so a port name counts as new in one look
    // only. Names that arrive while a controller is connected are absorbed here.
    seenInputs_ = inputs;
    seenOutputs_ = outputs;
    if (const auto c = link_.connectedController()) {
        // Gone, or gone and back under the same name between two looks.
        const int slot = link_.answerPort() - 1;
        // Names alone would miss a controller that was unplugged and came back, so the open state
        // is tested too. An answerPort of 3 tests input 2; an answerPort of 0 gives slot -1 and
        // skips the input test.
        if (has(inputs, c->inputName) && has(outputs, c->outputName) &&
            (slot < 0 || link_.isInputOpen(unsigned(slot))) && link_.isOutputOpen())
            return;
        // The model's name is looked up before the device code is zeroed below, since the code is
        // the key to it.
        const models::Descriptor* row = models::byCode(link_.deviceCode());
        leftModel_ = row ? QString::fromLatin1(row->text) : tr("controller");
        link_.setLinkState(LinkState::NotReady);
        link_.setDeviceCode(0);
        emit controllerLeft(leftModel_);
        return;
    }
    // The flag outlives this look: the seen lists already hold the new names, so a later look
    // would not find them new again if mayConnect refuses now.
    if (appeared) appeared_ = true;
    // Not in the middle of a command or a dialog: the next look comes soon enough.
    if (!appeared_ || (mayConnect && !mayConnect())) return;
    appeared_ = false;
    midi::traceStep("port", [] { return std::string("new ports: looking for the controller"); });
    emit portsAppeared();
}

void ControllerWatch::cancel() { link_.cancelDetection(); }

void ControllerWatch::detect(const QString& model, bool askEveryPort, int attempts) {
    link_.clearCancel();
    const QString remembered = askEveryPort || !rememberedPort ? QString() : rememberedPort();
    link_.setPreferredOutput(remembered.toStdString());
    std::vector<FoundController> found;
    bool listed = false;
    runWithProgress(
        window_, tr("Looking for the controller…"),
        [&] {
            const std::string port = remembered.toStdString();
            const auto outputs = link_.outputNames();
            if (!port.empty() && std::any_of(outputs.begin(), outputs.end(), [&](const auto& o) {
                    return midi::samePort(o, port);
                })) {
                // The controller chosen before, asked first: when it answers, that is all.
                link_.connectDevice(model, attempts);
                const auto c = link_.connectedController();
                if ((c && midi::samePort(c->outputName, port)) || link_.detectionCancelled())
                    return;
            }
            found =
                link_.findControllers(model, attempts, midiMethodClass::Listen::AfterFirstAnswer);
            listed = true;
        },
        [this] { link_.cancelDetection(); }, progressDelayMs_);
    if (listed && !link_.detectionCancelled()) {
        std::optional<std::size_t> pick;
        if (found.size() == 1) pick = 0;
        if (found.size() > 1) pick = chooseController(found);
        if (pick) link_.connectTo(found[*pick]);
    }
    if (const auto c = link_.connectedController()) {
        leftModel_.clear();
        if (rememberPort) rememberPort(QString::fromStdString(c->outputName));
    }
    rememberPortLists();
}

std::optional<std::size_t> ControllerWatch::chooseController(
    const std::vector<FoundController>& found) {
    QStringList items;
    int current = 0;
    const QString remembered = rememberedPort ? rememberedPort() : QString();
    for (std::size_t i = 0; i < found.size(); ++i) {
        const models::Descriptor* row = models::byCode(found[i].deviceCode);
        const QString port = QString::fromStdString(found[i].outputName);
        items << tr("%1 (%2)").arg(port, row ? QString::fromLatin1(row->text) : tr("unknown"));
        if (midi::samePort(found[i].outputName, remembered.toStdString())) current = int(i);
    }
    const std::optional<QString> chosen = prompts_.chooseItem(
        window_, tr("Several controllers"),
        tr("More than one controller answered. Choose the port of the one to edit:"), items,
        current);
    if (!chosen) return std::nullopt;
    const int at = int(items.indexOf(*chosen));
    if (at < 0) return std::nullopt;
    return std::size_t(at);
}

}  // namespace tovrel

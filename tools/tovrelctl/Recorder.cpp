// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/tovrelctl/Recorder.h"

#include <cstdio>

#include "core/preset/PresetTransfer.h"
#include "tools/tovrelctl/Device.h"

namespace tovrel::ctl {

QString libraryPath(const Options& o) {
    return o.library.empty() ? library::Library::defaultPath()
                             : QString::fromLocal8Bit(o.library.c_str());
}

library::Where onController(Device& d, int presetItem, const QString& file) {
    library::Where w;
    w.device = preset::modelText(d.model);
    // The port stays empty when there is no link or no connected controller; the model and the
    // preset number are filled in all the same.
    if (d.link)
        if (const auto found = d.link->connectedController())
            w.port = QString::fromStdString(found->inputName);
    w.slot = presetItem;
    w.file = file;
    return w;
}

QString shortModelName(Model model) {
    const QString text = preset::modelText(model);
    // For "Make Zunic" the last space is at 4, so the text from 5 on is "Zunic". Without a space,
    // -1 + 1 gives 0 and the whole text.
    return text.mid(text.lastIndexOf(QLatin1Char(' ')) + 1);
}

Recorder::Recorder(const Options& o)
    : on_(!o.noLibrary && library::Library::recordingWanted()), path_(libraryPath(o)) {}

void Recorder::problem(const QString& why) {
    if (said_) return;
    said_ = true;
    std::fprintf(stderr, "tovrelctl: not recorded in the preset library: %s\n", c(why));
}

void Recorder::add(Model model, const PresetValues& values, library::Origin origin,
                   const library::Where& where, const QString& name, qint64 preset) {
    if (!on_) return;
    library::Recording r;
    r.contents = library::contentsOf(model, values);
    // An empty body means that these values cannot be stored. Only this preset is dropped; those
    // added before stay queued.
    if (r.contents.body.isEmpty()) {
        problem(
            QStringLiteral("the %1 cannot store what these controls are set to: %2")
                .arg(preset::modelText(model), r.contents.unsendable.join(QStringLiteral(", "))));
        return;
    }
    r.origin = origin;
    r.where = where;
    r.name = name;
    r.preset = preset;
    items_.push_back(std::move(r));
}

void Recorder::finish() {
    if (!on_ || items_.empty()) return;
    library::Library lib;
    // record is not tried when open fails, and error() then explains whichever step failed.
    if (!lib.open(path_) || !lib.record(items_)) problem(lib.error());
    // Emptied after a failure too, so a second finish does not try the same presets again.
    items_.clear();
}

}  // namespace tovrel::ctl

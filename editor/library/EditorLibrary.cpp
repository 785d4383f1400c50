// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/library/EditorLibrary.h"

#include <cstdio>

#include "core/library/PresetContents.h"
#include "core/preset/PresetLayouts.h"
#include "core/preset/PresetTransfer.h"

namespace tovrel {

// Stands between the editor's commands and the library file, which library() opens at the first
// call that needs it. Both record methods check the recording setting first, build their entries,
// and only then ask for the library, so a preset with an empty body never opens the file. A
// failure goes through problem(), which speaks once until setPath is called; a success emits
// changed() after the library has taken the entries.
QString controllerPresetName(Model model, int presetItem) {
    const QString text = preset::modelText(model);
    return QStringLiteral("%1 preset %2")
        .arg(text.mid(text.lastIndexOf(QLatin1Char(' ')) + 1))
        .arg(presetItem);
}

EditorLibrary::EditorLibrary(QObject* parent)
    : QObject(parent), path_(library::Library::defaultPath()) {}

EditorLibrary::~EditorLibrary() = default;

void EditorLibrary::setPath(const QString& path) {
    path_ = path;
    // Dropping the open library makes the next library() call open the new file, and clearing
    // said_ lets a problem with that file be told as well.
    library_.reset();
    said_ = false;
}

bool EditorLibrary::recording() const {
    return library::Library::recordingWanted();
}

void EditorLibrary::problem(const QString& why) {
    if (said_) return;
    said_ = true;
    const QString text =
        tr("The preset library cannot be used: %1. The editor goes on without it.").arg(why);
    std::fprintf(stderr, "TovrelMiniEditor: %s\n", text.toLocal8Bit().constData());
    if (say) say(text);
}

library::Library* EditorLibrary::library() {
    if (library_ && library_->isOpen()) return library_.get();
    // Opened in a local first, so library_ is replaced only by a library that did open. After a
    // failure the next call tries again.
    auto opened = std::make_unique<library::Library>();
    if (!opened->open(path_)) {
        problem(opened->error());
        return nullptr;
    }
    library_ = std::move(opened);
    return library_.get();
}

qint64 EditorLibrary::record(Model model, const PresetValues& values, library::Origin origin,
                             const library::Where& where, const QString& name, qint64 preset) {
    if (!recording()) return 0;
    library::Recording r;
    r.contents = library::contentsOf(model, values);
    if (r.contents.body.isEmpty()) return 0;  // nothing a controller could hold
    r.origin = origin;
    r.where = where;
    r.name = name;
    r.preset = preset;
    library::Library* lib = library();
    if (!lib) return 0;
    std::vector<library::Recorded> done;
    if (!lib->record({r}, &done)) {
        problem(lib->error());
        return 0;
    }
    emit changed();
    return done.front().preset;
}

void EditorLibrary::recordBackup(Model model, const std::vector<preset::Dump>& dumps,
                                 library::Origin origin, library::Where where) {
    if (!recording()) return;
    const std::vector<int> numbers = preset::backupPresets(model);
    std::vector<library::Recording> items;
    for (std::size_t i = 0; i < dumps.size() && i < numbers.size(); ++i) {
        PresetValues values;
        preset::decodeBody(model, dumps[i], values);
        library::Recording r;
        r.contents = library::contentsOf(model, values);
        if (r.contents.body.isEmpty()) continue;
        r.origin = origin;
        r.where = where;
        // Numbers count from 0 here and from 1 for the user: a number of 2 is kept as slot 3 and
        // named "... preset 3".
        r.where.slot = numbers[i] + 1;
        r.name = controllerPresetName(model, numbers[i] + 1);
        items.push_back(std::move(r));
    }
    library::Library* lib = items.empty() ? nullptr : library();
    if (!lib) return;
    if (!lib->record(items)) {
        problem(lib->error());
        return;
    }
    emit changed();
}

}  // namespace tovrel

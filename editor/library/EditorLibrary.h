// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's side of the preset library: it opens the shared library file when first
// needed, records what the window's commands read and wrote, and remembers which kept preset
// the page holds, so that what is written or exported from the page becomes its next version.
// When the library cannot be used, the editor works on without it and says so once.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "core/library/Library.h"
#include "core/preset/PresetMessages.h"

namespace tovrel {

class EditorLibrary : public QObject {
    Q_OBJECT

public:
    explicit EditorLibrary(QObject* parent = nullptr);
    ~EditorLibrary() override;

    // The file (default Library::defaultPath()); takes effect at the next use.
    void setPath(const QString& path);
    QString path() const { return path_; }
    // Whether the commands record by themselves (the setting library/record).
    bool recording() const;

    // The open library, or nullptr when it cannot be used (said once through `say`).
    library::Library* library();

    // Records one preset; its library preset when recorded, else 0. `preset` names the kept
    // preset it is a version of (0: found by its contents, or a new one named `name`).
    qint64 record(Model model, const PresetValues& values, library::Origin origin,
                  const library::Where& where, const QString& name, qint64 preset = 0);
    // Records every preset of a backup, in one transaction: `dumps` are those of
    // preset::backupPresets(model), `where` says where (its slot is set per preset).
    void recordBackup(Model model, const std::vector<preset::Dump>& dumps, library::Origin origin,
                      library::Where where);

    // The kept preset the page holds (0: none known).
    qint64 pagePreset = 0;

    // How a problem reaches the user (the window's status bar); also written to stderr.
    std::function<void(const QString&)> say;

signals:
    // Something was recorded or changed: open views read the library again.
    void changed();

private:
    void problem(const QString& why);
    QString path_;
    std::unique_ptr<library::Library> library_;
    bool said_ = false;
};

// "Zunic preset 3": the name of a preset first met in a controller.
QString controllerPresetName(Model model, int presetItem);

}  // namespace tovrel

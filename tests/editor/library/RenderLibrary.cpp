// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the Library window to PNG files so that anyone can look at it without a display: over
// a library of a few presets with their histories, one preset chosen (library.png), and a
// search of one model as you type (library-search.png).
// Usage: tovrel-render-library OUTPUT_FOLDER
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>

#include "core/library/Library.h"
#include "core/preset/PresetLayouts.h"
#include "core/preset/PresetTransfer.h"
#include "editor/library/EditorLibrary.h"
#include "editor/library/LibraryWindow.h"
#include "editor/ui/UserPrompts.h"

using namespace tovrel;
using library::Origin;

namespace {

// Answers every prompt without showing anything, so no modal dialog can hold up a run that nobody
// is watching.
class NoPrompts : public UserPrompts {
public:
    void information(const QString&, const QString&) override {}
    std::optional<QString> chooseItem(QWidget*, const QString&, const QString&, const QStringList&,
                                      int) override {
        // No value means that nothing was chosen, as when a user cancels.
        return std::nullopt;
    }
};

// Values with a little of everything: each control its own controller number and channel.
PresetValues values(Model m, int seed) {
    PresetValues v;
    int i = 0;
    // The records point at the rows inside v, so writing through r.row fills the values that are
    // returned.
    for (const models::Record& r : preset::layout(m, v)) {
        // The remainders keep the results within the 0 to 127 of a MIDI data byte. With seed 6 and
        // the third control (i = 2), the controller number is (42 + 6) % 120 = 48, the note 36 + 8
        // % 48 = 44 and the channel value 6 % 4 = 2. The channel depends on the seed alone.
        r.row->setCC(std::uint8_t((seed * 7 + i * 3) % 120));
        r.row->setNote(std::uint8_t(36 + (seed + i) % 48));
        r.row->setChannel(std::uint8_t(seed % 4));
        ++i;
    }
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to be set before the QApplication exists. It keeps the widgets on the raster engine, so
    // drawing needs no OpenGL.
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    QApplication app(argc, argv);
    const QString out = argc > 1 ? argv[1] : QStringLiteral(".");
    QDir().mkpath(out);
    // Declared before lib, so it is destroyed after it: the library is gone by the time its folder
    // is removed.
    QTemporaryDir dir;
    EditorLibrary lib;
    lib.setPath(dir.filePath(QStringLiteral("library.sqlite")));
    const QString port = QStringLiteral("Tovrel Zunic MIDI 1");
    struct Kept {
        Model model;
        const char* name;
        const char* tags;
        const char* notes;
    };
    const Kept kept[] = {
        {Model::Quibo, "Piano lead", "studio", ""},
        {Model::Tesmar, "Drum rack, song 3", "live, drums", "Pads 9-16 mute the loops"},
        {Model::Orlek, "Organ drawbars", "live", ""},
        {Model::Zunic, "Studio mix", "studio, daw", ""},
        {Model::Tesmar, "Finger drumming", "practice", ""},
        {Model::Zunic, "Live mixer, band", "live, daw",
         "Faders 1-4 drums, 5-6 bass, 7-8 keys. "
         "Knob 8 sends the delay throw."},
    };
    qint64 chosen = 0;
    // Counts along with the table from 1, so seed 6 is the sixth and last entry, Live mixer.
    int seed = 1;
    for (const Kept& k : kept) {
        const QString device = preset::modelText(k.model);
        // The returned id is passed to the later records so that they join this preset's history.
        // The slot runs from 2 to 4: seed 1 gives 3, seed 6 gives 2.
        const qint64 id = lib.record(k.model, values(k.model, seed), Origin::ReadFromController,
                                     {device, port, 2 + seed % 3, {}}, QString::fromUtf8(k.name));
        // The same values again, so this adds a version without new contents. Device and port stay
        // empty because a file is the place here.
        lib.record(k.model, values(k.model, seed), Origin::SavedToFile,
                   {{},
                    {},
                    2 + seed % 3,
                    QDir::homePath() + QStringLiteral("/presets/backup-2026-12-01.bin")},
                   {}, id);
        // The last preset gets three more versions with other values, five in all, so that the
        // history in the picture has something to show. It is also the one chosen.
        if (seed == 6) {
            lib.record(k.model, values(k.model, seed + 10), Origin::SavedInEditor, {}, {}, id);
            lib.record(k.model, values(k.model, seed + 10), Origin::WrittenToController,
                       {device, port, 3, {}}, {}, id);
            // An exported preset has no slot in a controller, hence the -1.
            lib.record(k.model, values(k.model, seed + 10), Origin::ExportedToJson,
                       {{}, {}, -1, QDir::homePath() + QStringLiteral("/presets/live-mixer.json")},
                       {}, id);
            chosen = id;
        }
        lib.library()->setTags(id, QString::fromUtf8(k.tags).split(QLatin1Char(',')));
        lib.library()->setNotes(id, QString::fromUtf8(k.notes));
        ++seed;
    }
    NoPrompts prompts;
    // The window reaches the page through these functions, so it can be drawn without an editor: a
    // Zunic page with default values is enough.
    PageAccess page;
    page.model = [] { return std::optional<Model>(Model::Zunic); };
    page.values = [] { return PresetValues(); };
    LibraryWindow window(lib, prompts, page);
    window.resize(1240, 700);
    window.show();
    window.refresh();
    window.choosePreset(chosen);
    // Lets the pending layout and paint events run, so that the picture shows the finished window.
    app.processEvents();
    window.grab().save(out + QStringLiteral("/library.png"));

    // The model and the search work together: of the six presets two are for the Tesmar, and both
    // have "dru" in their names, in Drum and in drumming.
    window.findChild<QComboBox*>(QStringLiteral("libraryModel"))
        ->setCurrentText(QStringLiteral("Tovrel Tesmar"));
    window.findChild<QLineEdit*>(QStringLiteral("librarySearch"))->setText(QStringLiteral("dru"));
    window.findChild<QTableView*>(QStringLiteral("libraryList"))->selectRow(0);
    app.processEvents();
    window.grab().save(out + QStringLiteral("/library-search.png"));
    return 0;
}

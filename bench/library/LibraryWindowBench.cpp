// SPDX-License-Identifier: GPL-3.0-or-later
// The Library window over the long-kept collection (bench/library/Collection.h), drawn
// offscreen: from File > Library... to the window shown with its list filled, and a keystroke
// in its search field to the list filled again.
// Run: QT_QPA_PLATFORM=offscreen build/release/bin/library_window_bench [--summary]
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bench/library/Collection.h"
#include "editor/library/EditorLibrary.h"
#include "editor/library/LibraryWindow.h"
#include "editor/ui/UserPrompts.h"

using namespace tovrel;

namespace {

class NoPrompts : public UserPrompts {
public:
    void information(const QString&, const QString&) override {}
    std::optional<QString> chooseItem(QWidget*, const QString&, const QString&, const QStringList&,
                                      int) override {
        return std::nullopt;
    }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool summary = argc > 1 && std::strcmp(argv[1], "--summary") == 0;
    QTemporaryDir dir;
    std::mt19937 rng(27);
    {
        library::Library lib;
        if (!lib.open(dir.filePath(QStringLiteral("library.sqlite"))) ||
            !bench::buildCollection(lib, rng)) {
            std::fprintf(stderr, "%s\n", qPrintable(lib.error()));
            return 1;
        }
    }
    NoPrompts prompts;
    std::vector<double> openMs, keyMs;
    for (int run = 0; run < 7; ++run) {
        // A fresh start each time: the library opened, the window built, filled and shown.
        EditorLibrary lib;
        lib.setPath(dir.filePath(QStringLiteral("library.sqlite")));
        QElapsedTimer t;
        t.start();
        LibraryWindow window(lib, prompts, PageAccess{});
        window.show();
        app.processEvents();
        openMs.push_back(double(t.nsecsElapsed()) / 1e6);
        auto* search = window.findChild<QLineEdit*>(QStringLiteral("librarySearch"));
        const char* word = "strings";
        for (std::size_t n = 1; n <= std::strlen(word); ++n) {
            t.restart();
            search->setText(QString::fromLatin1(word, int(n)));
            app.processEvents();
            keyMs.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    if (summary) {
        std::printf("library_window_open_median_ms %.1f\nlibrary_window_keystroke_median_ms %.1f\n",
                    median(openMs), median(keyMs));
        return 0;
    }
    std::printf(
        "Library window over 25,000 presets: open %.1f ms (median of %zu), a keystroke in "
        "its search %.1f ms (median)\n",
        median(openMs), openMs.size(), median(keyMs));
    return 0;
}

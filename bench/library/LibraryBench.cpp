// SPDX-License-Identifier: GPL-3.0-or-later
// The preset library at the size of a long-kept collection: 25,000 presets with 100,000
// versions over the four models. Measures search as you type, importing 10,000 presets from
// 2,500 backup files into it, the file's size, and recording one version.
// Run: build/release/bin/library_bench [--summary]
// --summary prints "key value" lines (ms, s, MB) in place of the table.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bench/library/Collection.h"
#include "core/library/Library.h"
#include "core/library/PresetFiles.h"
#include "core/models/ModelDescriptor.h"
#include "core/preset/BackupFile.h"
#include "core/preset/PresetLayouts.h"
#include "core/preset/PresetTransfer.h"

using namespace tovrel;
using namespace tovrel::library;

namespace {

using namespace tovrel::bench;

constexpr int kImportFiles = 2500;
constexpr int kWindowRows = kShownAtOnce;

// Takes its own copy, so sorting leaves the caller's samples in order. An even count gives the
// upper of the two middle values: for 200 samples, index 100, the 101st smallest. The list must
// not be empty, and main adds at least one sample to each list before asking.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// `p` is a fraction, not a percentage. The index is cut down to a whole number: 31 search times at
// 0.95 give 29.45, so index 29, the second largest. Without the cap, a `p` of 1 would index one
// past the end.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

// Adds SQLite's write-ahead log and shared-memory files to the database itself, since recent
// changes may still sit in the log. QFileInfo reports 0 for a file that doesn't exist, so a
// missing side file adds nothing.
qint64 fileBytes(const QString& path) {
    qint64 n = 0;
    for (const char* side : {"", "-wal", "-shm"}) n += QFileInfo(path + QLatin1String(side)).size();
    return n;
}

}  // namespace

// The order of the steps matters: searches run before anything is added to the built collection,
// the single recordings and the import then enlarge it, and the size is taken last. A failed
// library call ends the run with status 1 before any figure is printed.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool summary = argc > 1 && std::strcmp(argv[1], "--summary") == 0;
    // Declared before the library, so it is destroyed after it, and the directory with the
    // database and the import files is removed last.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("library.sqlite"));
    // The fixed seed repeats the same data from run to run. One generator feeds the collection,
    // the recordings and the backup files in turn, so an extra draw in an early step changes all
    // the data after it.
    std::mt19937 rng(27);
    QElapsedTimer t;

    Library lib;
    if (!lib.open(path)) {
        std::fprintf(stderr, "%s\n", qPrintable(lib.error()));
        return 1;
    }
    t.start();
    if (!buildCollection(lib, rng)) {
        std::fprintf(stderr, "%s\n", qPrintable(lib.error()));
        return 1;
    }
    const double buildS = double(t.elapsed()) / 1000;
    // Taken before the recordings and the import, so these counts describe the collection that the
    // searches run on.
    const Library::Counts counts = lib.counts();

    // Search as you type: each keystroke of a few words is one query.
    // As the Library window asks (its first rows, last changed first), and every match.
    std::vector<double> searchMs, searchAllMs;
    int found = 0;
    for (const char* word : {"live", "drums", "friday", "strings", "organ b", "zz"}) {
        // Each prefix is a query: "live" asks for "l", "li", "liv" and "live". The six words make
        // 31 queries, and "organ b" carries on into a second word.
        for (std::size_t n = 1; n <= std::strlen(word); ++n) {
            Filter f;
            f.search = QString::fromLatin1(word, int(n));
            f.limit = kWindowRows;
            t.restart();
            // Overwritten by each query, so the report shows the count for "zz", the last one,
            // under the window's row limit.
            found = int(lib.list(f).size());
            searchMs.push_back(double(t.nsecsElapsed()) / 1e6);
            // Lifts the row limit, so the same prefix is timed again with its full result.
            f.limit = -1;
            t.restart();
            lib.list(f);
            searchAllMs.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    std::vector<double> modelMs;
    // One sample per model, so the median below rests on very few values.
    for (const models::Descriptor* d : models::all()) {
        Filter f;
        f.model = d->model;
        f.search = QStringLiteral("bass");
        f.limit = kWindowRows;
        t.restart();
        lib.list(f);
        modelMs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    t.restart();
    const std::size_t all = lib.list(Filter{}).size();
    const double listAllMs = double(t.nsecsElapsed()) / 1e6;

    // Recording one version, as a command does after an upload (each its own transaction).
    std::vector<double> recordMs;
    for (int i = 0; i < 200; ++i) {
        const Model m = modelOf(i);
        Recording r;
        r.contents = contentsOf(m, randomValues(m, rng));
        r.origin = Origin::ReadFromController;
        r.where = {
            QString::fromLatin1(models::describe(m).text), QStringLiteral("Tovrel port 1"), 2, {}};
        // Restarted only once the random contents are built, so that work stays out of the figure.
        t.restart();
        if (!lib.record({r})) return 1;
        recordMs.push_back(double(t.nsecsElapsed()) / 1e6);
    }

    // 10,000 presets from 2,500 backup files of four records each (Tesmar and Zunic).
    const QString folder = dir.filePath(QStringLiteral("import"));
    QDir().mkpath(folder);
    // Even numbers make Zunic files and odd ones Tesmar, half of each. All are written before the
    // timer restarts, so the import time leaves out making them.
    for (int f = 0; f < kImportFiles; ++f) {
        const Model m = f % 2 ? Model::Tesmar : Model::Zunic;
        std::vector<preset::Dump> dumps;
        for (int k : preset::backupPresets(m)) {
            const auto w = preset::presetWrite(m, k, randomValues(m, rng));
            dumps.push_back(preset::dumpFrom(w.message.data(), w.message.size()));
        }
        preset::writeBackup(folder + QStringLiteral("/set-%1.bin").arg(f),
                            preset::backupImage(dumps));
    }
    t.restart();
    int imported = 0;
    // The timed span covers finding the files, reading them and recording them, with one record
    // call per file. A single bad file stops the run, so a printed time stands for the whole set.
    for (const QString& file : presetFilesUnder({folder})) {
        const FilePresets p = presetsInFile(file);
        if (!p.problem.isEmpty() || !lib.record(p.presets)) return 1;
        imported += int(p.presets.size());
    }
    const double importS = double(t.elapsed()) / 1000;
    const Library::Counts after = lib.counts();
    lib.close();  // checkpointed: the file alone holds everything
    // Decimal megabytes, a million bytes each.
    const double fileMb = double(fileBytes(path)) / 1e6;

    if (summary) {
        std::printf("library_presets %lld\nlibrary_versions %lld\nlibrary_contents %lld\n",
                    counts.presets, counts.versions, counts.contents);
        std::printf("library_build_s %.1f\n", buildS);
        std::printf("library_search_median_ms %.2f\nlibrary_search_p95_ms %.2f\n", median(searchMs),
                    percentile(searchMs, 0.95));
        std::printf("library_search_every_match_median_ms %.2f\n", median(searchAllMs));
        std::printf("library_search_model_median_ms %.2f\n", median(modelMs));
        std::printf("library_list_all_ms %.1f\n", listAllMs);
        std::printf("library_import_presets %d\nlibrary_import_s %.2f\n", imported, importS);
        std::printf("library_record_median_ms %.2f\nlibrary_record_p95_ms %.2f\n", median(recordMs),
                    percentile(recordMs, 0.95));
        // The final counts include the 200 single recordings and the import, unlike the counts
        // printed first.
        std::printf(
            "library_file_mb %.1f\nlibrary_final_presets %lld\nlibrary_final_versions %lld\n",
            fileMb, after.presets, after.versions);
        return 0;
    }
    std::printf("library of %lld presets, %lld versions, %lld contents (built in %.1f s)\n",
                counts.presets, counts.versions, counts.contents, buildS);
    std::printf(
        "search as you type, the window's first %d rows: median %.2f ms, p95 %.2f ms "
        "(last query found %d)\n",
        kWindowRows, median(searchMs), percentile(searchMs, 0.95), found);
    std::printf("the same, every match: median %.2f ms, p95 %.2f ms\n", median(searchAllMs),
                percentile(searchAllMs, 0.95));
    std::printf("search within one model: median %.2f ms; the whole list (%zu): %.1f ms\n",
                median(modelMs), all, listAllMs);
    std::printf("recording one version: median %.2f ms, p95 %.2f ms\n", median(recordMs),
                percentile(recordMs, 0.95));
    std::printf("import of %d presets from %d files: %.2f s\n", imported, kImportFiles, importS);
    std::printf("file: %.1f MB for %lld presets, %lld versions\n", fileMb, after.presets,
                after.versions);
    return 0;
}

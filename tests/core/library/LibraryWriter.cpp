// SPDX-License-Identifier: GPL-3.0-or-later
// A program that adds presets to a library, for the tests of several programs at once and of
// a program killed half way: `library_writer FILE TAG COUNT BATCH` records COUNT presets of
// its own (named "TAG N"), BATCH to a transaction, and prints "committed N" after each
// transaction with the number of presets committed so far.
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

#include "core/library/Library.h"

using namespace tovrel;
using namespace tovrel::library;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: library_writer FILE TAG COUNT BATCH\n");
        return 2;
    }
    const QString tag = QString::fromLocal8Bit(argv[2]);
    const int count = std::atoi(argv[3]), batch = std::max(1, std::atoi(argv[4]));
    const int seed = int(qHash(tag) % 100);
    Library lib;
    if (!lib.open(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "%s\n", qPrintable(lib.error()));
        return 1;
    }
    for (int first = 0; first < count; first += batch) {
        std::vector<Recording> items;
        for (int i = first; i < std::min(count, first + batch); ++i) {
            PresetValues v;  // contents of this writer's own
            v.zunicKnobRows[0].setCC(std::uint8_t(i % 100));
            v.zunicKnobRows[1].setCC(std::uint8_t(i / 100 % 100));
            v.zunicKnobRows[2].setCC(std::uint8_t(seed));
            v.zunicKnobRows[3].setCC(std::uint8_t(qHash(tag) / 100 % 100));
            Recording r;
            r.contents = contentsOf(Model::Zunic, v);
            r.origin = Origin::LoadedFromFile;
            r.where.file = tag + QStringLiteral(".bin");
            r.name = tag + QLatin1Char(' ') + QString::number(i);
            items.push_back(r);
        }
        if (!lib.record(items)) {
            std::fprintf(stderr, "%s\n", qPrintable(lib.error()));
            return 1;
        }
        std::printf("committed %d\n", std::min(count, first + batch));
        std::fflush(stdout);
    }
    return 0;
}

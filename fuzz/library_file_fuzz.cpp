// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as the library's own file, opened as the editor and tovrelctl open it: it is
// refused (and then not one byte of it changes) or opened, and then everything it lists reads
// without a crash, and every set of contents it hands out decodes to values in range.
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

#include "core/library/Library.h"
#include "core/preset/PresetLayouts.h"

using namespace tovrel;

namespace {

QString gPath;

void write(const QByteArray& bytes) {
    for (const char* side : {"", "-wal", "-shm", "-journal"})
        QFile::remove(gPath + QLatin1String(side));
    QFile f(gPath);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) std::abort();
}

QByteArray read() {
    QFile f(gPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);  // the SQL driver is a plugin
    static QTemporaryDir dir;
    gPath = dir.filePath(QStringLiteral("library.sqlite"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    write(bytes);
    library::Library lib;
    if (!lib.open(gPath)) {
        if (lib.error().isEmpty() || read() != bytes) std::abort();
        return 0;
    }
    library::Filter everything;
    everything.limit = 50;
    for (bool trashed : {false, true}) {
        everything.trashed = trashed;
        for (const library::PresetInfo& p : lib.list(everything)) {
            int versions = 0;
            for (const library::VersionInfo& v : lib.history(p.id)) {
                if (++versions > 50) break;
                Model m;
                PresetValues values;
                if (!lib.values(v.contents, m, values)) continue;  // refused: fine
                for (const models::Record& r : preset::layout(m, values)) {
                    const ControlValue& row = *r.row;
                    if (row.getCC() > ControlValue::kMaxCC ||
                        row.getChannel() > ControlValue::kMaxChannel ||
                        row.getNote() > ControlValue::kMaxNote ||
                        row.getType() > ControlValue::kMaxType ||
                        row.getMode() > ControlValue::kMaxMode)
                        std::abort();
                }
            }
        }
    }
    lib.slotStates();
    lib.counts();
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/sheet/SheetFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QTemporaryDir>
#include <optional>

#include "core/preset/PresetTransfer.h"

namespace tovrel::sheet {

namespace {

// Pixels per point in each direction: a page of 842 by 595 points becomes an image of 1684 by 1190
// pixels.
constexpr int kPngScale = 2;

QString title(const Preset& preset) {
    return preset::modelText(preset.model) + QStringLiteral(", ") + preset.name;
}

// Draws into a file beside `path` first and puts it in place once whole, so that a failed
// export leaves an earlier file as it was.
QString writePage(const QString& path, Format format, const Page& page, const QString& name) {
    const QString native = QDir::toNativeSeparators(path);
    // Every return before commit drops the temporary file and leaves `path` untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return QStringLiteral("cannot write %1").arg(native);
    const QSize size = page.size.toSize();
    // Anything but Svg is drawn as PNG, so Pdf must not be passed in; writeSheet handles it
    // separately.
    if (format == Format::Svg) {
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        // At 72 units to the inch one SVG unit is one point, which is what paintPage draws in.
        svg.setResolution(72);
        svg.setTitle(name);
        QPainter painter;
        if (!painter.begin(&svg)) return QStringLiteral("cannot draw %1").arg(native);
        paintPage(painter, page);
        painter.end();
    } else {
        QImage image(size * kPngScale, QImage::Format_RGB32);
        // Records 144 dots per inch, so the image keeps the page's physical size: 144 / 0.0254 is
        // 5669.29, cut to 5669 dots per metre.
        image.setDotsPerMeterX(int(72 * kPngScale / 0.0254));
        image.setDotsPerMeterY(int(72 * kPngScale / 0.0254));
        // A new QImage holds undefined pixels, so the paper has to be filled in before painting.
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.scale(kPngScale, kPngScale);
        paintPage(painter, page);
        painter.end();
        if (!image.save(&file, "PNG")) return QStringLiteral("cannot write %1").arg(native);
    }
    if (!file.commit()) return QStringLiteral("cannot write %1").arg(native);
    return {};
}

}  // namespace

std::optional<Format> formatOf(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("pdf")) return Format::Pdf;
    if (suffix == QLatin1String("svg")) return Format::Svg;
    if (suffix == QLatin1String("png")) return Format::Png;
    return std::nullopt;
}

// One page, or a PDF of any length, keeps the path as given. Otherwise pages are numbered from 1
// before the last suffix, in the same folder: two pages of my.set.svg become my.set-1.svg and
// my.set-2.svg.
QStringList fileNames(const QString& path, std::size_t pages) {
    if (pages <= 1 || formatOf(path) == Format::Pdf) return {path};
    const QFileInfo info(path);
    QStringList names;
    for (std::size_t i = 1; i <= pages; ++i)
        names << info.dir().filePath(
            QStringLiteral("%1-%2.%3").arg(info.completeBaseName()).arg(i).arg(info.suffix()));
    return names;
}

QString writeSheet(const QString& path, const std::vector<Preset>& presets, const QPageSize& paper,
                   const QDate& date) {
    const auto format = formatOf(path);
    if (!format)
        return QStringLiteral("%1: the sheet is written as .pdf, .svg or .png")
            .arg(QDir::toNativeSeparators(path));
    if (presets.empty()) return QStringLiteral("no preset to put on a sheet");
    if (*format != Format::Pdf) {
        const QStringList names = fileNames(path, presets.size());
        for (std::size_t i = 0; i < presets.size(); ++i) {
            // Each page is its own file and is put in place on its own, so an error on a later
            // page leaves the earlier ones written.
            const QString error = writePage(names[int(i)], *format,
                                            layoutPage(presets[i], paper, date), title(presets[i]));
            if (!error.isEmpty()) return error;
        }
        return {};
    }
    QSaveFile file(path);
    const QString native = QDir::toNativeSeparators(path);
    if (!file.open(QIODevice::WriteOnly)) return QStringLiteral("cannot write %1").arg(native);
    {
        QPdfWriter pdf(&file);
        // One unit is one point here too, and with no margins the origin is the paper's corner, so
        // paintPage needs no scaling. The layout is set before begin, which opens the first page.
        pdf.setResolution(72);
        pdf.setPageLayout(QPageLayout(paper, QPageLayout::Landscape, QMarginsF()));
        pdf.setTitle(presets.size() == 1 ? title(presets.front())
                                         : preset::modelText(presets.front().model));
        pdf.setCreator(QStringLiteral("TovrelMiniEditor"));
        QPainter painter;
        if (!painter.begin(&pdf)) return QStringLiteral("cannot draw %1").arg(native);
        for (std::size_t i = 0; i < presets.size(); ++i) {
            // begin has already opened page one; asking for a new page there would leave a blank
            // sheet in front.
            if (i > 0) pdf.newPage();
            paintPage(painter, layoutPage(presets[i], paper, date));
        }
        // The painter ends and the writer goes out of scope before commit, so that the whole PDF
        // has reached the file when it is put in place.
        painter.end();
    }
    if (!file.commit()) return QStringLiteral("cannot write %1").arg(native);
    return {};
}

QString printSheet(QPrinter& printer, const std::vector<Preset>& presets, const QDate& date) {
    // Full page puts the origin at the paper's corner instead of the printable area's, matching
    // the coordinates of paintPage.
    printer.setFullPage(true);
    printer.setPageOrientation(QPageLayout::Landscape);
    const QPageSize paper = printer.pageLayout().pageSize();
    QPainter painter;
    if (!painter.begin(&printer)) return QStringLiteral("the printer could not be started");
    // Printer dots per point: at 600 dots per inch this is about 8.33.
    const qreal scale = printer.resolution() / 72.0;
    for (std::size_t i = 0; i < presets.size(); ++i) {
        if (i > 0) printer.newPage();
        // Saved and restored around each page, since scale multiplies what is already set; without
        // this a second page at 600 dots per inch would be drawn about 69 times too large instead
        // of 8.33.
        painter.save();
        painter.scale(scale, scale);
        paintPage(painter, layoutPage(presets[i], paper, date));
        painter.restore();
    }
    painter.end();
    return {};
}

}  // namespace tovrel::sheet

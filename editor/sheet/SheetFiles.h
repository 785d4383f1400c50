// SPDX-License-Identifier: GPL-3.0-or-later
// Sheets on paper and in files: PDF (one page per preset, real text), SVG and PNG (one file per
// page; the PNG at twice the page's size in points), and a printer.
#pragma once

#include <QDate>
#include <QPageSize>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "editor/sheet/Sheet.h"

class QPrinter;

namespace tovrel::sheet {

enum class Format { Pdf, Svg, Png };

// The format a file name asks for by its suffix (case ignored); nothing for any other suffix.
std::optional<Format> formatOf(const QString& path);

// The files `path` becomes for `pages` pages: itself, or for SVG and PNG with more than one
// page "NAME-1.svg", "NAME-2.svg" ... beside it.
QStringList fileNames(const QString& path, std::size_t pages);

// Writes the sheet of `presets` to `path` in the format its suffix names. Empty on success,
// else what went wrong, in words.
QString writeSheet(const QString& path, const std::vector<Preset>& presets, const QPageSize& paper,
                   const QDate& date = QDate::currentDate());

// Prints the sheet of `presets` on `printer`, on its paper turned to landscape. Empty on
// success, else what went wrong.
QString printSheet(QPrinter& printer, const std::vector<Preset>& presets,
                   const QDate& date = QDate::currentDate());

}  // namespace tovrel::sheet

// SPDX-License-Identifier: GPL-3.0-or-later
// What the sheet tests read back: the texts of an SVG file, and the pages and text of a PDF
// (through poppler's pdfinfo and pdftotext, as a user would check a PDF has real text).
#pragma once

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QXmlStreamReader>

namespace tovrel::testsupport {

// Every <text> element of an SVG file, in document order.
inline QStringList svgTexts(const QString& path) {
    QFile f(path);
    QStringList texts;
    if (!f.open(QIODevice::ReadOnly)) return texts;
    QXmlStreamReader xml(&f);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("text"))
            texts << xml.readElementText(QXmlStreamReader::IncludeChildElements);
    }
    return texts;
}

// The output of a poppler tool on `path`, or an empty text when it could not run.
inline QString poppler(const QString& tool, const QStringList& args) {
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline QString pdfText(const QString& path) {
    return poppler(QStringLiteral("pdftotext"),
                   {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
}

// Pages of a PDF as pdfinfo counts them; -1 when it cannot read the file.
inline int pdfPages(const QString& path) {
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                                          .match(poppler(QStringLiteral("pdfinfo"), {path}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

}  // namespace tovrel::testsupport

// SPDX-License-Identifier: GPL-3.0-or-later
// File > Export sheet... and File > Print... in the window: the sheet shows the page as it is,
// with the edits made since the preset was read.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QPrinter>
#include <QStatusBar>
#include <QTemporaryDir>

#include "core/preset/PresetText.h"
#include "tests/editor/sheet/SheetSupport.h"
#include "tests/support/TransferSupport.h"

using namespace tovrel;
using namespace transfer;

namespace {

const QString kEdited = QStringLiteral("E1: CC 74 Brightness · Ch 1");

// A Quibo page read from the controller, then E1 turned to controller 74 in its box.
void readAndEdit(Rig& rig) {
    rig.window->uploadPreset(0);
    ASSERT_FALSE(rig.window->pageModified());
    item& e1 = rig.rows().quiboKnobRows[0];
    ASSERT_NE(e1.ccBox, nullptr);
    ASSERT_NE(e1.getCC(), 74);
    e1.ccBox->setCurrentIndex(74);
    e1.ChBox->setCurrentIndex(0);
    ASSERT_TRUE(rig.window->pageModified());
}

TEST(SheetWindow, ExportShowsThePageWithItsEdits) {
    QTemporaryDir dir;
    Rig rig(Model::Quibo);
    readAndEdit(rig);
    rig.prompts.saveName = dir.filePath("page.svg");
    rig.window->ui.actionExport_sheet->trigger();
    ASSERT_TRUE(rig.prompts.boxes.isEmpty()) << rig.prompts.boxes.join('\n').toStdString();
    ASSERT_EQ(rig.prompts.fileDialogs.size(), 1);
    EXPECT_TRUE(rig.prompts.fileDialogs[0].endsWith(
        "PDF (*.pdf);;SVG (*.svg);;PNG, twice the page's size (*.png)"));
    const QStringList texts = testsupport::svgTexts(dir.filePath("page.svg"));
    EXPECT_TRUE(texts.contains(kEdited)) << texts.join('\n').toStdString();
    EXPECT_TRUE(texts.contains("Tovrel Quibo"));
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QString& t) {
        return t.endsWith("with edits not yet written");
    }));
    EXPECT_TRUE(rig.status().contains("page.svg"));
    // Exporting a sheet is no export of the preset: the edits are still the page's own.
    EXPECT_TRUE(rig.window->pageModified());

    // Without a suffix the sheet is a PDF.
    rig.prompts.saveName = dir.filePath("page");
    rig.window->ui.actionExport_sheet->trigger();
    EXPECT_TRUE(testsupport::pdfText(dir.filePath("page.pdf")).contains(kEdited));

    // A format it does not write is said, and nothing is written.
    rig.prompts.saveName = dir.filePath("page.jpg");
    rig.window->ui.actionExport_sheet->trigger();
    ASSERT_EQ(rig.prompts.boxes.size(), 1);
    EXPECT_TRUE(rig.prompts.boxes[0].startsWith("Export sheet|The sheet was not exported: "));
    EXPECT_TRUE(rig.prompts.boxes[0].contains(".pdf, .svg or .png"));
    EXPECT_FALSE(QFile::exists(dir.filePath("page.jpg")));
}

TEST(SheetWindow, PrintSendsThePageWithItsEditsToThePrinterChosen) {
    QTemporaryDir dir;
    Rig rig(Model::Quibo);
    readAndEdit(rig);
    const QString pdf = dir.filePath("printed.pdf");
    QPageLayout::Orientation offered = QPageLayout::Portrait;
    rig.prompts.onPrint = [&](QPrinter& printer) {
        offered = printer.pageLayout().orientation();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::Letter));
        return true;
    };
    rig.window->ui.actionPrint->trigger();
    EXPECT_EQ(rig.prompts.printDialogs, 1);
    EXPECT_EQ(offered, QPageLayout::Landscape);
    ASSERT_TRUE(rig.prompts.boxes.isEmpty()) << rig.prompts.boxes.join('\n').toStdString();
    EXPECT_EQ(testsupport::pdfPages(pdf), 1);
    EXPECT_TRUE(testsupport::pdfText(pdf).contains(kEdited));
    const QString info = testsupport::poppler("pdfinfo", {pdf});
    EXPECT_TRUE(info.contains("792 x 612 pts")) << info.toStdString();  // Letter, landscape

    // Cancelled: nothing printed, nothing said.
    QFile::remove(pdf);
    rig.prompts.onPrint = nullptr;
    rig.window->ui.actionPrint->trigger();
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(rig.prompts.boxes.isEmpty());
}

TEST(SheetWindow, WithoutAModelThereIsNoSheet) {
    QTemporaryDir dir;
    Rig rig(std::nullopt);
    rig.prompts.saveName = dir.filePath("page.pdf");
    rig.window->ui.actionExport_sheet->trigger();
    rig.window->ui.actionPrint->trigger();
    ASSERT_EQ(rig.prompts.boxes.size(), 2);
    EXPECT_TRUE(rig.prompts.boxes[0].startsWith("Export sheet|No controller model is selected"));
    EXPECT_TRUE(rig.prompts.boxes[1].startsWith("Print|No controller model is selected"));
    EXPECT_TRUE(rig.prompts.fileDialogs.isEmpty());
    EXPECT_EQ(rig.prompts.printDialogs, 0);
    EXPECT_FALSE(QFile::exists(dir.filePath("page.pdf")));
}

}  // namespace

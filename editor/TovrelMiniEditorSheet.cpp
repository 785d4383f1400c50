// SPDX-License-Identifier: GPL-3.0-or-later
// File > Export sheet... and File > Print...: the page as the window holds it, edits included,
// as its assignment sheet.
#include <QDir>
#include <QFileInfo>
#include <QPrinter>

#include "desktop/Desktop.h"
#include "editor/TovrelMiniEditor.h"
#include "editor/sheet/SheetFiles.h"
#include "editor/ui/UserPrompts.h"

namespace {

// Puts the page on a sheet of one preset and sends it to a file or a printer. Both commands return
// at once while busy_ is set, gather the page through sheetOfPage, let the user choose the target,
// then pass a list of one preset to the sheet functions. Those answer with an error text, empty on
// success, which decides between a message box and the status line.
const char* const kSheetFilter = "PDF (*.pdf);;SVG (*.svg);;PNG, twice the page's size (*.png)";

}  // namespace

// The page as one sheet preset; nothing (and the user told) when no model is chosen.
static std::optional<tovrel::sheet::Preset> sheetOfPage(TovrelMiniEditor& window,
                                                        tovrel::UserPrompts& prompts,
                                                        const QString& title,
                                                        std::optional<int> pagePreset) {
    const auto model = window.pageModel();
    if (!model) {
        prompts.information(title,
                            TovrelMiniEditor::tr("No controller model is selected, so there is no "
                                                 "page to put on a sheet.\nChoose the model under "
                                                 "Menu > Select Device first."));
        return std::nullopt;
    }
    tovrel::sheet::Preset preset;
    preset.model = *model;
    preset.values = window.rows().values();
    // A pagePreset of 3 gives "Preset 3", and with edits "Preset 3, with edits not yet written".
    // printSheet also puts this name into the title of the print job.
    preset.name = pagePreset ? TovrelMiniEditor::tr("Preset %1").arg(*pagePreset)
                             : TovrelMiniEditor::tr("The editor's page");
    if (window.pageModified()) preset.name += TovrelMiniEditor::tr(", with edits not yet written");
    return preset;
}

void TovrelMiniEditor::exportSheet() {
    if (busy_) return;
    const QString title = tr("Export sheet");
    const auto preset = sheetOfPage(*this, prompts_, title, pagePreset_);
    if (!preset) return;
    QString path = prompts_.saveFileName(
        this, title, tovrel::dialogFolder(QStringLiteral("editor")), tr(kSheetFilter));
    if (path.isEmpty()) return;
    // A name typed without an ending becomes a PDF: "live" turns into "live.pdf", while "live.svg"
    // stays as it is. This comes before the folder is remembered and the sheet written, so both
    // get the final path.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".pdf");
    tovrel::rememberDialogFolder(QStringLiteral("editor"), path);
    const QString error =
        tovrel::sheet::writeSheet(path, {*preset}, QPageSize(tovrel::sheet::localePaper()));
    if (!error.isEmpty()) {
        prompts_.information(title, tr("The sheet was not exported: %1.").arg(error));
        return;
    }
    showStatus(tr("The sheet of the %1 page was exported to %2")
                   .arg(tovrel::preset::modelText(preset->model), QDir::toNativeSeparators(path)));
}

void TovrelMiniEditor::printSheet() {
    if (busy_) return;
    const QString title = tr("Print");
    const auto preset = sheetOfPage(*this, prompts_, title, pagePreset_);
    if (!preset) return;
    QPrinter printer(QPrinter::HighResolution);
    // Paper, orientation and job name are set before the dialog, which gets this same printer
    // object, so it starts from them and what the user changes there is what printSheet uses.
    printer.setPageSize(QPageSize(tovrel::sheet::localePaper()));
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(tovrel::preset::modelText(preset->model) + QStringLiteral(", ") +
                       preset->name);
    if (!prompts_.choosePrinter(this, printer)) return;
    const QString error = tovrel::sheet::printSheet(printer, {*preset});
    if (!error.isEmpty()) {
        prompts_.information(title, tr("The sheet was not printed: %1.").arg(error));
        return;
    }
    showStatus(tr("The sheet of the %1 page was sent to the printer")
                   .arg(tovrel::preset::modelText(preset->model)));
}

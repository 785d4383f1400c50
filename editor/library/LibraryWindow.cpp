// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/library/LibraryWindow.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/library/PresetFiles.h"
#include "core/models/ModelDescriptor.h"
#include "core/preset/BackupFile.h"
#include "core/preset/PresetLayouts.h"
#include "core/preset/PresetText.h"
#include "core/preset/PresetTransfer.h"
#include "desktop/Desktop.h"
#include "editor/library/EditorLibrary.h"
#include "editor/ui/UserPrompts.h"

namespace tovrel {

using namespace tovrel::library;

// The presets the list shows, as a model over the window's own vector: a search refills it
// without making an item per cell.
class PresetListModel : public QAbstractTableModel {
public:
    // Shows the library as a list of presets beside the details, controls and history of the one
    // chosen, and runs the commands on them. refresh() reads the list into shown_, which the list
    // model only refers to, and ends in showChosen(), which fills the right side and versions_.
    // The commands find their presets by the selected rows of shown_ and their version by a row of
    // the history table, which runs opposite to versions_. The page and the controller are reached
    // only through the functions in page_.
    PresetListModel(const std::vector<PresetInfo>& shown, QObject* parent)
        : QAbstractTableModel(parent), shown_(shown) {}

    // The change runs between the begin and end calls, so the view drops its old indexes before
    // the vector behind them is replaced. Changing shown_ outside of this would leave the view
    // with a wrong row count.
    void reset(const std::function<void()>& change) {
        beginResetModel();
        change();
        endResetModel();
    }
    // A valid parent is a cell, and cells of a flat table have no children, so the answer there is
    // 0. columnCount follows the same rule.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(shown_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : 5;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // The tooltip role gets the same text as the display role, so a cell cut off by its column
        // can still be read in full. Other roles get an empty value, which leaves the view's
        // defaults in force.
        if (!index.isValid() || index.row() >= int(shown_.size()) ||
            (role != Qt::DisplayRole && role != Qt::ToolTipRole))
            return {};
        const PresetInfo& p = shown_[std::size_t(index.row())];
        switch (index.column()) {
            case 0:
                return p.name;
            case 1: {
                const QString model = preset::modelText(p.model);
                // Keeps the last word of the model's text. Without a space lastIndexOf gives -1,
                // so mid starts at 0 and the whole text stays.
                return model.mid(model.lastIndexOf(QLatin1Char(' ')) + 1);
            }
            case 2:
                return p.tags.join(QStringLiteral(", "));
            case 3:
                return QDateTime::fromMSecsSinceEpoch(p.changed).toString(
                    QStringLiteral("yyyy-MM-dd HH:mm"));
            default:
                return p.versions;
        }
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
        // The order must match the columns in data(), and the count of five is repeated in
        // columnCount and in the range check below.
        const char* const names[] = {"Name", "Model", "Tags", "Last change", "Versions"};
        return section >= 0 && section < 5 ? LibraryWindow::tr(names[section]) : QVariant();
    }

private:
    // A reference and not a copy: the rows are whatever the window's vector holds at the moment,
    // which is why refresh() swaps its contents inside reset().
    const std::vector<PresetInfo>& shown_;
};

namespace {

const QString kProgram = QStringLiteral("editor");

QTableWidget* table(QWidget* parent, const char* name, const QStringList& headers) {
    auto* t = new QTableWidget(0, headers.size(), parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setHorizontalHeaderLabels(headers);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->verticalHeader()->hide();
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

void setRow(QTableWidget* t, int row, const QStringList& cells) {
    for (int c = 0; c < cells.size(); ++c) {
        auto* cell = new QTableWidgetItem(cells[c]);
        cell->setToolTip(cells[c]);  // the whole text where the column cuts it
        t->setItem(row, c, cell);
    }
}

QString when(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Joins only the parts that are known. A device "Zunic" with slot 3 and port "USB" gives "Zunic
// preset 3, USB"; a negative slot leaves the device alone, and without a device the slot is not
// shown at all.
QString whereText(const VersionInfo& v) {
    QStringList parts;
    if (!v.where.device.isEmpty())
        parts << (v.where.slot >= 0
                      ? LibraryWindow::tr("%1 preset %2").arg(v.where.device).arg(v.where.slot)
                      : v.where.device);
    if (!v.where.port.isEmpty()) parts << v.where.port;
    if (!v.where.file.isEmpty()) parts << QDir::toNativeSeparators(v.where.file);
    return parts.join(QStringLiteral(", "));
}

// A column as wide as `sample` in the table's font, with the cell's margins.
int widthOf(const QWidget* w, const QString& sample) {
    return w->fontMetrics().horizontalAdvance(sample) + 18;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // In a dialog, push buttons are auto-default unless told otherwise, and Enter in a text field
    // would then press one of them. Here Enter in the search or name field must not start a
    // command.
    b->setAutoDefault(false);
    return b;
}

}  // namespace

// Builds the widgets, then connects them, then fills the list. The order matters: values set
// during building start no refresh, and the first refresh() finds every widget it touches.
LibraryWindow::LibraryWindow(EditorLibrary& library, UserPrompts& prompts, PageAccess page,
                             QWidget* parent)
    : QDialog(parent), library_(library), prompts_(prompts), page_(std::move(page)) {
    setObjectName(QStringLiteral("LibraryWindow"));
    setWindowTitle(tr("Preset library"));
    resize(1240, 700);
    // Kept as a replaceable function, so the folder dialog can be swapped for another source of a
    // path. importFolder treats an empty path as cancelled.
    chooseFolder = [](QWidget* w) {
        return QFileDialog::getExistingDirectory(w, tr("Import a folder of presets"),
                                                 dialogFolder(kProgram));
    };

    // The list, its filters and the commands on the chosen presets.
    modelBox_ = new QComboBox(this);
    modelBox_->setObjectName(QStringLiteral("libraryModel"));
    // This entry takes index 0, so the models that follow sit one higher in the box than in
    // models::all(). refresh() subtracts that one again, and both must walk the same list in the
    // same order.
    modelBox_->addItem(tr("All models"));
    for (const models::Descriptor* d : models::all())
        modelBox_->addItem(QString::fromLatin1(d->text));
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("librarySearch"));
    search_->setPlaceholderText(tr("Search names, tags and notes"));
    search_->setClearButtonEnabled(true);
    trash_ = new QCheckBox(tr("Trash"), this);
    trash_->setObjectName(QStringLiteral("libraryTrash"));
    list_ = new QTableView(this);
    list_->setObjectName(QStringLiteral("libraryList"));
    listModel_ = new PresetListModel(shown_, list_);
    // Setting the model gives the view a new selection model, so the connection to
    // selectionChanged further down has to be made after this line.
    list_->setModel(listModel_);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->verticalHeader()->hide();
    list_->horizontalHeader()->setStretchLastSection(true);
    // Rows of one height, as tall as the font: no row is measured when the list is refilled.
    list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 8);
    const QString date = QStringLiteral("2026-12-31 23:59");
    list_->setColumnWidth(0, widthOf(list_, QStringLiteral("Live mixer, band 2")));
    list_->setColumnWidth(1, widthOf(list_, QStringLiteral("Tesmar")));
    list_->setColumnWidth(2, widthOf(list_, QStringLiteral("live, drums")));
    list_->setColumnWidth(3, widthOf(list_, date));

    auto* filters = new QHBoxLayout;
    filters->addWidget(modelBox_);
    filters->addWidget(search_, 1);
    filters->addWidget(trash_);
    auto* listButtons = new QHBoxLayout;
    QPushButton* importButton = button(this, "libraryImportFolder", tr("Import folder..."));
    QPushButton* exportButton = button(this, "libraryExport", tr("Export..."));
    trashButton_ = button(this, "libraryTrashButton", tr("Move to trash"));
    QPushButton* emptyButton = button(this, "libraryEmptyTrash", tr("Empty trash"));
    for (QPushButton* b : {importButton, exportButton, trashButton_, emptyButton})
        listButtons->addWidget(b);
    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addLayout(filters);
    leftLayout->addWidget(list_, 1);
    leftLayout->addLayout(listButtons);

    // The chosen preset: its details, controls and history.
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("libraryName"));
    tags_ = new QLineEdit(this);
    tags_->setObjectName(QStringLiteral("libraryTags"));
    tags_->setPlaceholderText(tr("live, bass, ... (commas between tags)"));
    notes_ = new QPlainTextEdit(this);
    notes_->setObjectName(QStringLiteral("libraryNotes"));
    notes_->setMaximumHeight(54);
    QPushButton* keepButton = button(this, "libraryKeep", tr("Keep name, tags and notes"));
    auto* details = new QFormLayout;
    details->addRow(tr("Name"), name_);
    details->addRow(tr("Tags"), tags_);
    details->addRow(tr("Notes"), notes_);
    details->addRow(QString(), keepButton);
    controls_ = table(this, "libraryControls",
                      {tr("Control"), tr("Type"), tr("Sends"), tr("Channel"), tr("Mode")});
    // These columns follow their contents, unlike those of the history, which get widths from
    // sample texts below.
    controls_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    history_ = table(this, "libraryHistory", {tr("#"), tr("When"), tr("What"), tr("Where")});
    history_->setColumnWidth(0, widthOf(history_, QStringLiteral("99")));
    history_->setColumnWidth(1, widthOf(history_, date));
    history_->setColumnWidth(2, widthOf(history_, originText(Origin::WrittenToController)));
    auto* historyButtons = new QHBoxLayout;
    QPushButton* compareButton = button(this, "libraryCompareVersions", tr("Compare versions"));
    QPushButton* pageButton = button(this, "libraryCompareWithPage", tr("Compare with page"));
    QPushButton* openButton = button(this, "libraryOpenInPage", tr("Open in page"));
    QPushButton* controllerButton =
        button(this, "libraryCompareWithController", tr("Compare with controller..."));
    QPushButton* writeButton =
        button(this, "libraryWriteToController", tr("Write to controller..."));
    for (QPushButton* b : {compareButton, pageButton, openButton}) historyButtons->addWidget(b);
    auto* controllerButtons = new QHBoxLayout;
    controllerButtons->addStretch(1);
    for (QPushButton* b : {controllerButton, writeButton}) controllerButtons->addWidget(b);
    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addLayout(details);
    auto* tables = new QSplitter(Qt::Vertical, right);
    tables->addWidget(controls_);
    tables->addWidget(history_);
    rightLayout->addWidget(tables, 1);
    rightLayout->addLayout(historyButtons);
    rightLayout->addLayout(controllerButtons);

    auto* split = new QSplitter(this);
    split->addWidget(left);
    split->addWidget(right);
    split->setSizes({600, 640});
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("libraryStatus"));
    // The setting every program reads (tovrelctl's --no-library is the same for one command).
    record_ = new QCheckBox(tr("Keep what the editor and tovrelctl read and write"), this);
    record_->setObjectName(QStringLiteral("libraryRecord"));
    // Set before the toggled signal is connected, so opening the window shows the setting without
    // writing it back.
    record_->setChecked(Library::recordingWanted());
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(status_, 1);
    bottom->addWidget(record_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addLayout(bottom);

    // Each of the three filters leads to the same full refresh, so the search runs again at every
    // typed character.
    connect(modelBox_, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &LibraryWindow::refresh);
    connect(search_, &QLineEdit::textChanged, this, &LibraryWindow::refresh);
    connect(trash_, &QCheckBox::toggled, this, &LibraryWindow::refresh);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &LibraryWindow::showChosen);
    connect(keepButton, &QPushButton::clicked, this, &LibraryWindow::keepDetails);
    connect(compareButton, &QPushButton::clicked, this, &LibraryWindow::compareVersions);
    connect(pageButton, &QPushButton::clicked, this, &LibraryWindow::compareWithPage);
    connect(openButton, &QPushButton::clicked, this, &LibraryWindow::openInPage);
    connect(controllerButton, &QPushButton::clicked, this, &LibraryWindow::compareWithController);
    connect(writeButton, &QPushButton::clicked, this, &LibraryWindow::writeToController);
    connect(trashButton_, &QPushButton::clicked, this, &LibraryWindow::trashOrRestore);
    connect(emptyButton, &QPushButton::clicked, this, &LibraryWindow::emptyTrash);
    connect(importButton, &QPushButton::clicked, this, &LibraryWindow::importFolder);
    connect(exportButton, &QPushButton::clicked, this, &LibraryWindow::exportChosen);
    // Whatever is recorded through EditorLibrary while the window is open, by its own export or by
    // other commands, brings the list up to date through this signal.
    connect(&library_, &EditorLibrary::changed, this, &LibraryWindow::refresh);
    connect(record_, &QCheckBox::toggled, this, [](bool on) { Library::setRecordingWanted(on); });
    refresh();
}

void LibraryWindow::say(const QString& text) {
    status_->setText(text);
}

// Reads the list again under the current filters and keeps the selection by preset id. Without a
// library it shows an empty list and says why, and the right side is cleared as well.
void LibraryWindow::refresh() {
    // The ids are taken before shown_ is replaced, since a row number may mean another preset
    // afterwards. A chosen preset that the new filter leaves out simply drops from the selection.
    const std::vector<qint64> chosen = chosenPresets();
    Library* lib = library_.library();
    std::vector<PresetInfo> found;
    if (lib) {
        Filter f;
        if (modelBox_->currentIndex() > 0)
            f.model = models::all()[std::size_t(modelBox_->currentIndex() - 1)]->model;
        f.search = search_->text();
        f.trashed = trash_->isChecked();
        // Caps how many presets one search brings in. When exactly that many come back, the status
        // line says that others may be found by searching.
        f.limit = kShownAtOnce;
        found = lib->list(f);
        if (lib->fault() != Fault::None)
            say(lib->error());
        else if (int(found.size()) == kShownAtOnce)
            say(tr("The %1 last changed are shown; a search finds the others.").arg(kShownAtOnce));
    } else {
        say(tr("The preset library cannot be used; see the editor's status bar."));
    }
    trashButton_->setText(trash_->isChecked() ? tr("Restore") : tr("Move to trash"));
    {
        // Selecting the rows again would otherwise call showChosen() for one row after another,
        // each time reading a history. The signals stay quiet until the end of this block, and
        // showChosen() then runs once.
        const QSignalBlocker quiet(list_->selectionModel());
        listModel_->reset([&] { shown_ = std::move(found); });
        for (int r = 0; r < int(shown_.size()); ++r)
            if (std::find(chosen.begin(), chosen.end(), shown_[std::size_t(r)].id) != chosen.end())
                list_->selectionModel()->select(
                    listModel_->index(r, 0),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Called by hand because the selection signals were blocked above. It also sets the name, tags
    // and notes fields again from the list just read.
    showChosen();
}

// Gives the ids behind the selected rows, in the order the selection model lists them.
// exportChosen fills the places of a bank in this same order.
std::vector<qint64> LibraryWindow::chosenPresets() const {
    std::vector<qint64> out;
    for (const QModelIndex& i : list_->selectionModel()->selectedRows())
        if (i.row() < int(shown_.size())) out.push_back(shown_[std::size_t(i.row())].id);
    return out;
}

// Selecting the row fires selectionChanged, which fills the right side. An id that the current
// filters do not show leaves the selection as it was.
void LibraryWindow::choosePreset(qint64 id) {
    for (int r = 0; r < int(shown_.size()); ++r)
        if (shown_[std::size_t(r)].id == id) list_->selectRow(r);
}

// Fills the right side for exactly one chosen preset. With none or several chosen, the fields and
// both tables stay empty.
void LibraryWindow::showChosen() {
    const std::vector<qint64> chosen = chosenPresets();
    Library* lib = library_.library();
    // Cleared before any return below, so versions_ is filled only while exactly one preset is
    // chosen. versionValues() rests on this: with an empty versions_ it refuses every row.
    versions_.clear();
    controls_->setRowCount(0);
    history_->setRowCount(0);
    // Points into shown_, so it holds only until the next refresh and is not kept beyond this
    // method.
    const PresetInfo* p = nullptr;
    for (const PresetInfo& s : shown_)
        if (chosen.size() == 1 && s.id == chosen.front()) p = &s;
    name_->setText(p ? p->name : QString());
    tags_->setText(p ? p->tags.join(QStringLiteral(", ")) : QString());
    notes_->setPlainText(p ? p->notes : QString());
    if (!p || !lib) return;
    // The library gives the oldest version first, so the newest is at the back.
    versions_ = lib->history(p->id);
    history_->setRowCount(int(versions_.size()));
    // Newest first, as the list.
    for (int r = 0; r < int(versions_.size()); ++r) {
        // Turns a table row into an index from the other end: with 5 versions, row 0 shows index 4
        // and row 4 shows index 0. versionValues() does the same sum, and the two must stay alike
        // or the commands would act on another version than the one selected.
        const VersionInfo& v = versions_[versions_.size() - 1 - std::size_t(r)];
        setRow(history_, r,
               {QString::number(v.number), when(v.time), originText(v.origin), whereText(v)});
    }
    Model model;
    PresetValues values;
    // The controls table shows the newest version, whichever row of the history is selected. A
    // preset without versions, or with contents that cannot be read, leaves the table empty.
    if (versions_.empty() || !lib->values(versions_.back().contents, model, values)) return;
    const auto records = preset::layout(model, values);
    controls_->setRowCount(int(records.size()));
    for (int r = 0; r < int(records.size()); ++r) {
        const preset::Sends s = preset::sendsOf(records[std::size_t(r)]);
        setRow(controls_, r, {records[std::size_t(r)].name(), s.type, s.value, s.channel, s.mode});
    }
}

// Takes a row of the history table, not an index into versions_. It returns false without a
// library, for a row outside the history and when the contents cannot be read; callers must not
// use model and values then.
bool LibraryWindow::versionValues(int row, Model& model, PresetValues& values) {
    Library* lib = library_.library();
    if (!lib || row < 0 || row >= int(versions_.size())) return false;
    return lib->values(versions_[versions_.size() - 1 - std::size_t(row)].contents, model, values);
}

bool LibraryWindow::chosenVersion(Model& model, PresetValues& values) {
    const QModelIndexList rows = history_->selectionModel()->selectedRows();
    // With no history row selected, row 0 stands in, which is the newest version. With two rows
    // selected, the first one listed is taken.
    return chosenPresets().size() == 1 &&
           versionValues(rows.isEmpty() ? 0 : rows.first().row(), model, values);
}

void LibraryWindow::compareWithController() {
    Model model;
    PresetValues values;
    if (!chosenVersion(model, values)) {
        prompts_.information(tr("Compare with controller"),
                             tr("Choose a preset in the list first."));
        return;
    }
    // The function may be unset, and calling an empty std::function throws, so it is tested first.
    // The command then does nothing.
    if (page_.compareWithController) page_.compareWithController(model, values);
}

void LibraryWindow::writeToController() {
    Model model;
    PresetValues values;
    if (!chosenVersion(model, values)) {
        prompts_.information(tr("Write to controller"), tr("Choose a preset in the list first."));
        return;
    }
    // front() is there because chosenVersion() returned true only for exactly one chosen preset.
    // The id goes along so that the receiver knows which kept preset the values came from.
    if (page_.writeToController) page_.writeToController(model, values, chosenPresets().front());
}

void LibraryWindow::keepDetails() {
    const std::vector<qint64> chosen = chosenPresets();
    Library* lib = library_.library();
    if (chosen.size() != 1 || !lib) return;
    const qint64 id = chosen.front();
    // Empty parts are dropped, so "live,,bass" gives two tags and an empty field gives none, which
    // clears the preset's tags.
    const QStringList tags = tags_->text().split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Checked before the first change, so a name of spaces alone leaves the tags and notes
    // untouched too.
    if (name_->text().trimmed().isEmpty()) {
        say(tr("A preset needs a name."));
        return;
    }
    // The three changes are made one by one, and the first that fails skips those after it, so the
    // error shown is the one from that call.
    if (!lib->rename(id, name_->text()) || !lib->setTags(id, tags) ||
        !lib->setNotes(id, notes_->toPlainText())) {
        say(lib->error());
        return;
    }
    say(tr("Kept."));
    // The list draws from its own copies in shown_, so the new name and tags appear only once they
    // are read again.
    refresh();
}

void LibraryWindow::compareVersions() {
    const QString title = tr("Compare versions");
    const QModelIndexList rows = history_->selectionModel()->selectedRows();
    if (rows.size() != 2) {
        prompts_.information(title, tr("Choose two versions in the history to compare."));
        return;
    }
    Model ma, mb;
    PresetValues a, b;
    // Rows run from newest to oldest, so the larger row is the older version. With rows 1 and 4
    // selected in any order, a gets row 4 and b row 1, and the differences read from older to
    // newer.
    const int ra = std::max(rows[0].row(), rows[1].row()),
              rb = std::min(rows[0].row(), rows[1].row());
    if (!versionValues(ra, ma, a) || !versionValues(rb, mb, b)) return;
    // The numbers come from the table's first column, so the message names the versions just as
    // the user sees them.
    const QString na = history_->item(ra, 0)->text(), nb = history_->item(rb, 0)->text();
    const QStringList differ = preset::diffControls(ma, a, b);
    if (differ.isEmpty()) {
        prompts_.information(title, tr("Version %1 holds what version %2 holds.").arg(na, nb));
        return;
    }
    const QString count =
        differ.size() == 1 ? tr("one control") : tr("%1 controls").arg(differ.size());
    prompts_.informationList(
        this, title, tr("Version %1 differs from version %2 in %3 (%1 -> %2):").arg(na, nb, count),
        differ);
}

void LibraryWindow::compareWithPage() {
    const QString title = tr("Compare with page");
    const QModelIndexList rows = history_->selectionModel()->selectedRows();
    const int row = rows.isEmpty() ? 0 : rows.first().row();
    Model model;
    PresetValues kept;
    // No check for a chosen preset is needed: versions_ is empty unless exactly one is chosen, and
    // then row 0 is refused as well.
    if (!versionValues(row, model, kept)) return;
    const auto pageModel = page_.model ? page_.model() : std::nullopt;
    // A page without a model counts as a page of another model. Both sides must be of the same
    // model from here on, since diffControls takes a single model for the two sets of values.
    if (!pageModel || *pageModel != model) {
        prompts_.information(title, tr("The page is not a %1 page, so there is nothing to compare "
                                       "with.")
                                        .arg(preset::modelText(model)));
        return;
    }
    PresetValues pageValues = page_.values();
    const QStringList differ = preset::diffControls(model, kept, pageValues);
    const QString version =
        tr("Version %1 of \"%2\"").arg(history_->item(row, 0)->text(), name_->text());
    if (differ.isEmpty()) {
        prompts_.information(title, tr("%1 holds what the page shows.").arg(version));
        return;
    }
    const QString count =
        differ.size() == 1 ? tr("one control") : tr("%1 controls").arg(differ.size());
    prompts_.informationList(
        this, title, tr("%1 differs from the page in %2 (library -> page):").arg(version, count),
        differ);
}

void LibraryWindow::openInPage() {
    const std::vector<qint64> chosen = chosenPresets();
    const QModelIndexList rows = history_->selectionModel()->selectedRows();
    Model model;
    PresetValues values;
    // Checked here as one condition with the reading of the values, so chosen.front() below is
    // there. Without exactly one preset the command ends without a message.
    if (chosen.size() != 1 ||
        !versionValues(rows.isEmpty() ? 0 : rows.first().row(), model, values))
        return;
    const auto pageModel = page_.model ? page_.model() : std::nullopt;
    if (!pageModel || *pageModel != model) {
        prompts_.information(tr("Open in page"),
                             tr("The page is not a %1 page. Choose the %1 under Menu > Select "
                                "Device first.")
                                 .arg(preset::modelText(model)));
        return;
    }
    // The status line claims success only when the page took the values; open answers false
    // otherwise. The id is passed on so the page can be tied to its kept preset.
    if (page_.open && page_.open(model, values, chosen.front()))
        say(tr("\"%1\" is on the page.").arg(name_->text()));
}

void LibraryWindow::trashOrRestore() {
    Library* lib = library_.library();
    const std::vector<qint64> chosen = chosenPresets();
    if (!lib || chosen.empty()) return;
    // The Trash box decides both what the list shows and what the button does, and refresh() sets
    // the button's text from the same box. With the box checked, the chosen presets are restored.
    const bool toTrash = !trash_->isChecked();
    if (!lib->setTrashed(chosen, toTrash)) {
        say(lib->error());
        return;
    }
    say(toTrash ? tr("%n preset(s) moved to the trash.", nullptr, int(chosen.size()))
                : tr("%n preset(s) restored.", nullptr, int(chosen.size())));
    // The Trash filter has to be applied again, since the presets just changed may no longer
    // belong in the list shown.
    refresh();
}

void LibraryWindow::emptyTrash() {
    Library* lib = library_.library();
    if (!lib) return;
    const auto sure = prompts_.ask(
        this, tr("Empty trash"), tr("Remove the presets in the trash and their history for good?"));
    // The answer can be missing as well as no, and both leave the trash as it is. Only a clear yes
    // goes on, because the history goes with the presets.
    if (!sure || !*sure) return;
    if (!lib->emptyTrash()) say(lib->error());
    refresh();
}

void LibraryWindow::importFolder() {
    Library* lib = library_.library();
    if (!lib) return;
    const QString folder = chooseFolder ? chooseFolder(this) : QString();
    if (folder.isEmpty()) return;
    // Other callers hand over the path of a file. With "/." added, the chosen folder stands where
    // a file's folder would, so it is this folder and not the one above it that is passed on.
    rememberDialogFolder(kProgram, folder + QStringLiteral("/."));
    int files = 0, added = 0, fresh = 0;
    QStringList refused;
    for (const QString& file : presetFilesUnder({folder})) {
        const FilePresets found = presetsInFile(file);
        // A file that cannot be read as presets is listed with its reason and the import goes on
        // with the next one.
        if (!found.problem.isEmpty()) {
            refused << QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(file), found.problem);
            continue;
        }
        std::vector<Recorded> done;
        // A failure here comes from the library and not from the file, so the loop ends. Files
        // recorded before it stay counted in the summary.
        if (!lib->record(found.presets, &done)) {
            refused << lib->error();
            break;
        }
        ++files;
        for (const Recorded& r : done) {
            ++added;
            // Counts the presets whose contents the library did not know before; the rest are
            // reported as already there.
            if (!r.knownContents) ++fresh;
        }
    }
    // Two files with 20 and 5 presets, 10 of them with known contents, give "25 presets from 2
    // files: 15 new, 10 already in the library."
    const QString summary = tr("%1 presets from %2 files: %3 new, %4 already in the library.")
                                .arg(added)
                                .arg(files)
                                .arg(fresh)
                                .arg(added - fresh);
    if (!refused.isEmpty())
        prompts_.informationList(this, tr("Import folder"),
                                 summary + QLatin1Char(' ') + tr("These files were not taken in:"),
                                 refused);
    say(summary);
    // The import records straight into the library and not through EditorLibrary::record(), which
    // emits changed(), so the window asks for its own refresh.
    refresh();
}

// Collects and checks the presets first, then asks for a path, writes one file and records the
// export. Each check that fails returns before anything is written.
void LibraryWindow::exportChosen() {
    const QString title = tr("Export");
    Library* lib = library_.library();
    const std::vector<qint64> chosen = chosenPresets();
    if (!lib || chosen.empty()) {
        prompts_.information(title, tr("Choose the presets to export in the list first."));
        return;
    }
    // The values are held by pointer, so a growing vector moves pointers and not whole sets of
    // values.
    std::vector<std::pair<PresetInfo, std::unique_ptr<PresetValues>>> presets;
    for (qint64 id : chosen) {
        const auto p = lib->preset(id);
        const auto h = lib->history(id);
        auto values = std::make_unique<PresetValues>();
        Model m;
        // The newest version is exported, whatever the history table has selected. One preset that
        // cannot be read ends the whole export here, before a path is asked for.
        if (!p || h.empty() || !lib->values(h.back().contents, m, *values)) return;
        presets.emplace_back(*p, std::move(values));
    }
    // The vector is not empty: chosen was checked above, and the loop either added each preset or
    // returned.
    const Model model = presets.front().first.model;
    for (const auto& p : presets)
        if (p.first.model != model) {
            prompts_.information(title,
                                 tr("A bank holds presets of one model; choose presets of one "
                                    "model."));
            return;
        }
    const std::vector<int> numbers = preset::backupPresets(model);
    // numbers has one entry for each place in the bank, and numbers[i] is read below for each
    // preset, so there may be fewer presets than places but never more.
    if (presets.size() > numbers.size()) {
        prompts_.information(
            title,
            tr("A %1 bank holds %2 presets.").arg(preset::modelText(model)).arg(numbers.size()));
        return;
    }
    const bool one = presets.size() == 1;
    QString path = prompts_.saveFileName(
        this, title, dialogFolder(kProgram),
        one ? tr("JSON presets (*.json);;Backup files (*.bin)") : tr("Backup files (*.bin)"));
    if (path.isEmpty()) return;
    rememberDialogFolder(kProgram, path);
    // "live" becomes "live.json" for one preset and "live.bin" for several, matching the first
    // filter offered in each case.
    if (QFileInfo(path).suffix().isEmpty())
        path += one ? QStringLiteral(".json") : QStringLiteral(".bin");
    // The ending decides the format, not the filter chosen in the dialog: "live.JSON" is written
    // as JSON, and a name with another ending becomes a backup.
    const bool json = path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive);
    // Several presets were offered only the .bin filter, but a .json ending can still be typed, so
    // it is turned down here.
    if (json && !one) {
        prompts_.information(title,
                             tr("A JSON file holds one preset; export a bank as a .bin file."));
        return;
    }
    bool written = false;
    if (json) {
        const QByteArray text = preset::exportJson(model, std::nullopt, *presets.front().second);
        // The JSON text goes out as plain bytes through the same writer as a backup, so one check
        // below covers both formats.
        written = preset::writeBackup(path, preset::Bytes(text.begin(), text.end()));
    } else {
        std::vector<preset::Dump> dumps;
        for (std::size_t i = 0; i < presets.size(); ++i) {
            // The first chosen preset takes the bank's first number, the second the next. Each is
            // encoded as the message for its number, and the dump for the image is then taken from
            // that message.
            const preset::EncodedPreset w =
                preset::presetWrite(model, numbers[i], *presets[i].second);
            dumps.push_back(preset::dumpFrom(w.message.data(), w.message.size()));
        }
        written = preset::writeBackup(path, preset::backupImage(dumps));
    }
    // Returning here keeps a failed export out of the history, which gets its entry only after the
    // file is written.
    if (!written) {
        prompts_.information(
            title, tr("The file %1 could not be written.").arg(QDir::toNativeSeparators(path)));
        return;
    }
    // Each record that succeeds emits changed(), which refills shown_ while this loop runs. The
    // loop therefore works on its own copies in presets and does not look at the list again. JSON
    // gets slot -1, for no place in a bank, while number 2 of a backup is kept as slot 3.
    for (std::size_t i = 0; i < presets.size(); ++i)
        library_.record(model, *presets[i].second,
                        json ? Origin::ExportedToJson : Origin::SavedToFile,
                        {QString(), QString(), json ? -1 : numbers[i] + 1, path},
                        presets[i].first.name, presets[i].first.id);
    // Said last, because the refreshes set off by the loop above may write to the status line
    // themselves.
    say(tr("%n preset(s) exported to %1", nullptr, int(presets.size()))
            .arg(QDir::toNativeSeparators(path)));
}

}  // namespace tovrel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/MidiMonitor.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

namespace tovrel {

// Shows the message log in a filtered table that is refreshed by a timer instead of once per
// message. Messages go from the log into model_ on each pull, through filter_ to the view, and
// from the rows shown to the clipboard or a file. The timer runs only while the window is visible
// and not paused; showEvent, hideEvent and setPaused keep that rule between them. Row numbers in
// the view belong to the filter, so they must be mapped to source rows before the model is asked
// for a message.
MidiMonitor::MidiMonitor(midi::MessageLog& log, QWidget* parent)
    : QWidget(parent, Qt::Window), model_(log, this), filter_(this) {
    setObjectName(QStringLiteral("midiMonitor"));
    setWindowTitle(tr("MIDI monitor"));
    resize(860, 420);
    filter_.setSourceModel(&model_);

    auto* top = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    top->addLayout(bar);
    // The box is checked before its signal is connected, so building the window does not call the
    // filter; the boxes start out matching a filter that shows everything.
    auto check = [&](const QString& text, const QString& name, std::function<void(bool)> set) {
        auto* box = new QCheckBox(text, this);
        box->setObjectName(name);
        box->setChecked(true);
        connect(box, &QCheckBox::toggled, this, std::move(set));
        bar->addWidget(box);
    };
    check(tr("In"), QStringLiteral("showIn"),
          [this](bool on) { filter_.setDirectionShown(midi::Direction::In, on); });
    check(tr("Out"), QStringLiteral("showOut"),
          [this](bool on) { filter_.setDirectionShown(midi::Direction::Out, on); });
    bar->addSpacing(12);
    // One box may stand for several kinds: "Other" switches both the remaining channel messages
    // and the system messages.
    const struct {
        const char* text;
        const char* name;
        std::vector<midi::MessageKind> kinds;
    } kinds[] = {
        {"Notes", "showNotes", {midi::MessageKind::Note}},
        {"Controllers", "showControllers", {midi::MessageKind::Controller}},
        {"Programs", "showPrograms", {midi::MessageKind::Program}},
        {"SysEx", "showSysEx", {midi::MessageKind::SysEx}},
        {"Other", "showOther", {midi::MessageKind::OtherChannel, midi::MessageKind::System}}};
    // The list of kinds is copied into the callback because this array is gone once the
    // constructor returns, while the box can be toggled long after.
    for (const auto& k : kinds)
        check(tr(k.text), QString::fromLatin1(k.name), [this, list = k.kinds](bool on) {
            for (midi::MessageKind kind : list) filter_.setKindShown(kind, on);
        });
    bar->addStretch(1);
    auto button = [&](const QString& text, const QString& name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        bar->addWidget(b);
        return b;
    };
    pause_ = button(tr("Pause"), QStringLiteral("pauseButton"));
    pause_->setCheckable(true);
    connect(pause_, &QPushButton::toggled, this, &MidiMonitor::setPaused);
    connect(button(tr("Clear"), QStringLiteral("clearButton")), &QPushButton::clicked, this,
            &MidiMonitor::clear);
    connect(button(tr("Copy"), QStringLiteral("copyButton")), &QPushButton::clicked, this,
            &MidiMonitor::copy);
    connect(button(tr("Save..."), QStringLiteral("saveButton")), &QPushButton::clicked, this,
            &MidiMonitor::save);

    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("monitorView"));
    view_->setModel(&filter_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setWordWrap(false);
    view_->verticalHeader()->hide();
    // Fixed row heights and column widths: nothing is measured row by row under a flood.
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view_->horizontalHeader()->setStretchLastSection(true);
    view_->setColumnWidth(MonitorModel::Time, 90);
    view_->setColumnWidth(MonitorModel::Direction, 36);
    view_->setColumnWidth(MonitorModel::Port, 130);
    view_->setColumnWidth(MonitorModel::Meaning, 330);
    top->addWidget(view_, 1);
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("monitorCount"));
    top->addWidget(count_);
    updateCount();

    // Only the interval is set here. The timer starts when the window is shown, so a hidden
    // monitor does no work.
    timer_.setInterval(kPullMs);
    connect(&timer_, &QTimer::timeout, this, &MidiMonitor::pull);
}

void MidiMonitor::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Pulling at once fills in what was logged while the window was hidden, without waiting for
    // the first tick. A paused monitor keeps its old rows when it is shown again.
    if (!paused()) {
        pull();
        timer_.start();
    }
}

void MidiMonitor::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_.stop();
}

bool MidiMonitor::paused() const {
    return pause_->isChecked();
}

void MidiMonitor::setPaused(bool paused) {
    // When called from code this emits toggled, which enters setPaused a second time with the same
    // value. The button's state no longer changes then, so the recursion ends after one level.
    pause_->setChecked(paused);
    pause_->setText(paused ? tr("Resume") : tr("Pause"));
    // Resuming a hidden window starts nothing; showEvent does so later, because the button is no
    // longer checked.
    if (paused)
        timer_.stop();
    else if (isVisible())
        timer_.start();
}

void MidiMonitor::pull() {
    QScrollBar* bar = view_->verticalScrollBar();
    // Follows the newest message while the view is at its end.
    const bool atEnd = bar->value() >= bar->maximum() - 2;
    const int before = model_.rowCount();
    model_.pull();
    // Once the model is full, new messages can replace old ones without changing the row count, so
    // the label is also refreshed whenever any have been dropped.
    if (model_.rowCount() != before || model_.dropped() > 0) updateCount();
    if (atEnd) view_->scrollToBottom();
}

void MidiMonitor::updateCount() {
    QString text =
        tr("%1 messages (the newest %2 are kept)").arg(model_.rowCount()).arg(model_.capacity());
    if (model_.dropped() > 0) text += tr("; %1 older ones went").arg(model_.dropped());
    count_->setText(text);
}

void MidiMonitor::clear() {
    model_.clear();
    updateCount();
}

// Falls back to all the rows shown when nothing is selected, so Copy works without a selection.
QStringList MidiMonitor::shownLines(bool selectedOnly) const {
    QList<int> rows;
    if (selectedOnly && view_->selectionModel())
        for (const QModelIndex& i : view_->selectionModel()->selectedRows())
            rows << filter_.mapToSource(i).row();
    if (rows.isEmpty())
        for (int r = 0; r < filter_.rowCount(); ++r)
            rows << filter_.mapToSource(filter_.index(r, 0)).row();
    // A selection can come in the order the rows were clicked. Sorting by source row puts the
    // lines back in the order of the log: rows picked as 7, 2, 5 are written as 2, 5, 7.
    std::sort(rows.begin(), rows.end());
    QStringList lines;
    for (int r : rows) lines << model_.lineText(r);
    return lines;
}

QByteArray MidiMonitor::shownSysEx() const {
    QByteArray out;
    for (int r = 0; r < filter_.rowCount(); ++r) {
        const midi::LoggedMessage& m =
            model_.message(filter_.mapToSource(filter_.index(r, 0)).row());
        // Only whole messages go in: all their bytes were kept, and they run from F0 to F7. The
        // length test comes before front and back, which need a non-empty buffer. A message of
        // length 300 with fewer bytes stored is left out.
        if (m.bytes.size() == m.length && m.length >= 2 && m.bytes.front() == 0xF0 &&
            m.bytes.back() == 0xF7)
            out.append(reinterpret_cast<const char*>(m.bytes.data()), int(m.bytes.size()));
    }
    return out;
}

void MidiMonitor::copy() {
    QApplication::clipboard()->setText(shownLines(true).join(QLatin1Char('\n')) +
                                       QLatin1Char('\n'));
}

bool MidiMonitor::saveTo(const QString& path) {
    // The ending is compared without regard to case, so "dump.SYX" also gets raw SysEx bytes. Any
    // other name gets UTF-8 text.
    const bool syx = path.endsWith(QLatin1String(".syx"), Qt::CaseInsensitive);
    const QByteArray bytes =
        syx ? shownSysEx()
            : (shownLines(false).join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    QFile f(path);
    // Opening truncates an existing file, so its old contents are gone even if the write then
    // fails. A short write counts as a failure.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        if (inform) inform(tr("MIDI monitor"), tr("The file %1 could not be written.").arg(path));
        return false;
    }
    return true;
}

void MidiMonitor::save() {
    // Without a saveFileName callback the command does nothing. The result of saveTo is not needed
    // here, because it reports a failure itself through inform.
    if (!saveFileName) return;
    const QString path =
        saveFileName(tr("Save the monitor's messages"), tr("Text (*.txt);;SysEx messages (*.syx)"));
    if (!path.isEmpty()) saveTo(path);
}

}  // namespace tovrel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/MonitorModel.h"

#include <QDateTime>
#include <algorithm>

namespace tovrel {

// Moves logged MIDI messages from the shared log into a bounded queue of rows and turns them into
// text for a table. pull() takes the waiting batch, makes room by removing the oldest rows, and
// announces the removal and the insertion as two separate steps; data() then formats cells on
// request. The filter hides rows by direction and kind, reading both straight from the source
// model. A capacity of 0 is raised to 1, so the newest message always has a place.
MonitorModel::MonitorModel(midi::MessageLog& log, QObject* parent, std::size_t capacity)
    : QAbstractTableModel(parent), log_(log), capacity_(std::max<std::size_t>(capacity, 1)) {}

int MonitorModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int MonitorModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString MonitorModel::timeText(std::int64_t wallMs) {
    return QDateTime::fromMSecsSinceEpoch(wallMs).toString(QStringLiteral("HH:mm:ss.zzz"));
}

QString MonitorModel::bytesText(const midi::LoggedMessage& m, int most) {
    // A negative `most` counts as 0, and a message shorter than `most` is shown whole.
    const std::size_t n = std::min<std::size_t>(m.bytes.size(), std::size_t(std::max(most, 0)));
    QString s = QString::fromStdString(midi::hexBytes(m.bytes.data(), n));
    // Compares with the message's full length, so the tail appears both when `most` cuts the text
    // and when fewer bytes were kept than came. With `most` 48, a message of 60 bytes shows 48 of
    // them and then "… (60 bytes)".
    if (m.length > n) s += QStringLiteral(" … (%1 bytes)").arg(m.length);
    return s;
}

QString MonitorModel::meaning(int row) const {
    const Row& r = rows_[std::size_t(row)];
    // A null text marks a row not yet described. The result stays in the mutable field, so this
    // const method can fill it and later calls reuse it.
    if (r.meaning.isNull()) {
        // A message longer than what was kept is described from what was kept.
        r.meaning = QString::fromStdString(midi::describeMessage(
            r.message.bytes.data(), r.message.bytes.size(), r.message.direction));
    }
    return r.meaning;
}

QString MonitorModel::lineText(int row) const {
    const midi::LoggedMessage& m = message(row);
    // One arg() call with all five texts replaces the markers in a single pass, so a "%1" inside a
    // port name stays as it is.
    return QStringLiteral("%1  %2  %3  %4  %5")
        .arg(timeText(m.wallMs),
             m.direction == midi::Direction::In ? QStringLiteral("in ") : QStringLiteral("out"),
             QString::fromStdString(m.port), meaning(row),
             bytesText(m, int(midi::MessageLog::kMaxBytesKept)));
}

QVariant MonitorModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const midi::LoggedMessage& m = message(index.row());
    if (role == Qt::ToolTipRole && index.column() == Bytes)
        return bytesText(m, int(midi::MessageLog::kMaxBytesKept));
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case Time:
            return timeText(m.wallMs);
        case Direction:
            return m.direction == midi::Direction::In ? tr("in") : tr("out");
        case Port:
            return QString::fromStdString(m.port);
        case Meaning:
            return meaning(index.row());
        case Bytes:
            return bytesText(m);
    }
    return {};
}

QVariant MonitorModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case Time:
            return tr("Time");
        case Direction:
            return tr("Dir");
        case Port:
            return tr("Port");
        case Meaning:
            return tr("Message");
        case Bytes:
            return tr("Bytes");
    }
    return {};
}

void MonitorModel::pull() {
    midi::MessageLog::Taken taken = log_.take();
    dropped_ += taken.dropped;
    auto& in = taken.messages;
    // Nothing to insert: no row signals and no pulled(), even if the dropped count has just grown.
    if (in.empty()) return;
    // More than the table holds: only the newest count.
    if (in.size() > capacity_) {
        // With capacity 100 and a batch of 130, the first 30 count as dropped and the last 100
        // stay.
        dropped_ += in.size() - capacity_;
        in.erase(in.begin(), in.end() - std::ptrdiff_t(capacity_));
    }
    // Rows that must go to make room: 80 held and 50 new at capacity 100 give 30. The batch is
    // already within the capacity, so this never exceeds the rows held.
    const std::size_t overflow =
        rows_.size() + in.size() > capacity_ ? rows_.size() + in.size() - capacity_ : 0;
    if (overflow > 0) {
        // The last index is inclusive, hence the -1, and the guard above keeps an empty range from
        // being announced.
        beginRemoveRows({}, 0, int(overflow) - 1);
        rows_.erase(rows_.begin(), rows_.begin() + std::ptrdiff_t(overflow));
        endRemoveRows();
        dropped_ += overflow;
    }
    const int first = int(rows_.size());
    beginInsertRows({}, first, first + int(in.size()) - 1);
    for (midi::LoggedMessage& m : in) {
        // Worked out before the message is moved into its row, and stored there so that filtering
        // need not parse the bytes again.
        const midi::MessageKind kind = midi::messageKind(m.bytes.data(), m.bytes.size());
        rows_.push_back(Row{std::move(m), kind, QString()});
    }
    endInsertRows();
    emit pulled();
}

void MonitorModel::clear() {
    // Empties the log as well, or messages still waiting there would come back with the next pull.
    log_.clear();
    beginResetModel();
    rows_.clear();
    dropped_ = 0;
    endResetModel();
}

void MonitorFilter::setDirectionShown(midi::Direction direction, bool shown) {
    if (shown)
        hiddenDirections_.erase(int(direction));
    else
        hiddenDirections_.insert(int(direction));
    invalidateFilter();
}

void MonitorFilter::setKindShown(midi::MessageKind kind, bool shown) {
    if (shown)
        hiddenKinds_.erase(int(kind));
    else
        hiddenKinds_.insert(int(kind));
    invalidateFilter();
}

bool MonitorFilter::filterAcceptsRow(int row, const QModelIndex&) const {
    // The cast is unchecked: the source model must be a MonitorModel.
    const auto* model = static_cast<const MonitorModel*>(sourceModel());
    if (hiddenDirections_.empty() && hiddenKinds_.empty()) return true;
    return !hiddenDirections_.count(int(model->message(row).direction)) &&
           !hiddenKinds_.count(int(model->kind(row)));
}

}  // namespace tovrel

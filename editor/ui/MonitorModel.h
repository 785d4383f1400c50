// SPDX-License-Identifier: GPL-3.0-or-later
// The MIDI monitor's table: the newest messages of a MessageLog, one row each, with the time,
// the direction, the port, what the message is (in the trace's words) and its bytes. The log is
// filled on the MIDI threads; the table takes what came in one batch per pull (a timer pulls
// at most about 30 times a second), so a flood costs one insertion per pull, never one per
// message, and the table never holds more than its capacity. Qt Core alone: the benchmark
// drives it without a window.
#pragma once

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QString>
#include <deque>
#include <set>

#include "midi/MessageLog.h"
#include "midi/MessageText.h"

namespace tovrel {

class MonitorModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Time, Direction, Port, Meaning, Bytes, ColumnCount };
    static constexpr int kShownBytes = 48;  // the bytes column shows this many, then "…"

    explicit MonitorModel(midi::MessageLog& log, QObject* parent = nullptr,
                          std::size_t capacity = midi::MessageLog::kDefaultCapacity);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

    // Takes what the log holds now into the table (the oldest rows go past the capacity).
    void pull();
    void clear();
    std::size_t capacity() const { return capacity_; }
    // Messages that went without being shown (the log or the table was full).
    std::size_t dropped() const { return dropped_; }

    const midi::LoggedMessage& message(int row) const { return rows_[std::size_t(row)].message; }
    midi::MessageKind kind(int row) const { return rows_[std::size_t(row)].kind; }
    // "14:02:07.118  in   Tovrel Quibo  Note On C 4 velocity 100 channel 1  90 3C 64"
    QString lineText(int row) const;
    QString meaning(int row) const;

    static QString timeText(std::int64_t wallMs);
    static QString bytesText(const midi::LoggedMessage& m, int most = kShownBytes);

signals:
    void pulled();

private:
    struct Row {
        midi::LoggedMessage message;
        midi::MessageKind kind;
        mutable QString meaning;  // made when first shown
    };
    midi::MessageLog& log_;
    std::size_t capacity_;
    std::deque<Row> rows_;
    std::size_t dropped_ = 0;
};

// The rows of the chosen directions and kinds.
class MonitorFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit MonitorFilter(QObject* parent = nullptr) : QSortFilterProxyModel(parent) {}
    void setDirectionShown(midi::Direction direction, bool shown);
    void setKindShown(midi::MessageKind kind, bool shown);
    bool directionShown(midi::Direction d) const { return !hiddenDirections_.count(int(d)); }
    bool kindShown(midi::MessageKind k) const { return !hiddenKinds_.count(int(k)); }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

private:
    std::set<int> hiddenDirections_, hiddenKinds_;
};

}  // namespace tovrel

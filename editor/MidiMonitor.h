// SPDX-License-Identifier: GPL-3.0-or-later
// View > MIDI monitor: every message in and out of the editor's link, newest last, with its
// time, direction, port, meaning and bytes. Filters by direction and kind, Pause (messages go
// on being kept, up to the bound, and appear on Resume), Clear, Copy (the selected rows, or all
// shown), and Save as text or as a .syx file of the SysEx messages shown.
#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "editor/ui/MonitorModel.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;

namespace tovrel {

class MidiMonitor : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPullMs = 33;  // at most about 30 updates a second

    MidiMonitor(midi::MessageLog& log, QWidget* parent = nullptr);

    // Asks for the file to save to (title, filter); empty: cancelled.
    std::function<QString(const QString& title, const QString& filter)> saveFileName;
    // Tells the user something (title, text).
    std::function<void(const QString& title, const QString& text)> inform;

    MonitorModel& model() { return model_; }
    MonitorFilter& filter() { return filter_; }
    QTableView* view() const { return view_; }
    bool paused() const;

    // The shown rows as text lines (the selected ones when `selectedOnly` and any are).
    QStringList shownLines(bool selectedOnly) const;
    // The SysEx messages of the shown rows, whole ones only, one after the other.
    QByteArray shownSysEx() const;

public slots:
    void setPaused(bool paused);
    void clear();
    void copy();
    // Saves the shown rows: as a .syx file when `path` ends so, else as text; true when
    // written.
    bool saveTo(const QString& path);
    void save();

protected:
    // Takes messages in only while shown (the log keeps the newest meanwhile).
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void pull();
    void updateCount();

    MonitorModel model_;
    MonitorFilter filter_;
    QTableView* view_;
    QPushButton* pause_;
    QLabel* count_;
    QTimer timer_;
};

}  // namespace tovrel

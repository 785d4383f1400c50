// SPDX-License-Identifier: GPL-3.0-or-later
// Touch a control to find it: a note, controller or program change the connected controller
// sends is looked up among the controls of the page (what each sends as the page holds it);
// the control found has its group's page opened and its row and its place on the panel picture
// marked for a moment. When several controls send the same message, each new touch of it goes
// on to the next; when none does, the status bar says so.
//
// One touch is the messages of one control that follow each other closely (a fader moved sends
// many, a button pressed and let go two): they find the control once.
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

#include "core/preset/ControlMessages.h"
#include "core/preset/PresetMessages.h"

class QWidget;
class customTab;

namespace tovrel {

class RowSets;

class TouchFinder : public QObject {
    Q_OBJECT
public:
    static constexpr int kMarkMs = 1500;     // how long a found control stays marked
    static constexpr int kTouchGapMs = 400;  // a pause this long ends one touch

    struct Context {
        RowSets& rows;
        customTab* tab;
        // The model whose page is shown, when a controller of that model is connected and no
        // command (a transfer, a detection) runs: otherwise nothing counts as a touch.
        std::function<std::optional<preset::Model>()> touchableModel;
        // Makes pad bank `bank` (0-3) of the Quibo the active one.
        std::function<void(int bank)> selectBank;
        std::function<void(const QString&)> status;
    };
    TouchFinder(Context context, QObject* parent = nullptr);

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on);
    // Milliseconds on a steady clock (a test sets its own).
    std::function<qint64()> nowMs;

    // The control found last ("E3"), empty when the last touch found none.
    QString lastFound() const { return lastFound_; }
    // The widgets marked now.
    QList<QWidget*> marked() const;

public slots:
    // A short message from the controller, packed as the link delivers it.
    void heard(uint packed);
    // Ends the marks at once.
    void clearMarks();

signals:
    void found(const QString& control);

private:
    void mark(const QList<QWidget*>& rowBoxes, const QList<QWidget*>& panelParts);

    Context c_;
    bool enabled_ = true;
    QElapsedTimer clock_;
    QString lastFound_;
    // The touch under way: its message, when its last message came, the match it showed.
    std::optional<preset::Touched> last_;
    qint64 lastAt_ = 0;
    std::size_t cycle_ = 0;
    struct Marked {
        QPointer<QWidget> widget;
        QString styleSheet;
    };
    QList<Marked> marked_;
    QTimer markTimer_;
};

// "CC 74 on channel 1", "Note 60 (C 4) on channel 10", "Program 5 on channel 1".
QString touchText(const preset::Touched& touched);

}  // namespace tovrel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/TouchFinder.h"

#include <QComboBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QWidget>
#include <algorithm>

#include "core/flash/FlashProtocol.h"
#include "core/models/Vocabularies.h"
#include "editor/ui/PageRows.h"
#include "editor/ui/RowSets.h"
#include "editor/ui/customTab.h"
#include "midi/MidiPorts.h"
#include "midi/Trace.h"

namespace tovrel {

namespace {
// Finds the control on the page that sends what was just played on the controller, and highlights
// it. A packed MIDI message enters through heard, which turns it into a touch, merges the stream
// of one movement into a single touch, and asks controlsSending which controls match. It then
// shows the control's page and marks its boxes and its place on the panel picture until a timer
// calls clearMarks. The last touch, its time and the cycle count are kept between calls, so that
// repeating a touch steps through the controls that send the same message.
const QString kMarkStyle =
    QStringLiteral("border: 3px solid rgb(255,214,0); background-color: rgb(255,244,170);");
// On the panel picture the group's frame gets a border, and a pad or button lights up.
const QString kPanelMarkStyle = QStringLiteral("border: 3px solid rgb(255,214,0);");
const QString kLitStyle =
    QStringLiteral("background-color: rgb(255,214,0); border: 2px solid rgb(255,150,0);");

// The widget of the panel picture that stands for a control, by the control's name; empty
// where the picture has none of its own (the Zunic's Solo buttons, the Orlek's CC Button).
QString panelPartOf(preset::Model model, const QString& control) {
    // Splits a name such as "Pad 12" into the kind "Pad " and the number 12. The digits are
    // required, so "Play" does not pass for a "P" and "FF" does not pass for an "F"; such names
    // are compared whole further down.
    const QRegularExpression numbered(
        QStringLiteral("^(E|P|Pad |Knob |Fader |Mute |Record |F)(\\d+)"));
    const QRegularExpressionMatch m = numbered.match(control);
    const QString kind = m.hasMatch() ? m.captured(1) : QString();
    const int n = m.hasMatch() ? m.captured(2).toInt() : 0;
    // The first widget of a strip has no number in its name: Mute 1 is "btnSound" and Mute 2 is
    // "btnSound2".
    const QString strip = n == 1 ? QString() : QString::number(n);
    static const char* const transport[] = {"Rev", "FF", "Stop", "Play", "Rec"};
    // The position of the name among the transport buttons, or 5 when it is none of them. The
    // button arrays below must keep this same order: "Stop" gives 2, which picks "Btn_Stop" or
    // "Btn_Stop_3".
    const int t = int(std::find(std::begin(transport), std::end(transport), control.toStdString()) -
                      std::begin(transport));
    switch (model) {
        case preset::Model::Quibo: {
            static const char* const buttons[] = {"Btn_Rew", "Btn_FF", "Btn_Stop", "Btn_Play",
                                                  "Btn_Rec"};
            if (kind == QLatin1String("E")) return QStringLiteral("E%1").arg(n);
            if (kind == QLatin1String("Pad ")) return QStringLiteral("P%1").arg(n);
            if (control == QLatin1String("Modulation slider")) return QStringLiteral("Slider_Mod");
            if (control == QLatin1String("Master encoder")) return QStringLiteral("E9");
            if (t < 5) return QString::fromLatin1(buttons[t]);
            return {};
        }
        case preset::Model::Orlek:
            if (control == QLatin1String("Knob")) return QStringLiteral("E9_3");
            if (control == QLatin1String("Data")) return QStringLiteral("dataSlider");
            if (control == QLatin1String("Modulation")) return QStringLiteral("Slider_Mod_3");
            return {};
        case preset::Model::Tesmar:
            if (kind == QLatin1String("E")) return QStringLiteral("E%1_2").arg(n);
            if (kind == QLatin1String("P"))
                return n <= 4 ? QStringLiteral("P%1_4").arg(n) : QStringLiteral("P%1").arg(n);
            if (control == QLatin1String("Master encoder")) return QStringLiteral("E9_2");
            if (control == QLatin1String("Crossfader")) return QStringLiteral("horizontalSlider");
            if (control == QLatin1String("STOP")) return QStringLiteral("Btn_Stop_2");
            if (control == QLatin1String("PLAY")) return QStringLiteral("Btn_Play_2");
            return {};
        case preset::Model::Zunic: {
            static const char* const buttons[] = {"Btn_Rew_2", "Btn_FF_2", "Btn_Stop_3",
                                                  "Btn_Play_3", "Btn_Rec_2"};
            if (kind == QLatin1String("Knob ")) return QStringLiteral("ZunicE%1").arg(n);
            if (kind == QLatin1String("Fader "))
                return n == 1 ? QStringLiteral("verticalSlider")
                              : QStringLiteral("verticalSlider_%1").arg(n);
            if (kind == QLatin1String("Mute ")) return QStringLiteral("btnSound") + strip;
            if (kind == QLatin1String("Record ")) return QStringLiteral("btnShift") + strip;
            if (kind == QLatin1String("F")) return QStringLiteral("Btn_F%1").arg(n);
            if (control == QLatin1String("Master encoder")) return QStringLiteral("E9_4");
            if (control == QLatin1String("Crossfader")) return QStringLiteral("horizontalSlider_2");
            if (control == QLatin1String("Ch-")) return QStringLiteral("Btn_Ch_minus");
            if (control == QLatin1String("Ch+")) return QStringLiteral("Btn_Ch_plus");
            if (t < 5) return QString::fromLatin1(buttons[t]);
            return {};
        }
    }
    return {};
}

// The panel picture a frame belongs to (the page of the stacked widget that holds it).
QWidget* pictureOf(QWidget* w) {
    // Climbs until the parent is the stacked widget, which leaves w at the page itself. Without a
    // stacked widget above it the topmost ancestor is returned, and null stays null.
    while (w && w->parentWidget() && !qobject_cast<QStackedWidget*>(w->parentWidget()))
        w = w->parentWidget();
    return w;
}
}  // namespace

// Channels are counted from zero inside and from one for the user, so channel 0 reads as "channel
// 1".
QString touchText(const preset::Touched& t) {
    using K = preset::ControlMessage::Kind;
    const QString what = t.kind == K::Note
                             ? QObject::tr("Note %1 (%2)").arg(t.number).arg(noteName(t.number))
                         : t.kind == K::Controller ? QObject::tr("CC %1").arg(t.number)
                                                   : QObject::tr("Program %1").arg(t.number);
    return QObject::tr("%1 on channel %2").arg(what).arg(t.channel + 1);
}

TouchFinder::TouchFinder(Context context, QObject* parent)
    : QObject(parent), c_(std::move(context)) {
    clock_.start();
    // Time is read through this function, so whatever replaces it must also count in milliseconds
    // and not run backwards, as the gap between touches is a difference of two readings.
    nowMs = [this] { return clock_.elapsed(); };
    markTimer_.setSingleShot(true);
    connect(&markTimer_, &QTimer::timeout, this, &TouchFinder::clearMarks);
}

void TouchFinder::setEnabled(bool on) {
    enabled_ = on;
    if (!on) {
        clearMarks();
        // Forgetting the last touch makes the first one after switching back on start at the first
        // matching control.
        last_.reset();
    }
}

QList<QWidget*> TouchFinder::marked() const {
    QList<QWidget*> out;
    for (const Marked& m : marked_)
        if (m.widget) out << m.widget;
    return out;
}

// Puts back each style sheet as it was saved when the mark was set, so a sheet changed while the
// mark was on is overwritten. The timer is stopped first, as this is also called before it runs
// out.
void TouchFinder::clearMarks() {
    markTimer_.stop();
    for (const Marked& m : marked_)
        if (m.widget) {
            m.widget->setStyleSheet(m.styleSheet);
            m.widget->setProperty("touchMarked", false);
        }
    marked_.clear();
}

void TouchFinder::mark(const QList<QWidget*>& rowBoxes, const QList<QWidget*>& panelParts) {
    // Old marks must go before the current sheets are saved below. Otherwise a widget marked twice
    // in a row would save the highlighted sheet and keep it for good.
    clearMarks();
    for (QWidget* w : rowBoxes + panelParts) {
        marked_.push_back({w, w->styleSheet()});
        // Added to what the widget's own sheet says, so that it keeps its face otherwise.
        const bool lit = qobject_cast<QPushButton*>(w) && w != panelParts.value(0);
        const QString style = rowBoxes.contains(w) ? kMarkStyle : lit ? kLitStyle : kPanelMarkStyle;
        // The rule names the widget's class, so it does not reach child widgets of unrelated
        // classes.
        w->setStyleSheet(w->styleSheet() +
                         QStringLiteral("\n%1{%2}")
                             .arg(QString::fromLatin1(w->metaObject()->className()), style));
        w->setProperty("touchMarked", true);
    }
    markTimer_.start(kMarkMs);
}

void TouchFinder::heard(uint packed) {
    if (!enabled_) return;
    // The loader's answers during a firmware update are notes too; they are never touches.
    if (flash::classify(packed) != flash::Answer::None) return;
    const std::uint8_t bytes[3] = {std::uint8_t(packed & 0xFF), std::uint8_t((packed >> 8) & 0xFF),
                                   std::uint8_t((packed >> 16) & 0xFF)};
    preset::Touched t{};
    if (!preset::touchOf(bytes, midi::shortMessageLength(packed), t)) return;
    const auto model = c_.touchableModel ? c_.touchableModel() : std::nullopt;
    if (!model) return;

    const qint64 now = nowMs();
    const bool same =
        last_ && last_->kind == t.kind && last_->number == t.number && last_->channel == t.channel;
    const bool sameTouch = same && now - lastAt_ < kTouchGapMs;
    lastAt_ = now;
    if (sameTouch) {
        if (!marked_.isEmpty()) markTimer_.start(kMarkMs);  // the mark stays while it is played
        return;
    }
    cycle_ = same ? cycle_ + 1 : 0;
    last_ = t;

    PageRows page(c_.rows, *model);
    const std::vector<std::size_t> hits = preset::controlsSending(*model, page.values(), t);
    if (hits.empty()) {
        lastFound_.clear();
        clearMarks();
        c_.status(tr("%1 matches no control of this page: is another preset active on the "
                     "controller?")
                      .arg(touchText(t)));
        return;
    }
    const PageControl& control = page.controls()[hits[cycle_ % hits.size()]];
    // A Quibo pad of another bank: that bank first, as its page shows only the active bank.
    if (control.page == 3 || control.page == 6) {
        const std::size_t bank = std::size_t(control.row - &c_.rows.quiboPadRows[0]) / 4;
        if (bank < 4 && c_.selectBank) c_.selectBank(int(bank));
    }
    c_.tab->showPage(control.page);
    QList<QWidget*> widgets;
    for (QComboBox* box : control.boxes()) widgets << box;
    const int frame = c_.tab->frameOfPage(control.page);
    QList<QWidget*> panelParts;
    if (QWidget* frameButton = c_.tab->groupButton(frame)) {
        panelParts << frameButton;
        const QString part = panelPartOf(*model, control.record.name());
        if (QWidget* picture = pictureOf(frameButton); picture && !part.isEmpty())
            if (auto* w = picture->findChild<QWidget*>(part)) panelParts << w;
    }
    mark(widgets, panelParts);
    lastFound_ = control.record.name();
    const QString more = hits.size() > 1 ? tr(" (%1 of %2 controls that send it: touch it again "
                                              "for the next)")
                                               .arg(cycle_ % hits.size() + 1)
                                               .arg(hits.size())
                                         : QString();
    c_.status(tr("%1: %2%3").arg(touchText(t), lastFound_, more));
    emit found(lastFound_);
}

}  // namespace tovrel

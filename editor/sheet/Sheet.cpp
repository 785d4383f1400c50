// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/sheet/Sheet.h"

#include <QFontMetricsF>
#include <QLineF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "core/models/Layout.h"
#include "core/models/Vocabularies.h"
#include "core/preset/PresetLayouts.h"
#include "core/preset/PresetText.h"
#include "core/preset/PresetTransfer.h"
#include "editor/ui/PanelPictures.h"

namespace tovrel::sheet {

namespace {

constexpr qreal kMargin = 28;     // around the page
constexpr qreal kHeader = 46;     // title, preset and date
constexpr qreal kColumnGap = 14;  // between the table's columns
constexpr qreal kPad = 1.6;       // inside a label box
constexpr qreal kBoxGap = 1.5;    // between a box and what it must not touch
const QChar kDot(0x00B7);         // the separator of "CC 74 · Ch 1"

// Sizes in whole pixels of the page (points): the same on every device.
QFont font(int px, bool bold = false) {
    QFont f;
    f.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(px);
    f.setBold(bold);
    // Metrics as a printer sees them: no hinting, so that a box measured here holds its text
    // on every device.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// Parts of a picture that a label must leave visible: the controls, the frames that group them
// and the picture's texts.
bool isSolid(panel::Kind k) {
    switch (k) {
        case panel::Logo:
        case panel::Frame:
        case panel::Text:
        case panel::Caption:
        case panel::Dial:
        case panel::VSlider:
        case panel::HSlider:
        case panel::Pad:
        case panel::WhiteKey:
        case panel::BlackKey:
        case panel::Icon:
        case panel::BankBox:
        case panel::RowButton:
            return true;
        default:
            return false;
    }
}

struct Geometry {
    QRectF zone;     // where labels may go
    QRectF picture;  // where the picture lies
    qreal scale;
    QRectF toPage(const QRectF& r) const {
        return QRectF(picture.left() + r.left() * scale, picture.top() + r.top() * scale,
                      r.width() * scale, r.height() * scale);
    }
};

// The point of `r` nearest to `p`.
QPointF nearest(const QRectF& r, const QPointF& p) {
    return QPointF(std::clamp(p.x(), r.left(), r.right()), std::clamp(p.y(), r.top(), r.bottom()));
}

bool hits(const QRectF& box, const std::vector<QRectF>& taken) {
    for (const QRectF& t : taken)
        if (box.intersects(t.adjusted(-kBoxGap, -kBoxGap, kBoxGap, kBoxGap))) return true;
    return false;
}

// Whether segment `l` passes through `r`.
bool crosses(const QLineF& l, const QRectF& r) {
    if (r.contains(l.p1()) || r.contains(l.p2())) return true;
    const QLineF edges[] = {{r.topLeft(), r.topRight()},
                            {r.topRight(), r.bottomRight()},
                            {r.bottomRight(), r.bottomLeft()},
                            {r.bottomLeft(), r.topLeft()}};
    for (const QLineF& e : edges) {
        QPointF at;
        if (l.intersects(e, &at) == QLineF::BoundedIntersection) return true;
    }
    return false;
}

struct Leader {
    QPointF from, to;  // on the box, on the control
};
Leader leaderOf(const QRectF& box, const QRectF& control) {
    const QPointF to = nearest(control, box.center());
    return {nearest(box, to), to};
}

// What the labels placed so far leave for the next: their boxes and leaders, and the parts of
// the picture no box may cover (controls and the picture's own texts).
struct Taken {
    std::vector<QRectF> boxes, solid;
    std::vector<QLineF> leaders;
};

// The cost of putting a box at `box` for control `c`, or a negative number where it may not
// go: a box beside its control costs nothing, one further away the length of its leader, and a
// leader that crosses a control or another leader costs more. No leader crosses a box.
qreal costOf(const QRectF& box, const QRectF& c, const QRectF& zone, const Taken& t, bool beside) {
    if (!zone.contains(box) || hits(box, t.boxes) || hits(box, t.solid)) return -1;
    for (const QLineF& l : t.leaders)
        if (crosses(l, box.adjusted(-kBoxGap, -kBoxGap, kBoxGap, kBoxGap))) return -1;
    if (beside) return 0;
    const Leader leader = leaderOf(box, c);
    const QLineF line(leader.from, leader.to);
    qreal cost = 10 + line.length();
    // Its own ends touch the box and the control: shorten it a little for the tests.
    const QLineF inner(line.pointAt(0.02), line.pointAt(0.98));
    for (const QRectF& b : t.boxes)
        if (crosses(inner, b)) return -1;
    for (const QRectF& s : t.solid)
        if (!s.intersects(c) && crosses(inner, s)) cost += 150;
    for (const QLineF& l : t.leaders) {
        QPointF at;
        if (inner.intersects(l, &at) == QLineF::BoundedIntersection) cost += 150;
    }
    return cost;
}

// Places the labels (boxes sized, controls known) in the zone: beside the control where there
// is room, else where the leader to it is shortest and crosses least, above or below the
// picture or in the columns left and right of it. False when one found no place (its box is
// then empty).
bool place(std::vector<Label>& labels, const Geometry& g, const std::vector<QRectF>& solid) {
    // The tallest boxes first, while there is most room; boxes alike in the order of the
    // layout, so that neighbours stay in their order.
    std::vector<std::size_t> order(labels.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return labels[a].lines.size() > labels[b].lines.size();
    });
    Taken t;
    t.solid = solid;
    bool complete = true;
    const QRectF left(g.zone.left(), g.zone.top(), g.picture.left() - g.zone.left() - 6,
                      g.zone.height());
    const QRectF right(g.picture.right() + 6, g.zone.top(), g.zone.right() - g.picture.right() - 6,
                       g.zone.height());
    for (std::size_t index : order) {
        Label& l = labels[index];
        const QRectF c = l.control;
        const qreal w = l.box.width(), h = l.box.height();
        qreal best = -1;
        QRectF bestBox;
        bool bestBeside = false;
        auto consider = [&](const QPointF& at, bool beside) {
            const QRectF box(at, QSizeF(w, h));
            const qreal cost = costOf(box, c, g.zone, t, beside);
            if (cost >= 0 && (best < 0 || cost < best)) {
                best = cost;
                bestBox = box;
                bestBeside = beside;
            }
        };
        // Beside the control, in this order of preference.
        const qreal d = kBoxGap + 0.5;
        const QPointF beside[] = {
            {c.center().x() - w / 2, c.bottom() + d},    // below
            {c.center().x() - w / 2, c.top() - d - h},   // above
            {c.right() + d, c.center().y() - h / 2},     // right
            {c.left() - d - w, c.center().y() - h / 2},  // left
            {c.left(), c.bottom() + d},                  // below, from its left edge
            {c.right() - w, c.bottom() + d},             // below, to its right edge
            {c.left(), c.top() - d - h},                 // above, from its left edge
            {c.right() - w, c.top() - d - h},            // above, to its right edge
        };
        for (const QPointF& at : beside) {
            consider(at, true);
            if (best == 0) break;
        }
        if (best != 0) {
            // Further out: over the picture's free space and the bands above and below it.
            for (qreal y = g.zone.top(); y + h <= g.zone.bottom(); y += 3)
                for (qreal dx = -300; dx <= 300; dx += 12)
                    consider(QPointF(c.center().x() - w / 2 + dx, y), false);
            // The columns beside the picture.
            for (const QRectF& column : {left, right}) {
                if (column.width() < w) continue;
                const qreal x =
                    column.left() < g.picture.left() ? column.right() - w : column.left();
                for (qreal y = column.top(); y + h <= column.bottom(); y += 2)
                    consider(QPointF(x, y), false);
            }
        }
        if (best < 0) {
            // No room: the label is left out (the table still holds its lines).
            l.box = QRectF();
            complete = false;
            continue;
        }
        l.box = bestBox;
        l.leader = !bestBeside;
        t.boxes.push_back(l.box);
        if (l.leader) {
            const Leader leader = leaderOf(l.box, c);
            l.from = leader.from;
            l.to = leader.to;
            t.leaders.push_back(QLineF(l.from, l.to));
        }
    }
    return complete;
}

void addText(Page& page, const QPointF& at, const QString& text, const QFont& f) {
    page.texts.push_back({at, text, f});
}

// The table by group, in as many columns as the page's width takes; returns its height.
qreal layoutTable(Page& page, const QRectF& content, bool measureOnly) {
    const QFont body = font(7), bold = font(7, true);
    const QFontMetricsF fm(body);
    const qreal rowHeight = std::ceil(fm.height() + 1.5);
    // Up to four columns of at least eight rows.
    const int most = content.width() > 700 ? 4 : 3;
    const int columns = std::clamp(int(std::ceil(double(page.rows.size()) / 8)), 1, most);
    const qreal width = (content.width() - kColumnGap * (most - 1)) / most;
    // Rows per column: a heading never ends a column.
    std::vector<int> columnOf(page.rows.size());
    int perColumn = int(std::ceil(double(page.rows.size()) / columns));
    for (;; ++perColumn) {
        int column = 0, used = 0;
        for (std::size_t i = 0; i < page.rows.size(); ++i) {
            const bool heading = page.rows[i].record < 0;
            if (used == perColumn || (heading && used == perColumn - 1)) {
                ++column;
                used = 0;
            }
            columnOf[i] = column;
            ++used;
        }
        if (column < columns) break;
    }
    const qreal height = rowHeight * (perColumn + 1);
    if (measureOnly) return height;

    const qreal top = content.bottom() - height;
    // Control, channel and mode as wide as their widest text; what it sends gets the rest.
    const char* const titles[] = {"Control", "Sends", "Ch", "Mode"};
    qreal widths[4] = {};
    for (int k = 0; k < 4; ++k) widths[k] = QFontMetricsF(bold).horizontalAdvance(titles[k]);
    for (const Row& row : page.rows) {
        if (row.record < 0) continue;
        widths[0] = std::max(widths[0], fm.horizontalAdvance(row.control));
        widths[2] = std::max(widths[2], fm.horizontalAdvance(row.channel));
        widths[3] = std::max(widths[3], fm.horizontalAdvance(row.mode));
    }
    widths[0] = std::min(widths[0], width * 0.34);
    widths[1] = width - widths[0] - widths[2] - widths[3] - 3 * 5;
    qreal share[4];
    for (int k = 0; k < 4; ++k) share[k] = (widths[k] + (k < 3 ? 5 : 0)) / width;
    std::vector<int> usedIn(std::size_t(columns), 0);
    const int filled = columnOf.empty() ? 0 : columnOf.back() + 1;
    for (int col = 0; col < filled; ++col) {
        const qreal x = content.left() + col * (width + kColumnGap);
        qreal cx = x;
        for (int k = 0; k < 4; ++k) {
            addText(page, QPointF(cx, top + fm.ascent()), QString::fromLatin1(titles[k]), bold);
            cx += width * share[k];
        }
    }
    for (std::size_t i = 0; i < page.rows.size(); ++i) {
        const Row& row = page.rows[i];
        const int col = columnOf[i];
        const qreal x = content.left() + col * (width + kColumnGap);
        const qreal y = top + rowHeight * (1 + usedIn[std::size_t(col)]++) + fm.ascent();
        if (row.record < 0) {
            addText(page, QPointF(x, y),
                    QFontMetricsF(bold).elidedText(row.group, Qt::ElideRight, width), bold);
            continue;
        }
        const QString cells[] = {row.control, row.sends, row.channel, row.mode};
        qreal cx = x;
        for (int k = 0; k < 4; ++k) {
            const qreal w = width * share[k] - (k < 3 ? 5 : 0);
            addText(page, QPointF(cx, y), fm.elidedText(cells[k], Qt::ElideRight, w), body);
            cx += width * share[k];
        }
    }
    return height;
}

}  // namespace

QPageSize::PageSizeId localePaper(const QLocale& locale) {
    // The United Kingdom measures in inches and prints on A4.
    return locale.measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter
                                                                   : QPageSize::A4;
}

QString sendsText(const models::Record& r) {
    const preset::Sends s = preset::sendsOf(r);
    const QString number = s.value.section(QLatin1Char(' '), 0, 0);
    const QString name = s.value.section(QLatin1Char(' '), 1);
    QString what;
    if (s.type == typeList().value(0)) {
        what = QStringLiteral("Note ") + name;
    } else {
        const int n = number.toInt();
        // Past the 128 controllers the list holds machine functions, the master volume and
        // programs: their names say what they send.
        what = n < 128   ? QStringLiteral("CC ") + s.value
               : n < 134 ? name
                         : QStringLiteral("Program ") + name;
    }
    QStringList parts = {what};
    parts << (s.channel.startsWith(QLatin1String("Ch")) ? QStringLiteral("Ch ") + s.channel.mid(2)
                                                        : QStringLiteral("Ch ") + s.channel);
    if (s.mode != QLatin1String("-")) parts << s.mode;
    return parts.join(QStringLiteral(" ") + kDot + QStringLiteral(" "));
}

Page layoutPage(const Preset& preset, const QPageSize& paper, const QDate& date) {
    Page page;
    page.model = preset.model;
    const QSizeF portrait = paper.size(QPageSize::Point);
    page.size = QSizeF(std::max(portrait.width(), portrait.height()),
                       std::min(portrait.width(), portrait.height()));
    const QRectF content(kMargin, kMargin, page.size.width() - 2 * kMargin,
                         page.size.height() - 2 * kMargin);

    PresetValues values = preset.values;
    const std::vector<models::Record> records = preset::layout(preset.model, values);

    // Header: the model and the preset on the left, the date on the right.
    const QFont title = font(16, true), sub = font(10);
    addText(page, QPointF(content.left(), content.top() + QFontMetricsF(title).ascent()),
            preset::modelText(preset.model), title);
    const QString dateText = date.toString(Qt::ISODate);
    addText(page,
            QPointF(content.right() - QFontMetricsF(sub).horizontalAdvance(dateText),
                    content.top() + QFontMetricsF(title).ascent()),
            dateText, sub);
    addText(page,
            QPointF(content.left(), content.top() + QFontMetricsF(title).height() +
                                        QFontMetricsF(sub).ascent() + 2),
            QFontMetricsF(sub).elidedText(preset.name, Qt::ElideMiddle, content.width()), sub);

    // The table's rows, group by group in the order the groups first appear.
    QStringList groups;
    std::vector<panel::Spot> spots;
    for (const models::Record& r : records) {
        spots.push_back(panel::spotOf(preset.model, r.name()));
        if (!groups.contains(spots.back().group)) groups << spots.back().group;
    }
    for (const QString& group : groups) {
        page.rows.push_back({-1, group, {}, {}, {}, {}});
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (spots[i].group != group) continue;
            const preset::Sends s = preset::sendsOf(records[i]);
            const QString sends = sendsText(records[i]).section(QStringLiteral(" ") + kDot, 0, 0);
            const QString channel =
                s.channel.startsWith(QLatin1String("Ch")) ? s.channel.mid(2) : s.channel;
            page.rows.push_back({int(i), group, records[i].name(), sends, channel, s.mode});
        }
    }
    const qreal tableHeight = layoutTable(page, content, true);

    // The picture between header and table, with room for label columns left and right.
    Geometry g;
    g.zone = QRectF(content.left(), content.top() + kHeader, content.width(),
                    content.height() - kHeader - tableHeight - 10);
    const qreal column = std::round(content.width() * 0.19);
    qreal width = content.width() - 2 * column;
    qreal height = width * panel::kHeight / panel::kWidth;
    if (height > g.zone.height() - 40) {
        height = g.zone.height() - 40;
        width = height * panel::kWidth / panel::kHeight;
    }
    g.scale = width / panel::kWidth;
    g.picture =
        QRectF(g.zone.center().x() - width / 2, g.zone.center().y() - height / 2, width, height);
    page.picture = g.picture;

    const panel::Picture& picture = panel::pictureOf(preset.model);
    std::vector<QRectF> controls;
    for (const panel::Part& part : picture.parts)
        if (isSolid(part.kind)) controls.push_back(g.toPage(panel::placeOf(picture, part.name)));

    // One label per part, its controls in layout order; the largest font that lets all fit.
    std::vector<Label> labels;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const QString part = spots[i].part;
        auto it = std::find_if(labels.begin(), labels.end(),
                               [&](const Label& l) { return l.part == part; });
        if (it == labels.end()) {
            Label l;
            l.part = part;
            l.control = g.toPage(panel::placeOf(picture, part));
            labels.push_back(l);
            it = labels.end() - 1;
        }
        it->lines.push_back(
            {int(i), records[i].name() + QStringLiteral(": ") + sendsText(records[i]), {}});
    }
    // Boxes as wide as a line needs up to a limit, then as narrow as the columns; then a
    // smaller font.
    std::vector<std::pair<int, qreal>> tries;
    for (int px = 7; px >= 5; --px)
        for (qreal widest : {std::max(190.0, column - 8), column - 8})
            tries.push_back({px, widest});
    for (const auto& [px, widest] : tries) {
        page.labelFont = font(px);
        const QFontMetricsF fm(page.labelFont);
        for (Label& l : labels) {
            qreal w = 0;
            for (LabelLine& line : l.lines) {
                line.shown = fm.elidedText(line.full, Qt::ElideRight, widest - 2 * kPad);
                w = std::max(w, fm.horizontalAdvance(line.shown));
            }
            l.box = QRectF(0, 0, std::ceil(w + 2 * kPad + 1),
                           std::ceil(fm.height() * qreal(l.lines.size()) + 2 * kPad));
            l.leader = false;
        }
        page.complete = place(labels, g, controls);
        if (page.complete) break;
    }
    page.labels = std::move(labels);
    layoutTable(page, content, false);
    return page;
}

void paintPage(QPainter& p, const Page& page) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(QRectF(QPointF(0, 0), page.size), Qt::white);

    // The picture.
    p.save();
    p.translate(page.picture.topLeft());
    p.scale(page.picture.width() / panel::kWidth, page.picture.height() / panel::kHeight);
    panel::paintPicture(p, panel::pictureOf(page.model));
    p.restore();

    // Leaders first, under every box.
    p.setPen(QPen(Qt::black, 0.5));
    for (const Label& l : page.labels) {
        if (!l.leader || l.box.isNull()) continue;
        p.drawLine(l.from, l.to);
        p.setBrush(Qt::black);
        p.drawEllipse(l.to, 1.1, 1.1);
    }
    const QFontMetricsF fm(page.labelFont);
    p.setFont(page.labelFont);
    for (const Label& l : page.labels) {
        if (l.box.isNull()) continue;
        p.setPen(QPen(QColor(90, 90, 90), 0.5));
        p.setBrush(Qt::white);
        p.drawRect(l.box);
        p.setPen(Qt::black);
        qreal y = l.box.top() + kPad + fm.ascent();
        for (const LabelLine& line : l.lines) {
            p.drawText(QPointF(l.box.left() + kPad, y), line.shown);
            y += fm.height();
        }
    }

    // Header rule and texts.
    p.setPen(QPen(Qt::black, 0.6));
    p.drawLine(QPointF(kMargin, kMargin + kHeader - 10),
               QPointF(page.size.width() - kMargin, kMargin + kHeader - 10));
    for (const Text& t : page.texts) {
        p.setFont(t.font);
        p.drawText(t.at, t.text);
    }
    p.restore();
}

}  // namespace tovrel::sheet

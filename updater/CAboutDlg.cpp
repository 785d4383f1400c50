// SPDX-License-Identifier: GPL-3.0-or-later
#include "updater/CAboutDlg.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "common/Version.h"

QIcon programIcon() {
    QIcon icon;
    // Each size gets a drawing of its own, so a small icon keeps its line widths in proportion
    // instead of being a shrunken large one.
    for (int size : {16, 32, 48, 64, 96}) {  // 64 and 96 for screens scaled by 2
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // Coordinates below lie on a 16 by 16 grid, and u is one grid step in pixels. At size 48 u
        // is 3, so the chip's body starts at (6, 9) and is 36 by 30 pixels.
        const qreal u = size / 16.0;
        // A chip with pins, and an arrow into it.
        p.setPen(QPen(QColor(60, 60, 60), u));
        // Four pins above and four below, at grid x 4, 6.7, 9.4 and 12.1. They end at y 3 and
        // start at y 13, the body's edges, and the body is painted over their ends.
        for (int i = 0; i < 4; ++i) {
            const qreal x = (4 + 2.7 * i) * u;
            p.drawLine(QPointF(x, 1 * u), QPointF(x, 3 * u));
            p.drawLine(QPointF(x, 13 * u), QPointF(x, 15 * u));
        }
        p.setBrush(QColor(40, 90, 160));
        p.drawRoundedRect(QRectF(2 * u, 3 * u, 12 * u, 10 * u), u, u);
        p.setPen(QPen(Qt::white, 1.6 * u));
        p.drawLine(QPointF(8 * u, 5 * u), QPointF(8 * u, 10.5 * u));
        p.drawLine(QPointF(5.5 * u, 8 * u), QPointF(8 * u, 10.5 * u));
        p.drawLine(QPointF(10.5 * u, 8 * u), QPointF(8 * u, 10.5 * u));
        icon.addPixmap(pm);
    }
    return icon;
}

QFont dialogFont() {
    QFont font;
    // Qt tries the families in this order, so the later ones count only where the earlier ones are
    // missing.
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
    font.setPointSize(9);
    return font;
}

QRect dialogUnits(int x, int y, int w, int h) {
    // A 9-point face of 12 pixels with an average width of 6: 1.5 pixels per unit both ways.
    auto px = [](int units) { return (units * 3 + 1) / 2; };
    return QRect(px(x), px(y), px(w), px(h));
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CAboutDlg"));
    setWindowTitle(QStringLiteral("关于 Skelda"));
    setFont(dialogFont());
    setFixedSize(dialogUnits(0, 0, 235, 55).size());
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("programIcon"));
    icon->setPixmap(programIcon().pixmap(32, 32));
    // Only the corner is scaled, to (17, 26). The size stays at 32 pixels to match the pixmap.
    icon->setGeometry(QRect(dialogUnits(11, 17, 0, 0).topLeft(), QSize(32, 32)));
    auto* text = new QLabel(QStringLiteral("Skelda 1.0 版"), this);
    // Eight units are 12 pixels, and the 6 added make a row 18 high. The three rows start at y 15,
    // 33 and 51, so they touch without overlapping.
    text->setGeometry(dialogUnits(40, 10, 119, 8).adjusted(0, 0, 0, 6));
    // The build's own version, from the tool set's one version number.
    auto* version =
        new QLabel(QStringLiteral("Version %1").arg(QString::fromLatin1(tovrel::kVersion)), this);
    version->setObjectName(QStringLiteral("version"));
    version->setGeometry(dialogUnits(40, 22, 119, 8).adjusted(0, 0, 0, 6));
    auto* licence = new QLabel(
        QStringLiteral("Licence: %1").arg(QString::fromLatin1(tovrel::kLicence)), this);
    licence->setObjectName(QStringLiteral("licence"));
    licence->setToolTip(QString::fromLatin1(tovrel::kLicenceText));
    licence->setGeometry(dialogUnits(40, 34, 140, 8).adjusted(0, 0, 0, 6));
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setGeometry(dialogUnits(178, 7, 50, 16));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

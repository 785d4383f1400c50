// SPDX-License-Identifier: GPL-3.0-or-later
// The about box, and the program icon it shows.
#pragma once

#include <QDialog>
#include <QFont>
#include <QIcon>

// The program's icon, drawn at run time.
QIcon programIcon();
// The updater's 9-point dialog font, with a CJK fallback where the original face is missing.
QFont dialogFont();
// Dialog units of the 9-point dialog font to pixels.
QRect dialogUnits(int x, int y, int w, int h);

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

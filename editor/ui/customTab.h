// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QTabWidget>
#include <functional>

class QPushButton;

// The editing area: one page per control group. The panel pictures call the ChangePage_* slots,
// which show a group's page and highlight that group's frame on the picture. A page's contents
// are built when it is first shown (or asked for by ensurePage), and pageBuilt then tells who
// binds its boxes.
class customTab : public QTabWidget {
    Q_OBJECT
public:
    explicit customTab(QWidget* parent = nullptr);

    // Frames of the panel pictures, in this order (22 of them):
    // Quibo  0 btnLayer_S1, 1 BtnLayer_En, 2 btnLayer_Fn, 3 BtnLayer_Pn, 4 btnLayer_Zoudai;
    // Orlek  5 btnLayer_orlek;
    // Tesmar 6 BtnLayer_En_2, 7 BtnLayer_Pn_4, 8 BtnLayer_Pn_5, 9 btnLayer_Zoudai_2, 10
    // btnLayer_Fn_4. Not owned: they belong to the panel pictures. A picture not yet built has
    // null entries; registered again once it is, its frames take the checked states the page
    // slots have given them meanwhile.
    void registerGroupButtons(const QList<QPushButton*>& buttons);
    QList<QPushButton*> groupButtons;

    // Frame `frame` of groupButtons, its panel picture built first (by needPicture) when it is
    // not yet; null when there is none.
    QPushButton* groupButton(int frame);
    // Builds and registers panel picture `picture` (0 Quibo, 1 Orlek, 2 Tesmar, 3 Zunic).
    std::function<void(int picture)> needPicture;

    // Builds the contents of page `page` unless they are built (see tovrel::buildPage) and
    // signals pageBuilt.
    void ensurePage(int page);
    bool isPageBuilt(int page) const;

    // Tesmar pads open their CC pages (10, 11) when set, their note pages (8, 9) otherwise.
    bool padCCPages = false;

    // The layer switch of the Tesmar pad pages: the pads open the given layer from now on, and
    // a pad page on show gives way to the same pads' page of that layer.
    void showPadLayer(bool cc);

    // Shows editing page `page` as its group's frame on the panel does (for a Tesmar pad page,
    // with its layer); the page number of each slot below.
    void showPage(int page);
    // The frame of the panel pictures (in groupButtons) that stands for page `page`; -1: none.
    int frameOfPage(int page) const;

signals:
    // The contents of page `page` were just built.
    void pageBuilt(int page);

public slots:
    void ChangePage_En();
    void ChangePage_Fn();
    void ChangePage_Pn();
    void ChangePage_Pn_CC();
    void ChangePage_S1();
    void ChangePage_Zoudai();
    void ChangePage_orlek();
    void ChangePage_TesmarEn();
    void ChangePage_TesmarPn1();
    void ChangePage_TesmarPn2();
    void ChangePage_TesmarTransport();
    void ChangePage_TesmarS1();
    void ChangePage_Zunic1();
    void ChangePage_Zunic2();
    void ChangePage_Zunic3();
    void ChangePage_Zunic4();
    void ChangePage_Zunic5();
    void ChangePage_Zunic6();
    void ChangePage_Zunic7();
    void ChangePage_Zunic8();
    void ChangePage_ZunicFn();
    void ChangePage_Zunic_Center();
    void ChangePage_Zunic_Transport();

private:
    // Shows `page`, checks frame `checked` (-1: none) and unchecks the other frames numbered
    // first..last-1 (the frames of one picture).
    void showGroup(int page, int checked, int first, int last);

    QList<bool> frameChecked_;  // as the slots last set each frame, built or not
    QList<bool> built_;
};

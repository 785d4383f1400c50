// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/customTab.h"

#include <QPushButton>
#include <QTabBar>

#include "editor/ui/Pages.h"

namespace {
// Frame ranges of the four pictures in groupButtons.
constexpr int kQuibo = 0, kOrlek = 5, kTesmar = 6, kZunic = 11, kEnd = 22;
constexpr int kZunicStrip1 = 13;

// The tab bar lies above the visible area of the window; this keeps it as small as it gets.
const char* const kTabStyle =
    "QTabBar::tab{background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 0, stop: 0 , stop: 0 , "
    "stop: 0 , stop: 0 );border: 0px;border-bottom-color: #C2C7CB;border-top-left-radius: 0px;"
    "border-top-right-radius: 0px;min-width: 0ex;padding: 0px;}";
}  // namespace

customTab::customTab(QWidget* parent) : QTabWidget(parent) {
    // The form's own face keeps the empty tabs within the 16 pixels above the window's edge.
    setFont(tovrel::formFont());
    setStyleSheet(kTabStyle);
    // Whichever way a page comes into view, it is built first.
    connect(this, &QTabWidget::currentChanged, this, &customTab::ensurePage);
}

void customTab::registerGroupButtons(const QList<QPushButton*>& buttons) {
    while (frameChecked_.size() < buttons.size()) frameChecked_.append(false);
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons[i] && buttons[i] != groupButtons.value(i))
            buttons[i]->setChecked(frameChecked_[i]);
    groupButtons = buttons;
}

QPushButton* customTab::groupButton(int frame) {
    if (frame < 0 || frame >= kEnd) return nullptr;
    if (!groupButtons.value(frame) && needPicture)
        needPicture(frame < kOrlek ? 0 : frame < kTesmar ? 1 : frame < kZunic ? 2 : 3);
    return groupButtons.value(frame);
}

void customTab::ensurePage(int page) {
    if (page < 0 || page >= count()) return;
    while (built_.size() < count()) built_.append(false);
    if (built_[page]) return;
    built_[page] = true;
    if (tovrel::buildPage(this, page)) emit pageBuilt(page);
}

bool customTab::isPageBuilt(int page) const {
    return built_.value(page, false);
}

void customTab::showGroup(int page, int checked, int first, int last) {
    ensurePage(page);
    setCurrentIndex(page);
    while (frameChecked_.size() < last) frameChecked_.append(false);
    for (int i = first; i < last; ++i) {
        frameChecked_[i] = i == checked;
        if (i < groupButtons.size() && groupButtons[i]) groupButtons[i]->setChecked(i == checked);
    }
}

void customTab::showPadLayer(bool cc) {
    padCCPages = cc;
    const int page = currentIndex();
    if (page == 8 || page == 10) ChangePage_TesmarPn1();
    if (page == 9 || page == 11) ChangePage_TesmarPn2();
}

namespace {
// Each page: the slot that shows it and the frame that stands for it (the Orlek's frame is
// never checked, but it is where its controls are).
struct PageSlot {
    void (customTab::*slot)();
    int frame;
};
const PageSlot kPageSlots[] = {
    {&customTab::ChangePage_En, 1},
    {&customTab::ChangePage_Fn, 2},
    {&customTab::ChangePage_orlek, 5},
    {&customTab::ChangePage_Pn, 3},
    {&customTab::ChangePage_Zoudai, 4},
    {&customTab::ChangePage_S1, 0},
    {&customTab::ChangePage_Pn_CC, 3},
    {&customTab::ChangePage_TesmarEn, 6},
    {&customTab::ChangePage_TesmarPn1, 7},
    {&customTab::ChangePage_TesmarPn2, 8},
    {&customTab::ChangePage_TesmarPn1, 7},
    {&customTab::ChangePage_TesmarPn2, 8},
    {&customTab::ChangePage_TesmarTransport, 9},
    {&customTab::ChangePage_TesmarS1, 10},
    {&customTab::ChangePage_Zunic1, 13},
    {&customTab::ChangePage_Zunic2, 14},
    {&customTab::ChangePage_Zunic3, 15},
    {&customTab::ChangePage_Zunic4, 16},
    {&customTab::ChangePage_Zunic5, 17},
    {&customTab::ChangePage_Zunic6, 18},
    {&customTab::ChangePage_Zunic7, 19},
    {&customTab::ChangePage_Zunic8, 20},
    {&customTab::ChangePage_ZunicFn, 21},
    {&customTab::ChangePage_Zunic_Center, 11},
    {&customTab::ChangePage_Zunic_Transport, 12},
};
constexpr int kPageCount = int(sizeof kPageSlots / sizeof kPageSlots[0]);
}  // namespace

void customTab::showPage(int page) {
    if (page < 0 || page >= kPageCount) return;
    if (page >= 8 && page <= 11) padCCPages = page >= 10;
    (this->*kPageSlots[page].slot)();
}

int customTab::frameOfPage(int page) const {
    return page < 0 || page >= kPageCount ? -1 : kPageSlots[page].frame;
}

// Page shown, frame checked (-1: none), and the frames of the picture it clears.
// clang-format off
void customTab::ChangePage_En() { showGroup(0, 1, kQuibo, kOrlek); }
void customTab::ChangePage_Fn() { showGroup(1, 2, kQuibo, kOrlek); }
void customTab::ChangePage_Pn() { showGroup(3, 3, kQuibo, kOrlek); }
void customTab::ChangePage_Pn_CC() { showGroup(6, 3, kQuibo, kOrlek); }
void customTab::ChangePage_S1() { showGroup(5, 0, kQuibo, kOrlek); }
void customTab::ChangePage_Zoudai() { showGroup(4, 4, kQuibo, kOrlek); }
// The Orlek picture never shows a highlighted frame; the Quibo frames are cleared with it.
void customTab::ChangePage_orlek() { showGroup(2, -1, kQuibo, kTesmar); }
void customTab::ChangePage_TesmarEn() { showGroup(7, 6, kTesmar, kZunic); }
void customTab::ChangePage_TesmarPn1() { showGroup(padCCPages ? 10 : 8, 7, kTesmar, kZunic); }
void customTab::ChangePage_TesmarPn2() { showGroup(padCCPages ? 11 : 9, 8, kTesmar, kZunic); }
void customTab::ChangePage_TesmarTransport() { showGroup(12, 9, kTesmar, kZunic); }
void customTab::ChangePage_TesmarS1() { showGroup(13, 10, kTesmar, kZunic); }
void customTab::ChangePage_Zunic1() { showGroup(14, kZunicStrip1, kZunic, kEnd); }
void customTab::ChangePage_Zunic2() { showGroup(15, kZunicStrip1 + 1, kZunic, kEnd); }
void customTab::ChangePage_Zunic3() { showGroup(16, kZunicStrip1 + 2, kZunic, kEnd); }
void customTab::ChangePage_Zunic4() { showGroup(17, kZunicStrip1 + 3, kZunic, kEnd); }
void customTab::ChangePage_Zunic5() { showGroup(18, kZunicStrip1 + 4, kZunic, kEnd); }
void customTab::ChangePage_Zunic6() { showGroup(19, kZunicStrip1 + 5, kZunic, kEnd); }
void customTab::ChangePage_Zunic7() { showGroup(20, kZunicStrip1 + 6, kZunic, kEnd); }
void customTab::ChangePage_Zunic8() { showGroup(21, kZunicStrip1 + 7, kZunic, kEnd); }
void customTab::ChangePage_ZunicFn() { showGroup(22, 21, kZunic, kEnd); }
void customTab::ChangePage_Zunic_Center() { showGroup(23, 11, kZunic, kEnd); }
void customTab::ChangePage_Zunic_Transport() { showGroup(24, 12, kZunic, kEnd); }
// clang-format on

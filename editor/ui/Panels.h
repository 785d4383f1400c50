// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <functional>

#include "core/models/Model.h"

class QPushButton;
class QStackedWidget;
class customTab;

// The main window builds its form and makes its connections with these, in this order:
//   tovrel::buildPages(tabWidget);
//   tovrel::buildPanels(stackedWidget);
//   ... fill PadBankBox, bind the rows, SelActiveBank_Pn(0) ...
//   tabWidget->padCCPages = true;
//   tovrel::bindPanels(stackedWidget, tabWidget, [this](int bank) { SelActiveBank_Pn(bank); });
//   tovrel::registerGroupButtons(stackedWidget, tabWidget);
//   tabWidget->ChangePage_En();
//   stackedWidget->setCurrentIndex(tovrel::QuiboPanel);
// and the model choice calls showModel (confirmed) or shows QuiboPanel alone (cancelled).
namespace tovrel {

// Stack order of the panel pictures.
enum PanelIndex { QuiboPanel = 0, OrlekPanel = 1, TesmarPanel = 2, ZunicPanel = 3 };

// The panel picture of `model`.
PanelIndex panelOf(Model model);

// Builds the four panel pictures (Quibo, Orlek, Tesmar, Zunic, in stack order) into `stack`:
// backgrounds, group frames, dials, sliders, pads, keys, transport buttons, PadBankBox (empty),
// strip numbers and labels, logo areas. Makes no connection.
void buildPanels(QStackedWidget* stack);

// Binds every dial and slider (press) and every button (click) of the pictures to the page slot
// of its group. PadBankBox's index change goes to ChangePage_Pn first, then to `selectBank`
// (the editor's SelActiveBank_Pn) when one is given. Keys, the Orlek knob, the Orlek modulation
// slider and its frame stay unbound.
void bindPanels(QStackedWidget* stack, customTab* tab,
                const std::function<void(int)>& selectBank = {});

// The 22 group frames in the order customTab::groupButtons keeps them.
QList<QPushButton*> groupButtons(QStackedWidget* stack);

// registerGroupButtons(groupButtons(stack)) on `tab`.
void registerGroupButtons(QStackedWidget* stack, customTab* tab);

// Shows the picture of `panel` and runs its first page slot (Quibo: encoders, Orlek: its page,
// Tesmar: encoders, Zunic: strip 1).
void showModel(QStackedWidget* stack, customTab* tab, PanelIndex panel);

}  // namespace tovrel

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <functional>

#include "core/models/Model.h"

class QPushButton;
class QStackedWidget;
class customTab;

// The main window lays out its form with these:
//   tovrel::addPages(tabWidget);      (Pages.h; each page built by tabWidget->ensurePage)
//   tovrel::addPanels(stackedWidget);
// and builds a picture when it is first shown, then binds it and registers its frames:
//   tovrel::buildPanel(stackedWidget, panel);
//   tovrel::bindPanel(stackedWidget, panel, tabWidget, [this](int bank) { SelActiveBank_Pn(bank);
//   }); tovrel::registerGroupButtons(stackedWidget, tabWidget);
// The model choice calls showModel (confirmed) or shows QuiboPanel alone (cancelled).
namespace tovrel {

// Stack order of the panel pictures.
enum PanelIndex { QuiboPanel = 0, OrlekPanel = 1, TesmarPanel = 2, ZunicPanel = 3 };

// The panel picture of `model`.
PanelIndex panelOf(Model model);

// The four pictures (Quibo, Orlek, Tesmar, Zunic, in stack order) as empty pages under their
// object names, with the one style sheet of the pictures set on `stack`.
void addPanels(QStackedWidget* stack);

// Builds picture `panel` into its empty page: background, group frames, dials, sliders, pads,
// keys, transport buttons, PadBankBox (empty), strip numbers and labels, logo area. Makes no
// connection. False when it was built already.
bool buildPanel(QStackedWidget* stack, int panel);
bool isPanelBuilt(QStackedWidget* stack, int panel);

// addPanels, then every picture built at once.
void buildPanels(QStackedWidget* stack);

// Binds every dial and slider (press) and every button (click) of picture `panel`, once built,
// to the page slot of its group. PadBankBox's index change goes to ChangePage_Pn first, then to
// `selectBank` (the editor's SelActiveBank_Pn) when one is given. Keys, the Orlek knob, the
// Orlek modulation slider and its frame stay unbound.
void bindPanel(QStackedWidget* stack, int panel, customTab* tab,
               const std::function<void(int)>& selectBank = {});
// bindPanel for every picture built.
void bindPanels(QStackedWidget* stack, customTab* tab,
                const std::function<void(int)>& selectBank = {});

// The 22 group frames in the order customTab::groupButtons keeps them (null for a picture not
// built).
QList<QPushButton*> groupButtons(QStackedWidget* stack);

// registerGroupButtons(groupButtons(stack)) on `tab`.
void registerGroupButtons(QStackedWidget* stack, customTab* tab);

// Shows the picture of `panel` and runs its first page slot (Quibo: encoders, Orlek: its page,
// Tesmar: encoders, Zunic: strip 1).
void showModel(QStackedWidget* stack, customTab* tab, PanelIndex panel);

}  // namespace tovrel

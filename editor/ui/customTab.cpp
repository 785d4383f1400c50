#include "customTab.h"

#include <QTabBar>

customTab::customTab(QWidget* parent) : QTabWidget(parent) {
    tabBar()->hide();
}

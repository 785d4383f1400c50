// The editing area: a tab widget whose pages are switched by the editor, never by a tab.
#pragma once

#include <QTabWidget>

class customTab : public QTabWidget {
    Q_OBJECT

public:
    explicit customTab(QWidget* parent);
};

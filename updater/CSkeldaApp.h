// SPDX-License-Identifier: GPL-3.0-or-later
// The updater's application object: opens the main dialog on the real MIDI ports and ends the
// program when it closes.
#pragma once

#include <QApplication>

class CSkeldaApp : public QApplication {
    Q_OBJECT
public:
    CSkeldaApp(int& argc, char** argv);
    // Runs the dialog modally; returns the program's exit status.
    int InitInstance();
};

// SPDX-License-Identifier: GPL-3.0-or-later
// What a desktop user expects of an installed program: data files found where they were
// installed, file dialogs that start where the user last was, windows where they were left,
// and a clean close when the session ends the program.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QSettings;
class QWidget;

namespace tovrel {

// A data file of the tool set (the panel logo): `name` when it lies in the working folder, as
// the programs always read it; otherwise its path in the installed data folder
// (share/tovrel beside the program's bin folder); empty when neither has it.
QString dataFile(const QString& name);
// The same, with the program's folder given (tests).
QString dataFile(const QString& name, const QString& programFolder);

// The settings of the tool set's programs (one file per user; each program its own group).
QSettings* userSettings();

// The folder a file dialog of `program` starts in: the folder of the last file the user chose
// in one of its dialogs, or the documents folder (the home folder where there is none) the
// first time.
QString dialogFolder(const QString& program);
// Remembers the folder of `chosenFile` for the next dialog of `program`; an empty name
// (a cancelled dialog) changes nothing.
void rememberDialogFolder(const QString& program, const QString& chosenFile);

// Puts `window` where the user left it the last time (nothing the first time, or when the
// place is on no screen any more), and remembers its place again.
void restoreWindowPlace(QWidget& window, const QString& program);
void saveWindowPlace(const QWidget& window, const QString& program);

// The MIDI trace file the user asked for: `--trace FILE` or `--trace=FILE` among the program's
// `arguments` (the last one given), else `environment` (the value of TOVREL_TRACE, for a program
// started from the desktop's menu); empty when neither names one. `missing` is set when a
// `--trace` came without a file.
QString traceFileAsked(const QStringList& arguments, const QString& environment,
                       bool* missing = nullptr);
// Opens the MIDI trace the user asked for (the application's arguments, TOVREL_TRACE), with
// `program` naming its lines. A file that cannot be written is shown in a message box, and the
// program goes on without a trace. Returns the file when a trace is open, else empty.
QString openTraceAsked(const char* program);

// Runs `then` once, from the event loop, after `window` has first been painted: for work the
// window need not wait for.
void afterFirstPaint(QWidget& window, std::function<void()> then);

// SIGTERM and SIGHUP (the session ending, a `kill`) close every window the usual way, so that
// the program's MIDI ports close before it ends; a second signal ends it at once. Needs the
// application object.
void closeWindowsOnTerminate();
// True once such a signal has closed the windows (the program then skips its event loop).
bool terminateRequested();

}  // namespace tovrel

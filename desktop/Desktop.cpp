// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/Desktop.h"

#include <signal.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include "common/StopSignals.h"
#include "midi/Trace.h"

namespace tovrel {

QString dataFile(const QString& name, const QString& programFolder) {
    if (QFileInfo::exists(name)) return name;
    // The data folder is given relative to the program's folder, so the installed tree can be
    // moved as a whole. cleanPath then removes any ".." steps from the result.
    const QString installed =
        QDir(programFolder).filePath(QStringLiteral(TOVREL_BIN_TO_DATA "/") + name);
    if (QFileInfo::exists(installed)) return QDir::cleanPath(installed);
    return {};
}

QString dataFile(const QString& name) {
    return dataFile(name, QCoreApplication::applicationDirPath());
}

// Created at the first call and shared by the later ones. It is a child of the application object,
// which deletes it, so it must be used only while that object exists.
QSettings* userSettings() {
    // Named here, not through the application object: the updater's application carries the
    // framework key it always had.
    static QSettings* settings =
        new QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tovrel"),
                      QStringLiteral("tovrel"), qApp);
    return settings;
}

QString dialogFolder(const QString& program) {
    const QString last =
        userSettings()->value(program + QStringLiteral("/dialogFolder")).toString();
    // The remembered folder may have been deleted or unmounted since, so it is checked each time
    // before it is offered.
    if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
    return QDir::homePath();
}

void rememberDialogFolder(const QString& program, const QString& chosenFile) {
    if (chosenFile.isEmpty()) return;
    userSettings()->setValue(program + QStringLiteral("/dialogFolder"),
                             QFileInfo(chosenFile).absolutePath());
    // Writes the change out now instead of leaving it to the event loop, so it is kept even if the
    // program ends abruptly.
    userSettings()->sync();
}

void restoreWindowPlace(QWidget& window, const QString& program) {
    const QByteArray place =
        userSettings()->value(program + QStringLiteral("/window")).toByteArray();
    if (!place.isEmpty()) window.restoreGeometry(place);  // keeps it on a screen
}

void saveWindowPlace(const QWidget& window, const QString& program) {
    userSettings()->setValue(program + QStringLiteral("/window"), window.saveGeometry());
    userSettings()->sync();
}

namespace {
// Set in the notifier's slot, which runs in the event loop and not in a signal handler, so a plain
// bool is enough.
bool gTerminate = false;
}  // namespace

namespace {
// Waits for the first paint of the widget it watches, then hands `then` to the event loop.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget& window, std::function<void()> then)
        : QObject(&window), then_(std::move(then)) {
        window.installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, watched, std::move(then_));
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> then_;
};
}  // namespace

void afterFirstPaint(QWidget& window, std::function<void()> then) {
    new FirstPaint(window, std::move(then));
}

// Windows cannot be closed from within a signal handler, so the signals arrive as data on a
// descriptor that the event loop watches. The static notifier makes a second call do nothing.
void closeWindowsOnTerminate() {
    static QSocketNotifier* notifier = nullptr;
    if (notifier) return;
    const int fd = routeStopSignals({SIGTERM, SIGHUP}, true);
    if (fd < 0) return;
    notifier = new QSocketNotifier(fd, QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [fd] {
        if (!nextStopSignal(fd)) return;
        // One signal is enough to start closing. The flag is set before the windows close, so code
        // that runs during the closing already sees it.
        notifier->setEnabled(false);
        gTerminate = true;
        QApplication::closeAllWindows();
    });
}

QString traceFileAsked(const QStringList& arguments, const QString& environment, bool* missing) {
    const QString option = QStringLiteral("--trace");
    QString file;
    bool given = false, none = false;
    // Starts at 1 to skip the program's name. Each --trace overwrites what an earlier one set, so
    // "--trace a --trace=b" gives b, and a valid last one clears an earlier missing file.
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == option) {
            given = true;
            none = i + 1 >= arguments.size();
            // The next argument is taken as the file whatever it looks like, and ++i keeps it from
            // being read as an option itself.
            file = none ? QString() : arguments[++i];
            none = none || file.isEmpty();
        } else if (arguments[i].startsWith(option + '=')) {
            given = true;
            file = arguments[i].mid(option.size() + 1);
            none = file.isEmpty();
        }
    }
    if (missing) *missing = given && none;
    // An option without a file gives an empty name and does not fall back to the environment.
    return given ? file : environment;
}

QString openTraceAsked(const char* program) {
    bool missing = false;
    const QString file = traceFileAsked(QCoreApplication::arguments(),
                                        QString::fromLocal8Bit(qgetenv("TOVREL_TRACE")), &missing);
    QString problem;
    if (missing) {
        problem = QCoreApplication::translate("Desktop", "--trace needs a file");
    } else if (!file.isEmpty()) {
        // An empty answer from open() means success; otherwise it holds the reason that goes into
        // the message.
        const std::string why =
            midi::processTrace().open(file.toLocal8Bit().toStdString(), program);
        // Absolute, for the updater started from another working folder.
        if (why.empty()) return QFileInfo(file).absoluteFilePath();
        problem = QCoreApplication::translate("Desktop", "cannot write the trace to %1: %2")
                      .arg(file, QString::fromLocal8Bit(why.c_str()));
    }
    if (!problem.isEmpty()) QMessageBox::warning(nullptr, QString::fromLatin1(program), problem);
    return {};
}

bool terminateRequested() {
    return gTerminate;
}

}  // namespace tovrel

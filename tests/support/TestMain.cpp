// SPDX-License-Identifier: GPL-3.0-or-later
// The main of the GoogleTest suites whose code needs a Qt application: the rows are QObjects,
// some tests bind real combo boxes, and the window's commands run an event loop while they wait.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

int main(int argc, char** argv) {
    // The remembered dialog folders and window places, and the data folder (the preset library
    // the commands record in), of this run only.
    QTemporaryDir settings;
    qputenv("XDG_DATA_HOME", (settings.path() + QStringLiteral("/data")).toUtf8());
    QApplication app(argc, argv);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

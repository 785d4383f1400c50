// SPDX-License-Identifier: GPL-3.0-or-later
// The main of the GoogleTest suites whose code needs a Qt core application (plugins such as
// the SQL drivers, the user's folders) but no window library. The settings and the user's data
// folder are this run's own, so nothing a test records reaches the user's library.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    QCoreApplication app(argc, argv);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

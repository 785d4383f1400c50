// SPDX-License-Identifier: GPL-3.0-or-later
// Temporary files of a test program: all in one private folder that QTemporaryDir makes at the
// first use and removes when the program ends.
#pragma once

#include <QTemporaryDir>
#include <string>

namespace tovrel::testsupport {

// A path named `name` in the program's temporary folder (the file itself is not made).
inline std::string tempPath(const std::string& name) {
    static QTemporaryDir dir;
    return dir.path().toStdString() + "/" + name;
}

}  // namespace tovrel::testsupport

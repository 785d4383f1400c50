// SPDX-License-Identifier: GPL-3.0-or-later
// `--version` for every program: checked before anything else starts (no display, no MIDI).
#pragma once

#include <cstdio>
#include <cstring>

#include "common/Version.h"

namespace tovrel {

// Prints "PROGRAM VERSION" and the licence to standard output (what `--version` answers).
inline void printVersion(const char* program) {
    std::printf("%s %s\n%s\n", program, kVersion, kLicenceText);
}

// True when `--version` is among the arguments; prints the version. For the programs that read
// no other option before they start their application.
inline bool printVersionIfAsked(int argc, char** argv, const char* program) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            printVersion(program);
            return true;
        }
    }
    return false;
}

}  // namespace tovrel

// `--version` for every program: checked before anything else starts (no display, no MIDI).
#pragma once

#include <cstdio>
#include <cstring>

#include "Version.h"

namespace tovrel {

// True when `--version` is among the arguments; prints "PROGRAM VERSION" to standard output.
inline bool printVersionIfAsked(int argc, char** argv, const char* program) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", program, kVersion);
            return true;
        }
    }
    return false;
}

}  // namespace tovrel

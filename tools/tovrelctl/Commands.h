// SPDX-License-Identifier: GPL-3.0-or-later
// tovrelctl's commands: one table (name, FILE arguments, handler, help) from which the help,
// the parsing and the dispatch come. The handlers live in files by subject: PortCommands.cpp
// (ports, detect, doctor), PresetCommands.cpp (backup, restore, show, export, import, diff),
// FlashCommand.cpp (flash), LibraryCommands.cpp (library and its subcommands).
#pragma once

#include <cstddef>
#include <string>

#include "tools/tovrelctl/Cli.h"

namespace tovrel::ctl {

struct Command {
    const char* name;
    std::size_t leastArgs, mostArgs;  // FILE arguments
    int (*run)(const Options& o);     // returns the exit status
    const char* help;
};

// The command named `name`, or nullptr.
const Command* findCommand(const std::string& name);
// Whether `name` may stand where the command goes: a command, or nothing (the general help).
bool knownCommand(const std::string& name);
// The help of `command`; the general help for "".
const char* helpOf(const std::string& command);
// The options every command takes, printed after a help that mentions options.
extern const char* const kOptions;

int ports(const Options& o);
int detectCommand(const Options& o);  // detect, or detect --all
int doctor(const Options& o);
int backup(const Options& o);
int restore(const Options& o);
int show(const Options& o);
int exportJson(const Options& o);
int importJson(const Options& o);
int diff(const Options& o);
int flashImage(const Options& o);
int libraryCommand(const Options& o);  // library list, show, history, add, ...

}  // namespace tovrel::ctl

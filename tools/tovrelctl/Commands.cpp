// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/tovrelctl/Commands.h"

namespace tovrel::ctl {

const char* const kOptions =
    "Options:\n"
    "  --model M            quibo, orlek, tesmar or zunic (files carry no model;\n"
    "                       default quibo); with a controller, the model it must be\n"
    "  --preset N           one preset, numbered as the editor's lists number them\n"
    "  --port NAME          talk to the input and the output whose names contain\n"
    "                       NAME instead of looking for the controller on every port\n"
    "  --port-in N --port-out N\n"
    "                       the same with the ports' numbers (from `ports`)\n"
    "  --trace FILE         append every MIDI message and every step of the exchange\n"
    "                       to FILE, one JSON object per line (for a bug report)\n"
    "  --library FILE       the preset library to use instead of the one the tools\n"
    "                       share (~/.local/share/Tovrel/library.sqlite)\n"
    "  --no-library         record nothing in the preset library\n"
    "  --help               this text\n"
    "  --version            print the version and exit\n";

namespace {

const char* const kGeneralHelp =
    "Usage: tovrelctl COMMAND [ARGS] [OPTIONS]\n"
    "Talks to a Tovrel controller over MIDI and reads its backup files.\n"
    "Commands:\n"
    "  ports                    list the MIDI input and output ports\n"
    "  detect                   find the controller and print its model\n"
    "  detect --all             list every controller on the ports\n"
    "  backup FILE              save every preset of the controller to FILE\n"
    "  restore FILE             write the presets of a backup file into the controller\n"
    "  show [FILE]              print presets of the controller or of a backup file\n"
    "  export --json [FILE]     print a preset as JSON\n"
    "  import --json JSON       write a JSON preset into the controller\n"
    "  diff A B                 list the controls in which two presets differ\n"
    "  flash IMAGE              write a firmware image into the controller\n"
    "  doctor [--image IMAGE]   check everything between here and the controller,\n"
    "                           for a bug report\n"
    "  library SUBCOMMAND       the preset library: every preset the tools have read\n"
    "                           or written, with its history (see library --help)\n"
    "`tovrelctl COMMAND --help` tells more.\n"
    "Exit status: 0 ok, 1 presets differ (diff), 2 usage, 3 no device,\n"
    "4 no answer, 5 bad file, 6 transfer failed, 130 interrupted (Ctrl-C or SIGTERM\n"
    "stop the exchange at its next step and close the ports)\n";

// One row per command: its name, how many FILE arguments it takes (least, most), what runs it,
// and its help. Help, parsing and dispatch all read this table.
const Command kCommands[] = {
    {"ports", 0, 0, &ports,
     "Usage: tovrelctl ports\nNames the MIDI system in use (ALSA or JACK) and lists its input and\n"
     "output ports by number.\n"},
    {"detect", 0, 0, &detectCommand,
     "Usage: tovrelctl detect [--all] [--model M] [--port NAME | --port-in N --port-out N]\n"
     "Finds the controller as the editor does and prints its model.\n"
     "  --all                asks every output with each form of the identify request\n"
     "                       (only M's with --model) and lists every controller that\n"
     "                       answers, one a line: model, input port, output port.\n"
     "                       Exit status 0 when at least one answered.\n"},
    {"backup", 1, 1, &backup,
     "Usage: tovrelctl backup FILE [--model M] [--port NAME | --port-in N --port-out N]\n"
     "Reads every stored preset and writes them to FILE in the editor's backup\n"
     "layout (300 bytes and one 00 byte per preset). FILE is replaced only once the\n"
     "new one is complete.\n"},
    {"restore", 1, 1, &restore,
     "Usage: tovrelctl restore FILE [--preset N] [--model M]\n"
     "                         [--port NAME | --port-in N --port-out N]\n"
     "Writes preset N of the backup FILE (every preset without --preset) into the\n"
     "same preset of the controller, then reads each back to check it arrived.\n"},
    {"show", 0, 1, &show,
     "Usage: tovrelctl show [FILE] [--preset N] [--model M]\n"
     "                      [--port NAME | --port-in N --port-out N]\n"
     "Prints presets as a table of controls and what each sends: those of the backup\n"
     "FILE (read as model M, default quibo), or without FILE those stored in the\n"
     "controller. --preset N prints only preset N.\n"
     "The same on paper, with the controller's panel picture (a page per preset):\n"
     "  TovrelMiniEditor --sheet OUT.pdf --model M FILE   (or OUT.svg, OUT.png)\n"},
    {"export", 0, 1, &exportJson,
     "Usage: tovrelctl export --json [FILE] [--preset N] [--model M]\n"
     "                        [--port NAME | --port-in N --port-out N]\n"
     "Prints one preset as JSON: preset N (default the first) of the backup FILE, or\n"
     "without FILE of the controller. Edit it and give it to `import`.\n"},
    {"import", 1, 1, &importJson,
     "Usage: tovrelctl import --json JSON [--preset N]\n"
     "                        [--port NAME | --port-in N --port-out N]\n"
     "Writes the preset in the file JSON into preset N of the controller (default\n"
     "the preset the file names). Controls the file leaves out keep what the\n"
     "controller holds. Unknown controls, values out of range and settings the\n"
     "controller cannot store are refused by name and nothing is sent.\n"},
    {"diff", 2, 2, &diff,
     "Usage: tovrelctl diff A B [--preset N] [--model M]\n"
     "A and B are backup files or JSON presets. Prints, preset by preset, each\n"
     "control whose message differs. Exit status 0 when none differ, 1 when some do.\n"},
    {"flash", 1, 1, &flashImage,
     "Usage: tovrelctl flash IMAGE [--no-backup] [--port NAME | --port-in N --port-out N]\n"
     "Writes the firmware image file IMAGE into the controller with the updater's\n"
     "protocol. Progress goes to standard error. First, when the controller answers\n"
     "as the editor finds it, every preset is backed up to a dated file in the\n"
     "program's data folder; a failed backup stops the flash (unless you answer yes\n"
     "at the terminal).\n"
     "  --no-backup          flash without backing up the presets first\n"},
    {"doctor", 0, 0, &doctor,
     "Usage: tovrelctl doctor [--model M] [--image IMAGE]\n"
     "Prints a report to paste into a bug report: the version, the MIDI system, the\n"
     "ports, which ports answer the identify request and as which model (every\n"
     "output asked, as detect --all), the round trip of 20 identify exchanges with\n"
     "the first controller found (of model M with --model), and the problems found\n"
     "with what to do about each. It sends only identify and discovery requests and\n"
     "changes nothing on the controller.\n"
     "  --image IMAGE        also check the firmware image file IMAGE, and ask the\n"
     "                       ports where no controller runs its firmware whether a\n"
     "                       loader answers for the image's device header\n"
     "Exit status: 0 when a controller (of model M) answered all 20 exchanges in time\n"
     "and IMAGE, when given, is valid; otherwise that of the first problem found:\n"
     "3 no MIDI system, no ports or no such controller, 4 no answer or exchanges\n"
     "unanswered, 5 the image is not valid, 130 interrupted.\n"},
    {"library", 1, 100001, &libraryCommand,
     "Usage: tovrelctl library SUBCOMMAND [ARGS] [--library FILE] [--json]\n"
     "The preset library keeps every preset that backup, restore, export, import,\n"
     "flash (its backup first) and the editor read or wrote, each with its history:\n"
     "what it held, when, and where it came from or went. The same contents are\n"
     "kept once. ID@VERSION names one version of a preset (its last without @).\n"
     "  list [--model M] [--search TEXT] [--tag T] [--trash]\n"
     "                       the presets, last changed first (--trash: those in the\n"
     "                       trash); TEXT is looked for in names, tags and notes\n"
     "  show ID[@VERSION]    a preset's name, tags, notes, its controls and the\n"
     "                       controllers' presets that held it when last seen\n"
     "  history ID           every version of a preset: when, from or to where\n"
     "  add FILE...          takes in backup files and JSON presets, and the .bin and\n"
     "                       .json files of folders (--model M for backup files\n"
     "                       whose records do not tell); says which were new\n"
     "  send ID[@VERSION] --preset N\n"
     "                       writes a preset into preset N of the controller and\n"
     "                       reads it back to check it arrived\n"
     "  export ID[@VERSION]... FILE\n"
     "                       writes presets of one model to a backup file (a bank,\n"
     "                       in the given order), or one preset to FILE.json\n"
     "  diff ID[@VERSION] ID[@VERSION]\n"
     "                       the controls in which two versions differ (exit 1)\n"
     "  repair               moves a damaged library aside under a dated name and\n"
     "                       makes a new one of what can still be read\n"
     "  --json               list, show and history as JSON, for scripts\n"
     "Exit status: 0 done, 1 differ (diff), 2 usage or no such preset, 5 the library\n"
     "or a file cannot be used; send as restore.\n"},
};

}  // namespace

const Command* findCommand(const std::string& name) {
    for (const Command& command : kCommands)
        if (name == command.name) return &command;
    return nullptr;
}

bool knownCommand(const std::string& name) {
    return name.empty() || findCommand(name);
}

const char* helpOf(const std::string& command) {
    const Command* found = findCommand(command);
    return found ? found->help : kGeneralHelp;
}

}  // namespace tovrel::ctl

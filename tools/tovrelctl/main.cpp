// SPDX-License-Identifier: GPL-3.0-or-later
// tovrelctl: the main jobs of the editor and the updater from a terminal. Every exchange with
// the controller goes through the core's link, transfer services and Upgrader; this file reads
// the command line and runs the command it names (Commands.h).
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/CommandLine.h"
#include "common/VersionOption.h"
#include "core/messages/MessageMeaning.h"
#include "midi/Trace.h"
#include "tools/tovrelctl/Cli.h"
#include "tools/tovrelctl/Commands.h"

using namespace tovrel;
using namespace tovrel::ctl;

namespace {

// The list of options follows when no command is known or when the command's own help mentions an
// option; other commands get their help alone.
int usage(const std::string& command, const std::string& problem) {
    const std::string help = helpOf(command);
    std::fprintf(stderr, "tovrelctl: %s\n%s", problem.c_str(), help.c_str());
    if (command.empty() || help.find("--") != std::string::npos) std::fputs(kOptions, stderr);
    return Usage;
}

// Accepts a whole decimal number from lo to hi and leaves out unchanged otherwise. "12x" fails
// because end stops at the x, and an empty text is refused although strtol gives 0 for it. A
// number too big for long comes back as the largest long and fails the range test.
bool number(const std::string& v, int lo, int hi, int& out) {
    char* end = nullptr;
    const long n = std::strtol(v.c_str(), &end, 10);
    if (v.empty() || *end || n < lo || n > hi) return false;
    out = int(n);
    return true;
}

// The options. Every command takes every option and reads those it needs; the first argument
// that is no option names the command, the others are its FILE arguments.
const QCommandLineOption kHelpOption{{QStringLiteral("h"), QStringLiteral("help")}};
const QCommandLineOption kVersionOption{QStringLiteral("version")};
const QCommandLineOption kJsonOption{QStringLiteral("json")};
const QCommandLineOption kNoBackupOption{QStringLiteral("no-backup")};
const QCommandLineOption kModelOption{QStringLiteral("model"), QString(), QStringLiteral("M")};
const QCommandLineOption kPresetOption{QStringLiteral("preset"), QString(), QStringLiteral("N")};
const QCommandLineOption kPortInOption{QStringLiteral("port-in"), QString(), QStringLiteral("N")};
const QCommandLineOption kPortOutOption{QStringLiteral("port-out"), QString(), QStringLiteral("N")};
const QCommandLineOption kPortOption{QStringLiteral("port"), QString(), QStringLiteral("NAME")};
const QCommandLineOption kTraceOption{QStringLiteral("trace"), QString(), QStringLiteral("FILE")};
const QCommandLineOption kAllOption{QStringLiteral("all")};
const QCommandLineOption kImageOption{QStringLiteral("image"), QString(), QStringLiteral("IMAGE")};
const QCommandLineOption kLibraryOption{QStringLiteral("library"), QString(),
                                        QStringLiteral("FILE")};
const QCommandLineOption kNoLibraryOption{QStringLiteral("no-library")};
const QCommandLineOption kSearchOption{QStringLiteral("search"), QString(), QStringLiteral("TEXT")};
const QCommandLineOption kTagOption{QStringLiteral("tag"), QString(), QStringLiteral("T")};
const QCommandLineOption kTrashOption{QStringLiteral("trash")};

// The numbers the options take: {option, least, most, where it goes}.
struct NumberOption {
    // Refers to one of the option objects above, which must live as long as the table.
    const QCommandLineOption& option;
    int least, most;
    int Options::*target;
};
// Presets count from 1 and ports from 0. No least value is below 0, which leaves negative numbers
// free to mean "not given" in Options.
const NumberOption kNumberOptions[] = {
    {kPresetOption, 1, 1000, &Options::preset},
    {kPortInOption, 0, 1000, &Options::portIn},
    {kPortOutOption, 0, 1000, &Options::portOut},
};

// Reads the command line into `o`: the exit status when it is all done there (--help,
// --version, a usage error), else -1.
int readCommandLine(int argc, char** argv, Options& o) {
    // Options have to be in this list to be recognised; one that is only defined above would be
    // reported as unknown.
    CommandLine line(
        argc, argv,
        {kHelpOption, kVersionOption, kJsonOption, kNoBackupOption, kModelOption, kPresetOption,
         kPortInOption, kPortOutOption, kPortOption, kTraceOption, kAllOption, kImageOption,
         kLibraryOption, kNoLibraryOption, kSearchOption, kTagOption, kTrashOption});
    const QCommandLineParser& parser = line.parser();
    if (line.isSetPlainly(kVersionOption)) {  // before anything else starts
        printVersion("tovrelctl");
        return Ok;
    }
    // Problems are noted with their place on the command line instead of ending the reading at
    // once; the place decides below which help is shown.
    line.noteParseProblems(
        [](const QString& a) { return "unknown option " + localText(a); },
        [](const QString& option) { return localText(option) + " needs a value"; });
    line.forEachValue(kModelOption, [&](const QString& v, int at) {
        // modelText gives an empty text for a name it does not know. An accepted name is kept in
        // the form modelText returns, and import compares that form with the document's model.
        o.model = modelText(localText(v));
        if (o.model.isEmpty()) line.note(at, "unknown model " + localText(v));
    });
    for (const NumberOption& n : kNumberOptions) {
        line.forEachValue(n.option, [&](const QString& v, int at) {
            // n.target picks the field of o to fill, so a new numeric option needs only a row in
            // kNumberOptions and a place in the parser's list.
            if (!number(localText(v), n.least, n.most, o.*n.target))
                line.note(at,
                          "bad --" + localText(n.option.names().constLast()) + " " + localText(v));
        });
    }
    line.forEachValue(kPortOption, [&](const QString& v, int at) {
        o.port = localText(v);
        // An empty value must be refused here, because later code reads an empty o.port as "not
        // given". The same holds for the trace file and the library.
        if (o.port.empty()) line.note(at, "--port needs a piece of the ports' names");
    });
    line.forEachValue(kTraceOption, [&](const QString& v, int at) {
        o.trace = localText(v);
        if (o.trace.empty()) line.note(at, "--trace needs a file");
    });
    line.forEachValue(kLibraryOption, [&](const QString& v, int at) {
        o.library = localText(v);
        if (o.library.empty()) line.note(at, "--library needs a file");
    });
    const QStringList positional = parser.positionalArguments();
    const bool known = !positional.isEmpty() && knownCommand(localText(positional[0]));
    if (!positional.isEmpty() && !known)
        line.note(line.positionalAt(0), "unknown command " + localText(positional[0]));
    if (line.hasProblem()) {
        // With the help of the command when the command came before the problem.
        const bool commandFirst = known && line.positionalAt(0) < line.problemAt();
        return usage(commandFirst ? localText(positional[0]) : "", line.problem());
    }
    if (!positional.isEmpty()) o.command = localText(positional[0]);
    for (int i = 1; i < positional.size(); ++i) o.args.push_back(localText(positional[i]));
    o.json = parser.isSet(kJsonOption);
    o.noBackup = parser.isSet(kNoBackupOption);
    o.all = parser.isSet(kAllOption);
    o.image = localText(parser.value(kImageOption));
    o.noLibrary = parser.isSet(kNoLibraryOption);
    o.search = parser.value(kSearchOption);
    o.tag = parser.value(kTagOption);
    o.trash = parser.isSet(kTrashOption);
    // Answered before the number of arguments is checked, so "restore --help" works without a
    // file. Problems noted above still come first.
    if (parser.isSet(kHelpOption)) {
        const std::string help = helpOf(o.command);
        std::fputs(help.c_str(), stdout);
        if (o.command.empty() || help.find("--") != std::string::npos) std::fputs(kOptions, stdout);
        return Ok;
    }
    if (o.command.empty()) return usage("", "no command given");
    // Not null, provided findCommand knows what knownCommand accepted: an unknown command has
    // already ended in a usage error, and an empty one on the line before.
    const Command& command = *findCommand(o.command);
    if (o.args.size() < command.leastArgs || o.args.size() > command.mostArgs)
        return usage(o.command, "wrong number of arguments");
    if (parser.isSet(kImageOption) && o.image.empty())
        return usage(o.command, "--image needs a file");
    // Each side tells whether one of the ports is missing, so they differ when exactly one was
    // given. --port-in 0 alone gives false against true and is refused.
    if ((o.portIn < 0) != (o.portOut < 0))
        return usage(o.command, "--port-in and --port-out go together");
    // Testing portIn is enough, since the check before has made sure that portOut was given with
    // it.
    if (!o.port.empty() && o.portIn >= 0)
        return usage(o.command, "--port and --port-in/--port-out exclude each other");
    if ((o.command == "export" || o.command == "import") && !o.json)
        return usage(o.command, o.command + " reads and writes JSON: give --json");
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    // -1 means that a command is to be run; any other result is already the exit status, with Ok
    // for --help and --version.
    if (int done = readCommandLine(argc, argv, o); done >= 0) return done;
    if (!o.trace.empty()) {
        useToolSetWords();  // the trace names the messages as the editor's monitor does
        // Opened before the command runs, so a trace file that cannot be written stops the tool
        // before it contacts a controller.
        const std::string why = midi::processTrace().open(o.trace, "tovrelctl");
        if (!why.empty())
            return fail(Usage, "cannot write the trace to %s: %s", o.trace.c_str(), why.c_str());
    }
    takeStopSignals();
    // Made only when a command is really going to run, and kept until run has returned its exit
    // status.
    QCoreApplication app(argc, argv);
    return findCommand(o.command)->run(o);
}

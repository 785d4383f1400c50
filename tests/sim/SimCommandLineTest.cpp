// SPDX-License-Identifier: GPL-3.0-or-later
// tovrel-sim's command line: what it answers to a bad option, before any port is opened.
#include <gtest/gtest.h>

#include <string>

#include "common/Version.h"
#include "tests/support/CaseNames.h"
#include "tests/support/SimProcess.h"

using namespace tovrel;

namespace {

using testsupport::Outcome;

// The arguments are pasted into the command as they stand, so a row has to bring its own quotes,
// as --name '' does.
Outcome sim(const std::string& args) {
    return testsupport::runCommand(testsupport::programPath("tovrel-sim") + " " + args);
}

// Begins with the line break that ends the error message and stops after the first option, so
// later changes to the usage text do not touch the rows.
const std::string kUsage = "\nUsage: tovrel-sim [--model";

struct BadOption {
    const char* args;
    std::string says;
};

// Must stay below kUsage, since both are built at start-up in the order they are defined. Unknown
// options and a bad --model are followed by the usage, bad values of the other options by a line
// break alone. Rows with two faults pin the order: the first one is reported, even when --help
// comes after it.
const BadOption kBadOptions[] = {
    {"--bogus", "tovrel-sim: unknown option '--bogus'" + kUsage},
    {"-x", "tovrel-sim: unknown option '-x'" + kUsage},
    {"quibo", "tovrel-sim: unknown option 'quibo'" + kUsage},
    {"--silent=1", "tovrel-sim: unknown option '--silent=1'" + kUsage},
    {"--", "tovrel-sim: unknown option '--'" + kUsage},
    {"--model", "tovrel-sim: unknown model ''" + kUsage},
    {"--model nonesuch --bogus", "tovrel-sim: unknown model 'nonesuch'" + kUsage},
    {"--name ''", "tovrel-sim: --name needs a port name\n"},
    {"--delay x", "tovrel-sim: --delay needs milliseconds (0-600000)\n"},
    {"--silent --delay", "tovrel-sim: --delay needs milliseconds (0-600000)\n"},
    {"--preset-late -1", "tovrel-sim: --preset-late needs a number (0-600000)\n"},
    {"--preset-short 600001", "tovrel-sim: --preset-short needs a number (0-600000)\n"},
    {"--preset-as nonesuch", "tovrel-sim: unknown model 'nonesuch'\n"},
    {"--nak-every", "tovrel-sim: --nak-every needs a value\n"},
    {"--boot-header 12 --bogus", "tovrel-sim: --boot-header needs 10 hex digits\n"},
    {"--boot-version=20000", "tovrel-sim: --boot-version needs 0-16383\n"},
    {"--bogus --help", "tovrel-sim: unknown option '--bogus'" + kUsage},
    {"--trace", "tovrel-sim: --trace needs a file\n"},
    {"--trace /nonexistent/trace.jsonl",
     "tovrel-sim: cannot write the trace to /nonexistent/trace.jsonl: No such file or "
     "directory\n"},
};

class SimCommandLineBadOption : public ::testing::TestWithParam<BadOption> {};

}  // namespace

// The first problem in the order of the arguments is named as typed; the usage follows where
// it always did.
TEST_P(SimCommandLineBadOption, IsNamedAsTyped) {
    const BadOption& c = GetParam();
    const Outcome r = sim(c.args);
    EXPECT_EQ(r.status, 2) << c.args << "\n" << r.output;
    // rfind with position 0 can match only at the start, so this is a prefix test and the rest of
    // the usage is free to vary.
    EXPECT_EQ(r.output.rfind(c.says, 0), 0u) << c.args << "\n" << r.output;
}

// The names come from the same array as the values, so each case is named by its own arguments.
INSTANTIATE_TEST_SUITE_P(Cases, SimCommandLineBadOption, ::testing::ValuesIn(kBadOptions),
                         testsupport::namedBy(kBadOptions, &BadOption::args));

TEST(SimCommandLine, HelpAndVersion) {
    // Here --help comes before the bad option and wins, the reverse of the --bogus --help row
    // above.
    for (const char* args : {"--help", "-h", "--help --bogus", "--model zunic -h"}) {
        const Outcome r = sim(args);
        EXPECT_EQ(r.status, 0) << args;
        EXPECT_EQ(r.output.rfind("Usage: tovrel-sim", 0), 0u) << args << "\n" << r.output;
        EXPECT_NE(r.output.find("Firmware loader:\n"), std::string::npos) << r.output;
    }
    // Unlike --help, --version is answered even after an unknown option. The output is compared
    // whole, so nothing may be printed about --bogus.
    const Outcome r = sim("--bogus --version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "tovrel-sim " + std::string(kVersion) + "\n" + kLicenceText + "\n");
}

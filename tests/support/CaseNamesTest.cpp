// SPDX-License-Identifier: GPL-3.0-or-later
// The names that parameterised tests give their cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/CaseNames.h"

using tovrel::testsupport::caseName;
using tovrel::testsupport::caseNames;
using tovrel::testsupport::namedBy;

namespace {

// Checks how case descriptions become GoogleTest names, and uses the same code to name its own
// cases. Each row of kDescribed pairs a description with the name expected for it, and the
// parameterised test compares the two. The plain tests cover what one description alone cannot
// show: the numbering of repeats and the lookup by index.
struct Described {
    const char* what;
    const char* name;
};

// In the row with UTF-8 bytes, the space and the two bytes after it are one run and give one '_';
// the last two bytes are trimmed.
const Described kDescribed[] = {
    {"no fault", "no_fault"},
    {"late ACK (1.3 s), then success", "late_ACK_1_3_s_then_success"},
    {"--model nonesuch --bogus", "model_nonesuch_bogus"},
    {"E1: cc 172 is out of range (0 to 171)", "E1_cc_172_is_out_of_range_0_to_171"},
    {"14 bytes", "14_bytes"},
    {"Tovrel\tQuibo\n", "Tovrel_Quibo"},
    {"Zunic \xc3\xa9t\xc3\xa9", "Zunic_t"},
    {"--", "Case"},
    {"", "Case"},
};

class CaseName : public ::testing::TestWithParam<Described> {};

}  // namespace

TEST_P(CaseName, KeepsLettersAndDigitsAndJoinsTheRestWithOneUnderscore) {
    EXPECT_EQ(caseName(GetParam().what), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Cases, CaseName, ::testing::ValuesIn(kDescribed),
                         namedBy(kDescribed, &Described::name));

TEST(CaseNames, ANameTakenAlreadyGetsANumber) {
    // The fourth text makes "show_preset_0_2" by itself, which the second case already took, so it
    // gets a further "_2".
    EXPECT_EQ(caseNames({"show --preset 0", "show --preset=0", "show_preset_0", "show preset 0 2"}),
              (std::vector<std::string>{"show_preset_0", "show_preset_0_2", "show_preset_0_3",
                                        "show_preset_0_2_2"}));
    EXPECT_EQ(caseNames({"", "--", "Case"}),
              (std::vector<std::string>{"Case", "Case_2", "Case_3"}));
    EXPECT_TRUE(caseNames({}).empty());
}

TEST(CaseNames, NameTheCasesOfAnArrayOrAVectorByIndex) {
    const std::vector<Described> rows = {{"a b", ""}, {"a-b", ""}};
    const auto byWhat = namedBy(rows, &Described::what);
    // The index alone picks the name, so it must be the row's position in the table.
    EXPECT_EQ(byWhat(::testing::TestParamInfo<Described>(rows[0], 0)), "a_b");
    EXPECT_EQ(byWhat(::testing::TestParamInfo<Described>(rows[1], 1)), "a_b_2");
    const auto byFunction =
        namedBy(kDescribed, [](const Described& d) { return std::string("x ") + d.name; });
    EXPECT_EQ(byFunction(::testing::TestParamInfo<Described>(kDescribed[1], 1)),
              "x_late_ACK_1_3_s_then_success");
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Names of the cases of a parameterised test, made from each case's own description, so that
// the test's output and --gtest_filter name every case
// ("Cases/LoaderFaults.EndTheRunWithTheRightNotices/NAK_every_3rd_packet").
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace tovrel::testsupport {

// A description as a GoogleTest name: ASCII letters and digits are kept, every run of anything
// else becomes one '_', none is left at either end; "Case" when nothing is left.
inline std::string caseName(const std::string& what) {
    std::string name;
    for (const char ch : what) {
        const bool keep =
            (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
        if (keep)
            name += ch;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name.empty() ? "Case" : name;
}

// The names of cases described by `descriptions`, in their order: caseName() of each, and a
// name already given gets "_2", "_3", ... until it is one of its own.
inline std::vector<std::string> caseNames(const std::vector<std::string>& descriptions) {
    std::vector<std::string> names;
    std::set<std::string> taken;
    for (const std::string& what : descriptions) {
        const std::string base = caseName(what);
        std::string name = base;
        for (int n = 2; taken.count(name) != 0; ++n) name = base + "_" + std::to_string(n);
        taken.insert(name);
        names.push_back(name);
    }
    return names;
}

// The name generator of a suite instantiated with ::testing::ValuesIn(table), `table` an array
// or a vector: each case is named by its row's description, `what` (a member such as
// &Row::what, or a function of the row that returns its description).
//     INSTANTIATE_TEST_SUITE_P(Cases, X, ::testing::ValuesIn(kRows), namedBy(kRows, &Row::what));
template <typename Table, typename What>
auto namedBy(const Table& table, What what) {
    using Row = std::decay_t<decltype(*std::begin(table))>;
    std::vector<std::string> descriptions;
    for (const Row& row : table) descriptions.push_back(std::string(std::invoke(what, row)));
    return [names = caseNames(descriptions)](const ::testing::TestParamInfo<Row>& info) {
        return names.at(info.index);
    };
}

}  // namespace tovrel::testsupport

// SPDX-License-Identifier: GPL-3.0-or-later
// The models a test that covers "each model" runs over: every descriptor the core knows, so a
// model added to models::all() is tested without touching the tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/models/ModelDescriptor.h"

namespace tovrel::testsupport {

inline std::vector<Model> everyModel() {
    std::vector<Model> all;
    for (const models::Descriptor* d : models::all()) all.push_back(d->model);
    return all;
}

// The name of a model's case: its text without the make, "Quibo".
inline std::string modelCaseName(Model m) {
    const std::string text = models::describe(m).text;
    const auto space = text.rfind(' ');
    return space == std::string::npos ? text : text.substr(space + 1);
}

// Names the cases of a suite instantiated over everyModel().
struct ModelCaseName {
    std::string operator()(const ::testing::TestParamInfo<Model>& info) const {
        return modelCaseName(info.param);
    }
};

}  // namespace tovrel::testsupport

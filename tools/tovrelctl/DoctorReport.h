// SPDX-License-Identifier: GPL-3.0-or-later
// The doctor's report: what its examination found (Findings), in words, with what to do about
// each problem, and the exit status it comes to.
#pragma once

#include <string>
#include <vector>

#include "tools/tovrelctl/Doctor.h"

namespace tovrel::ctl {

// The problems, in the order of the sections, each with what to do.
std::vector<ProblemLine> problemsOf(const Findings& f);
// The whole report.
std::string reportText(const Findings& f);

// What the exit status says: the first problem that has one, or none.
enum class Verdict { Ok, NoDevice, NoAnswer, BadFile, Interrupted };
Verdict verdictOf(const Findings& f);

}  // namespace tovrel::ctl

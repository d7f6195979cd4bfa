// --list: what a conversion of the same command line would do with each of
// its inputs, one line for each document, and nothing written.
#pragma once

#include <string>
#include <vector>

#include "batch/options.hpp"

namespace vel2lis {

// A listing line's fields as they may reach a terminal, between tabs: a
// tab or another control byte within a field is made visible, so that it
// can neither shift the columns nor start a line.
std::string visibleFields(const std::vector<std::string>& fields);

// Runs the plan of a conversion and prints, for each document,
// "FILE: FOLDER\NAME<tab>TYPE<tab>SIZE<tab>WHAT" where WHAT is "text" (it
// would be converted), "skipped" or "error: " and the cause a conversion
// would give; fields that do not apply are "-". The exit status is the
// conversion's for the same refusals.
int listPlan(const BatchOptions& options);

}  // namespace vel2lis

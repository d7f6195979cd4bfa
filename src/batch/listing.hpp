// --list: what a conversion of the same command line would do with each of
// its inputs, one line for each document, and nothing written.
#pragma once

#include "batch/options.hpp"

namespace vel2lis {

// A listing line as it may reach a terminal: its tabs stay, the stored
// names within the fields are made visible.
std::string visibleFields(const std::string& line);

// Runs the plan of a conversion and prints, for each document,
// "FILE: FOLDER\NAME<tab>TYPE<tab>SIZE<tab>WHAT" where WHAT is "text" (it
// would be converted), "skipped" or "error: " and the cause a conversion
// would give; fields that do not apply are "-". The exit status is the
// conversion's for the same refusals.
int listPlan(const BatchOptions& options);

}  // namespace vel2lis

// The command line of aki-batch: `diff OLD NEW` and `run PATH...`.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace aki::batch {

// Runs the command the arguments (without the program's name) give; returns its status.
int runAkiBatch(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace aki::batch

#pragma once

namespace aki {

// The whole run: connects the deck and the report, reads, computes and prints case by
// case until the case whose end flag is 1, shows the closing line and stops. Never
// returns; every ending goes through the exit procedures.
[[noreturn]] void runCases();

}  // namespace aki

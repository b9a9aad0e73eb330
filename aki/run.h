#pragma once

namespace aki {

// The whole run: connects the deck and the report, reads, computes and prints case by
// case until the case whose end flag is 1, shows the closing line and stops. Never
// returns; every ending goes through the exit procedures.
[[noreturn]] void runCases();

// Zeroes every value of the run, as at start-up, so that several runs in one process
// (the fuzz harness, the tests) each start from the same storage.
void resetRunStorage();

}  // namespace aki

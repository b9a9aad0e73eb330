// The case driver: the whole of the program's own control flow.
#pragma once

#include "aki/deck.h"
#include "aki/report.h"

namespace aki {

// The whole run: connects the deck unit to AKI.DAT and the report unit to AKI.OUT,
// then runs the case loop on them. Never returns; every ending goes through the exit
// procedures.
[[noreturn]] void runCases();

// Reads, computes and prints case by case from the deck to the report until the case
// whose end flag is 1, shows the closing line and stops. Both units must be connected.
[[noreturn]] void runCaseLoop(const DeckReader& deck, const ReportWriter& report);

// Zeroes every value of the run, as at start-up, so that several runs in one process
// (the fuzz harness, the tests) each start from the same storage.
void resetRunStorage();

}  // namespace aki

// The case driver: the whole of the program's own control flow.
#pragma once

#include <cstdint>

#include "aki/deck.h"
#include "aki/report.h"

namespace aki {

// The whole run: connects the deck unit to AKI.DAT and the report unit to AKI.OUT,
// then runs the case loop on them. Never returns; every ending goes through the exit
// procedures.
[[noreturn]] void runCases();

// The steps of the calculation of a case, each of which may stop the run with an
// arithmetic error: the case values (Io and B), the terms of every station, the reaches.
enum class CaseStep : std::uint8_t { CaseValues, StationTerms, Reaches };

// Told before each step with the values it starts from, for a tool that runs the case
// loop in process and says where an arithmetic error stopped it. The program runs the
// loop without one.
class CaseStepObserver {
public:
    virtual void stepBegins(CaseStep step, const CaseInput& input, double io, double b,
                            const StationTable& stations) = 0;

protected:
    ~CaseStepObserver() = default;
};

// Reads, computes and prints case by case from the deck to the report until the case
// whose end flag is 1, shows the closing line and stops. Both units must be connected.
[[noreturn]] void runCaseLoop(const DeckReader& deck, const ReportWriter& report, CaseStepObserver* observer = nullptr);

// Zeroes every value of the run, as at start-up, so that several runs in one process
// (the fuzz harness, the tests) each start from the same storage.
void resetRunStorage();

}  // namespace aki

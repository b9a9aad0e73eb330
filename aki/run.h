// The case driver: the whole of the program's own control flow.
#pragma once

#include <cstdint>

#include "aki/deck.h"
#include "aki/report.h"
#include "recio/units.h"

namespace aki {

// The whole run: connects the deck unit to AKI.DAT and the report unit to AKI.OUT,
// then runs the case loop on them. Never returns; every ending goes through the exit
// procedures.
[[noreturn]] void runCases();

// The program's two open statements: the deck unit on AKI.DAT as an existing file, the
// report unit on AKI.OUT, made if absent. A tool's run in process adds the storage that
// stands for the file, or a read observer, to the options; their status is set here.
void openDeckUnit(OpenOptions options = {});
void openReportUnit(OpenOptions options = {});

// The steps of the calculation of a case, each of which may stop the run with an
// arithmetic error: the case values (Io and B), the terms of a station, a reach (for
// station 1, the first-station step).
enum class CaseStep : std::uint8_t { CaseValues, StationTerms, Reaches };

// Told before each step, with its station (0 for the case values), for a tool that runs
// the case loop in process and says where an arithmetic error stopped it: the last
// step told. The program runs the loop without one.
class CaseStepObserver {
public:
    virtual void stepBegins(CaseStep step, std::int32_t station) = 0;

protected:
    ~CaseStepObserver() = default;
};

// Told of each case once its rows and closing rule are written, with the values the
// rows were printed from, for a tool that runs the case loop in process and wants the
// doubles as computed rather than as printed. The program runs the loop without one.
class CaseObserver {
public:
    virtual void caseWritten(const Name& streamName, const CaseInput& input, double io, double b,
                             const StationTable& stations) = 0;

protected:
    ~CaseObserver() = default;
};

// Reads, computes and prints case by case from the deck to the report until the case
// whose end flag is 1, shows the closing line and stops. Both units must be connected.
[[noreturn]] void runCaseLoop(CaseStepObserver* observer = nullptr, CaseObserver* caseObserver = nullptr);

// The read statements of the case loop alone, in its order, into the run's storage:
// the stream name, then each case's records until the case whose end flag is 1. Nothing
// is computed or written; the run then ends with status 0. The deck unit must be
// connected.
[[noreturn]] void readCaseRecords();

// Zeroes every value of the run, as at start-up, so that several runs in one process
// each start from the same storage.
void resetRunStorage();

}  // namespace aki

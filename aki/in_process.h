// One run of the program inside the calling process, for the tools and tests that need
// what aki does with a deck without starting it: the run's state set afresh, its case
// loop run, and its ending (the stop, an I/O error, an arithmetic error, a fatal
// condition) turned into a result instead of the end of the process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "aki/run.h"
#include "recio/read_side.h"
#include "recio/storage.h"

namespace aki {

// Where the run's deck comes from and its report goes.
enum class RunFiles : std::uint8_t {
    InMemory,          // the deck from deckSource or deckBytes, the report as `report` says
    CurrentDirectory,  // the program's own AKI.DAT and AKI.OUT, as the program itself runs
};

// What becomes of the report of a run in memory.
enum class ReportTo : std::uint8_t {
    Result,  // kept, in InProcessResult::report
    Sink,    // written to reportSink, as to AKI.OUT
    Nowhere,
};

enum class RunScope : std::uint8_t {
    WholeRun,   // the case loop, as the program runs it
    ReadsOnly,  // its read statements alone, in its order, on the deck unit alone
};

struct InProcessOptions {
    RunFiles files = RunFiles::InMemory;
    // The deck in memory: its bytes, or, when deckSource is given, what it reads at an
    // offset, so a deck of any size need not be held. Messages name it AKI.DAT.
    std::string_view deckBytes{};
    Storage* deckSource = nullptr;
    // The deck read from this file instead, opened as the program opens AKI.DAT (a
    // missing or unreadable file stops the run with the program's own message, which
    // names AKI.DAT); terminated. Takes the place of deckBytes and deckSource.
    const char* deckPath = nullptr;
    // The report written to this file instead, opened as the program opens AKI.OUT
    // (created when absent, emptied at the first write); terminated. Takes the place of
    // report and reportSink.
    const char* reportPath = nullptr;
    ReportTo report = ReportTo::Result;
    Storage* reportSink = nullptr;
    ReadObserver* readObserver = nullptr;      // told of every read of the deck unit
    CaseStepObserver* stepObserver = nullptr;  // told of every step of the calculation
    CaseObserver* caseObserver = nullptr;      // told of every case written
    RunScope scope = RunScope::WholeRun;
};

// How a run ended, by the first message on its standard error.
enum class RunEnd : std::uint8_t {
    Stopped,          // no message: the stop after the last case, or a reads-only run read through
    IoError,          // F6nnn
    ArithmeticError,  // M61nn or M620n
    Fatal,            // R600n
    Returned,         // none: the run came back without ending, which the program never does
};

struct InProcessResult {
    int status = -1;  // -1 when the run returned
    RunEnd end = RunEnd::Stopped;
    std::string report;  // with ReportTo::Result
    std::string standardOutput;
    std::string standardError;
    // Whether the run began its report: emptied it for the first record or wrote to it.
    // A run that stops before that leaves a report already on file as it was.
    bool reportWritten = false;
};

// Runs the program once in this process. Before the run every piece of the process's
// run-time state is set as at start-up (resetProcessState); the streams are captured and
// the trap handlers in place are put back afterwards, whichever way the run ends.
InProcessResult runInProcess(const InProcessOptions& options);

// The run-time state of the process as at the program's start: no exit procedures but
// the units' own, the arithmetic environment, the unit table with the console, and the
// run's storage zeroed. Everything that a run leaves behind is set here.
void resetProcessState();

namespace detail {

// The end of the process, thrown by the terminate hook while an EndingCaught lives.
struct ProcessEnded {
    int status;
};

class EndingCaught {
public:
    EndingCaught();
    ~EndingCaught();
    EndingCaught(const EndingCaught&) = delete;
    EndingCaught& operator=(const EndingCaught&) = delete;
};

}  // namespace detail

// Runs body with the end of the process turned into a return: the status the run ended
// with, or none when body returned.
template <typename Body>
std::optional<int> endingOf(Body&& body) {
    const detail::EndingCaught caught;
    try {
        body();
    } catch (const detail::ProcessEnded& ended) {
        return ended.status;
    }
    return std::nullopt;
}

}  // namespace aki

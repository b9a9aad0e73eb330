// The ways the process ends: the stop statement, the exit procedures and the fatal
// messages of conditions outside the statements.
#pragma once

#include <string_view>

namespace aki {

// The stop statement: ends a pending console line, shows the stop message, exits 0.
[[noreturn]] void stopRun(std::string_view stopText = {});

// Runs the exit procedures, last registered first, and ends the process.
[[noreturn]] void exitProgram(int status);

// Adds an exit procedure; at most 32 are kept. Returns false when the list is full.
bool registerExitProcedure(void (*procedure)());

// Forgets every exit procedure, to start the run-time afresh in one process.
void clearExitProcedures();

// Prints one of the fatal R600n messages (number 0 to 9); the caller ends the process.
void fatalMessage(int number);

// Installs the integer-division trap, which ends the run with R6003 and status 255.
void installFatalTraps();

}  // namespace aki

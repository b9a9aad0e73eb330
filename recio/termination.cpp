#include "recio/termination.h"

#include <array>
#include <cstddef>

#include "os/os.h"
#include "recio/messages.h"
#include "recio/standard_streams.h"
#include "recio/units.h"

namespace aki {
namespace {

struct FatalMessage {
    int number;
    std::string_view code;
    std::string_view text;
};

constexpr FatalMessage kFatalMessages[] = {
    {0, "R6000", "stack overflow"},
    {1, "R6001", "null pointer assignment"},
    {2, "R6002", "floating point not loaded"},
    {3, "R6003", "integer divide by 0"},
    {9, "R6009", "not enough space for environment"},
};

constexpr std::size_t kMaxExitProcedures = 32;
std::array<void (*)(), kMaxExitProcedures> exitProcedures{};
std::size_t exitProcedureCount = 0;

// An error inside an exit procedure ends the run again, and the procedures run again;
// each such error leaves its connection with nothing to write, so this depth is never
// reached by the program's own procedures. It only keeps a faulty one from looping.
constexpr int kMaxExitNesting = 8;
int exitNesting = 0;

void onIntegerDivide() {
    fatalMessage(3);
    exitProgram(255);
}

}  // namespace

void stopRun(std::string_view stopText) {
    Connection* console = consoleOutput();
    if (console != nullptr && console->state.linePending) writeStandardOutput("\r\n", 2);
    if (stopText.empty()) {
        writeStandardOutput("Stop - Program terminated.\r\n", 28);
    } else {
        writeStandardOutput(stopText.data(), stopText.size());
        writeStandardOutput("\r\n", 2);
    }
    exitProgram(0);
}

void exitProgram(int status) {
    if (++exitNesting <= kMaxExitNesting) {
        for (std::size_t i = exitProcedureCount; i > 0; --i) exitProcedures[i - 1]();
    }
    os::removeTraps();
    exitNesting = 0;
    os::terminate(status);
}

bool registerExitProcedure(void (*procedure)()) {
    if (exitProcedureCount == kMaxExitProcedures) return false;
    exitProcedures[exitProcedureCount++] = procedure;
    return true;
}

void clearExitProcedures() {
    exitProcedureCount = 0;
}

void fatalMessage(int number) {
    for (const FatalMessage& entry : kFatalMessages) {
        if (entry.number != number) continue;
        MessageText message;
        message.add("\r\nrun-time error ");
        message.add(entry.code);
        message.add("\r\n- ");
        message.add(entry.text);
        message.add("\r\n");
        writeStandardError(message.view());
    }
}

void installFatalTraps() {
    os::installIntegerDivideTrap(onIntegerDivide);
}

}  // namespace aki

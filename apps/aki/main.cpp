// aki: average bed slope and bed elevation along a river reach by the Aki-Koishi
// equation. Reads AKI.DAT, writes AKI.OUT; the command line is ignored.
#include "aki/arithmetic_errors.h"
#include "aki/run.h"
#include "os/os.h"
#include "recio/termination.h"
#include "recio/units.h"

int main() {
    aki::os::ensureStandardHandles();
    aki::installFatalTraps();
    aki::setUpArithmetic();
    aki::initializeUnits();
    aki::runCases();
}

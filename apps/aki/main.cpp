// aki: average bed slope and bed elevation along a river reach by the Aki-Koishi
// equation. Reads AKI.DAT, writes AKI.OUT; the command line is ignored.
#include "extended/x87.h"
#include "aki/run.h"
#include "recio/messages.h"
#include "os/os.h"
#include "recio/units.h"

int main() {
    aki::os::ensureStandardHandles();
    aki::installFatalTraps();
    aki::setUpArithmetic();
    aki::initializeUnits();
    aki::runCases();
}

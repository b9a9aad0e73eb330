// A program that divides an integer by zero after the run-time has started, to show
// what the integer-division trap does; the calculation itself never divides integers.
#include "recio/messages.h"
#include "recio/termination.h"
#include "recio/units.h"

int main(int argc, char**) {
    aki::installFatalTraps();
    aki::initializeUnits();
    volatile int dividend = 7;
    volatile int divisor = argc - 1;
    volatile int quotient = dividend / divisor;
    return quotient;
}

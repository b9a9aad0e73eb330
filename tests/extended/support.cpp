// The layer above the extended back ends, as the tests see it: a stop throws.
#include "tests/extended/support.h"

namespace aki::extended::testing {
namespace {

constexpr unsigned kFlagOfStop[] = {InvalidFlag, DivideByZeroFlag, OverflowFlag};  // by StopKind

void throwStop(StopKind kind) {
    throw Stopped{kFlagOfStop[static_cast<int>(kind)]};
}

// Installed before any test runs.
const bool stopHandlerInstalled = (setStopHandler(throwStop), true);

}  // namespace
}  // namespace aki::extended::testing

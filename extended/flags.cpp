#include "extended/flags.h"

#include <cstdlib>

namespace aki::extended {
namespace {

StopHandler stopHandler = nullptr;

}  // namespace

void setStopHandler(StopHandler handler) {
    stopHandler = handler;
}

namespace detail {

void stopOnFlags(unsigned flags) {
    const StopKind kind = (flags & InvalidFlag) != 0        ? StopKind::Invalid
                          : (flags & DivideByZeroFlag) != 0 ? StopKind::DivideByZero
                                                            : StopKind::Overflow;
    if (stopHandler != nullptr) stopHandler(kind);
    // A handler must end the run; without one there is nobody to tell.
    std::abort();
}

}  // namespace detail
}  // namespace aki::extended

// Whether a handle is a terminal, on POSIX systems: isatty. (Under emscripten isatty
// answers yes for every standard stream: terminal_emscripten.cpp asks the host.)
#include <unistd.h>

#include "os/os.h"

namespace aki::os {

bool isTerminal(Handle handle) {
    return ::isatty(static_cast<int>(handle.value())) == 1;
}

}  // namespace aki::os

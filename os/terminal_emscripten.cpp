// Whether a handle is a terminal, under emscripten, whose isatty answers yes for every
// standard stream: node is asked about the real descriptor (the standard streams are
// the process's own on node's real file system); a page has no terminal.
#include <emscripten.h>

#include "os/os.h"

// clang-format off
EM_JS(int, akiHostIsTerminal, (int descriptor), {
    if (typeof process !== 'object' || !process.versions || !process.versions.node) return 0;
    try {
        return require('tty').isatty(descriptor) ? 1 : 0;
    } catch (error) {
        return 0;
    }
});
// clang-format on

namespace aki::os {

bool isTerminal(Handle handle) {
    return akiHostIsTerminal(static_cast<int>(handle.value())) == 1;
}

}  // namespace aki::os

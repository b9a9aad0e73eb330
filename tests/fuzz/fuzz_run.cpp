// libFuzzer target for a whole run on an arbitrary deck: the input becomes AKI.DAT in a
// private directory, current while the cases run in process. The run's ending (stop, I/O error,
// arithmetic error) comes back as an exception from the terminate hook, so the next
// input runs in the same process; a crash, a sanitizer report, a hang or an ending that
// is not one of the program's statuses is a failure.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "os/os.h"
#include "tests/fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Made once; removed again when the fuzzer exits normally.
    static const aki::fuzz::RunDirectory directory;
    static const bool standardHandlesReady = (aki::os::ensureStandardHandles(), true);
    (void)standardHandlesReady;

    const aki::fuzz::RunOutcome outcome = aki::fuzz::runDeck(directory, data, size);
    const std::string failure = aki::fuzz::checkRunEnding(outcome);
    if (!failure.empty()) {
        std::fprintf(stderr, "run check failed: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}

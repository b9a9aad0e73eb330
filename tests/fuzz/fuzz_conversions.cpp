// libFuzzer target for the numeric field conversions: parseInteger and parseReal on an
// arbitrary field text with arbitrary decimals, decimalDigits and formatRealField on an
// arbitrary double, width and decimals, and the quick fields of constant width against
// the short form. The input layout is in harness.h.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string failure = aki::fuzz::checkConversions(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "conversion check failed: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}

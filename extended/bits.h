// The 80-bit extended format as bits, the same for every back end.
#pragma once

#include <cstdint>

namespace aki::extended {

// The 64-bit significand with its explicit leading bit, then the sign (bit 15) and
// the exponent biased by 16383 (bits 0 to 14).
struct Bits {
    std::uint64_t significand;
    std::uint16_t signExponent;

    // The same pattern: NaNs alike only with the same payload, +0 and -0 apart.
    friend constexpr bool operator==(const Bits&, const Bits&) = default;
};

}  // namespace aki::extended

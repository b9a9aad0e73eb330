// Doubles in tests are compared by their bit patterns.
#pragma once

#include <bit>
#include <cstdint>

#include "port/bit_cast.h"

namespace aki::testing {

inline std::uint64_t bitsOf(double value) {
    return bitCast<std::uint64_t>(value);
}
inline double fromBits(std::uint64_t pattern) {
    return bitCast<double>(pattern);
}

}  // namespace aki::testing

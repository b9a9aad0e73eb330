// Doubles in tests are compared by their bit patterns.
#pragma once

#include <bit>
#include <cstdint>

namespace aki::testing {

inline std::uint64_t bitsOf(double value) { return std::bit_cast<std::uint64_t>(value); }
inline double fromBits(std::uint64_t pattern) { return std::bit_cast<double>(pattern); }

}  // namespace aki::testing

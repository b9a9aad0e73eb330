// y * log2(10), the exponent of every power of ten, from a normal y: shared by log2's
// fast path for x = 10 and by the power of ten in one piece.
#pragma once

#include <cstdint>

#include "extended/bits.h"
#include "extended/correct_rounding.h"
#include "extended/transcendental_tables.h"
#include "extended/wide_integers.h"

namespace aki::extended::detail {

// y * log2(10) needs no rounding test. P = Y * floor(log2(10) * 2^190) is the exact product
// less at most Y < 2^64 units of P, so less than 2^(64 - 190) = 2^-126 ulp of any result
// (the result's ulp is at least 2^190 units of P, for every y, denormals and denormal
// results included). The exact product is never within 2^-68.99 ulp of a rounding
// midpoint, for any 64-bit significand at any scale: lattice_hard_cases (tools/hard_cases)
// finds that least distance exactly, at Y = 0xCCE22EF6B686CB51 with the ulp 2^33 units of
// Y * log2(10) (2^-64.54 for normal results, at Y = 0x88FA32C16747205A). So no midpoint
// lies between P and the exact product, and P rounded to nearest is the correctly rounded
// result.

// Y * floor(log2(10) * 2^190) normalized, top bit of limbs[3] set; returns the shift, 0 or 1.
[[gnu::always_inline]] inline int productWithLog2Of10(std::uint64_t significand, std::uint64_t (&limbs)[4]) {
    const Uint128 p0 = Uint128{significand} * kLog2Of10[0];
    const Uint128 p1 = Uint128{significand} * kLog2Of10[1];
    const Uint128 p2 = Uint128{significand} * kLog2Of10[2];
    limbs[0] = low(p0);
    const Uint128 second = Uint128{high(p0)} + low(p1);
    limbs[1] = low(second);
    const Uint128 third = Uint128{high(second)} + high(p1) + low(p2);
    limbs[2] = low(third);
    limbs[3] = high(third) + high(p2);
    if ((limbs[3] & kLeadingBit) != 0) return 0;
    limbs[3] = (limbs[3] << 1) | (limbs[2] >> 63);  // Y * log2(10) below 2^65 units of Y
    limbs[2] = (limbs[2] << 1) | (limbs[1] >> 63);
    limbs[1] = (limbs[1] << 1) | (limbs[0] >> 63);
    limbs[0] <<= 1;
    return 1;
}

// The common case, a normal y whose result is normal (exponent field at most 0x7FFB: the
// result's field is y's plus 1 or 2, plus 1 if rounding carries), rounded here.
inline constexpr int kTenFastFieldLimit = 0x7FFB;

[[gnu::always_inline]] inline Bits yLog2XOfTenNormal(Bits y) {
    std::uint64_t limbs[4];
    const int shift = productWithLog2Of10(y.significand, limbs);
    const bool roundBit = (limbs[2] >> 63) != 0;
    const bool sticky = ((limbs[2] << 1) | limbs[1] | limbs[0]) != 0;
    std::uint64_t kept = limbs[3];
    int field = (y.signExponent & kExponentMask) + 2 - shift;
    kept += (roundBit && (sticky || (kept & 1) != 0)) ? 1 : 0;
    if (kept == 0) {
        kept = kLeadingBit;
        ++field;
    }
    return {kept, static_cast<std::uint16_t>(field | (y.signExponent & kSignBit))};
}

}  // namespace aki::extended::detail

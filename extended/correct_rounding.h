// The rounding of the transcendental steps' approximations to the extended format, and
// the Ziv strategy around it: a value as (-1)^negative * significand * 2^exponent, rounded
// only when its error bound leaves no doubt, else computed again more precisely.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "extended/bits.h"
#include "extended/format.h"
#include "extended/transcendental.h"
#include "extended/wide_integers.h"

namespace aki::extended::detail {

using format::kExponentBias;
using format::kExponentMask;
using format::Kind;
using format::kLeadingBit;
using format::kSignBit;
using format::kSpecialExponent;

// The unit in the last place of the denormals, 2^-16445.
inline constexpr int kLeastUlpExponent = 1 - kExponentBias - 63;
// Values from 2^16384 up overflow.
inline constexpr int kOverflowExponent = kSpecialExponent - kExponentBias;
// The error bound of an exact value.
inline constexpr int kExact = 1 << 30;
// The precisions of the precise paths, in limbs, tried in turn.
inline constexpr int kPrecisePathLimbs[] = {4, 8, 16};

inline Bits zero(bool negative) {
    return format::zero(negative ? kSignBit : 0);
}
inline Bits infinity(bool negative) {
    return format::infinity(negative ? kSignBit : 0);
}

// An operand of the steps by class; a finite nonzero one as (-1)^negative * significand *
// 2^exponent with the significand's top bit set, the scale of the rounding below (the
// extended format's biased exponent less the bias and the 63 fraction bits).
struct Operand {
    Kind kind;
    bool negative;
    std::uint64_t significand;
    int exponent;
};

inline Operand operandOf(Bits bits) {
    const format::Decoded decoded = format::decode(bits);
    return {decoded.kind, decoded.value.sign != 0, decoded.value.significand,
            decoded.value.exponent - kExponentBias - 63};
}

// Rounds (-1)^negative * significand * 2^exponent (at least two limbs, top bit set) to
// the extended format: exactly when errorBits is kExact, else as the bound decides, or
// nothing (in correct_rounding.cpp).
std::optional<Bits> roundLimbs(bool negative, ConstLimbs limbs, int exponent, int errorBits);

// A small approximation of the fast paths.
struct Wide {
    std::uint64_t limbs[3];
    int limbCount;
    int exponent;
    bool negative;
};

inline std::optional<Bits> roundWide(const Wide& value, int errorBits) {
    return roundLimbs(value.negative, ConstLimbs(value.limbs, value.limbCount), value.exponent, errorBits);
}

// Y * c for a 64-bit significand and a normalized 128-bit c, as a normalized Wide.
inline Wide productOf(std::uint64_t significand, Uint128 c, int exponent, bool negative) {
    Wide result{{}, 3, exponent, negative};
    multiply64By128(significand, c, result.limbs);
    result.exponent -= normalize(result.limbs);
    return result;
}

inline Approximation toApproximation(const Wide& value, int errorBits) {
    Approximation result{};
    std::copy(value.limbs, value.limbs + value.limbCount, result.limbs);
    result.limbCount = value.limbCount;
    result.exponent = value.exponent;
    result.negative = value.negative;
    result.errorBits = errorBits;
    return result;
}

// The precise paths in turn until one decides the rounding. A result nearer to a midpoint
// than 2^-940 ulp would be rounded as the 1024-bit value stands; none is known (the
// nearest of 2^128 pairs of arguments is expected near 2^-130 ulp).
template <typename Precise>
Bits roundPrecisely(Precise precise) {
    Approximation approximation{};
    for (const int n : kPrecisePathLimbs) {
        approximation = precise(n);
        if (const std::optional<Bits> rounded = roundApproximation(approximation)) return *rounded;
    }
    approximation.errorBits = kExact;
    return *roundApproximation(approximation);
}

}  // namespace aki::extended::detail

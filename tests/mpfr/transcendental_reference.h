// The correctly rounded results of the transcendental steps, from MPFR: the reference of
// the MPFR test, the fuzz target and the hard-case search.
//
// Each result is found by interval: the exact value lies between two MPFR values (the
// rounded logarithm or constant and its neighbours, then exact products and directed
// exponentials), both ends are rounded to the extended format, and when they agree that is
// the answer; otherwise the precision doubles. Rounding to the extended format emulates its
// range: 64 bits down to 2^-16382, the fixed grid of 2^-16445 below, infinity from the
// midpoint above the largest finite value.
#pragma once

#include <mpfr.h>

#include <cstdint>

#include "extended/transcendental.h"
#include "tests/mpfr/mpfr_real.h"

namespace aki::extended::testing {

// Significands pass through MPFR's unsigned long functions.
static_assert(sizeof(unsigned long) == sizeof(std::uint64_t));

using aki::testing::Real;

inline constexpr int kExtendedBias = 16383;
inline constexpr long kLeastUlpExponent = 1 - kExtendedBias - 63;  // 2^-16445

// The finite extended value of a pattern, exactly (the target needs 64 bits); denormals
// and pseudo-denormals scale by 2^-16445.
inline void setExtended(mpfr_ptr target, Bits bits) {
    const bool negative = (bits.signExponent & 0x8000) != 0;
    const int field = bits.signExponent & 0x7FFF;
    mpfr_set_ui_2exp(target, 0, 0, MPFR_RNDN);
    if (bits.significand != 0) {
        const long exponent = field == 0 ? kLeastUlpExponent : field - kExtendedBias - 63;
        mpfr_set_ui_2exp(target, bits.significand, exponent, MPFR_RNDN);
    }
    if (negative) mpfr_neg(target, target, MPFR_RNDN);
}

// An exact real rounded to nearest even on the extended format's grid.
inline Bits roundToExtended(mpfr_srcptr value) {
    const std::uint16_t sign = mpfr_signbit(value) ? 0x8000 : 0;
    if (mpfr_zero_p(value)) return {0, sign};
    if (mpfr_inf_p(value)) return {0x8000000000000000, static_cast<std::uint16_t>(sign | 0x7FFF)};
    Real rounded(64);
    const long top = mpfr_get_exp(value) - 1;  // |value| in [2^top, 2^(top+1))
    long ulpExponent;
    if (top >= 1 - kExtendedBias) {
        mpfr_set(rounded, value, MPFR_RNDN);
        ulpExponent = mpfr_get_exp(rounded) - 64;
    } else {
        Real scaled(mpfr_get_prec(value));
        mpfr_mul_2si(scaled, value, -kLeastUlpExponent, MPFR_RNDN);  // exact
        mpfr_rint(rounded, scaled, MPFR_RNDN);                       // ties to even
        mpfr_mul_2si(rounded, rounded, kLeastUlpExponent, MPFR_RNDN);
        if (mpfr_zero_p(rounded)) return {0, sign};
        ulpExponent = kLeastUlpExponent;
    }
    Real integer(64);
    mpfr_abs(integer, rounded, MPFR_RNDN);
    mpfr_mul_2si(integer, integer, -ulpExponent, MPFR_RNDN);
    const std::uint64_t significand = mpfr_get_ui(integer, MPFR_RNDN);
    const long field = (significand >> 63) != 0 ? ulpExponent + 63 + kExtendedBias : 0;
    if (field >= 0x7FFF) return {0x8000000000000000, static_cast<std::uint16_t>(sign | 0x7FFF)};
    return {significand, static_cast<std::uint16_t>(sign | field)};
}

// The rounding of every value in [low, high], or nothing when the ends round apart.
inline bool roundsAlike(mpfr_srcptr low, mpfr_srcptr high, Bits& result) {
    result = roundToExtended(low);
    return result == roundToExtended(high);
}

// log2(10) between two 320-bit neighbours, computed once: the powers' exponents need no
// logarithm each.
struct Log2Of10Interval {
    Real below{320}, above{320};
    Log2Of10Interval() {
        Real ten(64);
        mpfr_set_ui(ten, 10, MPFR_RNDN);
        mpfr_log2(below, ten, MPFR_RNDD);
        mpfr_log2(above, ten, MPFR_RNDU);
    }
};

// y * log2(x) correctly rounded, for finite y and positive finite x.
inline Bits referenceYLog2X(Bits y, Bits x) {
    Real yValue(64), xValue(64);
    setExtended(yValue, y);
    setExtended(xValue, x);
    Bits result;
    if (x == Bits{0xA000000000000000, 0x4002}) {
        static const Log2Of10Interval log2Of10;
        Real low(320 + 64), high(320 + 64);
        const bool negative = mpfr_signbit(static_cast<mpfr_srcptr>(yValue)) != 0;
        mpfr_mul(low, yValue, negative ? log2Of10.above : log2Of10.below, MPFR_RNDN);  // exact
        mpfr_mul(high, yValue, negative ? log2Of10.below : log2Of10.above, MPFR_RNDN);
        if (roundsAlike(low, high, result)) return result;
    }
    for (mpfr_prec_t precision = 160;; precision *= 2) {
        Real logarithm(precision), low(precision + 64), high(precision + 64);
        const int ternary = mpfr_log2(logarithm, xValue, MPFR_RNDN);
        if (ternary == 0) {  // x a power of two: the product is exact
            mpfr_mul(low, yValue, logarithm, MPFR_RNDN);
            return roundToExtended(low);
        }
        // The exact logarithm lies between the neighbours of the rounded one.
        Real below(precision), above(precision);
        mpfr_set(below, logarithm, MPFR_RNDN);
        mpfr_nextbelow(below);
        mpfr_set(above, logarithm, MPFR_RNDN);
        mpfr_nextabove(above);
        mpfr_mul(low, yValue, below, MPFR_RNDN);  // exact at precision + 64
        mpfr_mul(high, yValue, above, MPFR_RNDN);
        if (roundsAlike(low, high, result)) return result;
    }
}

// 2^f - 1 correctly rounded, for |f| <= 1.
inline Bits referenceTwoToFMinusOne(Bits f) {
    Real fValue(64);
    setExtended(fValue, f);
    if (mpfr_zero_p(static_cast<mpfr_srcptr>(fValue))) return f;
    for (mpfr_prec_t precision = 160;; precision *= 2) {
        Real ln2Low(precision), ln2High(precision), uLow(precision + 64), uHigh(precision + 64);
        mpfr_const_log2(ln2Low, MPFR_RNDD);
        mpfr_const_log2(ln2High, MPFR_RNDU);
        const bool negative = mpfr_signbit(fValue) != 0;
        mpfr_mul(uLow, fValue, negative ? ln2High : ln2Low, MPFR_RNDN);  // exact
        mpfr_mul(uHigh, fValue, negative ? ln2Low : ln2High, MPFR_RNDN);
        Real low(precision), high(precision);
        mpfr_expm1(low, uLow, MPFR_RNDD);
        mpfr_expm1(high, uHigh, MPFR_RNDU);
        Bits result;
        if (roundsAlike(low, high, result)) return result;
    }
}

}  // namespace aki::extended::testing

// power(10, y) by its steps in one piece, from y's bits to the result's, for the common y.
#include <cstdint>

#include "extended/correct_rounding.h"
#include "extended/log2.h"
#include "extended/transcendental.h"
#include "extended/two_to_f_minus_one.h"
#include "extended/word_division.h"

namespace aki::extended {
namespace detail {
namespace {

// The steps of power(10, y) for its common arguments, each rounded as the extended
// operation it stands for rounds it: z = y * log2(10) correctly rounded; n the nearest
// integer to z, ties to even, and f = z - n, both exact; 2^|f| - 1 correctly rounded;
// plus 1, rounded to nearest even; for a negative f its reciprocal, rounded to nearest
// even; times 2^n, exact. Common means y normal, 2^-11 <= |f| and |z| < 2^13 (so the
// result is normal), and the fast path of 2^|f| - 1 deciding its rounding; elsewhere a
// zero significand, which no result has.
Bits powerOfTenCommon(Bits y) {
    const int yField = y.signExponent & kExponentMask;
    if (yField == 0 || yField > kTenFastFieldLimit || (y.significand & kLeadingBit) == 0) return {0, 0};
    const Bits z = yLog2XOfTenNormal(y);
    const bool zNegative = (z.signExponent & kSignBit) != 0;
    const int p = (z.signExponent & kExponentMask) - kExponentBias;  // 2^p <= |z| < 2^(p+1)
    if (p < -11 || p >= 13) return {0, 0};

    // |f| = significand * 2^(topExponent - 63), its top bit set.
    std::uint64_t significand = z.significand;
    int topExponent = p;
    bool fNegative = zNegative;
    int n = 0;
    if (p >= -1) {
        // |z| = integer + fraction * 2^-64; the fraction rounds the integer up past a half,
        // or at a half when the integer is odd, which leaves f = -(1 - fraction) * sign(z).
        const int integer = p >= 0 ? static_cast<int>(z.significand >> (63 - p)) : 0;
        const std::uint64_t fraction = z.significand << (p + 1);
        const bool up = fraction > kLeadingBit || (fraction == kLeadingBit && (integer & 1) != 0);
        const std::uint64_t rest = up ? -fraction : fraction;  // |f| * 2^64, at most 2^63
        if (rest < (std::uint64_t{1} << 53)) return {0, 0};    // |f| < 2^-11, or 0
        const int shift = std::countl_zero(rest);
        significand = rest << shift;
        topExponent = -1 - shift;
        fNegative = zNegative != up;
        n = (integer + (up ? 1 : 0)) * (zNegative ? -1 : 1);
    }

    const Bits e = roundReduced(false, significand, topExponent);  // 2^|f| - 1 in (0, 0.42)
    if (e.significand == 0) return {0, 0};
    // g = 1 + e below 2: e's significand aligned to the unit's, rounded to nearest even.
    const int drop = kExponentBias - e.signExponent;  // 2 to 12
    const std::uint64_t dropped = e.significand & ((std::uint64_t{1} << drop) - 1);
    const std::uint64_t half = std::uint64_t{1} << (drop - 1);
    std::uint64_t g = kLeadingBit + (e.significand >> drop);
    g += dropped > half || (dropped == half && (g & 1) != 0) ? 1 : 0;
    if (!fNegative) return {g, static_cast<std::uint16_t>(kExponentBias + n)};
    // 1 / g in (1/2, 1): the quotient 2^127 / g to 64 bits, below 2^64 - 2^51. The exact
    // one never lies at a half (2^128 would be (2 quotient + 1) * g, with an odd factor),
    // so a remainder of at least half the divisor rounds up.
    const auto [quotient, remainder] = divideWords(kLeadingBit, 0, g);  // g above 2^63: one word
    const std::uint64_t reciprocal = quotient + (remainder >= g - remainder ? 1 : 0);
    return {reciprocal, static_cast<std::uint16_t>(kExponentBias - 1 + n)};
}

}  // namespace
}  // namespace detail

Bits powerOfTenSteps(Bits y) {
    return detail::powerOfTenCommon(y);
}

}  // namespace aki::extended

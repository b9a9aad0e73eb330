// 2^f - 1 correctly rounded for |f| <= 1, as f2xm1 gives it: the fast path with its error
// bound, the precise paths, and f2xm1's results outside the domain.
#include "extended/two_to_f_minus_one.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "extended/correct_rounding.h"
#include "extended/format.h"
#include "extended/transcendental.h"
#include "extended/transcendental_tables.h"
#include "extended/wide_integers.h"

namespace aki::extended {
namespace detail {
namespace {

constexpr Bits kMinusOne{kLeadingBit, 0xBFFF};

Wide approximateTwoToFMinusOneFast(const Operand& f) {
    const int topExponent = f.exponent + 63;  // |f| in [2^topExponent, 2^(topExponent+1))
    if (topExponent == 0) return {{0, 0, kLeadingBit}, 3, f.negative ? -192 : -191, f.negative};  // 1 or -1/2
    if (topExponent >= -11) {
        const Scaled result = twoToFMinusOneReduced(f.negative, f.significand, topExponent);
        return {{0, low(result.significand), high(result.significand)}, 3, result.exponent - 64, f.negative};
    }
    const Uint128 series = expm1Series<true>(f.significand, -f.exponent, f.negative);  // r = f
    return productOf(f.significand, series, f.exponent - 128, f.negative);
}

Bits twoToFMinusOneReducedRounded(Bits f) {
    return roundReduced((f.signExponent & kSignBit) != 0, f.significand,
                        (f.signExponent & kExponentMask) - kExponentBias);
}

// 2^f - 1 = u * S(u), u = f ln2, S(u) = sum of u^k / (k+1)!, at n limbs (n <= 16). Error
// bound, in units of 2^-64n: u from ln2 truncated and a truncated product, relatively
// 2^-(64n - 2); S as a fixed-point number from u cut to 2^-64n (moving S by under 2
// units), at most 16n terms of alternating or equal signs (|u| < 0.7), each within 2
// units (a product and a division truncated, the older errors shrinking by |u| / (k+1)):
// S >= 0.65 within 32n + 2 units, relatively 2^-(64n - 9.6). S cut to n limbs and the last
// product truncated (2^-(64n-1) each): in all below 2^-(64n - 9.7). So 64n - 16 leaves a
// margin of 2^6.
Approximation approximateTwoToFMinusOnePrecise(const Operand& f, int n) {
    const std::uint64_t significand[1] = {f.significand};
    const Float u = multiplyFloats(significand, f.exponent, topLimbs(kLn2, n), -64 * n, n);

    // u as a fraction at 2^-64n.
    std::uint64_t uFixed[kScratch] = {};
    const int shift = -u.exponent - 64 * n;  // |u| < 1, so at least 0
    if (shift < 64 * n) {
        std::copy(u.limbs, u.limbs + n, uFixed);
        shiftRight(Limbs(uFixed, n), shift);
    }
    std::uint64_t series[kScratch] = {}, term[kScratch], product[2 * kScratch];
    series[n] = 1;
    std::copy(uFixed, uFixed + n, term);
    for (std::uint64_t k = 1; !isZero(ConstLimbs(term, n)); ++k) {
        divideBySmall(Limbs(term, n), k + 1);  // term = u^k / (k+1)!
        if (f.negative && (k & 1) != 0) {
            subtractLimbs(Limbs(series, n + 1), ConstLimbs(term, n));
        } else {
            addLimbs(Limbs(series, n + 1), ConstLimbs(term, n));
        }
        multiplyLimbs(ConstLimbs(term, n), ConstLimbs(uFixed, n), Limbs(product, 2 * n));
        std::copy(product + n, product + 2 * n, term);
    }
    // Normalize S into n limbs and multiply by u.
    const int seriesShift = normalizeLimbs(Limbs(series, n + 1));
    Float result =
        multiplyFloats(ConstLimbs(u.limbs, n), u.exponent, ConstLimbs(series + 1, n), -64 * n - seriesShift + 64, n);
    Approximation approximation{};
    std::copy(result.limbs, result.limbs + n, approximation.limbs);
    approximation.limbCount = n;
    approximation.exponent = result.exponent;
    approximation.negative = f.negative;
    approximation.errorBits = 64 * n - 16;
    return approximation;
}

Bits twoToFMinusOneInDomain(const Operand& f) {
    if (const std::optional<Bits> rounded = roundWide(approximateTwoToFMinusOneFast(f), kFastExpm1ErrorBits)) {
        return *rounded;
    }
    return roundPrecisely([&](int n) { return approximateTwoToFMinusOnePrecise(f, n); });
}

[[gnu::noinline]] Bits twoToFMinusOneGeneral(Bits f) {
    const Operand df = operandOf(f);
    switch (df.kind) {
        case Kind::Zero:
            return f;
        case Kind::Finite:
            // |f| <= 1: below 2, and 1 itself at exponent 0.
            if (df.exponent + 63 < 0 || (df.exponent + 63 == 0 && df.significand == kLeadingBit)) {
                return twoToFMinusOneInDomain(df);
            }
            return format::kDefaultNaN;
        case Kind::Infinity:
            return df.negative ? kMinusOne : f;
        case Kind::QuietNaN:
        case Kind::SignallingNaN:
            return format::quieted(f);
        case Kind::Unsupported:
            break;
    }
    return format::kDefaultNaN;
}

}  // namespace

Approximation approximateTwoToFMinusOne(Bits f, int precisionLimbs) {
    const Operand df = operandOf(f);
    if (precisionLimbs == 0) return toApproximation(approximateTwoToFMinusOneFast(df), kFastExpm1ErrorBits);
    return approximateTwoToFMinusOnePrecise(df, precisionLimbs);
}

}  // namespace detail

Bits twoToFMinusOneRounded(Bits f) {
    const int field = f.signExponent & detail::kExponentMask;
    if (field >= detail::kExponentBias - 11 && field < detail::kExponentBias &&
        (f.significand & detail::kLeadingBit) != 0) {
        const Bits rounded = detail::twoToFMinusOneReducedRounded(f);
        if (rounded.significand != 0) return rounded;
    }
    return detail::twoToFMinusOneGeneral(f);
}

}  // namespace aki::extended

// y * log2(x) correctly rounded, as fyl2x gives it: the exact cases (x = 10, x a power
// of two), the fast path with its error bound, the precise paths, and fyl2x's results
// outside the domain.
#include "extended/log2.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>

#include "extended/correct_rounding.h"
#include "extended/format.h"
#include "extended/transcendental.h"
#include "extended/transcendental_tables.h"
#include "extended/wide_integers.h"

namespace aki::extended {

static_assert(kLog10Of2 == Bits{detail::kLog10Of2Significand, detail::kLog10Of2SignExponent});

namespace detail {
namespace {

Bits yLog2XOfTen(const Operand& y) {
    std::uint64_t limbs[4];
    const int shift = productWithLog2Of10(y.significand, limbs);
    return *roundLimbs(y.negative, limbs, y.exponent - 190 - shift, kExact);
}

// y * k for x = 2^k: exact in 128 bits, rounded once.
Bits yTimesInteger(const Operand& y, int k) {
    if (k == 0) return zero(y.negative);
    Uint128 product = Uint128{y.significand} * static_cast<std::uint64_t>(k < 0 ? -k : k);
    const int shift = leadingZeros(product);
    product <<= shift;
    const std::uint64_t limbs[2] = {low(product), high(product)};
    return *roundLimbs(y.negative != (k < 0), limbs, y.exponent - shift, kExact);
}

// ---- y * log2(x), fast path --------------------------------------------------------------

// The reduction of log2 x: x = 2^e * m with m in [0.75, 1.5), r from the table near 1 / m
// (12 bits, so m * r is exact) and t = m * r - 1, |t| < 2^-7.94 (entries 0 and 127, m
// within 2^-8 of 1, have r = 1).
struct LogReduction {
    int e;
    int entry;
    Int128 t;  // t * 2^75, exact, below 2^68 in magnitude
};

LogReduction reduceLog(const Operand& x) {
    const std::uint64_t significand = x.significand;
    const int index = static_cast<int>((significand >> 56) & 0x7F);
    const bool halved = index >= 64;  // m = x / 2^(e) from [1.5, 2) halved
    const int entry = index == 0 && ((significand >> 55) & 1) != 0 ? 128 : index;
    const Uint128 scaled = (Uint128{significand} * kLogReciprocal[entry]) << (halved ? 0 : 1);
    return {x.exponent + 63 + (halved ? 1 : 0), entry, static_cast<Int128>(scaled) - (Int128{1} << 75)};
}

constexpr int kFastLogErrorBits = 112;

// log2 x = e - log2(r) + t * P(t), P(t) = sum of (-1)^k t^k / ((k+1) ln2) for k < 16, then
// times y. Error bound, in units of 2^-126: P from the table's coefficients (each within
// 1/2) by Horner's rule, each step truncated (1): within 1.5 / (1 - |t|) < 1.507, and the
// series' tail below |t|^16 / (17 ln2) < 2^-130.7 (|t| < 2^-7.94): P within 1.55 < 2^0.64
// units, relatively 2^-125.9 as P > 1.43. Without reduction (r = 1) and e = 0, log2 x = t
// * P has that relative error, plus 2^-127 for keeping 128 bits. Otherwise the sum is fixed
// point at 2^-126: -log2(r) within 1/2, t * P truncated (1) and its error |t| 2^0.64 <
// 2^-7.3: within 1.51 units; for e = 0 it is then at least log2(1 + 2^-8) > 2^-7.48 (r != 1
// means m is at least 2^-8 from 1), relatively 2^-117.9. With e != 0 and b the bit width
// of |e|, L = e + sum is formed at 2^-(126-b): within (1.51 + 2^b) units, while |L| >=
// 0.415 for |e| = 1 and >= 0.7 * 2^(b-1) beyond: relatively below 2^-122. The product with
// y is exact (192 bits). Bound: 2^-117.9, so 112 leaves a margin of 2^5.9.
Wide approximateYLog2XFast(const Operand& y, const Operand& x) {
    const LogReduction reduction = reduceLog(x);
    Int128 series = -static_cast<Int128>(fromFixed(kLog2Series[15]));
    for (int k = 14; k >= 0; --k) {
        const Int128 coefficient = static_cast<Int128>(fromFixed(kLog2Series[k]));
        series = ((k & 1) != 0 ? -coefficient : coefficient) + multiplyShiftedSigned(series, reduction.t, 75);
    }
    const bool reduced = reduction.entry != 0 && reduction.entry != 127;
    if (!reduced && reduction.e == 0) {
        // log2 x = t * P: the exact product of |t| and P, its top 128 bits.
        const Uint256 product = multiply(magnitude(reduction.t), static_cast<Uint128>(series));
        const int shift = product.high != 0 ? leadingZeros(product.high) : 128 + leadingZeros(product.low);
        const Uint128 top = shift == 0    ? product.high
                            : shift < 128 ? (product.high << shift) | (product.low >> (128 - shift))
                                          : product.low << (shift - 128);
        return productOf(y.significand, top, y.exponent + 128 - 75 - 126 - shift, y.negative != (reduction.t < 0));
    }
    Int128 sum = multiplyShiftedSigned(series, reduction.t, 75);
    if (reduced) sum += static_cast<Int128>(fromFixed(kLogMinusLog2Reciprocal[reduction.entry]));
    int fractionBits = 126;
    if (reduction.e != 0) {
        const int bits = std::bit_width(static_cast<unsigned>(reduction.e < 0 ? -reduction.e : reduction.e));
        fractionBits -= bits;
        sum = (Int128{reduction.e} << fractionBits) + (sum >> bits);
    }
    const Uint128 absolute = magnitude(sum);
    const int shift = leadingZeros(absolute);
    return productOf(y.significand, absolute << shift, y.exponent - fractionBits - shift, y.negative != (sum < 0));
}

// The result of a precise path: Y times a normalized n-limb float.
Approximation finishPrecise(const Operand& y, const Float& factor, bool negative, int n, int errorBits) {
    Approximation result{};
    const std::uint64_t significand[1] = {y.significand};
    const Limbs product(result.limbs, n + 1);
    multiplyLimbs(significand, ConstLimbs(factor.limbs, n), product);
    result.limbCount = n + 1;
    result.exponent = y.exponent + factor.exponent - normalizeLimbs(product);
    result.negative = negative;
    result.errorBits = errorBits;
    return result;
}

// log2 x = e + (2 / ln2) * s * A(s^2), s = (m - 1) / (m + 1) with m in [0.75, 1.5) (|s| <=
// 1/5), A(w) = sum of w^k / (2k + 1), at n limbs (n <= 16). Error bound, in units of
// 2^-64n: s to 64n bits, truncated (relatively 2^-(64n-1)); w = s^2 < 0.04 within 1.2
// units, and so each power w^k (a truncated product each, the older errors shrinking by
// w); each term within 1.4 after its division; at most 14n terms (w < 2^-4.64): A >= 1
// within 21n units, relatively 2^-(64n - 8.4). Then s * A, 2 / ln2 (from 17 limbs) and
// their product, each truncated to n limbs (2^-(64n-1) each): log2 m within 345 units
// relatively. For e != 0, log2 m (at most 0.585) joins e at 2^-64n (one more unit) and L
// (at least 0.415) is cut to n limbs: within 2^-(64n - 9) relatively. The product with y is
// exact. So 64n - 16 leaves a margin of 2^7.
Approximation approximateYLog2XPrecise(const Operand& y, const Operand& x, int n) {
    const std::uint64_t significand = x.significand;
    const bool halved = ((significand >> 62) & 1) != 0;  // m from [1.5, 2) halved, as in reduceLog
    const int e = x.exponent + 63 + (halved ? 1 : 0);
    const Uint128 m = halved ? Uint128{significand} : Uint128{significand} << 1;  // m * 2^64
    const Uint128 one = Uint128{1} << 64;
    const bool sNegative = m < one;
    const Uint128 numerator = sNegative ? one - m : m - one;
    const Uint128 denominator = m + one;

    // s = numerator / denominator, bit by bit until n limbs are filled from its first one.
    Float s{};
    const Limbs sLimbs(s.limbs, n);
    Uint128 remainder = numerator;
    int produced = 0, quotientBits = 0;
    while (produced < 64 * n) {
        remainder <<= 1;
        ++quotientBits;
        const bool bit = remainder >= denominator;
        if (bit) remainder -= denominator;
        if (produced == 0 && !bit) continue;
        shiftLeft(sLimbs, 1);
        sLimbs[0] |= bit ? 1 : 0;
        ++produced;
    }
    s.exponent = -quotientBits;

    // w = s^2 as a fraction at 2^-64n.
    std::uint64_t w[kScratch] = {};
    {
        std::uint64_t square[2 * kScratch];
        const Limbs all(square, 2 * n);
        multiplyLimbs(sLimbs, sLimbs, all);
        const int shift = -2 * s.exponent - 64 * n;  // square * 2^(2 exponent) = w * 2^-64n
        if (shift < 128 * n) {
            shiftRight(all, shift);
            std::copy(all.begin(), all.begin() + n, w);
        }
    }
    // A = 1 + sum over k >= 1 of w^k / (2k + 1): n fraction limbs and one integer limb.
    std::uint64_t series[kScratch] = {};
    series[n] = 1;
    std::uint64_t power[kScratch], term[kScratch], product[2 * kScratch];
    std::copy(w, w + n, power);
    for (std::uint64_t k = 1; !isZero(ConstLimbs(power, n)); ++k) {
        std::copy(power, power + n, term);
        divideBySmall(Limbs(term, n), 2 * k + 1);
        addLimbs(Limbs(series, n + 1), ConstLimbs(term, n));
        multiplyLimbs(ConstLimbs(power, n), ConstLimbs(w, n), Limbs(product, 2 * n));
        std::copy(product + n, product + 2 * n, power);
    }
    const Float sTimesSeries = multiplyFloats(sLimbs, s.exponent, ConstLimbs(series, n + 1), -64 * n, n);
    const Float fraction = multiplyFloats(ConstLimbs(sTimesSeries.limbs, n), sTimesSeries.exponent,
                                          topLimbs(kTwoOverLn2, n), 2 - 64 * n, n);  // log2 m
    if (e == 0) return finishPrecise(y, fraction, y.negative != sNegative, n, 64 * n - 16);

    // |log2 x| = |e| +- |log2 m| at 2^-64n, with an integer limb.
    std::uint64_t total[kScratch] = {}, part[kScratch] = {};
    total[n] = static_cast<std::uint64_t>(e < 0 ? -e : e);
    const int shift = -fraction.exponent - 64 * n;  // fraction * 2^exponent = part * 2^-64n
    std::copy(fraction.limbs, fraction.limbs + n, part);
    shiftRight(Limbs(part, n), shift);
    if (sNegative == (e < 0)) {
        addLimbs(Limbs(total, n + 1), ConstLimbs(part, n));
    } else {
        subtractLimbs(Limbs(total, n + 1), ConstLimbs(part, n));
    }
    Float logarithm{};
    const int totalShift = normalizeLimbs(Limbs(total, n + 1));
    std::copy(total + 1, total + n + 1, logarithm.limbs);  // drop the lowest limb
    logarithm.exponent = -64 * n - totalShift + 64;
    return finishPrecise(y, logarithm, y.negative != (e < 0), n, 64 * n - 16);
}

Bits yLog2XInDomain(const Operand& y, const Operand& x) {
    if (x.significand == kLeadingBit) return yTimesInteger(y, x.exponent + 63);
    if (const std::optional<Bits> rounded = roundWide(approximateYLog2XFast(y, x), kFastLogErrorBits)) return *rounded;
    return roundPrecisely([&](int n) { return approximateYLog2XPrecise(y, x, n); });
}

// fyl2x's results outside the exact domain.
Bits yLog2XOutsideDomain(Bits y, Bits x, const Operand& dy, const Operand& dx) {
    if (dy.kind == Kind::Unsupported || dx.kind == Kind::Unsupported) return format::kDefaultNaN;
    if (format::isNaN(dx.kind) && format::isNaN(dy.kind)) return format::yLog2XNaN(y, x);
    if (format::isNaN(dx.kind)) return format::quieted(x);
    if (format::isNaN(dy.kind)) return format::quieted(y);
    if (dx.kind == Kind::Zero) return dy.kind == Kind::Zero ? format::kDefaultNaN : infinity(!dy.negative);
    if (dx.negative) return format::kDefaultNaN;
    if (dx.kind == Kind::Infinity) return dy.kind == Kind::Zero ? format::kDefaultNaN : infinity(dy.negative);
    // x positive and finite, y infinite.
    const bool xBelowOne = dx.exponent + 63 < 0;
    if (dx.significand == kLeadingBit && dx.exponent + 63 == 0) return format::kDefaultNaN;
    return infinity(dy.negative != xBelowOne);
}

// Everything but the common cases, out of line so that those stay small.
[[gnu::noinline]] Bits yLog2XGeneral(Bits y, Bits x) {
    const Operand dy = operandOf(y);
    const Operand dx = operandOf(x);
    if (dx.kind == Kind::Finite && !dx.negative) {
        if (dy.kind == Kind::Finite) return x == kTenPattern ? yLog2XOfTen(dy) : yLog2XInDomain(dy, dx);
        // log2(1) is +0, so only x below 1 turns the zero's sign.
        if (dy.kind == Kind::Zero) return zero(dy.negative != (dx.exponent + 63 < 0));
    }
    return yLog2XOutsideDomain(y, x, dy, dx);
}

}  // namespace

Approximation approximateYLog2X(Bits y, Bits x, int precisionLimbs) {
    const Operand dy = operandOf(y), dx = operandOf(x);
    if (precisionLimbs == 0) return toApproximation(approximateYLog2XFast(dy, dx), kFastLogErrorBits);
    return approximateYLog2XPrecise(dy, dx, precisionLimbs);
}

}  // namespace detail

Bits yLog2XRounded(Bits y, Bits x) {
    const int yField = y.signExponent & detail::kExponentMask;
    if (x == kTenPattern && yField != 0 && yField <= detail::kTenFastFieldLimit &&
        (y.significand & detail::kLeadingBit) != 0) {
        return detail::yLog2XOfTenNormal(y);
    }
    return detail::yLog2XGeneral(y, x);
}

}  // namespace aki::extended

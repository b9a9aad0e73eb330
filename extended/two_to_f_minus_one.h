// 2^f - 1 for 2^-11 <= |f| < 1, the common case: its series, its reduction by tables and
// its rounding where the error bound decides it. Shared by the function's fast path and by
// the power of ten in one piece.
#pragma once

#include <bit>
#include <cstdint>

#include "extended/bits.h"
#include "extended/correct_rounding.h"
#include "extended/transcendental_tables.h"
#include "extended/wide_integers.h"

namespace aki::extended::detail {

inline constexpr int kFastExpm1ErrorBits = 104;

// 2^f - 1 for 0 < |f| <= 1, in two forms. From |f| >= 2^-11: K = floor(1024 f) and r = f -
// K/1024 in [0, 2^-10), exact as R * 2^-74; with T = 2^(K/1024) = 2^(i/32) * 2^(j/1024)
// (K = 32i + j) from two tables, 2^f - 1 = T - 1 + T * r * G(r), G(r) = (2^r - 1) / r =
// sum of c_k r^k = sum of d_k u^k for k <= 8, u = 2^10 r, d_k = c_k 2^-10k. Below 2^-11:
// 2^f - 1 = f * G(f).
// Error bound of G at 2^-128, for |r| < 2^-10 (u < 1): the series' tail d_9 * 1.01 <
// 2^-117.1. B: d_5..d_8 at 2^-126 within 1/2 and three truncated steps leave d_5 + u *
// (...) within 2^-123.7, and B = d_4 + u * that within 2^-123.5. u^4: u squared to its top
// word (within 2^-64) and again (within 3 * 2^-64). u^4 B, truncated: within 2^-123.5 + B *
// 2^-62.4 + 2^-128 < 2^-111.9 (B < 2^-49.5). A: d_3..d_0 within 2^-129 each and three
// truncated steps, within 2^-125.9. G within 2^-111.8 in all. For |f| < 2^-11 (r = f, u <
// 1/2, truncated to 2^-64 in B and u^4, which the same bounds cover) the result f * G has
// the relative error 2^-111.8 / 0.69 < 2^-111.2. Otherwise, at 2^-126: T from two entries
// at 2^-127 within 1/2 each, their product without its low words' product (at most 2
// below the floor): within 2.76; T * r at 2^-136 within 2^-8.3 units; (T * r) * G
// truncated at 2^-136 and again to 2^-126, within T r 2^-111.8 + 1 < 2^5.2 + 1 units: in
// all 2.77 + 36.8 + 1 < 2^5.35 units, 2^-120.65, while |2^f - 1| >= 1 - 2^(-2^-11) >
// 2^-11.53: relatively 2^-109.12. So 104 leaves a margin of 2^5.1. (f = +-1 gives 1 and
// -1/2, exact.)

// G(r) at 2^-128 for |r| = rMagnitude * 2^-rShift < 2^-10 (rShift >= 74), of r's sign when
// kSigned, in u = 2^10 r: G = A + u^4 B, A = d_0 + d_1 u + d_2 u^2 + d_3 u^3 by Horner's
// rule with u exact, B = d_4 + ... + d_8 u^4 mostly at 64 bits, u^4 from u squared twice,
// the three at once. Inline, so that the common rShift of 74 (u = rMagnitude * 2^-64)
// leaves no shift but constant ones.
template <bool kSigned>
[[gnu::always_inline]] inline Uint128 expm1Series(std::uint64_t rMagnitude, int rShift, bool rNegative) {
    const std::uint64_t uTruncated = rShift - 74 >= 64 ? 0 : rMagnitude >> (rShift - 74);  // |u| * 2^64
    const std::uint64_t innerSign = kSigned && rNegative ? ~std::uint64_t{0} : 0;
    const Uint128 outerSign = kSigned && rNegative ? ~Uint128{0} : 0;
    auto signedStep = [&](auto step, auto sign) { return kSigned ? (step ^ sign) - sign : step; };
    auto timesU = [&](Uint128 value) { return multiply64By128Shifted(rMagnitude, value, rShift - 10); };
    std::uint64_t inner = kExpm1Low[3];  // d_8 at 2^-126
    inner = kExpm1Low[2] + signedStep(high(Uint128{uTruncated} * inner), innerSign);
    inner = kExpm1Low[1] + signedStep(high(Uint128{uTruncated} * inner), innerSign);
    inner = kExpm1Low[0] + signedStep(high(Uint128{uTruncated} * inner), innerSign);
    const Uint128 upper = fromFixed(kExpm1High[4]) + signedStep((Uint128{uTruncated} * inner) >> 62, outerSign);
    Uint128 lower = fromFixed(kExpm1High[2]) + signedStep(timesU(fromFixed(kExpm1High[3])), outerSign);
    lower = fromFixed(kExpm1High[1]) + signedStep(timesU(lower), outerSign);
    lower = fromFixed(kExpm1High[0]) + signedStep(timesU(lower), outerSign);
    const std::uint64_t square = high(Uint128{uTruncated} * uTruncated);  // u^2 * 2^64
    const std::uint64_t fourth = high(Uint128{square} * square);          // u^4 * 2^64
    return lower + multiply64By128Shifted(fourth, upper, 64);
}

// |2^f - 1| = significand * 2^exponent, the significand's top bit set.
struct Scaled {
    Uint128 significand;
    int exponent;
};

// 2^f - 1 for 2^-11 <= |f| < 1, f = (-1)^negative * significand * 2^(topExponent - 63).
[[gnu::always_inline]] inline Scaled twoToFMinusOneReduced(bool negative, std::uint64_t significand, int topExponent) {
    // |f| * 2^74 = integer * 2^64 + fraction, by a shift of 0 to 10.
    const int shift = topExponent + 11;
    const std::uint64_t integer = (significand >> 1) >> (63 - shift);
    const std::uint64_t fraction = significand << shift;
    // f = K / 1024 + r * 2^-74 with r >= 0: K rounds |f| * 1024 down, or up for a negative f.
    const std::uint64_t r = negative ? -fraction : fraction;
    const int magnitudeK = static_cast<int>(integer) + (negative && fraction != 0 ? 1 : 0);
    const int k = negative ? -magnitudeK : magnitudeK;
    const Uint128 series = expm1Series<false>(r, 74, false);
    const Uint128 power = multiplyHigh(fromFixed(kTwoToCoarse[(k >> 5) + 32]), fromFixed(kTwoToFine[k & 31]));  // T
    const Uint128 powerTimesR = multiply64By128Shifted(r, power, 64);  // T * r at 2^-136, beside G
    const Uint128 correction = multiplyHigh(powerTimesR, series) >> 10;
    const Uint128 sum = power + correction;  // T * (1 + r * G) at 2^-126
    const Uint128 one = Uint128{1} << 126;
    const Uint128 absolute = negative ? one - sum : sum - one;
    // |2^f - 1| > 2^-11.53 puts the top bit in the high word.
    const int leading = std::countl_zero(high(absolute)) & 63;
    return {absolute << leading, -126 - leading};
}

// The common case, 2^-11 <= |f| < 1 (a normal result), rounded here when the error bound
// decides it: on 128 bits, the window of the rounding test is bits 24 to 62. Undecided, it
// gives a zero significand, which no result in this range has.
[[gnu::always_inline]] inline Bits roundReduced(bool negative, std::uint64_t significand, int topExponent) {
    const Scaled result = twoToFMinusOneReduced(negative, significand, topExponent);
    const std::uint64_t below = low(result.significand);
    const bool roundBit = (below >> 63) != 0;
    constexpr std::uint64_t kWindow = (std::uint64_t{1} << 39) - 1;
    static_assert(128 - kFastExpm1ErrorBits == 24);
    const std::uint64_t window = (below >> 24) & kWindow;
    if (window == (roundBit ? 0 : kWindow)) return {0, 0};
    std::uint64_t kept = high(result.significand) + (roundBit ? 1 : 0);
    int field = result.exponent + 127 + kExponentBias;
    if (kept == 0) {
        kept = kLeadingBit;
        ++field;
    }
    return {kept, static_cast<std::uint16_t>(field | (negative ? kSignBit : 0))};
}

}  // namespace aki::extended::detail

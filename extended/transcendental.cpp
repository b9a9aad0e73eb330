#include "extended/transcendental.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <span>

#include "extended/transcendental_tables.h"
#include "extended/word_division.h"

namespace aki::extended {

static_assert(kLog10Of2 == Bits{detail::kLog10Of2Significand, detail::kLog10Of2SignExponent});

namespace detail {
namespace {

__extension__ typedef unsigned __int128 Uint128;
__extension__ typedef __int128 Int128;

using Limbs = std::span<std::uint64_t>;
using ConstLimbs = std::span<const std::uint64_t>;

constexpr std::uint16_t kSignBit = 0x8000;
constexpr int kExponentField = 0x7FFF;
constexpr int kBias = 16383;
constexpr std::uint64_t kLeadingBit = std::uint64_t{1} << 63;
constexpr std::uint64_t kQuietBit = std::uint64_t{1} << 62;
constexpr Bits kDefaultNaN{0xC000000000000000, 0xFFFF};
constexpr Bits kTen{0xA000000000000000, 0x4002};
constexpr Bits kMinusOne{kLeadingBit, 0xBFFF};
// The unit in the last place of the denormals, 2^-16445.
constexpr int kLeastUlpExponent = 1 - kBias - 63;
// Values from 2^16384 up overflow.
constexpr int kOverflowExponent = kExponentField - kBias;
// The error bound of an exact value.
constexpr int kExact = 1 << 30;
// The precisions of the precise paths, in limbs, tried in turn.
constexpr int kPrecisePathLimbs[] = {4, 8, 16};

Uint128 fromFixed(const Fixed128& value) {
    return (Uint128{value.high} << 64) | value.low;
}
std::uint64_t high(Uint128 value) {
    return static_cast<std::uint64_t>(value >> 64);
}
std::uint64_t low(Uint128 value) {
    return static_cast<std::uint64_t>(value);
}
Uint128 magnitude(Int128 value) {
    return value < 0 ? -static_cast<Uint128>(value) : static_cast<Uint128>(value);
}
int leadingZeros(Uint128 value) {
    return high(value) != 0 ? std::countl_zero(high(value)) : 64 + std::countl_zero(low(value));
}

Bits zero(bool negative) {
    return {0, static_cast<std::uint16_t>(negative ? kSignBit : 0)};
}
Bits infinity(bool negative) {
    return {kLeadingBit, static_cast<std::uint16_t>(kExponentField | (negative ? kSignBit : 0))};
}
Bits quieted(Bits nan) {
    return {nan.significand | kQuietBit, nan.signExponent};
}

// An operand by class; a finite nonzero one as (-1)^negative * significand * 2^exponent
// with the significand's top bit set.
enum class Kind { Zero, Finite, Infinity, NaN, Unsupported };
struct Operand {
    Kind kind;
    bool negative;
    std::uint64_t significand;
    int exponent;
};

// Denormals and pseudo-denormals are ordinary numbers (both scale by 2^-16445); unnormals,
// pseudo-infinities and pseudo-NaNs are unsupported, as on the x87.
Operand decode(Bits bits) {
    const bool negative = (bits.signExponent & kSignBit) != 0;
    const int field = bits.signExponent & kExponentField;
    const std::uint64_t significand = bits.significand;
    if (field == kExponentField) {
        if ((significand & kLeadingBit) == 0) return {Kind::Unsupported, negative, 0, 0};
        return {significand == kLeadingBit ? Kind::Infinity : Kind::NaN, negative, significand, 0};
    }
    if (field == 0) {
        if (significand == 0) return {Kind::Zero, negative, 0, 0};
        const int shift = std::countl_zero(significand);
        return {Kind::Finite, negative, significand << shift, kLeastUlpExponent - shift};
    }
    if ((significand & kLeadingBit) == 0) return {Kind::Unsupported, negative, 0, 0};
    return {Kind::Finite, negative, significand, field - kBias - 63};
}

// ---- Rounding -------------------------------------------------------------------------

// The 64 bits of a significand from bit `position` up; bits beyond either end are 0.
std::uint64_t bitsFrom(ConstLimbs limbs, int position) {
    const int count = static_cast<int>(limbs.size());
    const int index = position >= 0 ? position / 64 : -((63 - position) / 64);
    const int shift = position - 64 * index;
    auto limbAt = [&](int i) { return i >= 0 && i < count ? limbs[i] : 0; };
    const std::uint64_t lower = limbAt(index) >> shift;
    const std::uint64_t upper = shift != 0 ? limbAt(index + 1) << (64 - shift) : 0;
    return lower | upper;
}

// Whether bits first to last (inclusive) of a significand are all `set`; true when empty.
bool allBitsAre(ConstLimbs limbs, int first, int last, bool set) {
    for (int position = first; position <= last; position += 64) {
        const int width = std::min(64, last - position + 1);
        const std::uint64_t mask = width == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
        const std::uint64_t word = bitsFrom(limbs, position) & mask;
        if (word != (set ? mask : 0)) return false;
    }
    return true;
}

// (-1)^negative * kept * 2^ulpExponent, where kept has its top bit set or the unit is the
// denormals' own.
Bits pack(bool negative, std::uint64_t kept, int ulpExponent) {
    if (kept == 0) return zero(negative);
    const int field = (kept & kLeadingBit) != 0 ? ulpExponent + 63 + kBias : 0;
    if (field >= kExponentField) return infinity(negative);
    return {kept, static_cast<std::uint16_t>(field | (negative ? kSignBit : 0))};
}

// Rounds (-1)^negative * significand * 2^exponent (at least two limbs, top bit set) to
// the extended format. An exact value is rounded to nearest even. An approximation with
// relative error below 2^-errorBits is rounded when the error cannot reach a midpoint,
// else nothing is returned. The test: with the error below 2^g units of the lowest limb's
// bit 0 (g = width - errorBits), the value is on a known side of the midpoint when its
// dropped bits below the round bit, from bit g up, are not all the complement of the round
// bit (all zeros after a one leave it less than 2^g above the midpoint, all ones after a
// zero at most 2^g below). A value near a power of two rounds the same on either side.
std::optional<Bits> roundLimbs(bool negative, ConstLimbs limbs, int exponent, int errorBits) {
    const int width = 64 * static_cast<int>(limbs.size());
    const int top = exponent + width - 1;
    if (top >= kOverflowExponent) return infinity(negative);
    int ulpExponent = std::max(top - 63, kLeastUlpExponent);
    const int drop = ulpExponent - exponent;  // at least width - 64
    // Below a quarter of the least denormal: zero, whatever the error.
    if (drop > width + 1) return zero(negative);
    std::uint64_t kept = bitsFrom(limbs, drop);
    const bool roundBit = (bitsFrom(limbs, drop - 1) & 1) != 0;
    bool roundUp;
    if (errorBits >= kExact) {
        roundUp = roundBit && (!allBitsAre(limbs, 0, drop - 2, false) || (kept & 1) != 0);
    } else {
        const int first = std::max(width - errorBits, 0);
        if (first > drop - 2 || allBitsAre(limbs, first, drop - 2, !roundBit)) return std::nullopt;
        roundUp = roundBit;
    }
    if (roundUp && ++kept == 0) {
        kept = kLeadingBit;
        ++ulpExponent;
    }
    return pack(negative, kept, ulpExponent);
}

// A small approximation of the fast paths.
struct Wide {
    std::uint64_t limbs[3];
    int limbCount;
    int exponent;
    bool negative;
};

std::optional<Bits> roundWide(const Wide& value, int errorBits) {
    return roundLimbs(value.negative, ConstLimbs(value.limbs, value.limbCount), value.exponent, errorBits);
}

// ---- 64- and 128-bit products ------------------------------------------------------------

struct Uint256 {
    Uint128 high;
    Uint128 low;
};

Uint256 multiply(Uint128 a, Uint128 b) {
    const Uint128 lowLow = Uint128{low(a)} * low(b);
    const Uint128 lowHigh = Uint128{low(a)} * high(b);
    const Uint128 highLow = Uint128{high(a)} * low(b);
    const Uint128 highHigh = Uint128{high(a)} * high(b);
    const Uint128 middle = Uint128{high(lowLow)} + low(lowHigh) + low(highLow);
    return {highHigh + high(lowHigh) + high(highLow) + high(middle), (middle << 64) | low(lowLow)};
}

// floor(a * b / 2^shift) for a result below 2^128, 64 <= shift.
Uint128 multiplyShifted(Uint128 a, Uint128 b, int shift) {
    const Uint256 product = multiply(a, b);
    if (shift >= 256) return 0;
    if (shift >= 128) return product.high >> (shift - 128);
    return (product.high << (128 - shift)) | (product.low >> shift);
}

// floor(a * b / 2^128) but for the product of the low words, left out: at most 1 below.
// (Counted as 2 in the error bounds.)
[[gnu::always_inline]] inline Uint128 multiplyHigh(Uint128 a, Uint128 b) {
    const Uint128 lowHigh = Uint128{low(a)} * high(b);
    const Uint128 highLow = Uint128{high(a)} * low(b);
    const Uint128 middle = Uint128{high(lowHigh)} + high(highLow) + ((Uint128{low(lowHigh)} + low(highLow)) >> 64);
    return Uint128{high(a)} * high(b) + middle;
}

// a * b / 2^shift for signed a and b, truncated toward zero.
Int128 multiplyShiftedSigned(Int128 a, Int128 b, int shift) {
    const Int128 result = static_cast<Int128>(multiplyShifted(magnitude(a), magnitude(b), shift));
    return (a < 0) != (b < 0) ? -result : result;
}

// The 192-bit product of a 64-bit and a 128-bit number, least significant limb first.
[[gnu::always_inline]] inline void multiply64By128(std::uint64_t a, Uint128 b, std::uint64_t (&product)[3]) {
    const Uint128 lowPart = Uint128{a} * low(b);
    const Uint128 highPart = Uint128{a} * high(b);
    const Uint128 middle = Uint128{high(lowPart)} + low(highPart);
    product[0] = low(lowPart);
    product[1] = low(middle);
    product[2] = high(highPart) + high(middle);
}

// floor(a * b / 2^shift) for a result below 2^128, 64 <= shift.
[[gnu::always_inline]] inline Uint128 multiply64By128Shifted(std::uint64_t a, Uint128 b, int shift) {
    const Uint128 top = Uint128{a} * high(b) + high(Uint128{a} * low(b));  // floor(a * b / 2^64)
    return shift - 64 >= 128 ? 0 : top >> (shift - 64);
}

// Shifts a three-limb product of two normalized factors left until its top bit is set: by
// one bit at most. Returns the shift.
int normalize(std::uint64_t (&limbs)[3]) {
    if ((limbs[2] & kLeadingBit) != 0) return 0;
    limbs[2] = (limbs[2] << 1) | (limbs[1] >> 63);
    limbs[1] = (limbs[1] << 1) | (limbs[0] >> 63);
    limbs[0] <<= 1;
    return 1;
}

// Y * c for a 64-bit significand and a normalized 128-bit c, as a normalized Wide.
Wide productOf(std::uint64_t significand, Uint128 c, int exponent, bool negative) {
    Wide result{{}, 3, exponent, negative};
    multiply64By128(significand, c, result.limbs);
    result.exponent -= normalize(result.limbs);
    return result;
}

// ---- y * log2(10) ----------------------------------------------------------------------------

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

Bits yLog2XOfTen(const Operand& y) {
    std::uint64_t limbs[4];
    const int shift = productWithLog2Of10(y.significand, limbs);
    return *roundLimbs(y.negative, limbs, y.exponent - 190 - shift, kExact);
}

// The common case, a normal y whose result is normal (exponent field at most 0x7FFB: the
// result's field is y's plus 1 or 2, plus 1 if rounding carries), rounded here.
constexpr int kTenFastFieldLimit = 0x7FFB;

[[gnu::always_inline]] inline Bits yLog2XOfTenNormal(Bits y) {
    std::uint64_t limbs[4];
    const int shift = productWithLog2Of10(y.significand, limbs);
    const bool roundBit = (limbs[2] >> 63) != 0;
    const bool sticky = ((limbs[2] << 1) | limbs[1] | limbs[0]) != 0;
    std::uint64_t kept = limbs[3];
    int field = (y.signExponent & kExponentField) + 2 - shift;
    kept += (roundBit && (sticky || (kept & 1) != 0)) ? 1 : 0;
    if (kept == 0) {
        kept = kLeadingBit;
        ++field;
    }
    return {kept, static_cast<std::uint16_t>(field | (y.signExponent & kSignBit))};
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

// ---- 2^f - 1, fast path ------------------------------------------------------------------

constexpr int kFastExpm1ErrorBits = 104;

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
    int field = result.exponent + 127 + kBias;
    if (kept == 0) {
        kept = kLeadingBit;
        ++field;
    }
    return {kept, static_cast<std::uint16_t>(field | (negative ? kSignBit : 0))};
}

Bits twoToFMinusOneReducedRounded(Bits f) {
    return roundReduced((f.signExponent & kSignBit) != 0, f.significand, (f.signExponent & kExponentField) - kBias);
}

// ---- power(10, y) in one piece ---------------------------------------------------------

// The steps of power(10, y) for its common arguments, each rounded as the extended
// operation it stands for rounds it: z = y * log2(10) correctly rounded; n the nearest
// integer to z, ties to even, and f = z - n, both exact; 2^|f| - 1 correctly rounded;
// plus 1, rounded to nearest even; for a negative f its reciprocal, rounded to nearest
// even; times 2^n, exact. Common means y normal, 2^-11 <= |f| and |z| < 2^13 (so the
// result is normal), and the fast path of 2^|f| - 1 deciding its rounding; elsewhere a
// zero significand, which no result has.
Bits powerOfTenCommon(Bits y) {
    const int yField = y.signExponent & kExponentField;
    if (yField == 0 || yField > kTenFastFieldLimit || (y.significand & kLeadingBit) == 0) return {0, 0};
    const Bits z = yLog2XOfTenNormal(y);
    const bool zNegative = (z.signExponent & kSignBit) != 0;
    const int p = (z.signExponent & kExponentField) - kBias;  // 2^p <= |z| < 2^(p+1)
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
    const int drop = kBias - e.signExponent;  // 2 to 12
    const std::uint64_t dropped = e.significand & ((std::uint64_t{1} << drop) - 1);
    const std::uint64_t half = std::uint64_t{1} << (drop - 1);
    std::uint64_t g = kLeadingBit + (e.significand >> drop);
    g += dropped > half || (dropped == half && (g & 1) != 0) ? 1 : 0;
    if (!fNegative) return {g, static_cast<std::uint16_t>(kBias + n)};
    // 1 / g in (1/2, 1): the quotient 2^127 / g to 64 bits, below 2^64 - 2^51. The exact
    // one never lies at a half (2^128 would be (2 quotient + 1) * g, with an odd factor),
    // so a remainder of at least half the divisor rounds up.
    const auto [quotient, remainder] = divideWords(kLeadingBit, 0, g);  // g above 2^63: one word
    const std::uint64_t reciprocal = quotient + (remainder >= g - remainder ? 1 : 0);
    return {reciprocal, static_cast<std::uint16_t>(kBias - 1 + n)};
}

// ---- Precise paths ---------------------------------------------------------------------------

// Multi-limb arithmetic on unsigned integers, least significant limb first.

void multiplyLimbs(ConstLimbs a, ConstLimbs b, Limbs product) {
    std::fill(product.begin(), product.end(), 0);
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::uint64_t carry = 0;
        for (std::size_t j = 0; j < b.size(); ++j) {
            const Uint128 sum = Uint128{a[i]} * b[j] + product[i + j] + carry;
            product[i + j] = low(sum);
            carry = high(sum);
        }
        product[i + b.size()] = carry;
    }
}

bool isZero(ConstLimbs limbs) {
    return std::all_of(limbs.begin(), limbs.end(), [](std::uint64_t limb) { return limb == 0; });
}

// Shifts left by 0 <= bits < 64, dropping what passes the top.
void shiftLeft(Limbs limbs, int bits) {
    if (bits == 0) return;
    for (std::size_t i = limbs.size(); i-- > 1;) limbs[i] = (limbs[i] << bits) | (limbs[i - 1] >> (64 - bits));
    limbs[0] <<= bits;
}

// Shifts so that the top bit is set (nonzero limbs); returns the shift in bits.
int normalizeLimbs(Limbs limbs) {
    int zeroLimbs = 0;
    while (limbs[limbs.size() - 1 - zeroLimbs] == 0) ++zeroLimbs;
    if (zeroLimbs != 0) {
        std::copy_backward(limbs.begin(), limbs.end() - zeroLimbs, limbs.end());
        std::fill(limbs.begin(), limbs.begin() + zeroLimbs, 0);
    }
    const int bits = std::countl_zero(limbs[limbs.size() - 1]);
    shiftLeft(limbs, bits);
    return 64 * zeroLimbs + bits;
}

// Shifts right by any count.
void shiftRight(Limbs limbs, int bits) {
    const int count = static_cast<int>(limbs.size());
    const int whole = bits / 64;
    const int part = bits % 64;
    for (int i = 0; i < count; ++i) {
        const int from = i + whole;
        const std::uint64_t lower = from < count ? limbs[from] : 0;
        const std::uint64_t upper = from + 1 < count ? limbs[from + 1] : 0;
        limbs[i] = part == 0 ? lower : (lower >> part) | (upper << (64 - part));
    }
}

void divideBySmall(Limbs limbs, std::uint64_t divisor) {
    std::uint64_t remainder = 0;
    for (std::size_t i = limbs.size(); i-- > 0;) {
        const Uint128 dividend = (Uint128{remainder} << 64) | limbs[i];
        limbs[i] = low(dividend / divisor);
        remainder = low(dividend % divisor);
    }
}

void addLimbs(Limbs sum, ConstLimbs addend) {
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < sum.size(); ++i) {
        const Uint128 total = Uint128{sum[i]} + (i < addend.size() ? addend[i] : 0) + carry;
        sum[i] = low(total);
        carry = high(total);
    }
}

void subtractLimbs(Limbs difference, ConstLimbs subtrahend) {
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i < difference.size(); ++i) {
        const std::uint64_t take = i < subtrahend.size() ? subtrahend[i] : 0;
        const Uint128 total = Uint128{difference[i]} - take - borrow;
        difference[i] = low(total);
        borrow = high(total) != 0 ? 1 : 0;
    }
}

constexpr int kScratch = Approximation::kMaxLimbs + 2;

// A normalized n-limb float, (value) = limbs * 2^exponent.
struct Float {
    std::uint64_t limbs[kScratch];
    int exponent;
};

// The top n limbs of a normalized product (na + nb limbs), truncated; error below one
// unit of the last limb kept, relatively 2^-(64n - 1).
Float multiplyFloats(ConstLimbs a, int exponentA, ConstLimbs b, int exponentB, int n) {
    std::uint64_t product[2 * kScratch];
    const Limbs all(product, a.size() + b.size());
    multiplyLimbs(a, b, all);
    const int shift = normalizeLimbs(all);
    Float result{};
    std::copy(all.end() - n, all.end(), result.limbs);
    result.exponent = exponentA + exponentB - shift + 64 * static_cast<int>(all.size() - n);
    return result;
}

// The top n limbs of a constant given to 17 limbs.
ConstLimbs topLimbs(const std::uint64_t (&constant)[17], int n) {
    return ConstLimbs(constant + 17 - n, n);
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

Approximation toApproximation(const Wide& value, int errorBits) {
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

Bits yLog2XInDomain(const Operand& y, const Operand& x) {
    if (x.significand == kLeadingBit) return yTimesInteger(y, x.exponent + 63);
    if (const std::optional<Bits> rounded = roundWide(approximateYLog2XFast(y, x), kFastLogErrorBits)) return *rounded;
    return roundPrecisely([&](int n) { return approximateYLog2XPrecise(y, x, n); });
}

Bits twoToFMinusOneInDomain(const Operand& f) {
    if (const std::optional<Bits> rounded = roundWide(approximateTwoToFMinusOneFast(f), kFastExpm1ErrorBits)) {
        return *rounded;
    }
    return roundPrecisely([&](int n) { return approximateTwoToFMinusOnePrecise(f, n); });
}

// fyl2x's results outside the exact domain.
Bits yLog2XOutsideDomain(Bits y, Bits x, const Operand& dy, const Operand& dx) {
    if (dy.kind == Kind::Unsupported || dx.kind == Kind::Unsupported) return kDefaultNaN;
    if (dx.kind == Kind::NaN && dy.kind == Kind::NaN) {
        return quieted(y.significand << 1 > x.significand << 1 ? y : x);
    }
    if (dx.kind == Kind::NaN) return quieted(x);
    if (dy.kind == Kind::NaN) return quieted(y);
    if (dx.kind == Kind::Zero) return dy.kind == Kind::Zero ? kDefaultNaN : infinity(!dy.negative);
    if (dx.negative) return kDefaultNaN;
    if (dx.kind == Kind::Infinity) return dy.kind == Kind::Zero ? kDefaultNaN : infinity(dy.negative);
    // x positive and finite, y infinite.
    const bool xBelowOne = dx.exponent + 63 < 0;
    if (dx.significand == kLeadingBit && dx.exponent + 63 == 0) return kDefaultNaN;
    return infinity(dy.negative != xBelowOne);
}

// Everything but the common cases, out of line so that those stay small.
[[gnu::noinline]] Bits yLog2XGeneral(Bits y, Bits x) {
    const Operand dy = decode(y);
    const Operand dx = decode(x);
    if (dx.kind == Kind::Finite && !dx.negative) {
        if (dy.kind == Kind::Finite) return x == kTen ? yLog2XOfTen(dy) : yLog2XInDomain(dy, dx);
        // log2(1) is +0, so only x below 1 turns the zero's sign.
        if (dy.kind == Kind::Zero) return zero(dy.negative != (dx.exponent + 63 < 0));
    }
    return yLog2XOutsideDomain(y, x, dy, dx);
}

[[gnu::noinline]] Bits twoToFMinusOneGeneral(Bits f) {
    const Operand df = decode(f);
    switch (df.kind) {
        case Kind::Zero:
            return f;
        case Kind::Finite:
            // |f| <= 1: below 2, and 1 itself at exponent 0.
            if (df.exponent + 63 < 0 || (df.exponent + 63 == 0 && df.significand == kLeadingBit)) {
                return twoToFMinusOneInDomain(df);
            }
            return kDefaultNaN;
        case Kind::Infinity:
            return df.negative ? kMinusOne : f;
        case Kind::NaN:
            return quieted(f);
        case Kind::Unsupported:
            break;
    }
    return kDefaultNaN;
}

}  // namespace

Approximation approximateYLog2X(Bits y, Bits x, int precisionLimbs) {
    const Operand dy = decode(y), dx = decode(x);
    if (precisionLimbs == 0) return toApproximation(approximateYLog2XFast(dy, dx), kFastLogErrorBits);
    return approximateYLog2XPrecise(dy, dx, precisionLimbs);
}

Approximation approximateTwoToFMinusOne(Bits f, int precisionLimbs) {
    const Operand df = decode(f);
    if (precisionLimbs == 0) return toApproximation(approximateTwoToFMinusOneFast(df), kFastExpm1ErrorBits);
    return approximateTwoToFMinusOnePrecise(df, precisionLimbs);
}

std::optional<Bits> roundApproximation(const Approximation& approximation) {
    return roundLimbs(approximation.negative, ConstLimbs(approximation.limbs, approximation.limbCount),
                      approximation.exponent, approximation.errorBits);
}

}  // namespace detail

Bits yLog2XRounded(Bits y, Bits x) {
    const int yField = y.signExponent & detail::kExponentField;
    if (x == detail::kTen && yField != 0 && yField <= detail::kTenFastFieldLimit &&
        (y.significand & detail::kLeadingBit) != 0) {
        return detail::yLog2XOfTenNormal(y);
    }
    return detail::yLog2XGeneral(y, x);
}

Bits twoToFMinusOneRounded(Bits f) {
    const int field = f.signExponent & detail::kExponentField;
    if (field >= detail::kBias - 11 && field < detail::kBias && (f.significand & detail::kLeadingBit) != 0) {
        const Bits rounded = detail::twoToFMinusOneReducedRounded(f);
        if (rounded.significand != 0) return rounded;
    }
    return detail::twoToFMinusOneGeneral(f);
}

Bits powerOfTenSteps(Bits y) {
    return detail::powerOfTenCommon(y);
}

}  // namespace aki::extended

// Unsigned integers wider than a word, for the transcendental steps: 128- and 256-bit
// products and their truncations, and multi-limb numbers (least significant limb first)
// for the precise paths. Each truncating product states how far below the exact value
// its result can lie; the error bounds of the steps count those units.
#pragma once

#include <bit>
#include <cstdint>
#include <span>

#include "extended/format.h"
#include "extended/transcendental.h"
#include "extended/transcendental_tables.h"

namespace aki::extended::detail {

__extension__ typedef unsigned __int128 Uint128;
__extension__ typedef __int128 Int128;

using Limbs = std::span<std::uint64_t>;
using ConstLimbs = std::span<const std::uint64_t>;

inline Uint128 fromFixed(const Fixed128& value) {
    return (Uint128{value.high} << 64) | value.low;
}
inline std::uint64_t high(Uint128 value) {
    return static_cast<std::uint64_t>(value >> 64);
}
inline std::uint64_t low(Uint128 value) {
    return static_cast<std::uint64_t>(value);
}
inline Uint128 magnitude(Int128 value) {
    return value < 0 ? -static_cast<Uint128>(value) : static_cast<Uint128>(value);
}
inline int leadingZeros(Uint128 value) {
    return high(value) != 0 ? std::countl_zero(high(value)) : 64 + std::countl_zero(low(value));
}

struct Uint256 {
    Uint128 high;
    Uint128 low;
};

inline Uint256 multiply(Uint128 a, Uint128 b) {
    const Uint128 lowLow = Uint128{low(a)} * low(b);
    const Uint128 lowHigh = Uint128{low(a)} * high(b);
    const Uint128 highLow = Uint128{high(a)} * low(b);
    const Uint128 highHigh = Uint128{high(a)} * high(b);
    const Uint128 middle = Uint128{high(lowLow)} + low(lowHigh) + low(highLow);
    return {highHigh + high(lowHigh) + high(highLow) + high(middle), (middle << 64) | low(lowLow)};
}

// floor(a * b / 2^shift) for a result below 2^128, 64 <= shift.
inline Uint128 multiplyShifted(Uint128 a, Uint128 b, int shift) {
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
inline Int128 multiplyShiftedSigned(Int128 a, Int128 b, int shift) {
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
inline int normalize(std::uint64_t (&limbs)[3]) {
    if ((limbs[2] & format::kLeadingBit) != 0) return 0;
    limbs[2] = (limbs[2] << 1) | (limbs[1] >> 63);
    limbs[1] = (limbs[1] << 1) | (limbs[0] >> 63);
    limbs[0] <<= 1;
    return 1;
}

// Multi-limb arithmetic on unsigned integers, least significant limb first, for the
// precise paths; out of line in wide_integers.cpp, as they are rarely taken.

// product = a * b, with room for every limb of it.
void multiplyLimbs(ConstLimbs a, ConstLimbs b, Limbs product);
bool isZero(ConstLimbs limbs);
// Shifts left by 0 <= bits < 64, dropping what passes the top.
void shiftLeft(Limbs limbs, int bits);
// Shifts so that the top bit is set (nonzero limbs); returns the shift in bits.
int normalizeLimbs(Limbs limbs);
// Shifts right by any count.
void shiftRight(Limbs limbs, int bits);
// Divides in place, dropping the remainder.
void divideBySmall(Limbs limbs, std::uint64_t divisor);
// sum += addend, and difference -= subtrahend, as wide as the first; a carry or a borrow
// past the top is dropped.
void addLimbs(Limbs sum, ConstLimbs addend);
void subtractLimbs(Limbs difference, ConstLimbs subtrahend);

inline constexpr int kScratch = Approximation::kMaxLimbs + 2;

// A normalized n-limb float, (value) = limbs * 2^exponent.
struct Float {
    std::uint64_t limbs[kScratch];
    int exponent;
};

// The top n limbs of a normalized product (na + nb limbs), truncated; error below one
// unit of the last limb kept, relatively 2^-(64n - 1).
Float multiplyFloats(ConstLimbs a, int exponentA, ConstLimbs b, int exponentB, int n);

// The top n limbs of a constant given to 17 limbs.
inline ConstLimbs topLimbs(const std::uint64_t (&constant)[17], int n) {
    return ConstLimbs(constant + 17 - n, n);
}

}  // namespace aki::extended::detail

// Extended-precision values of the decimal scaling, in integers. The conversions
// between decimal text and doubles scale by powers of ten in the extended format
// (64-bit significand, rounding to nearest with ties to even); their operands and
// products are positive, normal and far inside the extended exponent range, so each
// product is the exact rounding of a 128-bit integer product, done here without any
// floating-point unit.
#pragma once

#include <bit>
#include <cstdint>

namespace aki {

// A positive normal extended value: significand * 2^exponent, the top bit of the
// 64-bit significand set.
struct ExtendedParts {
    std::uint64_t significand;
    int exponent;
};

// A nonzero integer, exactly: 5 gives {0xA000000000000000, -61}.
constexpr ExtendedParts partsOfInteger(std::uint64_t value) {
    const int leadingZeros = std::countl_zero(value);
    return {value << leadingZeros, -leadingZeros};
}

// The product of two values rounded to the extended format, to nearest with ties to
// even, as the extended multiplication rounds it. The normalising shift and the
// rounding are computed without branches: they depend on the low bits of the
// operands, which no branch predictor can guess.
constexpr ExtendedParts multiplyRounded(ExtendedParts a, ExtendedParts b) {
    const unsigned __int128 product = static_cast<unsigned __int128>(a.significand) * b.significand;
    const std::uint64_t high = static_cast<std::uint64_t>(product >> 64);  // [2^62, 2^64)
    const std::uint64_t low = static_cast<std::uint64_t>(product);
    // One place left when the top bit of the product is clear.
    const bool normalised = (high >> 63) != 0;
    std::uint64_t significand = normalised ? high : (high << 1) | (low >> 63);
    const std::uint64_t rest = normalised ? low : low << 1;
    int exponent = a.exponent + b.exponent + (normalised ? 64 : 63);
    constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
    // Up when the rest is above half, or exactly half and the significand odd.
    significand += static_cast<std::uint64_t>((rest > kHalf) | ((rest == kHalf) & (significand & 1)));
    if (significand == 0) [[unlikely]] {
        // The carry ran out of the significand: 2^64 is 2^63 * 2.
        significand = kHalf;
        ++exponent;
    }
    return {significand, exponent};
}

// Whether the value rounds to infinity as a double: it is at least the largest double
// plus half a unit in its last place, 2^1024 - 2^970, which is 0xFFFFFFFFFFFFFC00 * 2^960.
constexpr bool roundsBeyondDouble(ExtendedParts value) {
    return value.exponent > 960 || (value.exponent == 960 && value.significand >= 0xFFFFFFFFFFFFFC00u);
}

// The bits of the double nearest to the value, ties to even, for a value that does not
// round beyond the doubles; one too small for a normal double is rounded once to a
// subnormal or to zero.
constexpr std::uint64_t roundToDoubleBits(ExtendedParts value) {
    constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
    const int binaryExponent = value.exponent + 63;  // the value lies in [2^e, 2^(e+1))
    if (binaryExponent >= -1022) [[likely]] {
        // A normal double: 53 of the 64 bits. The leading one adds one to the biased
        // exponent e + 1022; a carry to 2^53 adds one more, as the next binade's
        // exponent with a zero fraction.
        const std::uint64_t kept = value.significand >> 11;
        const std::uint64_t rest = value.significand << 53;
        const std::uint64_t rounded =
            kept + static_cast<std::uint64_t>((rest > kHalf) | ((rest == kHalf) & (kept & 1)));
        return (static_cast<std::uint64_t>(binaryExponent + 1022) << 52) + rounded;
    }
    // A subnormal double, whose last place is 2^-1074; a carry to 2^52 is the least
    // normal double.
    const int dropped = -1074 - value.exponent;  // more than 11
    if (dropped > 64) return 0;                  // below a quarter of the least subnormal
    const std::uint64_t kept = dropped == 64 ? 0 : value.significand >> dropped;
    // The dropped places, moved to the top of a word.
    const std::uint64_t rest = dropped == 64 ? value.significand : value.significand << (64 - dropped);
    return kept + static_cast<std::uint64_t>((rest > kHalf) | ((rest == kHalf) & (kept & 1)));
}

static_assert(roundToDoubleBits(partsOfInteger(1)) == 0x3FF0000000000000u);
static_assert(roundToDoubleBits(partsOfInteger((std::uint64_t{1} << 53) + 1)) == 0x4340000000000000u);  // tie to even
static_assert(roundToDoubleBits(partsOfInteger((std::uint64_t{1} << 53) + 3)) == 0x4340000000000002u);
static_assert(roundToDoubleBits({0x8000000000000000u, -1074 - 63}) == 1);                    // 2^-1074
static_assert(roundToDoubleBits({0x8000000000000000u, -1075 - 63}) == 0);                    // half of it: tie to 0
static_assert(roundToDoubleBits({0x8000000000000001u, -1075 - 63}) == 1);                    // just above half
static_assert(roundToDoubleBits({0xFFFFFFFFFFFFFFFFu, -1022 - 64}) == 0x0010000000000000u);  // carry to normal
static_assert(roundsBeyondDouble({0xFFFFFFFFFFFFFC00u, 960}) && !roundsBeyondDouble({0xFFFFFFFFFFFFFBFFu, 960}));

}  // namespace aki

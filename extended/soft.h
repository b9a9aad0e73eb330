// The 80-bit extended format in plain integer code, giving the x87 unit's results bit
// for bit at 64-bit precision, rounding to nearest even, every exception masked.
//
// A value is the 80-bit pattern itself: a 64-bit significand with its explicit leading
// bit, and a 16-bit word of sign and 15-bit biased exponent. Every encoding the x87 unit
// can hold is accepted: denormals and pseudo-denormals are ordinary numbers; unnormals,
// pseudo-infinities and pseudo-NaNs are invalid operands, as on the x87.
//
// Each operation keeps the stopping flags it raises (invalid, division by zero,
// overflow) in one plain word, sticky until cleared, the way the x87 status word keeps
// them; underflow, inexact and denormal-operand flags stop nothing and are not kept.
// The common case, normal operands and a result in the normal range, is inline
// straight-line code on 64- and 128-bit integers that raises nothing; everything else
// (special operands, overflow, gradual underflow) goes to out-of-line code in soft.cpp.
#pragma once

#include <bit>
#include <cstdint>

#include "extended/bits.h"
#include "extended/flags.h"
#include "extended/format.h"
#include "extended/transcendental.h"
#include "extended/word_division.h"
#include "port/bit_cast.h"

namespace aki::extended {
namespace soft {

class Extended;
constexpr Bits toBits(Extended value);
constexpr Extended fromBits(Bits bits);

class Extended {
public:
    Extended() = default;
    // Exact, as the x87 loads a double: a signalling NaN arrives quieted and raises
    // the invalid flag. Implicit, so that doubles enter the operations as they are.
    constexpr Extended(double value);  // NOLINT(google-explicit-constructor)

private:
    friend constexpr Bits toBits(Extended value);
    friend constexpr Extended fromBits(Bits bits);
    constexpr Extended(std::uint64_t significand, std::uint16_t signExponent)
        : significand_(significand), signExponent_(signExponent) {}

    std::uint64_t significand_;
    std::uint16_t signExponent_;
};

constexpr Bits toBits(Extended value) {
    return {value.significand_, value.signExponent_};
}
constexpr Extended fromBits(Bits bits) {
    return {bits.significand, bits.signExponent};
}

namespace detail {

__extension__ typedef unsigned __int128 Uint128;

// The stopping flags raised since the last clear.
inline unsigned raisedFlagWord = 0;

using format::Finite;
using format::finiteOf;
using format::isNormal;
using format::kExponentBias;
using format::kExponentMask;
using format::kLeadingBit;
using format::kQuietBit;
using format::kSignBit;
using format::kSpecialExponent;

// The bits below a 64-bit significand at exactly half a unit of its last place.
inline constexpr std::uint64_t kHalfUnit = std::uint64_t{1} << 63;

// Doubles: 52 stored fraction bits, exponent bias 1023.
inline constexpr int kDoubleFractionBits = 52;
inline constexpr std::int32_t kDoubleBias = 1023;
inline constexpr std::uint64_t kDoubleExponentMask = 0x7FF;
inline constexpr std::uint64_t kDoubleFractionMask = (std::uint64_t{1} << kDoubleFractionBits) - 1;
inline constexpr std::uint64_t kDoubleInfinity = kDoubleExponentMask << kDoubleFractionBits;
// The significand bits that a double drops, and half a unit of its last place among them.
inline constexpr int kDroppedBits = 63 - kDoubleFractionBits;
inline constexpr std::uint64_t kDroppedMask = (std::uint64_t{1} << kDroppedBits) - 1;
inline constexpr std::uint64_t kDroppedHalf = std::uint64_t{1} << (kDroppedBits - 1);
// The extended exponents of normal doubles.
inline constexpr std::int32_t kDoubleMinExponent = kExponentBias - (kDoubleBias - 1);
inline constexpr std::int32_t kDoubleMaxExponent = kExponentBias + kDoubleBias;

inline void raise(unsigned flags) {
    raisedFlagWord |= flags;
}

inline int countLeadingZeros(Uint128 value) {
    const auto high = static_cast<std::uint64_t>(value >> 64);
    return high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<std::uint64_t>(value));
}

// x when choose is set, else y, without a branch.
template <typename Word>
inline Word select(bool choose, Word x, Word y) {
    const Word mask = static_cast<Word>(-static_cast<Word>(choose));
    return static_cast<Word>(y ^ ((x ^ y) & mask));
}

inline Uint128 fromWords(std::uint64_t high, std::uint64_t low) {
    return Uint128{high} << 64 | low;
}

// Shifts right by count >= 0, or-ing every bit shifted out into bit 0, so that rounding
// still sees whether anything was lost.
inline Uint128 shiftRightJamming(Uint128 value, int count) {
    if (count >= 128) return value != 0;
    const Uint128 lost = value & ((Uint128{1} << count) - 1);
    return (value >> count) | static_cast<Uint128>(lost != 0);
}

// Whether the bits below a significand round it up, to nearest even: rest above half
// a unit, or exactly half with the significand odd. One comparison, no branch.
inline bool roundsUp(std::uint64_t significand, std::uint64_t rest) {
    return rest > ~(kHalfUnit - 1 + (significand & 1));
}

// roundAndPack for an exponent out of the normal range: at or past the special exponent
// the infinity and the overflow flag; below 1 a denormal (or zero, or the smallest
// normal) rounded once. In soft.cpp.
[[gnu::cold]] Extended roundAndPackOutOfRange(std::uint16_t sign, std::int32_t exponent, Uint128 bits);

// Rounds bits, leading bit in bit 127, to a 64-bit significand, nearest even, and packs
// it with the sign and the biased exponent of that leading bit.
[[gnu::always_inline]] inline Extended roundAndPack(std::uint16_t sign, std::int32_t exponent, Uint128 bits) {
    if (exponent < 1 || exponent >= kSpecialExponent) [[unlikely]]
        return roundAndPackOutOfRange(sign, exponent, bits);
    auto significand = static_cast<std::uint64_t>(bits >> 64);
    const auto rest = static_cast<std::uint64_t>(bits);
    significand += static_cast<std::uint64_t>(roundsUp(significand, rest));
    if (significand == 0) [[unlikely]] {
        // Rounded up to the next power of two, which may be past the largest number.
        significand = kLeadingBit;
        if (++exponent == kSpecialExponent) return roundAndPackOutOfRange(sign, exponent, Uint128{significand} << 64);
    }
    return fromBits({significand, static_cast<std::uint16_t>(sign | exponent)});
}

// The sum of two finite nonzero values, without a branch on their order or signs: the
// smaller magnitude is aligned to the larger and added, or subtracted as its two's
// complement when the signs differ. Any distance of exponents; out of line, as sums of
// values more than 63 binades apart are rare.
[[gnu::noinline, gnu::cold]] inline Extended addFiniteFarApart(Finite a, Finite b) {
    // Magnitudes compare as (exponent, significand); exponents stay above -128.
    const auto key = [](Finite value) {
        return Uint128{static_cast<std::uint32_t>(value.exponent + 128)} << 64 | value.significand;
    };
    const bool swap = key(a) < key(b);
    const std::uint64_t largerSignificand = select(swap, b.significand, a.significand);
    const std::uint64_t smallerSignificand = select(swap, a.significand, b.significand);
    const std::int32_t largerExponent = select(swap, b.exponent, a.exponent);
    const std::uint16_t sign = select(swap, b.sign, a.sign);
    const int distance = largerExponent - select(swap, a.exponent, b.exponent);
    const int shift = distance < 127 ? distance : 127;
    // Bit 127 stays free for the carry of a sum. Bits are lost only past a distance of
    // 63: the low ones of the smaller significand, which jam into bit 0.
    const bool lost = shift > 63 && (smallerSignificand << ((127 - shift) & 63)) != 0;
    const Uint128 aligned = (Uint128{smallerSignificand} << 63) >> shift | static_cast<Uint128>(lost);
    const Uint128 negate = -static_cast<Uint128>(a.sign != b.sign);
    const Uint128 sum = (Uint128{largerSignificand} << 63) + ((aligned ^ negate) - negate);
    // An exact zero difference is +0 when rounding to nearest.
    if (sum == 0) [[unlikely]]
        return fromBits({0, 0});
    const int leadingZeros = countLeadingZeros(sum);
    return roundAndPack(sign, largerExponent + 1 - leadingZeros, sum << leadingZeros);
}

// The sum of two finite nonzero values. Within 63 binades of each other, the smaller
// magnitude aligned to the larger one fits two words exactly, its high word beside the
// larger significand: a sum is one 64-bit addition and at most one shift back, a
// difference one 128-bit subtraction and a normalization, each rounded once. The
// common case of the calculation, at half the instructions of the general way.
[[gnu::always_inline]] inline Extended addFinite(Finite a, Finite b) {
    const bool swap = a.exponent < b.exponent || (a.exponent == b.exponent && a.significand < b.significand);
    const Finite larger = swap ? b : a;
    const Finite smaller = swap ? a : b;
    const int distance = larger.exponent - smaller.exponent;
    if (distance > 63) [[unlikely]]
        return addFiniteFarApart(a, b);
    const std::uint64_t high = smaller.significand >> distance;
    const std::uint64_t low = (smaller.significand << 1) << (63 - distance);  // the bits shifted out
    if (larger.sign == smaller.sign) {
        const std::uint64_t sum = larger.significand + high;
        if (sum < high) {
            // A carry out of the top: one bit down, the lowest one jammed into the rest.
            return roundAndPack(larger.sign, larger.exponent + 1,
                                fromWords(sum >> 1 | kLeadingBit, sum << 63 | low >> 1 | (low & 1)));
        }
        return roundAndPack(larger.sign, larger.exponent, fromWords(sum, low));
    }
    const Uint128 difference = fromWords(larger.significand, 0) - fromWords(high, low);
    // An exact zero difference is +0 when rounding to nearest.
    if (difference == 0) [[unlikely]]
        return fromBits({0, 0});
    const int leadingZeros = countLeadingZeros(difference);
    return roundAndPack(larger.sign, larger.exponent - leadingZeros, difference << leadingZeros);
}

[[gnu::always_inline]] inline Extended multiplyFinite(Finite a, Finite b) {
    const Uint128 product = Uint128{a.significand} * b.significand;
    const int shift = 1 - static_cast<int>(product >> 127);
    return roundAndPack(a.sign ^ b.sign, a.exponent + b.exponent - kExponentBias + 1 - shift, product << shift);
}

[[gnu::always_inline]] inline Extended divideFinite(Finite a, Finite b) {
    const std::uint16_t sign = a.sign ^ b.sign;
    // A power of two divides exactly (the halving of an average).
    if (b.significand == kLeadingBit) {
        return roundAndPack(sign, a.exponent - b.exponent + kExponentBias, Uint128{a.significand} << 64);
    }
    // A 64-bit quotient q with its leading bit set, then the next bit from the remainder.
    // The exact quotient is never q + 1/2, which would make the odd part of a a multiple
    // of 2q + 1 > 2^64; so a nonzero remainder alone tells that something is left beyond.
    const bool notBelow = a.significand >= b.significand;
    const auto [quotient, remainder] =
        divideWords(a.significand >> static_cast<int>(notBelow),
                    select(notBelow, a.significand << 63, std::uint64_t{0}), b.significand);
    const bool half = remainder >= b.significand - remainder;
    const bool beyond = remainder != 0;
    const Uint128 bits = Uint128{quotient} << 64 | Uint128{half} << 63 | Uint128{beyond};
    return roundAndPack(sign, a.exponent - b.exponent + kExponentBias - 1 + static_cast<int>(notBelow), bits);
}

[[gnu::always_inline]] inline Extended subtractFinite(Finite a, Finite b) {
    b.sign ^= kSignBit;
    return addFinite(a, b);
}

// The operations on any other operands: zeros, denormals, infinities, NaNs and
// unsupported encodings; in soft.cpp, and cold, so that the callers lay out their
// common case in line and keep its values in registers.
[[gnu::cold]] Extended addSpecial(Bits a, Bits b);
[[gnu::cold]] Extended subtractSpecial(Bits a, Bits b);
[[gnu::cold]] Extended multiplySpecial(Bits a, Bits b);
[[gnu::cold]] Extended divideSpecial(Bits a, Bits b);
[[gnu::cold]] std::uint64_t toDoubleSpecial(Bits value);

// Normal operands take the inline path, any others the out-of-line one.
template <Extended (*OnNormals)(Finite, Finite), Extended (*OnOthers)(Bits, Bits)>
[[gnu::always_inline]] inline Extended operate(Extended x, Extended y) {
    const Bits a = toBits(x);
    const Bits b = toBits(y);
    if (isNormal(a) && isNormal(b)) [[likely]]
        return OnNormals(finiteOf(a), finiteOf(b));
    return OnOthers(a, b);
}

// The double nearest the value, as the x87 stores it to a 64-bit memory operand.
inline std::uint64_t toDoubleBits(Extended value) {
    const Bits bits = toBits(value);
    const std::int32_t exponent = bits.signExponent & kExponentMask;
    if (static_cast<std::uint32_t>(exponent - kDoubleMinExponent) <=
            static_cast<std::uint32_t>(kDoubleMaxExponent - kDoubleMinExponent) &&
        (bits.significand & kLeadingBit) != 0) [[likely]] {
        std::uint64_t significand = bits.significand >> kDroppedBits;
        // Up when the dropped bits pass half a unit, or reach it with the significand odd.
        significand += ((bits.significand & kDroppedMask) + (kDroppedHalf - 1) + (significand & 1)) >> kDroppedBits;
        // The leading bit adds one to the exponent field, and a carry out of the
        // significand one more; past the largest double this gives the infinity.
        const std::uint64_t magnitude =
            (static_cast<std::uint64_t>(exponent - kExponentBias + kDoubleBias - 1) << kDoubleFractionBits) +
            significand;
        if (magnitude >= kDoubleInfinity) [[unlikely]]
            raise(OverflowFlag);
        return static_cast<std::uint64_t>(bits.signExponent & kSignBit) << 48 | magnitude;
    }
    return toDoubleSpecial(bits);
}

// The end of an operation: the test of the stopping flags, or nothing in a chain tested
// once at its end.
template <bool Checked, typename Result>
inline Result finish(Result result) {
    if constexpr (Checked) {
        if ((raisedFlagWord & StoppingFlags) != 0) [[unlikely]]
            extended::detail::stopOnFlags(raisedFlagWord);
    }
    return result;
}

}  // namespace detail

constexpr Extended::Extended(double value) : significand_(0), signExponent_(0) {
    const auto bits = bitCast<std::uint64_t>(value);
    const auto exponent =
        static_cast<std::int32_t>((bits >> detail::kDoubleFractionBits) & detail::kDoubleExponentMask);
    const auto sign = static_cast<std::uint16_t>((bits >> 48) & detail::kSignBit);
    if (static_cast<std::uint32_t>(exponent - 1) < detail::kDoubleExponentMask - 1) [[likely]] {
        // The shift leaves the lowest exponent bit on the leading one, which is set anyway.
        significand_ = detail::kLeadingBit | bits << detail::kDroppedBits;
        signExponent_ = static_cast<std::uint16_t>(sign | (exponent - detail::kDoubleBias + detail::kExponentBias));
        return;
    }
    const std::uint64_t fraction = bits & detail::kDoubleFractionMask;
    if (exponent == 0) {
        if (fraction == 0) {
            signExponent_ = sign;
            return;
        }
        // A subnormal double is a normal extended number.
        const int shift = std::countl_zero(fraction);
        significand_ = fraction << shift;
        signExponent_ = static_cast<std::uint16_t>(
            sign | (detail::kExponentBias - (detail::kDoubleBias - 1) - detail::kDoubleFractionBits + 63 - shift));
        return;
    }
    signExponent_ = static_cast<std::uint16_t>(sign | detail::kSpecialExponent);
    significand_ = detail::kLeadingBit | fraction << detail::kDroppedBits;
    if (fraction != 0 && (significand_ & detail::kQuietBit) == 0) {
        significand_ |= detail::kQuietBit;
        detail::raise(InvalidFlag);
    }
}

// The environment of the calculation: the software rounds to nearest always, and
// starts with no flag raised.
inline void setUpEnvironment() {
    detail::raisedFlagWord = 0;
}

// The stopping flags raised since the last clear.
inline unsigned raisedFlags() {
    return detail::raisedFlagWord;
}

inline void clearFlags() {
    detail::raisedFlagWord = 0;
}

// Clears the flags only when a stopping one is raised. Only stopping flags are kept, so
// this is a clear; it stays apart for the x87 back end, where it is not.
inline void forgetStoppingFlags() {
    if ((detail::raisedFlagWord & StoppingFlags) != 0) [[unlikely]]
        clearFlags();
}

// The end of a chain of unchecked operations begun with no stopping flag raised:
// whether one of them raised one; if so the flags are cleared for the chain's checked run.
inline bool chainFailed() {
    if ((detail::raisedFlagWord & StoppingFlags) == 0) [[likely]]
        return false;
    clearFlags();
    return true;
}

// The single operations, with the test of their stopping flags (Checked: a raised one
// ends the run through detail::stopOnFlags) or without (for a chain tested once at its
// end by chainFailed()). Always inline: each is the short common case in its caller,
// with a call only for the uncommon ones.
template <bool Checked>
struct Operations {
    [[gnu::always_inline]] static Extended add(Extended a, Extended b) {
        return detail::finish<Checked>(detail::operate<detail::addFinite, detail::addSpecial>(a, b));
    }
    [[gnu::always_inline]] static Extended sub(Extended a, Extended b) {
        return detail::finish<Checked>(detail::operate<detail::subtractFinite, detail::subtractSpecial>(a, b));
    }
    [[gnu::always_inline]] static Extended mul(Extended a, Extended b) {
        return detail::finish<Checked>(detail::operate<detail::multiplyFinite, detail::multiplySpecial>(a, b));
    }
    [[gnu::always_inline]] static Extended div(Extended a, Extended b) {
        return detail::finish<Checked>(detail::operate<detail::divideFinite, detail::divideSpecial>(a, b));
    }
    // The rounding to double at an assignment: nearest even; past the largest double
    // the infinity and the overflow flag; below the normal range a subnormal double or
    // zero, rounded once; a NaN keeps the top 52 bits of its fraction, quieted.
    [[gnu::always_inline]] static double toDouble(Extended value) {
        return bitCast<double>(detail::finish<Checked>(detail::toDoubleBits(value)));
    }
};

using CheckedOps = Operations<true>;
using UncheckedOps = Operations<false>;

inline Extended add(Extended a, Extended b) {
    return CheckedOps::add(a, b);
}
inline Extended sub(Extended a, Extended b) {
    return CheckedOps::sub(a, b);
}
inline Extended mul(Extended a, Extended b) {
    return CheckedOps::mul(a, b);
}
inline Extended div(Extended a, Extended b) {
    return CheckedOps::div(a, b);
}
inline double toDouble(Extended value) {
    return CheckedOps::toDouble(value);
}

// Classes of a value. An unsupported encoding counts as not a number, as the x87
// compares it unordered.
inline bool isNaN(Extended value) {
    const Bits bits = toBits(value);
    const std::int32_t exponent = bits.signExponent & detail::kExponentMask;
    const bool leading = (bits.significand & detail::kLeadingBit) != 0;
    if (exponent == detail::kSpecialExponent) return !leading || bits.significand != detail::kLeadingBit;
    return exponent != 0 && !leading;
}
inline bool isInfinite(Extended value) {
    const Bits bits = toBits(value);
    return (bits.signExponent & detail::kExponentMask) == detail::kSpecialExponent &&
           bits.significand == detail::kLeadingBit;
}
inline bool isZero(Extended value) {
    const Bits bits = toBits(value);
    return (bits.signExponent & detail::kExponentMask) == 0 && bits.significand == 0;
}
// The sign bit, of zeros and NaNs too.
inline bool isNegative(Extended value) {
    return (toBits(value).signExponent & detail::kSignBit) != 0;
}

// |x|: the sign bit cleared, exact, no flags.
inline Extended magnitude(Extended value) {
    const Bits bits = toBits(value);
    return fromBits({bits.significand, static_cast<std::uint16_t>(bits.signExponent & detail::kExponentMask)});
}

// a < b; false when either is not a number.
bool less(Extended a, Extended b);

// The nearest integer, ties to even, as frndint rounding to nearest: 2.5 gives 2,
// -0.3 gives -0. Infinities and quiet NaNs pass through, a signalling NaN is quieted
// with the invalid flag.
Extended nearestInteger(Extended value);

// value * 2^n as fscale, for an integral n in [-32767, 32767] (a fractional n is
// truncated toward zero): exact in range; past it the infinity and the overflow flag;
// below the normal range rounded once to nearest even. scaleByTwoTo(3, -2) == 0.75.
Extended scaleByTwoTo(Extended value, Extended n);

// y * log2(x) and 2^f - 1 (|f| <= 1), correctly rounded; log10(2) rounded to nearest.
inline Extended yLog2X(Extended y, Extended x) {
    return fromBits(yLog2XRounded(toBits(y), toBits(x)));
}
inline Extended twoToFMinusOne(Extended f) {
    return fromBits(twoToFMinusOneRounded(toBits(f)));
}
inline Extended log10Of2() {
    return fromBits(kLog10Of2);
}

// The result of a function that found no error of its own, as it is.
inline Extended noErrorFound(Extended result) {
    return result;
}

}  // namespace soft
}  // namespace aki::extended

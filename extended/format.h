// The 80-bit extended format in plain integers: its fields, the classes of its encodings,
// the default NaN and the x87's rules for the NaN of a result. Shared by the software
// back end and the transcendental steps, which must read every encoding alike.
#pragma once

#include <bit>
#include <cstdint>

#include "extended/bits.h"

namespace aki::extended::format {

inline constexpr std::uint16_t kSignBit = 0x8000;
inline constexpr std::uint16_t kExponentMask = 0x7FFF;
inline constexpr std::int32_t kExponentBias = 0x3FFF;
// The exponent of infinities and NaNs; finite values stay below it.
inline constexpr std::int32_t kSpecialExponent = 0x7FFF;
inline constexpr std::uint64_t kLeadingBit = std::uint64_t{1} << 63;
inline constexpr std::uint64_t kQuietBit = std::uint64_t{1} << 62;

// The result of an invalid operation: negative, quiet, no payload.
inline constexpr Bits kDefaultNaN{kLeadingBit | kQuietBit, kSignBit | kSpecialExponent};

// The sign bit (kSignBit or 0) and the biased exponent field.
constexpr std::uint16_t signOf(Bits bits) {
    return static_cast<std::uint16_t>(bits.signExponent & kSignBit);
}
constexpr std::int32_t exponentOf(Bits bits) {
    return bits.signExponent & kExponentMask;
}

// A normal number: exponent field 1 to 0x7FFE and the leading bit set. One comparison
// for the field.
constexpr bool isNormal(Bits bits) {
    return static_cast<std::uint32_t>(exponentOf(bits) - 1) < kSpecialExponent - 1 &&
           (bits.significand & kLeadingBit) != 0;
}

// A finite nonzero value with its significand normalized (leading bit set); the biased
// exponent goes below 1 for values under the normal range.
struct Finite {
    std::uint64_t significand;
    std::int32_t exponent;
    std::uint16_t sign;  // kSignBit or 0
};

// A normal number's fields as they stand.
constexpr Finite finiteOf(Bits normal) {
    return {normal.significand, exponentOf(normal), signOf(normal)};
}

// What the x87 makes of an encoding.
enum class Kind { Zero, Finite, Infinity, QuietNaN, SignallingNaN, Unsupported };

constexpr bool isNaN(Kind kind) {
    return kind == Kind::QuietNaN || kind == Kind::SignallingNaN;
}

struct Decoded {
    Kind kind;
    Finite value;  // the sign for every kind; exponent and significand for Finite only
};

// Denormals and pseudo-denormals are ordinary numbers at the scale of exponent 1, here
// normalized; unnormals, pseudo-zeros, pseudo-infinities and pseudo-NaNs are unsupported,
// invalid operands as on the x87.
constexpr Decoded decode(Bits bits) {
    const std::int32_t exponent = exponentOf(bits);
    const std::uint16_t sign = signOf(bits);
    const bool leading = (bits.significand & kLeadingBit) != 0;
    if (exponent == kSpecialExponent) {
        if (!leading) return {Kind::Unsupported, {0, 0, sign}};
        if (bits.significand == kLeadingBit) return {Kind::Infinity, {0, 0, sign}};
        return {(bits.significand & kQuietBit) != 0 ? Kind::QuietNaN : Kind::SignallingNaN, {0, 0, sign}};
    }
    if (exponent == 0) {
        if (bits.significand == 0) return {Kind::Zero, {0, 0, sign}};
        const int shift = std::countl_zero(bits.significand);
        return {Kind::Finite, {bits.significand << shift, 1 - shift, sign}};
    }
    if (!leading) return {Kind::Unsupported, {0, 0, sign}};
    return {Kind::Finite, {bits.significand, exponent, sign}};
}

constexpr Bits zero(std::uint16_t sign) {
    return {0, sign};
}
constexpr Bits infinity(std::uint16_t sign) {
    return {kLeadingBit, static_cast<std::uint16_t>(sign | kSpecialExponent)};
}
constexpr Bits quieted(Bits nan) {
    return {nan.significand | kQuietBit, nan.signExponent};
}

// The NaN of a sum, difference, product or quotient of two NaNs: the one with the larger
// significand, compared before quieting (so a quiet NaN wins over a signalling one), and
// of two equal ones the positive; quieted.
constexpr Bits arithmeticNaN(Bits a, Bits b) {
    if (a.significand != b.significand) return quieted(a.significand > b.significand ? a : b);
    return quieted(a.signExponent < b.signExponent ? a : b);
}

// The NaN of fyl2x on two NaNs: the larger significand as above, but of two equal ones
// x's, whatever the signs; quieted.
constexpr Bits yLog2XNaN(Bits y, Bits x) {
    return quieted(y.significand > x.significand ? y : x);
}

}  // namespace aki::extended::format

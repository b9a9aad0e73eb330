// The uncommon cases of the software extended format: special operands (zeros,
// denormals, infinities, NaNs, unsupported encodings), results out of the normal range,
// and the comparison, nearest integer and scaling by a power of two.
#include "extended/soft.h"

#include <bit>
#include <cstdint>

namespace aki::extended::soft {
namespace detail {
namespace {

using format::Kind;
using Operand = format::Decoded;

// The result of an invalid operation: the default NaN.
Extended invalid() {
    raise(InvalidFlag);
    return fromBits(format::kDefaultNaN);
}

Extended infinity(std::uint16_t sign) {
    return fromBits(format::infinity(sign));
}
Extended zero(std::uint16_t sign) {
    return fromBits(format::zero(sign));
}
Extended quieted(Bits nan) {
    return fromBits(format::quieted(nan));
}

// A finite value that is exactly representable, renormalized (a pseudo-denormal
// becomes the normal number it stands for).
Extended exact(Finite value) {
    return roundAndPack(value.sign, value.exponent, Uint128{value.significand} << 64);
}

// The NaN of two operands, at least one of them a NaN: that one, or the one the x87
// picks of two; a signalling one raises the invalid flag.
Extended propagateNaN(Bits a, Kind aKind, Bits b, Kind bKind) {
    if (aKind == Kind::SignallingNaN || bKind == Kind::SignallingNaN) raise(InvalidFlag);
    if (!format::isNaN(bKind)) return quieted(a);
    if (!format::isNaN(aKind)) return quieted(b);
    return fromBits(format::arithmeticNaN(a, b));
}

// The part every two-operand operation shares: an unsupported operand is invalid, and
// a NaN operand gives a NaN; any other operands go to the operation's own rule.
template <typename Rule>
Extended onOperands(Bits a, Bits b, Rule rule) {
    const Operand x = format::decode(a);
    const Operand y = format::decode(b);
    if (x.kind == Kind::Unsupported || y.kind == Kind::Unsupported) return invalid();
    if (format::isNaN(x.kind) || format::isNaN(y.kind)) return propagateNaN(a, x.kind, b, y.kind);
    return rule(x, y);
}

// A sum, b's sign flipped by negate for a difference (a NaN keeps its own).
Extended sumSpecial(Bits a, Bits b, std::uint16_t negate) {
    return onOperands(a, b, [negate](const Operand& x, Operand y) {
        y.value.sign ^= negate;
        if (x.kind == Kind::Infinity) {
            if (y.kind == Kind::Infinity && y.value.sign != x.value.sign) return invalid();
            return infinity(x.value.sign);
        }
        if (y.kind == Kind::Infinity) return infinity(y.value.sign);
        if (x.kind == Kind::Zero) {
            // Zeros of opposite signs sum to +0 when rounding to nearest.
            if (y.kind == Kind::Zero) return zero(x.value.sign & y.value.sign);
            return exact(y.value);
        }
        if (y.kind == Kind::Zero) return exact(x.value);
        return addFinite(x.value, y.value);
    });
}

// The smallest double above zero, as a unit: the exponent of the extended value whose
// significand, shifted right this far, counts such units.
constexpr std::int32_t kDoubleSubnormalShift = kExponentBias - (kDoubleBias - 1) - kDoubleFractionBits + 63;

}  // namespace

Extended roundAndPackOutOfRange(std::uint16_t sign, std::int32_t exponent, Uint128 bits) {
    if (exponent >= kSpecialExponent) {
        raise(OverflowFlag);
        return infinity(sign);
    }
    // Shifted to the scale of exponent 1 and rounded once; a carry into the leading bit
    // gives the smallest normal number.
    const Uint128 scaled = shiftRightJamming(bits, 1 - exponent);
    auto significand = static_cast<std::uint64_t>(scaled >> 64);
    const auto rest = static_cast<std::uint64_t>(scaled);
    significand += static_cast<std::uint64_t>(roundsUp(significand, rest));
    const std::uint16_t exponentField = (significand & kLeadingBit) != 0 ? 1 : 0;
    return fromBits({significand, static_cast<std::uint16_t>(sign | exponentField)});
}

Extended addSpecial(Bits a, Bits b) {
    return sumSpecial(a, b, 0);
}
Extended subtractSpecial(Bits a, Bits b) {
    return sumSpecial(a, b, kSignBit);
}

Extended multiplySpecial(Bits a, Bits b) {
    return onOperands(a, b, [](const Operand& x, const Operand& y) {
        const auto sign = static_cast<std::uint16_t>(x.value.sign ^ y.value.sign);
        if (x.kind == Kind::Infinity || y.kind == Kind::Infinity) {
            if (x.kind == Kind::Zero || y.kind == Kind::Zero) return invalid();
            return infinity(sign);
        }
        if (x.kind == Kind::Zero || y.kind == Kind::Zero) return zero(sign);
        return multiplyFinite(x.value, y.value);
    });
}

Extended divideSpecial(Bits a, Bits b) {
    return onOperands(a, b, [](const Operand& x, const Operand& y) {
        const auto sign = static_cast<std::uint16_t>(x.value.sign ^ y.value.sign);
        if (x.kind == Kind::Infinity) {
            if (y.kind == Kind::Infinity) return invalid();
            return infinity(sign);
        }
        if (y.kind == Kind::Infinity) return zero(sign);
        if (x.kind == Kind::Zero) {
            if (y.kind == Kind::Zero) return invalid();
            return zero(sign);
        }
        if (y.kind == Kind::Zero) {
            raise(DivideByZeroFlag);
            return infinity(sign);
        }
        return divideFinite(x.value, y.value);
    });
}

std::uint64_t toDoubleSpecial(Bits value) {
    const Operand x = format::decode(value);
    const std::uint64_t sign = static_cast<std::uint64_t>(x.value.sign) << 48;
    constexpr std::uint64_t kDoubleQuietBit = std::uint64_t{1} << (kDoubleFractionBits - 1);
    switch (x.kind) {
        case Kind::Unsupported:
            raise(InvalidFlag);
            return std::uint64_t{1} << 63 | kDoubleInfinity | kDoubleQuietBit;
        case Kind::SignallingNaN:
            raise(InvalidFlag);
            [[fallthrough]];
        case Kind::QuietNaN:
            // The top 52 bits of the 63-bit fraction.
            return sign | kDoubleInfinity | kDoubleQuietBit |
                   ((value.significand >> kDroppedBits) & kDoubleFractionMask);
        case Kind::Infinity:
            return sign | kDoubleInfinity;
        case Kind::Zero:
            return sign;
        case Kind::Finite:
            break;
    }
    // Normal values in the double range take the inline path, so a finite value here is
    // past the largest double or below the smallest normal one.
    if (x.value.exponent > kDoubleMaxExponent) {
        raise(OverflowFlag);
        return sign | kDoubleInfinity;
    }
    // Counted in units of the smallest subnormal double and rounded once; a carry into
    // the exponent field gives the smallest normal double.
    const Uint128 units =
        shiftRightJamming(Uint128{x.value.significand} << 64, kDoubleSubnormalShift - x.value.exponent);
    auto count = static_cast<std::uint64_t>(units >> 64);
    const auto rest = static_cast<std::uint64_t>(units);
    count += static_cast<std::uint64_t>(roundsUp(count, rest));
    return sign | count;
}

}  // namespace detail

using format::Kind;

bool less(Extended a, Extended b) {
    if (isNaN(a) || isNaN(b)) return false;
    // The magnitude as a key that orders like the value: a pseudo-denormal counts as
    // the exponent-1 number it stands for.
    const auto key = [](Bits bits) {
        std::uint64_t exponent = bits.signExponent & detail::kExponentMask;
        if (exponent == 0 && (bits.significand & detail::kLeadingBit) != 0) exponent = 1;
        return detail::Uint128{exponent} << 64 | bits.significand;
    };
    const Bits x = toBits(a);
    const Bits y = toBits(b);
    const detail::Uint128 xKey = key(x);
    const detail::Uint128 yKey = key(y);
    if (xKey == 0 && yKey == 0) return false;  // +0 == -0
    const bool xNegative = (x.signExponent & detail::kSignBit) != 0;
    const bool yNegative = (y.signExponent & detail::kSignBit) != 0;
    if (xNegative != yNegative) return xNegative;
    return xNegative ? yKey < xKey : xKey < yKey;
}

Extended nearestInteger(Extended value) {
    const Bits bits = toBits(value);
    const detail::Operand x = format::decode(bits);
    switch (x.kind) {
        case Kind::Unsupported:
            return detail::invalid();
        case Kind::SignallingNaN:
            detail::raise(InvalidFlag);
            return detail::quieted(bits);
        case Kind::QuietNaN:
        case Kind::Infinity:
        case Kind::Zero:
            return value;
        case Kind::Finite:
            break;
    }
    const std::int32_t power = x.value.exponent - detail::kExponentBias;
    if (power >= 63) return value;  // no fraction bits
    if (power < -1) return detail::zero(x.value.sign);
    if (power == -1) {
        // In [1/2, 1): 1/2 goes to the even 0.
        if (x.value.significand > detail::kLeadingBit)
            return fromBits({detail::kLeadingBit, static_cast<std::uint16_t>(x.value.sign | detail::kExponentBias)});
        return detail::zero(x.value.sign);
    }
    const int fractionBits = 63 - power;
    const std::uint64_t half = std::uint64_t{1} << (fractionBits - 1);
    const std::uint64_t fraction = x.value.significand & ((half << 1) - 1);
    std::uint64_t integer = x.value.significand >> fractionBits;
    integer += static_cast<std::uint64_t>(fraction > half || (fraction == half && (integer & 1) != 0));
    const int shift = std::countl_zero(integer);
    return fromBits(
        {integer << shift, static_cast<std::uint16_t>(x.value.sign | (detail::kExponentBias + 63 - shift))});
}

Extended scaleByTwoTo(Extended value, Extended n) {
    using detail::Operand;
    return detail::onOperands(toBits(value), toBits(n), [value](const Operand& x, const Operand& y) {
        if (y.kind == Kind::Infinity) {
            // 0 * 2^+inf and inf * 2^-inf are invalid; otherwise the limit.
            if (y.value.sign == 0) return x.kind == Kind::Zero ? detail::invalid() : detail::infinity(x.value.sign);
            return x.kind == Kind::Infinity ? detail::invalid() : detail::zero(x.value.sign);
        }
        if (x.kind != Kind::Finite) return value;  // zeros and infinities
        // The integer part of n; beyond 2^20 every scaling leaves the range.
        constexpr std::int32_t kScaleLimit = 1 << 20;
        std::int32_t scale = 0;
        if (y.kind == Kind::Finite) {
            const std::int32_t power = y.value.exponent - detail::kExponentBias;
            if (power >= 20) {
                scale = kScaleLimit;
            } else if (power >= 0) {
                scale = static_cast<std::int32_t>(y.value.significand >> (63 - power));
            }
            if (y.value.sign != 0) scale = -scale;
        }
        return detail::roundAndPack(x.value.sign, x.value.exponent + scale, detail::Uint128{x.value.significand} << 64);
    });
}

}  // namespace aki::extended::soft

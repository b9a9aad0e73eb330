// Random 80-bit patterns of every class the x87 unit knows, for comparing the back
// ends: weighted toward the places where rounding, cancellation and the limits of the
// range are decided. A fixed seed gives the same patterns on every run.
#pragma once

#include <cstdint>
#include <random>

#include "extended/soft.h"

namespace aki::extended::testing {

using extended::Bits;

class PatternSource {
public:
    // How a second operand relates to the first: the shape decides which exponents make
    // the result land near the limits of the range.
    enum class Shape { Sum, Product, Quotient };

    explicit PatternSource(std::uint64_t seed) : random_(seed) {}

    // One operand of any class.
    Bits any() {
        const unsigned pick = below(100);
        if (pick < 60) return normal();
        if (pick < 68) return denormal();
        if (pick < 71) return withSign({kLeading | significand(), 0});  // pseudo-denormal
        if (pick < 76) return withSign({0, 0});
        if (pick < 80) return withSign({kLeading, kSpecial});
        if (pick < 85) return withSign({kLeading | kQuiet | (significand() & kBelowQuiet), kSpecial});
        if (pick < 91) return signallingNaN();
        return unsupported();
    }

    // A finite operand, mostly normal, for chains that run on for a while.
    Bits finite() {
        const unsigned pick = below(100);
        if (pick < 88) return normal();
        if (pick < 94) return denormal();
        if (pick < 97) return withSign({0, 0});
        return any();
    }

    // A second operand for a: unrelated, or close to it in the way that stresses the
    // operation of the given shape.
    Bits partner(Bits a, Shape shape) {
        const unsigned pick = below(100);
        if (pick < 35) return any();
        const std::uint16_t aExponent = a.signExponent & kExponentMask;
        if (aExponent == kSpecial || pick < 45) {
            // NaN pairs: the same significand of the other sign, or the other kind.
            Bits b = a;
            if (below(2) == 0) b.signExponent ^= kSign;
            if (below(2) == 0) b.significand ^= kQuiet;
            if (below(4) == 0) b.significand += below(3);
            return b;
        }
        std::int32_t exponent;
        if (shape == Shape::Sum || pick < 70) {
            // Exponents 0 to 70 apart, often 0 to 2, the significand near a's: cancellation, ties.
            const auto distance = static_cast<std::int32_t>(below(2) == 0 ? below(3) : below(71));
            exponent = aExponent + (below(2) == 0 ? distance : -distance);
        } else {
            // The result's exponent near the bottom or the top of the range.
            const std::int32_t target = below(2) == 0 ? static_cast<std::int32_t>(below(80)) - 70
                                                      : kMaxNormal - 6 + static_cast<std::int32_t>(below(10));
            exponent = shape == Shape::Product ? target - aExponent + kBias : aExponent - target + kBias;
        }
        if (exponent < 1) exponent = 1;
        if (exponent > kMaxNormal) exponent = kMaxNormal;
        std::uint64_t bSignificand = a.significand | kLeading;
        switch (below(4)) {
            case 0:
                break;
            case 1:
                bSignificand ^= bits() >> below(64);
                break;
            case 2:
                bSignificand += below(2) == 0 ? below(5) : -static_cast<std::uint64_t>(below(5));
                break;
            default:
                bSignificand = significand();
                break;
        }
        return withSign({bSignificand | kLeading, static_cast<std::uint16_t>(exponent)});
    }

    // An integral scale in [-32767, 32767], mostly; sometimes an operand of any class.
    Bits scale() {
        if (below(10) == 0) return any();
        const auto n =
            static_cast<std::int32_t>(below(2) == 0 ? below(65535) : below(200)) - (below(2) == 0 ? 32767 : 100);
        return soft::toBits(static_cast<double>(n));
    }

    // A double's bit pattern of any class: normal, subnormal, zero, infinity, NaNs.
    std::uint64_t anyDouble() {
        const std::uint64_t sign = static_cast<std::uint64_t>(below(2)) << 63;
        const unsigned pick = below(10);
        std::uint64_t exponent = below(0x7FF);
        if (pick == 0) exponent = 0;
        if (pick == 1) exponent = 0x7FF;
        std::uint64_t fraction = bits() & ((std::uint64_t{1} << 52) - 1);
        if (below(8) == 0) fraction = 0;
        if (below(8) == 0) fraction &= std::uint64_t{0xF} << below(49);
        return sign | exponent << 52 | fraction;
    }

    // A normal operand with its exponent near where doubles round: their subnormal
    // range, the largest double, and the usual values.
    Bits nearDoubleLimits() {
        constexpr std::int32_t kSmallestDouble = kBias - 1074;
        constexpr std::int32_t kLargestDouble = kBias + 1023;
        std::int32_t exponent;
        switch (below(3)) {
            case 0:
                exponent = kSmallestDouble - 3 + static_cast<std::int32_t>(below(60));
                break;
            case 1:
                exponent = kLargestDouble - 2 + static_cast<std::int32_t>(below(4));
                break;
            default:
                exponent = kBias - 40 + static_cast<std::int32_t>(below(80));
                break;
        }
        return withSign({kLeading | significand(), static_cast<std::uint16_t>(exponent)});
    }

    unsigned below(unsigned bound) { return static_cast<unsigned>(random_() % bound); }

private:
    static constexpr std::uint64_t kLeading = std::uint64_t{1} << 63;
    static constexpr std::uint64_t kQuiet = std::uint64_t{1} << 62;
    static constexpr std::uint64_t kBelowQuiet = kQuiet - 1;
    static constexpr std::uint16_t kSign = 0x8000;
    static constexpr std::uint16_t kExponentMask = 0x7FFF;
    static constexpr std::uint16_t kSpecial = 0x7FFF;
    static constexpr std::int32_t kMaxNormal = 0x7FFE;
    static constexpr std::int32_t kBias = 0x3FFF;

    std::uint64_t bits() { return random_(); }

    Bits withSign(Bits value) {
        if (below(2) == 0) value.signExponent |= kSign;
        return value;
    }

    // Significand bits below the leading one: uniform, sparse (ties), runs of ones
    // (carries), all ones or nearly, or with the bits a double drops near their half.
    std::uint64_t significand() {
        switch (below(6)) {
            case 0: {
                std::uint64_t sparse = 0;
                for (unsigned i = below(4); i > 0; --i) sparse |= std::uint64_t{1} << below(63);
                return sparse;
            }
            case 1: {
                const unsigned length = 1 + below(63);
                const std::uint64_t run = ~std::uint64_t{0} >> (64 - length);
                return (run << below(64 - length)) & ~kLeading;
            }
            case 2:
                return ~kLeading - below(4);
            case 3: {
                constexpr std::uint64_t kDroppedByDouble[] = {0x3FF, 0x400, 0x401, 0x7FF, 0xC00};
                return (bits() & ~std::uint64_t{0xFFF}) | kDroppedByDouble[below(5)];
            }
            default:
                return bits() & ~kLeading;
        }
    }

    Bits normal() {
        std::int32_t exponent;
        switch (below(5)) {
            case 0:
                exponent = 1 + static_cast<std::int32_t>(below(kMaxNormal));
                break;
            case 1:
                exponent = 1 + static_cast<std::int32_t>(below(71));
                break;
            case 2:
                exponent = kMaxNormal - static_cast<std::int32_t>(below(71));
                break;
            case 3:
                return nearDoubleLimits();
            default:
                exponent = kBias - 80 + static_cast<std::int32_t>(below(161));
                break;
        }
        return withSign({kLeading | significand(), static_cast<std::uint16_t>(exponent)});
    }

    Bits denormal() {
        std::uint64_t value = (kLeading | significand()) >> (1 + below(63));
        if (value == 0) value = 1;
        return withSign({value, 0});
    }

    Bits signallingNaN() {
        std::uint64_t payload = significand() & kBelowQuiet;
        if (payload == 0) payload = 1;
        return withSign({kLeading | payload, kSpecial});
    }

    // Unnormals and pseudo-zeros, pseudo-infinities, pseudo-NaNs: no leading bit.
    Bits unsupported() {
        const std::uint64_t value = significand() & ~kLeading;
        switch (below(3)) {
            case 0:
                return withSign({value, static_cast<std::uint16_t>(1 + below(kMaxNormal))});
            case 1:
                return withSign({0, kSpecial});
            default:
                return withSign({value == 0 ? 1 : value, kSpecial});
        }
    }

    std::mt19937_64 random_;
};

}  // namespace aki::extended::testing

// The x87 unit as the reference for the software extended format (x86-64 only): each
// operation is one x87 instruction on 80-bit patterns, under the control word of the
// calculation, and gives its result with the stopping flags it raised. The instructions
// are written out with their operands in fixed stack slots, so no choice of the
// compiler's enters the comparison; values only move through the stack and memory as
// 80-bit patterns, which raises nothing.
#pragma once

#if !defined(__x86_64__)
#error "the x87 reference needs x86-64"
#endif

#include <cstdint>
#include <cstring>

#include "extended/soft.h"
#include "tests/extended/support.h"

namespace aki::extended::x87reference {

using extended::Bits;
using testing::Outcome;

// 64-bit precision, rounding to nearest, every exception masked.
inline constexpr std::uint16_t kControlWord = 0x037F;

inline void useControlWord() {
    const std::uint16_t word = kControlWord;
    asm volatile("fnclex\n\tfldcw %0" : : "m"(word));
}

inline long double load(Bits bits) {
    long double value = 0;
    std::memcpy(&value, &bits.significand, sizeof bits.significand);
    std::memcpy(reinterpret_cast<char*>(&value) + sizeof bits.significand, &bits.signExponent,
                sizeof bits.signExponent);
    return value;
}

inline Bits store(long double value) {
    Bits bits{};
    std::memcpy(&bits.significand, &value, sizeof bits.significand);
    std::memcpy(&bits.signExponent, reinterpret_cast<const char*>(&value) + sizeof bits.significand,
                sizeof bits.signExponent);
    return bits;
}

inline unsigned stopping(std::uint16_t status) {
    return status & extended::StoppingFlags;
}

// x = st(0) and y = st(1): st(0) becomes x op y.
#define AKI_X87_BINARY(name, instruction)                                                          \
    inline Outcome<Bits> name(Bits a, Bits b) {                                                    \
        long double x = load(a);                                                                   \
        const long double y = load(b);                                                             \
        std::uint16_t status;                                                                      \
        asm volatile("fnclex\n\t" instruction "\n\tfnstsw %%ax" : "+t"(x), "=a"(status) : "u"(y)); \
        return {store(x), stopping(status)};                                                       \
    }

AKI_X87_BINARY(add, "fadd %%st(1), %%st")
AKI_X87_BINARY(sub, "fsub %%st(1), %%st")
AKI_X87_BINARY(mul, "fmul %%st(1), %%st")
AKI_X87_BINARY(div, "fdiv %%st(1), %%st")
// value * 2^trunc(n)
AKI_X87_BINARY(scaleByTwoTo, "fscale")

#undef AKI_X87_BINARY

inline Outcome<Bits> nearestInteger(Bits a) {
    long double x = load(a);
    std::uint16_t status;
    asm volatile("fnclex\n\tfrndint\n\tfnstsw %%ax" : "+t"(x), "=a"(status));
    return {store(x), stopping(status)};
}

// The store of st(0) to a 64-bit memory operand.
inline Outcome<std::uint64_t> toDouble(Bits a) {
    const long double x = load(a);
    std::uint64_t result;
    std::uint16_t status;
    asm volatile("fnclex\n\tfstl %1\n\tfnstsw %%ax" : "=a"(status), "=m"(result) : "t"(x));
    return {result, stopping(status)};
}

// The load of a 64-bit memory operand.
inline Outcome<Bits> fromDouble(std::uint64_t a) {
    long double x;
    std::uint16_t status;
    asm volatile("fnclex\n\tfldl %2\n\tfnstsw %%ax" : "=t"(x), "=a"(status) : "m"(a));
    return {store(x), stopping(status)};
}

// a < b by fucomi: false when unordered (a NaN or an unsupported encoding).
inline bool less(Bits a, Bits b) {
    const long double x = load(a);
    const long double y = load(b);
    std::uint8_t below;
    std::uint8_t ordered;
    asm volatile("fucomi %%st(1), %%st\n\tsetb %0\n\tsetnp %1" : "=q"(below), "=q"(ordered) : "t"(x), "u"(y) : "cc");
    return below != 0 && ordered != 0;
}

// Not a number to the x87: unordered against itself.
inline bool isNaN(Bits a) {
    const long double x = load(a);
    std::uint8_t unordered;
    asm volatile("fucomi %%st(0), %%st\n\tsetp %0" : "=q"(unordered) : "t"(x) : "cc");
    return unordered != 0;
}

}  // namespace aki::extended::x87reference

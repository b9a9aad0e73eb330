// The x87 back end of extended precision: every value is an x87 register value and
// every operation one x87 instruction, under 64-bit precision and round to nearest,
// with every exception masked. A failure is found by testing the exception flags right
// after each operation: the checked operations perform exactly one operation, then
// stop the run on invalid operation, division by zero or overflow. Underflow, inexact
// results and denormal operands are silent. After a check that passes no stopping flag
// is set, so each check sees only its own operation.
//
// Operands pass through empty volatile asm statements that hold them in x87
// registers, and the flags are read by volatile asm that takes the result as an
// operand, so the compiler can neither fold an operation at compile time, nor move it
// across a flag test, nor fuse it with its neighbour. The operands stay in registers:
// an extended value loses nothing there, and a round trip through memory would cost
// more than the operation.
//
// Every checked operation is an x87 instruction, so its exceptions are recorded in
// the x87 status word alone, and every test reads only that word. MXCSR flags come
// from SSE instructions, which the checked chains do not contain, so they never reach
// a test; the equations clear a stopping flag left in the x87 word on entry.
// raisedFlags() reads both units.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "extended/bits.h"
#include "extended/flags.h"
#include "extended/transcendental.h"

namespace aki::extended::x87 {

// An extended value is the compiler's Extended, which on x86-64 is the x87 format.
using Extended = long double;

// Through memory both ways, as the x87 unit has no path to the integer registers: a
// store of the 80 bits and two loads of their parts, or two stores and a load. Either
// costs some 5 ns, as a load that spans several stores, or reads a part of an x87 store,
// waits for the stores to complete; so the steps of one function cross once each way.
inline Bits toBits(Extended value) {
    Bits bits;
    std::memcpy(&bits.significand, &value, sizeof bits.significand);
    std::memcpy(&bits.signExponent, reinterpret_cast<const char*>(&value) + 8, sizeof bits.signExponent);
    return bits;
}

// Only the 10 bytes of the value are written: the padding of the 16 is never read.
inline Extended fromBits(Bits bits) {
    Extended value;
    std::memcpy(&value, &bits.significand, sizeof bits.significand);
    std::memcpy(reinterpret_cast<char*>(&value) + 8, &bits.signExponent, sizeof bits.signExponent);
    return value;
}

// Extended precision, round to nearest, every exception masked, flags cleared; the
// SSE unit likewise (round to nearest, masked, subnormals kept).
inline void setUpEnvironment() {
    // x87 control word: every exception masked (bits 0-5), 64-bit significand
    // (precision control 11), round to nearest (rounding control 00).
    std::uint16_t controlWord = 0x037F;
    // MXCSR: every exception masked, round to nearest, no flush-to-zero, subnormal
    // operands kept, flags clear.
    std::uint32_t sseControl = 0x1F80;
    asm volatile("fnclex\n\tfldcw %0" : : "m"(controlWord));
    asm volatile("ldmxcsr %0" : : "m"(sseControl));
}

// The exception flags now raised in the x87 unit and in MXCSR, or-ed together.
inline unsigned raisedFlags() {
    std::uint16_t status;
    std::uint32_t control;
    asm volatile("fnstsw %0" : "=a"(status));
    asm volatile("stmxcsr %0" : "=m"(control));
    return (status | control) & AllFlags;
}

// Clears the exception flags of both units. Inline, so that a value on the x87 stack
// stays there across it instead of being stored and reloaded around a call.
inline void clearFlags() {
    std::uint32_t sseControl;
    asm volatile("fnclex");
    asm volatile("stmxcsr %0" : "=m"(sseControl));
    // The calculation raises no SSE flags, so MXCSR is only rewritten when it holds some.
    if ((sseControl & AllFlags) != 0) [[unlikely]] {
        sseControl &= ~static_cast<std::uint32_t>(AllFlags);
        asm volatile("ldmxcsr %0" : : "m"(sseControl));
    }
}

// Clears the flags only when a stopping one is raised in the x87 unit: flags left by
// code that ran before a chain of checked operations must not be taken for its
// failure, while the silent ones (inexact, underflow, denormal) can never stop it and
// may stay.
inline void forgetStoppingFlags() {
    std::uint16_t status;
    asm volatile("fnstsw %0" : "=a"(status));
    if ((status & StoppingFlags) != 0) [[unlikely]]
        clearFlags();
}

namespace detail {

using extended::detail::stopOnFlags;

// Tests the flags right after the operation that produced result, which is still on
// top of the x87 stack.
inline void checkExtended(Extended& result) {
    std::uint16_t status;
    asm volatile("fnstsw %0" : "=a"(status), "+t"(result));
    if ((status & StoppingFlags) != 0) [[unlikely]]
        stopOnFlags(status);
}

// Tests the flags right after the store that rounded result to double.
inline void checkDouble(double& result) {
    std::uint16_t status;
    asm volatile("fnstsw %0" : "=a"(status), "+m"(result));
    if ((status & StoppingFlags) != 0) [[unlikely]]
        stopOnFlags(status);
}

// Makes the operands of the next operation opaque to the compiler, held in x87
// registers.
inline void opaque(Extended& a, Extended& b) {
    asm volatile("" : "+t"(a), "+u"(b));
}
inline void opaque(Extended& a) {
    asm volatile("" : "+t"(a));
}

// Pins an unchecked operation's result in place: the operation stays between its
// operands' barrier and this one, so a later flag test comes after it.
inline void pin(Extended& result) {
    asm volatile("" : "+t"(result));
}
inline void pin(double& result) {
    asm volatile("" : "+m"(result));
}

// The end of one operation: its flag test, or, in a chain tested once at its end, only
// the pin that keeps it ahead of that test.
template <bool Checked>
inline void finish(Extended& result) {
    if constexpr (Checked) {
        checkExtended(result);
    } else {
        pin(result);
    }
}

template <bool Checked>
inline void finish(double& result) {
    if constexpr (Checked) {
        checkDouble(result);
    } else {
        pin(result);
    }
}

}  // namespace detail

// The single operations, each one x87 instruction, with their flag test or without.
//
// Chains with one test: the same operations without their tests serve a chain whose
// flags are tested once, at its end, by chainFailed(). A chain run this way writes
// only scratch results. When the test finds a stopping flag, the chain runs again from
// the same operands with the checked operations, writing its real results: being the
// same operations in the same order and precision, it gives the same values and stops
// the run at the first failing operation, with its kind, exactly as if every operation
// had been checked. The test costs one status read instead of one per operation, and
// the checked run is taken only on the way to an error stop.
template <bool Checked>
struct Operations {
    static Extended add(Extended a, Extended b) {
        detail::opaque(a, b);
        Extended result = a + b;
        detail::finish<Checked>(result);
        return result;
    }
    static Extended sub(Extended a, Extended b) {
        detail::opaque(a, b);
        Extended result = a - b;
        detail::finish<Checked>(result);
        return result;
    }
    static Extended mul(Extended a, Extended b) {
        detail::opaque(a, b);
        Extended result = a * b;
        detail::finish<Checked>(result);
        return result;
    }
    static Extended div(Extended a, Extended b) {
        detail::opaque(a, b);
        Extended result = a / b;
        detail::finish<Checked>(result);
        return result;
    }
    // The assignment of an extended value to a double: rounds to nearest, stops on
    // overflow; a value too small becomes a subnormal double or zero.
    static double toDouble(Extended value) {
        detail::opaque(value);
        double result = static_cast<double>(value);
        detail::finish<Checked>(result);
        return result;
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

// The end of a chain of unchecked operations, which must begin with no stopping flag
// raised: whether one of them raised a stopping flag. If so the flags are cleared
// for the chain's checked run.
inline bool chainFailed() {
    std::uint16_t status;
    asm volatile("fnstsw %0" : "=a"(status));
    if ((status & StoppingFlags) == 0) [[likely]]
        return false;
    clearFlags();
    return true;
}

// Classification and comparison, without flags that matter.
inline bool isNaN(Extended value) {
    return std::isnan(value);
}
inline bool isInfinite(Extended value) {
    return std::isinf(value);
}
inline bool isZero(Extended value) {
    return value == 0;
}
inline bool isNegative(Extended value) {
    return std::signbit(value);
}
inline Extended magnitude(Extended value) {
    return std::fabs(value);
}
inline bool less(Extended a, Extended b) {
    return a < b;
}

// The steps of power and log10. The exact ones are x87 instructions under the
// environment's rounding, volatile so that they stay in the order written; the two
// transcendental ones are computed in software, correctly rounded, because the x87
// instructions for them are not and their last bit differs between processors.

// y * log2(x), rounded once, in software: the same bits on every processor.
inline Extended yLog2X(Extended y, Extended x) {
    return fromBits(yLog2XRounded(toBits(y), toBits(x)));
}

// Nearest integer, ties to even (the environment rounds to nearest).
inline Extended nearestInteger(Extended value) {
    Extended result;
    asm volatile("frndint" : "=t"(result) : "0"(value));
    return result;
}

// 2^f - 1 for |f| <= 1, rounded once, in software: the same bits on every processor.
inline Extended twoToFMinusOne(Extended f) {
    return fromBits(twoToFMinusOneRounded(toBits(f)));
}

// value * 2^n for an integral n, exact unless the result leaves the extended range.
inline Extended scaleByTwoTo(Extended value, Extended n) {
    Extended result;
    asm volatile("fscale" : "=t"(result) : "0"(value), "u"(n));
    return result;
}

// log10(2), rounded to nearest, as fldlg2 loads it.
inline Extended log10Of2() {
    return fromBits(kLog10Of2);
}

// The result of a function that found no error of its own. Only silent flags can be
// raised by then: its steps cannot divide by zero or be invalid for its arguments,
// and an overflow is reported before. Clearing them would cost more than all the
// steps, since it waits for the whole chain to finish.
inline Extended noErrorFound(Extended result) {
    asm volatile("" : "+t"(result));
    return result;
}

}  // namespace aki::extended::x87

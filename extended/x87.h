// The arithmetic environment of the calculation and its error stops.
//
// The equations run on the x87 unit in extended precision with every exception
// masked. A failure is found by testing the exception flags right after each
// operation: the helpers in `ext` perform exactly one operation, then stop the run
// on invalid operation, division by zero or overflow. Underflow, inexact results
// and denormal operands are silent. After a check that passes no stopping flag is
// set, so each check sees only its own operation.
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

#include <cstdint>
#include <string_view>

namespace aki {

// The numbers are the digits of the message (M61nn); the exit status is 128 + number.
enum class FloatingPointError : int { Invalid = 1, DivideByZero = 3, Overflow = 4 };

// The digit of the message (M620n); the exit status is always 1.
enum class MathFunctionError : int { Domain = 1, Sing = 2, Overflow = 3 };

// Extended precision, round to nearest, every exception masked, flags cleared; the
// SSE unit likewise (round to nearest, masked, subnormals kept).
void setUpArithmetic();

// Prints the message of the kind on standard error and ends the run with 128 + kind.
[[noreturn]] void reportFloatingPointError(FloatingPointError kind);

// Prints the message of the kind for the function name ("** " or "log10") on
// standard error and ends the run with status 1.
[[noreturn]] void reportMathFunctionError(MathFunctionError kind, std::string_view name);

namespace ext {

// Exception flag bits, the same in the x87 status word and in MXCSR.
inline constexpr unsigned InvalidFlag = 0x01;
inline constexpr unsigned DenormalFlag = 0x02;
inline constexpr unsigned DivideByZeroFlag = 0x04;
inline constexpr unsigned OverflowFlag = 0x08;
inline constexpr unsigned UnderflowFlag = 0x10;
inline constexpr unsigned InexactFlag = 0x20;
inline constexpr unsigned AllFlags = 0x3F;
inline constexpr unsigned StoppingFlags = InvalidFlag | DivideByZeroFlag | OverflowFlag;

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

// Stops the run with the first stopping kind among the flags (invalid, then
// division by zero, then overflow).
[[noreturn]] void stopOnFlags(unsigned flags);

// Tests the flags right after the operation that produced result, which is still on
// top of the x87 stack.
inline void checkExtended(long double& result) {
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
inline void opaque(long double& a, long double& b) {
    asm volatile("" : "+t"(a), "+u"(b));
}
inline void opaque(long double& a) {
    asm volatile("" : "+t"(a));
}

// Pins an unchecked operation's result in place: the operation stays between its
// operands' barrier and this one, so a later flag test comes after it.
inline void pin(long double& result) {
    asm volatile("" : "+t"(result));
}
inline void pin(double& result) {
    asm volatile("" : "+m"(result));
}

// The end of one operation: its flag test, or, in a chain tested once at its end, only
// the pin that keeps it ahead of that test.
template <bool Checked>
inline void finish(long double& result) {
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
    static long double add(long double a, long double b) {
        detail::opaque(a, b);
        long double result = a + b;
        detail::finish<Checked>(result);
        return result;
    }
    static long double sub(long double a, long double b) {
        detail::opaque(a, b);
        long double result = a - b;
        detail::finish<Checked>(result);
        return result;
    }
    static long double mul(long double a, long double b) {
        detail::opaque(a, b);
        long double result = a * b;
        detail::finish<Checked>(result);
        return result;
    }
    static long double div(long double a, long double b) {
        detail::opaque(a, b);
        long double result = a / b;
        detail::finish<Checked>(result);
        return result;
    }
    // The assignment of an extended value to a double: rounds to nearest, stops on
    // overflow; a value too small becomes a subnormal double or zero.
    static double toDouble(long double value) {
        detail::opaque(value);
        double result = static_cast<double>(value);
        detail::finish<Checked>(result);
        return result;
    }
};

using CheckedOps = Operations<true>;
using UncheckedOps = Operations<false>;

inline long double add(long double a, long double b) { return CheckedOps::add(a, b); }
inline long double sub(long double a, long double b) { return CheckedOps::sub(a, b); }
inline long double mul(long double a, long double b) { return CheckedOps::mul(a, b); }
inline long double div(long double a, long double b) { return CheckedOps::div(a, b); }
inline double toDouble(long double value) { return CheckedOps::toDouble(value); }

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

}  // namespace ext
}  // namespace aki

// The arithmetic environment of the calculation and its error stops.
//
// The equations run on the x87 unit in extended precision with every exception
// masked. A failure is found by testing the exception flags right after each
// operation: the helpers in `ext` perform exactly one operation, then stop the run
// on invalid operation, division by zero or overflow. Underflow, inexact results
// and denormal operands are silent. After a check that passes no stopping flag is
// set, so each check sees only its own operation.
//
// Operands and results pass through empty volatile asm statements, and the flags
// are read by volatile asm that takes the result as an operand, so the compiler can
// neither fold an operation at compile time, nor move it across a flag test, nor
// fuse it with its neighbour.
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

void clearFlags();

namespace detail {

// Stops the run with the first stopping kind among the flags (invalid, then
// division by zero, then overflow).
[[noreturn]] void stopOnFlags(unsigned flags);

// Tests the flags right after the operation that produced result, which is still on
// top of the x87 stack.
inline void checkExtended(long double& result) {
    std::uint16_t status;
    std::uint32_t control;
    asm volatile("fnstsw %0" : "=a"(status), "+t"(result));
    asm volatile("stmxcsr %0" : "=m"(control));
    if (((status | control) & StoppingFlags) != 0) [[unlikely]]
        stopOnFlags(status | control);
}

// Tests the flags right after the store that rounded result to double.
inline void checkDouble(double& result) {
    std::uint16_t status;
    std::uint32_t control;
    asm volatile("fnstsw %0" : "=a"(status), "+m"(result));
    asm volatile("stmxcsr %0" : "=m"(control));
    if (((status | control) & StoppingFlags) != 0) [[unlikely]]
        stopOnFlags(status | control);
}

}  // namespace detail

inline long double add(long double a, long double b) {
    asm volatile("" : "+m"(a), "+m"(b));
    long double result = a + b;
    detail::checkExtended(result);
    return result;
}

inline long double sub(long double a, long double b) {
    asm volatile("" : "+m"(a), "+m"(b));
    long double result = a - b;
    detail::checkExtended(result);
    return result;
}

inline long double mul(long double a, long double b) {
    asm volatile("" : "+m"(a), "+m"(b));
    long double result = a * b;
    detail::checkExtended(result);
    return result;
}

inline long double div(long double a, long double b) {
    asm volatile("" : "+m"(a), "+m"(b));
    long double result = a / b;
    detail::checkExtended(result);
    return result;
}

// The assignment of an extended value to a double: rounds to nearest, stops on
// overflow; a value too small becomes a subnormal double or zero.
inline double toDouble(long double value) {
    asm volatile("" : "+m"(value));
    double result = static_cast<double>(value);
    detail::checkDouble(result);
    return result;
}

}  // namespace ext
}  // namespace aki

// The two functions of the equations, in extended precision: x raised to a real
// power and the common logarithm. Each detects its own errors and reports them as
// math-function errors (the run ends there). A result they return leaves no stopping
// flag raised (an overflow is their own error), so nothing inside them reaches the
// caller's checks; the silent underflow and inexact flags may stay, as the checks
// never look at them.
#pragma once

#include <cfloat>
#include <cmath>
#include <string_view>

#include "extended/x87.h"

namespace aki {

// Common logarithm: log10(2) * log2(x); log10(1) == 0. Errors, under the name
// "log10": zero is SING; a negative value, -inf or not a number is DOMAIN; +inf is
// OVERFLOW. Call it as aki::log10, apart from the C library's.
long double log10(long double x);

namespace mathfn_detail {

inline constexpr std::string_view kPowerName = "** ";

// Beyond this exponent of 2 the result is outside the extended range in either
// direction, whatever the fraction.
inline constexpr long double kExponentLimit = 32767.5L;

// The x87 steps, each one instruction in extended precision under the environment's
// rounding. Volatile so that they stay in the order written.

// y * log2(x), rounded once.
inline long double yLog2X(long double y, long double x) {
    long double result;
    asm volatile("fyl2x" : "=t"(result) : "0"(x), "u"(y) : "st(1)");
    return result;
}

// Nearest integer, ties to even (the environment rounds to nearest).
inline long double nearestInteger(long double value) {
    long double result;
    asm volatile("frndint" : "=t"(result) : "0"(value));
    return result;
}

// 2^f - 1 for |f| <= 1.
inline long double twoToFMinusOne(long double f) {
    long double result;
    asm volatile("f2xm1" : "=t"(result) : "0"(f));
    return result;
}

// value * 2^n for an integral n, exact unless the result leaves the extended range.
inline long double scaleByTwoTo(long double value, long double n) {
    long double result;
    asm volatile("fscale" : "=t"(result) : "0"(value), "u"(n));
    return result;
}

// The result of a function that found no error of its own. Only silent flags can be
// raised by then: the steps cannot divide by zero or be invalid for these arguments,
// and an overflow is reported before. Clearing them would cost more than all the
// steps, since it waits for the whole chain to finish.
inline long double noErrorFound(long double result) {
    asm volatile("" : "+t"(result));
    return result;
}

}  // namespace mathfn_detail

// x raised to the power y, for a positive finite base x (always 10 here).
// power(2, -3) == 0.125; power(10, -5000) == 0 with no error. Errors, under the name
// "** ": y not a number is DOMAIN; y = +inf or a result beyond the extended range is
// OVERFLOW. y = -inf, or an exponent of 2 at or below -32767.5, gives 0.
// Inline, so that its operands and result stay on the x87 stack: an extended value
// passed to a call goes through memory.
inline long double power(long double x, long double y) {
    using namespace mathfn_detail;
    if (std::isnan(y)) reportMathFunctionError(MathFunctionError::Domain, kPowerName);
    if (std::isinf(y)) {
        if (y > 0) reportMathFunctionError(MathFunctionError::Overflow, kPowerName);
        return noErrorFound(0.0L);
    }
    // Zero, or so small that it is subnormal in extended precision.
    if (std::fabs(y) < LDBL_MIN) return noErrorFound(1.0L);

    const long double z = yLog2X(y, x);
    if (!(std::fabs(z) < kExponentLimit)) {
        if (z > 0) reportMathFunctionError(MathFunctionError::Overflow, kPowerName);
        return noErrorFound(0.0L);
    }
    const long double n = nearestInteger(z);
    const long double f = z - n;  // exact, |f| <= 1/2
    long double g = twoToFMinusOne(std::fabs(f)) + 1.0L;
    if (f < 0) g = 1.0L / g;
    const long double result = n != 0 ? scaleByTwoTo(g, n) : g;
    if (std::isinf(result)) reportMathFunctionError(MathFunctionError::Overflow, kPowerName);
    return noErrorFound(result);
}

}  // namespace aki

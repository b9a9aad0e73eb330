#include "calc/mathfn.h"

#include <cfloat>
#include <cmath>

#include "calc/arith.h"

namespace aki {
namespace {

constexpr std::string_view kPowerName = "** ";
constexpr std::string_view kLog10Name = "log10";

// Beyond this exponent of 2 the result is outside the extended range in either
// direction, whatever the fraction.
constexpr long double kExponentLimit = 32767.5L;

// The x87 steps, each one instruction in extended precision under the environment's
// rounding. Volatile so that they stay in the order written.

// y * log2(x), rounded once.
long double yLog2X(long double y, long double x) {
    long double result;
    asm volatile("fyl2x" : "=t"(result) : "0"(x), "u"(y) : "st(1)");
    return result;
}

// Nearest integer, ties to even (the environment rounds to nearest).
long double nearestInteger(long double value) {
    long double result;
    asm volatile("frndint" : "=t"(result) : "0"(value));
    return result;
}

// 2^f - 1 for |f| <= 1.
long double twoToFMinusOne(long double f) {
    long double result;
    asm volatile("f2xm1" : "=t"(result) : "0"(f));
    return result;
}

// value * 2^n for an integral n, exact unless the result leaves the extended range.
long double scaleByTwoTo(long double value, long double n) {
    long double result;
    asm volatile("fscale" : "=t"(result) : "0"(value), "u"(n));
    return result;
}

long double log10Of2() {
    long double result;
    asm volatile("fldlg2" : "=t"(result));
    return result;
}

// The result of a function that found no error of its own. Only silent flags can be
// raised by then: the steps cannot divide by zero or be invalid for these arguments,
// and an overflow is reported before. Clearing them would cost more than all the
// steps, since it waits for the whole chain to finish.
long double noErrorFound(long double result) {
    asm volatile("" : "+t"(result));
    return result;
}

}  // namespace

long double power(long double x, long double y) {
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

long double log10(long double x) {
    if (std::isnan(x)) reportMathFunctionError(MathFunctionError::Domain, kLog10Name);
    if (x == 0) reportMathFunctionError(MathFunctionError::Sing, kLog10Name);
    if (x < 0) reportMathFunctionError(MathFunctionError::Domain, kLog10Name);
    if (std::isinf(x)) reportMathFunctionError(MathFunctionError::Overflow, kLog10Name);
    return noErrorFound(yLog2X(log10Of2(), x));
}

}  // namespace aki

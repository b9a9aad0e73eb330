// The two functions of the equations, in extended precision: x raised to a real
// power and the common logarithm. Each detects its own errors and reports them as
// math-function errors (the run ends there). Inside them no flag stops the run: their
// steps are unchecked operations, and a result they return leaves no stopping flag
// raised (an overflow is their own error), so nothing inside them reaches the
// caller's checks; the silent underflow and inexact flags may stay, as the checks
// never look at them.
#pragma once

#include <string_view>

#include "aki/arithmetic_errors.h"
#include "extended/extended.h"

namespace aki {

// Common logarithm: log10(2) * log2(x); log10(1) == 0. Errors, under the name
// "log10": zero is SING; a negative value, -inf or not a number is DOMAIN; +inf is
// OVERFLOW. Call it as aki::log10, apart from the C library's.
Extended log10(Extended x);

namespace power_detail {

inline constexpr std::string_view kPowerName = "** ";

// Beyond this exponent of 2 the result is outside the extended range in either
// direction, whatever the fraction.
inline constexpr double kExponentLimit = 32767.5;

// 2^-16382, the smallest normal extended value.
inline const Extended kSmallestNormal = extended::fromBits({0x8000000000000000u, 0x0001});

}  // namespace power_detail

// x raised to the power y, for a positive finite base x (always 10 here).
// power(2, -3) == 0.125; power(10, -5000) == 0 with no error. Errors, under the name
// "** ": y not a number is DOMAIN; y = +inf or a result beyond the extended range is
// OVERFLOW. y = -inf, or an exponent of 2 at or below -32767.5, gives 0.
// Inline, so that with the x87 back end its operands and result stay on the x87 stack:
// an extended value passed to a call goes through memory.
inline Extended power(Extended x, Extended y) {
    using namespace extended;
    using power_detail::kPowerName;
    using Ops = UncheckedOps;
    if (isNaN(y)) reportMathFunctionError(MathFunctionError::Domain, kPowerName);
    if (isInfinite(y)) {
        if (!isNegative(y)) reportMathFunctionError(MathFunctionError::Overflow, kPowerName);
        return noErrorFound(0.0);
    }
    // Zero, or so small that it is subnormal in extended precision.
    if (less(magnitude(y), power_detail::kSmallestNormal)) return noErrorFound(1.0);

    const Extended z = yLog2X(y, x);
    if (!less(magnitude(z), power_detail::kExponentLimit)) {
        if (less(0.0, z)) reportMathFunctionError(MathFunctionError::Overflow, kPowerName);
        return noErrorFound(0.0);
    }
    const Extended n = nearestInteger(z);
    const Extended f = Ops::sub(z, n);  // exact, |f| <= 1/2
    Extended g = Ops::add(twoToFMinusOne(magnitude(f)), 1.0);
    if (less(f, 0.0)) g = Ops::div(1.0, g);
    const Extended result = isZero(n) ? g : scaleByTwoTo(g, n);
    if (isInfinite(result)) reportMathFunctionError(MathFunctionError::Overflow, kPowerName);
    return noErrorFound(result);
}

}  // namespace aki

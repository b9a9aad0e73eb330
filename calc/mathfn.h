// The two functions of the equations, in extended precision: x raised to a real
// power and the common logarithm. Each detects its own errors and reports them as
// math-function errors (the run ends there). A result they return leaves no stopping
// flag raised (an overflow is their own error), so nothing inside them reaches the
// caller's checks; the silent underflow and inexact flags may stay, as the checks
// never look at them.
#pragma once

namespace aki {

// x raised to the power y, for a positive finite base x (always 10 here).
// power(2, -3) == 0.125; power(10, -5000) == 0 with no error. Errors, under the name
// "** ": y not a number is DOMAIN; y = +inf or a result beyond the extended range is
// OVERFLOW. y = -inf, or an exponent of 2 at or below -32767.5, gives 0.
long double power(long double x, long double y);

// Common logarithm: log10(2) * log2(x); log10(1) == 0. Errors, under the name
// "log10": zero is SING; a negative value, -inf or not a number is DOMAIN; +inf is
// OVERFLOW. Call it as aki::log10, apart from the C library's.
long double log10(long double x);

}  // namespace aki

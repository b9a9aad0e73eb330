// The two functions of the equations, in extended precision: x raised to a real
// power and the common logarithm. Each detects its own errors and reports them as
// math-function errors (the run ends there). Inside them no flag stops the run: their
// steps are unchecked operations, and a result they return leaves no stopping flag
// raised (an overflow is their own error), so nothing inside them reaches the
// caller's checks; the silent underflow and inexact flags may stay, as the checks
// never look at them.
#pragma once

#include "aki/arithmetic_errors.h"
#include "extended/extended.h"

namespace aki {

// Common logarithm: log10(2) * log2(x); log10(1) == 0. Errors, under the name
// "log10": zero is SING; a negative value, -inf or not a number is DOMAIN; +inf is
// OVERFLOW. Call it as aki::log10, apart from the C library's.
Extended log10(Extended x);

namespace power_detail {

// power step by step: every argument, every error.
Extended powerBySteps(Extended x, Extended y);

}  // namespace power_detail

// x raised to the power y, for a positive finite base x (always 10 here).
// power(2, -3) == 0.125; power(10, -5000) == 0 with no error. Errors, under the name
// "** ": y not a number is DOMAIN; y = +inf or a result beyond the extended range is
// OVERFLOW. y = -inf, or an exponent of 2 at or below -32767.5, gives 0.
// Inline, so that with the x87 back end its operands and result stay on the x87 stack:
// an extended value passed to a call goes through memory. The common powers of ten take
// all their steps at once, the others, and the errors, go one step at a time.
inline Extended power(Extended x, Extended y) {
    if (Extended result; extended::powerInOnePiece(x, y, result)) [[likely]]
        return extended::noErrorFound(result);
    return power_detail::powerBySteps(x, y);
}

}  // namespace aki

// The arithmetic environment of the calculation and its error stops.
#pragma once

#include <string_view>

namespace aki {

// The numbers are the digits of the message (M61nn); the exit status is 128 + number.
enum class FloatingPointError : int { Invalid = 1, DivideByZero = 3, Overflow = 4 };

// The digit of the message (M620n); the exit status is always 1.
enum class MathFunctionError : int { Domain = 1, Sing = 2, Overflow = 3 };

// Sets the extended-precision environment (round to nearest, flags cleared) and makes
// a checked operation's failure end the run with its floating-point error.
void setUpArithmetic();

// Prints the message of the kind on standard error and ends the run with 128 + kind.
[[noreturn]] void reportFloatingPointError(FloatingPointError kind);

// Prints the message of the kind for the function name ("** " or "log10") on
// standard error and ends the run with status 1.
[[noreturn]] void reportMathFunctionError(MathFunctionError kind, std::string_view name);

}  // namespace aki

// Decimal text of doubles for JSON and CSV, kept behind this header so that a build
// whose standard library lacks the floating-point std::to_chars and std::from_chars
// (libc++ 13, for WebAssembly) gives these two functions another definition.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace aki::deck {

// The shortest text that reads back to the same double (a valid JSON number), in
// fixed or exponent form, whichever is shorter, the exponent without a plus sign or
// leading zeros. value must be finite.
//   400.0 -> "400"    2.5 -> "2.5"    1e-7 -> "1e-7"    1e21 -> "1e21"    -0.0 -> "-0"
//   0.1 + 0.2 -> "0.30000000000000004"
std::string shortestNumberText(double value);

// A decimal number, correctly rounded: an optional sign, digits with at most one
// point, an optional exponent; nothing else, and nothing beyond the double range.
//   "2.5" -> 2.5    "+400" -> 400    "1e-7" -> 1e-7    "" "1,5" "inf" "1e999" -> nullopt
std::optional<double> parseNumberText(std::string_view text);

}  // namespace aki::deck

// Decimal text of doubles for JSON and CSV, through the project's own conversions
// (port/charconv.h), the same bytes as libstdc++'s on every platform, WebAssembly's
// libc++ 13 included.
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

// shortestNumberText and plainNumberText written at first, for text made in bulk;
// each returns the end of what it wrote, at most kNumberTextBytes characters.
inline constexpr int kNumberTextBytes = 32;
char* writeShortestNumber(char* first, double value);
char* writePlainNumber(char* first, double value);

// The shortest digits in plain fixed form from 1e-7 to below 1e16, else as
// shortestNumberText: 0.0004 -> "0.0004", 400 -> "400", -2.5 -> "-2.5", 1e-9 -> "1e-9".
std::string plainNumberText(double value);

// A decimal number, correctly rounded: an optional sign, digits with at most one
// point, an optional exponent; nothing else, and nothing beyond the double range.
//   "2.5" -> 2.5    "+400" -> 400    "1e-7" -> 1e-7    "" "1,5" "inf" "1e999" -> nullopt
std::optional<double> parseNumberText(std::string_view text);

}  // namespace aki::deck

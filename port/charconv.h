// The floating-point conversions of <charconv> for double, of the project's own:
// libc++ 13 (WebAssembly's standard library) has none of them. Each gives the same
// bytes, the same stopping point and the same error as the standard function it is
// named after gives with libstdc++, on every platform, so a program prints and reads
// numbers alike wherever it is built. Pure integer work on caller-owned buffers: no
// allocation, no global state, no floating-point arithmetic.
#pragma once

#include <charconv>
#include <cstdint>
#include <system_error>

namespace aki {

// As std::to_chars(first, last, value): the shortest text that reads back as value,
// the nearest to it among equally short ones, in fixed or scientific form, whichever
// is shorter (fixed on a tie). At most 24 characters.
//   0.1 -> "0.1"   1e22 -> "1e+22"   123456.0 -> "123456"   1e-05 -> "1e-05"
//   -0.0 -> "-0"   infinity -> "inf"   a NaN with its sign bit set -> "-nan"
// When the text does not fit: {last, std::errc::value_too_large}.
std::to_chars_result toChars(char* first, char* last, double value);

// The decimal that toChars writes for a finite double, apart from its layout: the
// value is (negative ? -1 : 1) * digits * 10^exponent, with digits the fewest that read
// back to the value (at most 17), without trailing zeros; a zero of either sign is
// digits 0, exponent 0.
//   2.5 -> {25, -1}   400.0 -> {4, 2}   1e-7 -> {1, -7}   -0.0 -> {0, 0, negative}
//   5e-324 -> {5, -324}   1.7976931348623157e308 -> {17976931348623157, 292}
struct ShortestDecimal {
    bool negative = false;
    std::uint64_t digits = 0;
    int exponent = 0;
};
ShortestDecimal shortestDecimal(double value);

// As std::to_chars(first, last, value, std::chars_format::fixed, precision): the
// exact value rounded to precision decimals, ties to even; a negative precision is 6.
//   (2.5, 0) -> "2"   (0.125, 2) -> "0.12"   (-1e-9, 3) -> "-0.000"   (1e21, 1) -> "1000000000000000000000.0"
std::to_chars_result toCharsFixed(char* first, char* last, double value, int precision);

// As std::from_chars(first, last, value): an optional '-', then digits with an
// optional point and exponent (e or E, optional sign, digits), or inf, infinity, nan,
// nan(chars) in any case; correctly rounded, ties to even. On no match
// {first, std::errc::invalid_argument}; for a value beyond the doubles' range (or a
// nonzero one that rounds to zero) {end of the match, std::errc::result_out_of_range};
// value is changed only on success.
//   "2.5e3x" -> 2500, stops at 'x'   "1e" -> 1, stops at 'e'   "+1", ".", "e5" -> invalid
std::from_chars_result fromChars(const char* first, const char* last, double& value);

}  // namespace aki

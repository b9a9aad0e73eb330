#include "decimal/read_number.h"

#include <bit>

#include "decimal/digit_words.h"
#include "decimal/extended_parts.h"
#include "decimal/powers_of_ten.h"
#include "port/bit_cast.h"

namespace aki {
namespace {

inline constexpr int NotADigit = 36;

// The value of c as a digit of bases up to 36 ("0"-"9", then "A"-"Z" in either case),
// or NotADigit. Any byte value may come in.
constexpr int digitValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    return NotADigit;
}

constexpr bool isDecimalDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

// A real field's text reduced to sign, significand and decimal exponent: the value is
// significand × 10^exponent10, with significand an 18-digit integer.
struct ScannedDecimal {
    bool negative = false;
    bool hasNonzeroDigit = false;
    std::uint64_t significand = 0;
    std::int32_t exponent10 = 0;  // already clamped to [MinExponent10, MaxExponent10]
};

inline constexpr int SignificandDigits = 18;

// Exponent digits stop counting once the value is above ExponentSaturationLimit: one
// more digit makes it SaturatedExponent, which lies far outside the clamp below.
inline constexpr std::int32_t ExponentSaturationLimit = 1638;
inline constexpr std::int32_t SaturatedExponent = 16383;
// With these bounds every product of the scaling stays inside the extended range: at
// the top the value is already above the largest double, at the bottom it rounds to 0.
inline constexpr std::int32_t MinExponent10 = -346;
inline constexpr std::int32_t MaxExponent10 = 314;

// Scans sign, mantissa and exponent. The checks come in the order of their messages:
// a second point before any digit, then text left over or an exponent without digits.
NumberError scanReal(std::string_view text, std::int32_t decimals, ScannedDecimal& decimal) {
    const std::size_t length = text.size();
    std::size_t pos = 0;
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };

    if (pos < length && (at(pos) == '+' || at(pos) == '-')) {
        decimal.negative = at(pos) == '-';
        ++pos;
    }

    // q: digits from the first nonzero one up to the point, or minus the zeros between
    // the point and a first nonzero digit that comes after it.
    std::int32_t q = 0;
    int significandDigits = 0;
    // Digits past the eighteenth are dropped unrounded but still place the point.
    auto addDigit = [&](unsigned char c) {
        if (significandDigits < SignificandDigits) {
            decimal.significand = decimal.significand * 10 + (c - '0');
            ++significandDigits;
        }
    };
    // Zeros before the first nonzero digit carry no value; the digits from that one to
    // the point all count for q.
    const std::size_t integerStart = pos;
    while (pos < length && at(pos) == '0') ++pos;
    for (; pos < length && isDecimalDigit(at(pos)); ++pos) {
        addDigit(at(pos));
        ++q;
    }
    bool sawDigit = pos != integerStart;
    bool sawPoint = false;
    if (pos < length && at(pos) == '.') {
        sawPoint = true;
        const std::size_t fractionStart = ++pos;
        if (q == 0) {
            for (; pos < length && at(pos) == '0'; ++pos) --q;
        }
        for (; pos < length && isDecimalDigit(at(pos)); ++pos) addDigit(at(pos));
        sawDigit = sawDigit || pos != fractionStart;
        // A second point: the mantissa ends in front of it, and the rest is left over.
        if (pos < length && at(pos) == '.' && !sawDigit) return NumberError::RealIndefinite;
    }
    decimal.hasNonzeroDigit = significandDigits > 0;
    // Padded with zeros on the right to exactly 18 digits.
    decimal.significand *= kTenToThe[SignificandDigits - significandDigits];

    // The exponent: E or D with an optional sign, or a bare sign, then digits.
    std::int32_t exponent = 0;
    if (pos < length) {
        const unsigned char c = at(pos);
        const bool letter = c == 'E' || c == 'e' || c == 'D' || c == 'd';
        if (letter || c == '+' || c == '-') {
            bool negativeExponent = c == '-';
            ++pos;
            if (letter && pos < length && (at(pos) == '+' || at(pos) == '-')) {
                negativeExponent = at(pos) == '-';
                ++pos;
            }
            if (pos == length || !isDecimalDigit(at(pos))) return NumberError::InvalidReal;
            for (; pos < length && isDecimalDigit(at(pos)); ++pos) {
                exponent = exponent > ExponentSaturationLimit ? SaturatedExponent : exponent * 10 + (at(pos) - '0');
            }
            if (negativeExponent) exponent = -exponent;
        }
    }
    if (pos != length) return NumberError::InvalidReal;

    // Without a written point the last d digits are decimals, exponent or not.
    std::int64_t exponent10 = std::int64_t{exponent} + q - SignificandDigits;
    if (!sawPoint) exponent10 -= decimals;
    if (exponent10 < MinExponent10) exponent10 = MinExponent10;
    if (exponent10 > MaxExponent10) exponent10 = MaxExponent10;
    decimal.exponent10 = static_cast<std::int32_t>(exponent10);
    return NumberError::None;
}

// significand × 10^exponent10 in extended precision: one table factor per nonzero
// octal digit of |exponent10|, lowest digit first, every product rounded to extended;
// then a single rounding to double.
RealResult scaleDecimal(const ScannedDecimal& decimal) {
    if (!decimal.hasNonzeroDigit) return {0.0, NumberError::None};

    const auto& powers = decimal.exponent10 < 0 ? kNegativePowersOfTen : kPowersOfTen;
    // |exponent10| is at most 346: three octal digits.
    const auto octalDigits =
        static_cast<std::uint32_t>(decimal.exponent10 < 0 ? -decimal.exponent10 : decimal.exponent10);
    // Exact: the significand has at most 60 bits.
    ExtendedParts magnitude = partsOfInteger(decimal.significand);
    if (const std::uint32_t k = octalDigits & 7; k != 0) magnitude = multiplyRounded(magnitude, powers[0][k - 1]);
    if (const std::uint32_t k = (octalDigits >> 3) & 7; k != 0)
        magnitude = multiplyRounded(magnitude, powers[1][k - 1]);
    if (const std::uint32_t k = (octalDigits >> 6) & 7; k != 0)
        magnitude = multiplyRounded(magnitude, powers[2][k - 1]);

    if (roundsBeyondDouble(magnitude)) return {0.0, NumberError::RealOverflow};
    const std::uint64_t sign = decimal.negative ? std::uint64_t{1} << 63 : 0;
    return {bitCast<double>(roundToDoubleBits(magnitude) | sign), NumberError::None};
}

}  // namespace

// "-7" gives -7; "#1F" is base 16 and gives 31; "2#101" gives 5; "#FFFFFFFF" gives the
// 32-bit pattern, -1; "2147483648" is NumberError::IntegerOverflow (decimal stops at 2^31 - 1);
// "1#1" and "37#1" are NumberError::IllegalRadix; "16#1#2" is NumberError::MultipleRadix.
IntegerResult parseInteger(std::string_view numberText) {
    const std::size_t length = numberText.size();
    std::size_t pos = 0;
    bool negative = false;
    if (pos < length && (numberText[pos] == '+' || numberText[pos] == '-')) {
        negative = numberText[pos] == '-';
        ++pos;
    }

    constexpr std::uint64_t MaxAccumulated = 0xFFFFFFFFu;
    constexpr std::uint64_t MaxDecimalMagnitude = 0x7FFFFFFFu;
    std::uint64_t base = 10;
    bool sawRadix = false;
    std::uint64_t value = 0;
    for (; pos < length; ++pos) {
        const auto c = static_cast<unsigned char>(numberText[pos]);
        if (c == '#') {
            if (sawRadix) return {0, NumberError::MultipleRadix};
            sawRadix = true;
            base = value == 0 ? 16 : value;
            if (base < 2 || base > 36) return {0, NumberError::IllegalRadix};
            value = 0;
            continue;
        }
        const int digit = digitValue(c);
        if (static_cast<std::uint64_t>(digit) >= base) return {0, NumberError::InvalidInteger};
        // value <= 2^32 - 1 and base <= 36 here, so the sum cannot wrap 64 bits.
        value = value * base + static_cast<std::uint64_t>(digit);
        if (value > MaxAccumulated) return {0, NumberError::IntegerOverflow};
    }
    if (base == 10 && value > MaxDecimalMagnitude) return {0, NumberError::IntegerOverflow};

    // Other bases give the two's complement pattern; the sign negates it modulo 2^32.
    std::uint32_t bits = static_cast<std::uint32_t>(value);
    if (negative) bits = 0u - bits;
    return {static_cast<std::int32_t>(bits), NumberError::None};
}

// "12.5" gives 12.5 whatever d; "125" with d = 6 gives 0.000125, as does "125E-2" with
// d = 4: without a written point the last d digits are decimals, exponent or not.
// "1.5-3" is 1.5E-3. "-0.0" gives +0.0; "-1E-400" underflows to -0.0.
RealResult parseReal(std::string_view numberText, std::int32_t decimals) {
    ScannedDecimal decimal;
    if (const NumberError error = scanReal(numberText, decimals, decimal); error != NumberError::None)
        return {0.0, error};
    return scaleDecimal(decimal);
}

}  // namespace aki

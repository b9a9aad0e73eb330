#include "decimal/read_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "recio/messages.h"
#include "tests/support/bits.h"

namespace aki {
namespace {

using namespace std::string_view_literals;

// Field texts as the collection hands them over: blanks and leading zeros dropped.
struct IntegerCase {
    std::string_view text;
    std::int32_t value;  // ignored when error is set
    NumberError error = NumberError::None;
};

constexpr IntegerCase kIntegerCases[] = {
    // Decimal.
    {"-7", -7},
    {"+42", 42},
    {"99999", 99999},
    {"", 0},
    {"+", 0},
    {"-", 0},
    {"2147483647", 2147483647},
    {"-2147483647", -2147483647},
    {"2147483648", 0, NumberError::IntegerOverflow},
    {"-2147483648", 0, NumberError::IntegerOverflow},
    {"4294967295", 0, NumberError::IntegerOverflow},  // fits 32 bits, but not the decimal range
    {"4294967296", 0, NumberError::IntegerOverflow},
    {"99999999999999999999", 0, NumberError::IntegerOverflow},
    // Passes 32 bits at the 6 already, before the A is seen.
    {"4294967296A", 0, NumberError::IntegerOverflow},
    // The decimal range is checked on the final value, after the whole text is scanned.
    {"2147483648A", 0, NumberError::InvalidInteger},
    {"12A", 0, NumberError::InvalidInteger},
    {"1.0", 0, NumberError::InvalidInteger},
    {"1-", 0, NumberError::InvalidInteger},
    {"+-1", 0, NumberError::InvalidInteger},
    {"1E2", 0, NumberError::InvalidInteger},
    {"1,", 0, NumberError::InvalidInteger},
    // Radix forms; no base (or base 0) before the '#' is base 16.
    {"#1F", 31},
    {"#1f", 31},
    {"#F", 15},
    {"0#F", 15},
    {"-#1F", -31},
    {"2#101", 5},
    {"-2#101", -5},
    {"8#777", 511},
    {"36#Z", 35},
    {"36#zz", 1295},
    {"16#", 0},
    {"#", 0},
    {"2#102", 0, NumberError::InvalidInteger},
    {"8#8", 0, NumberError::InvalidInteger},
    {"35#Z", 0, NumberError::InvalidInteger},
    {"#G", 0, NumberError::InvalidInteger},
    {"#-1", 0, NumberError::InvalidInteger},
    {"37#1", 0, NumberError::IllegalRadix},
    {"1#1", 0, NumberError::IllegalRadix},
    {"99999#1", 0, NumberError::IllegalRadix},
    // The base 1 is refused before the second '#' is reached.
    {"1#2#3", 0, NumberError::IllegalRadix},
    {"16#1#2", 0, NumberError::MultipleRadix},
    {"##1", 0, NumberError::MultipleRadix},
    {"4294967296#1", 0, NumberError::IntegerOverflow},
    // Outside base 10 the 32 bits are a two's complement pattern; the sign negates it.
    {"16#FFFFFFFF", -1},
    {"#FFFFFFFF", -1},
    {"#ffffffff", -1},
    {"-#FFFFFFFF", 1},
    {"#80000000", INT32_MIN},
    {"-#80000000", INT32_MIN},
    {"2#11111111111111111111111111111111", -1},
    {"2#100000000000000000000000000000000", 0, NumberError::IntegerOverflow},
    {"#100000000", 0, NumberError::IntegerOverflow},
    // Writing the base 10 out keeps the decimal range.
    {"10#2147483647", 2147483647},
    {"10#2147483648", 0, NumberError::IntegerOverflow},
    // Any byte may come in; 0xC1 and 0xE1 are 'A' and 'a' with the top bit set.
    {"1\x80", 0, NumberError::InvalidInteger},
    {"\xFF", 0, NumberError::InvalidInteger},
    {"#\xC1", 0, NumberError::InvalidInteger},
    {"36#\xE1", 0, NumberError::InvalidInteger},
    {"1\0"sv, 0, NumberError::InvalidInteger},
};

TEST(ParseInteger, FieldTexts) {
    for (const IntegerCase& c : kIntegerCases) {
        SCOPED_TRACE(std::string("text \"") + std::string(c.text) + "\"");
        const IntegerResult result = parseInteger(c.text);
        EXPECT_EQ(result.error, c.error);
        if (c.error == NumberError::None) {
            EXPECT_EQ(result.value, c.value);
        }
    }
}

using testing::bitsOf;
using testing::fromBits;

// Expected bit patterns come from an exact rational emulation of the conversion: the
// 18-digit cut, each scaling product rounded to 64 bits (ties to even), then one
// rounding to 53 bits or to a subnormal.
struct RealCase {
    std::string_view text;
    std::int32_t decimals;
    std::uint64_t bits;  // ignored when error is set
    NumberError error = NumberError::None;
};

void checkRealCases(std::span<const RealCase> cases) {
    for (const RealCase& c : cases) {
        SCOPED_TRACE(std::string("text \"") + std::string(c.text) + "\", decimals " + std::to_string(c.decimals));
        const RealResult result = parseReal(c.text, c.decimals);
        EXPECT_EQ(result.error, c.error);
        if (c.error == NumberError::None) {
            EXPECT_EQ(bitsOf(result.value), c.bits) << std::hexfloat << result.value;
        }
    }
}

constexpr RealCase kPointAndExponentCases[] = {
    {"12.5", 6, 0x4029000000000000},
    {"-12.5", 6, 0xC029000000000000},
    {"125", 6, 0x3F20624DD2F1A9FC},  // 0.000125: no point, so 6 decimals
    {"125.", 6, 0x405F400000000000},
    {"1.25E2", 6, 0x405F400000000000},
    {"1.25D2", 6, 0x405F400000000000},
    {"1.25e2", 6, 0x405F400000000000},
    {"1.25d2", 6, 0x405F400000000000},
    // The implied point applies together with an exponent.
    {"125E-2", 6, 0x3EB4F8B588E368F1},  // 1.25e-06
    {"125E-2", 4, 0x3F20624DD2F1A9FC},  // 0.000125
    {"5", 3, 0x3F747AE147AE147B},       // 0.005
    {".5", 3, 0x3FE0000000000000},      // a written point overrides the decimals
    // A bare sign starts the exponent.
    {"1.5-3", 6, 0x3F589374BC6A7EFA},  // 0.0015
    {"1.5+3", 6, 0x4097700000000000},
    {"1.5E+3", 0, 0x4097700000000000},
    {"1.5d-3", 0, 0x3F589374BC6A7EFA},
    {"-.5E-1", 0, 0xBFA999999999999A},
    // Zeros between the point and the first nonzero digit.
    {".000123", 0, 0x3F201F31F46ED246},
    // Digits past the eighteenth still place the point: 1.23456789012345678e19.
    {"1234567890123456789012345", 5, 0x43E56A95319D63E1},
};

TEST(ParseReal, PointAndExponent) {
    checkRealCases(kPointAndExponentCases);
}

// A mantissa without a nonzero digit is +0.0, whatever its sign and exponent; a nonzero
// one too small for a double underflows silently and keeps its sign.
constexpr RealCase kZeroCases[] = {
    {"", 6, 0x0000000000000000},
    {".", 6, 0x0000000000000000},
    {"+", 6, 0x0000000000000000},
    {"-", 6, 0x0000000000000000},
    {"E5", 6, 0x0000000000000000},
    {"-.E5", 6, 0x0000000000000000},
    {"-0.0", 6, 0x0000000000000000},
    {"-.000", 6, 0x0000000000000000},
    {".0E400", 6, 0x0000000000000000},
    {"1.E-400", 0, 0x0000000000000000},
    {"-1.E-400", 0, 0x8000000000000000},
    {"1E-346", 0, 0x0000000000000000},
    {"1E-99999999999", 0, 0x0000000000000000},
};

TEST(ParseReal, ZeroAndUnderflow) {
    checkRealCases(kZeroCases);
}

// Checked in this order: a second point before any digit, then text left over or an
// exponent without digits, then overflow.
constexpr RealCase kErrorCases[] = {
    {"1.5E", 6, 0, NumberError::InvalidReal},
    {"1.5+", 6, 0, NumberError::InvalidReal},
    {"1.5E+", 6, 0, NumberError::InvalidReal},
    {"1.5D-", 6, 0, NumberError::InvalidReal},
    {"E", 6, 0, NumberError::InvalidReal},
    {"1.5EE3", 6, 0, NumberError::InvalidReal},
    {"1.5E3X", 6, 0, NumberError::InvalidReal},
    {"1.5E3.", 6, 0, NumberError::InvalidReal},
    {"1.5E3+1", 6, 0, NumberError::InvalidReal},
    {"1.5 ", 6, 0, NumberError::InvalidReal},
    {"12,", 6, 0, NumberError::InvalidReal},
    {"1..5", 6, 0, NumberError::InvalidReal},
    {".5.", 6, 0, NumberError::InvalidReal},
    {".0.5", 6, 0, NumberError::InvalidReal},  // a zero is a digit before the second point
    {"..5", 6, 0, NumberError::RealIndefinite},
    {"..5E", 6, 0, NumberError::RealIndefinite},
    {"1..5E400", 6, 0, NumberError::InvalidReal},
    {"1.E400X", 6, 0, NumberError::InvalidReal},
    {"1.E400", 6, 0, NumberError::RealOverflow},
    {"-1.E400", 6, 0, NumberError::RealOverflow},
    // 0xC5 is 'E' with the top bit set.
    {"1\xB5", 0, 0, NumberError::InvalidReal},
    {"\xFF", 0, 0, NumberError::InvalidReal},
    {"\xC5", 0, 0, NumberError::InvalidReal},
    {"1.5E1\x80", 0, 0, NumberError::InvalidReal},
    {"1\0"sv, 0, 0, NumberError::InvalidReal},
};

TEST(ParseReal, Errors) {
    checkRealCases(kErrorCases);
}

// The top and bottom of the double range. Overflow starts at the largest double plus
// half a unit in its last place, about 1.797693134862315807937e308.
constexpr RealCase kRangeCases[] = {
    {"1.7976931348623157E308", 0, 0x7FEFFFFFFFFFFFFF},
    {"1.7976931348623158E308", 0, 0x7FEFFFFFFFFFFFFF},
    {"1.79769313486231580E308", 0, 0x7FEFFFFFFFFFFFFF},
    {"1.79769313486231581E308", 0, 0, NumberError::RealOverflow},
    {"1.7976931348623159E308", 0, 0, NumberError::RealOverflow},
    {"1E308", 0, 0x7FE1CCF385EBC8A0},
    {"1E1638", 0, 0, NumberError::RealOverflow},
    {"1E99999999999", 0, 0, NumberError::RealOverflow},  // saturated exponent, clamped scale
    {"2.2250738585072014E-308", 0, 0x0010000000000000},
    {"2.2250738585072011E-308", 0, 0x000FFFFFFFFFFFFF},
    {"1E-320", 0, 0x00000000000007E8},
    {"4.9406564584124654E-324", 0, 0x0000000000000001},
    // Around half the smallest subnormal, 2.4703282292062327209e-324, where the tie
    // goes to even (zero).
    {"2.4703282292062328E-324", 0, 0x0000000000000001},
    {"2.4703282292062327E-324", 0, 0x0000000000000000},
    {"2.47032822920623272E-324", 0, 0x0000000000000000},
    {"2.47032822920623273E-324", 0, 0x0000000000000001},
};

TEST(ParseReal, RangeLimits) {
    checkRealCases(kRangeCases);
}

constexpr RealCase kRoundingCases[] = {
    {".1", 0, 0x3FB999999999999A},
    {"0.1", 0, 0x3FB999999999999A},
    {".3", 0, 0x3FD3333333333333},
    {"1E23", 0, 0x44B52D02C7E14AF6},
    {"3.14159265358979323846264338327950288", 0, 0x400921FB54442D18},
    {"1234567890123456789012345", 0, 0x44F056E0F36A6444},
    {"12345678901234567890123456789012345678901234567890123456789012.", 0, 0x4C9EBB1ED7A565EF},
    // Where the conversion departs from correct rounding. Cut at 18 digits, 2^53 + 1 +
    // 1e-11 becomes the exact tie 2^53 + 1 and goes to even, 2^53 (correct: 2^53 + 2).
    {"9007199254740993.00000000001", 0, 0x4340000000000000},
    // Cut at 18 digits this value falls below the overflow threshold (correct: overflow).
    {"1.797693134862315808E308", 0, 0x7FEFFFFFFFFFFFFF},
    // Double rounding: the one extended product lands exactly on the midpoint between
    // two doubles and the tie goes to even (correct: ...8499).
    {"3.3534005765834385E20", 0, 0x44322DC735BB8498},
    // Two rounded products put the value just under a midpoint it lies above
    // (correct: ...3D8A).
    {"6.62235336932938512E-1", 0, 0x3FE53108294C3D89},
};

TEST(ParseReal, Rounding) {
    checkRealCases(kRoundingCases);
}

TEST(ParseReal, DigitsPastTheEighteenthChangeNothing) {
    const RealResult cut = parseReal("1.23456789012345678", 0);
    for (std::string_view longer : {"1.234567890123456789", "1.2345678901234567899999",
                                    "1.23456789012345678999999999999999999999999999999999999"}) {
        SCOPED_TRACE(longer);
        const RealResult result = parseReal(longer, 0);
        EXPECT_EQ(result.error, NumberError::None);
        EXPECT_EQ(bitsOf(result.value), bitsOf(cut.value));
    }
    EXPECT_EQ(bitsOf(cut.value), 0x3FF3C0CA428C59FBu);
}

}  // namespace
}  // namespace aki

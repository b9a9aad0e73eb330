// The transcendental steps on their edge cases, every expected pattern written out (from
// MPFR at the time of writing). No MPFR here, so that the same test runs on every target;
// tests/mpfr/transcendental_mpfr_test.cpp has the random and hard cases.
#include "extended/transcendental.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace aki::extended {
namespace {

// Patterns are compared as this text and not as numbers, because a NaN is unequal to itself and +0
// equals -0, while their patterns differ.
std::string hex(Bits bits) {
    char text[32];
    std::snprintf(text, sizeof text, "%04X:%016llX", bits.signExponent,
                  static_cast<unsigned long long>(bits.significand));
    return text;
}

// An empty optional becomes a word that the other overload never prints, so a refusal to round
// equals only another refusal.
std::string hex(const std::optional<Bits>& bits) {
    return bits ? hex(*bits) : "undecided";
}

// Bit 63 of an extended significand is the integer bit, stored and not implied. Initializers of
// Bits give the significand first and the sign and exponent second, the reverse of the printed
// text.
constexpr std::uint64_t kLead = 0x8000000000000000;
constexpr Bits kOne{kLead, 0x3FFF};
// Ten is 1.25 * 2^3: 0xA000000000000000 is 1.25 * 2^63, and 0x4002 is the bias 0x3FFF plus 3.
constexpr Bits kTen{0xA000000000000000, 0x4002};
constexpr Bits kDefaultNaN{0xC000000000000000, 0xFFFF};
// log10(2) rounded to 64 bits. As y it turns y * log2(x) into a decimal logarithm, and with x ten
// the product rounds to exactly 1.
constexpr Bits kLog10Of2Pattern{0x9A209A84FBCFF799, 0x3FFD};

struct YLog2XCase {
    const char* name;
    Bits y;
    Bits x;
    Bits expected;
};

// Arguments in the exact domain.
constexpr YLog2XCase kYLog2XCases[] = {
    {"1 * log2(10)", kOne, kTen, {0xD49A784BCD1B8AFE, 0x4000}},
    {"-1 * log2(10)", {kLead, 0xBFFF}, kTen, {0xD49A784BCD1B8AFE, 0xC000}},
    {"least denormal * log2(10)", {1, 0}, kTen, {3, 0}},
    {"largest denormal * log2(10)", {0x7FFFFFFFFFFFFFFF, 0}, kTen, {0xD49A784BCD1B8AFD, 0x0002}},
    {"2^-16384, denormal, * log2(10): a denormal result", {kLead >> 2, 0}, kTen, {0x6A4D3C25E68DC57F, 0}},
    {"2^-16382 * log2(10)", {kLead, 0x0001}, kTen, {0xD49A784BCD1B8AFE, 0x0002}},
    {"pseudo-denormal 2^-16382 * log2(10)", {kLead, 0}, kTen, {0xD49A784BCD1B8AFE, 0x0002}},
    {"2^16382 * log2(10)", {kLead, 0x7FFD}, kTen, {0xD49A784BCD1B8AFE, 0x7FFE}},
    {"2^16383 * log2(10) overflows", {kLead, 0x7FFE}, kTen, {kLead, 0x7FFF}},
    {"-largest * log2(10) overflows", {~std::uint64_t{0}, 0xFFFE}, kTen, {kLead, 0xFFFF}},
    {"+0 * log2(10)", {0, 0}, kTen, {0, 0}},
    {"-0 * log2(1/2)", {0, 0x8000}, {kLead, 0x3FFE}, {0, 0}},
    {"3.5 * log2(1)", {0xE000000000000000, 0x4000}, kOne, {0, 0}},
    {"-3.5 * log2(1)", {0xE000000000000000, 0xC000}, kOne, {0, 0x8000}},
    {"(1 + 2^-63) * log2(8), a tie to even: up", {kLead | 1, 0x3FFF}, {kLead, 0x4002}, {0xC000000000000002, 0x4000}},
    {"(1 + 3 * 2^-63) * log2(8), a tie to even: down",
     {kLead | 3, 0x3FFF},
     {kLead, 0x4002},
     {0xC000000000000004, 0x4000}},
    {"1.5 * log2(1/2)", {0xC000000000000000, 0x3FFF}, {kLead, 0x3FFE}, {0xC000000000000000, 0xBFFF}},
    {"1 * log2(least denormal)", kOne, {1, 0}, {0x807A000000000000, 0xC00D}},
    {"1 * log2(2^-16382)", kOne, {kLead, 0x0001}, {0xFFF8000000000000, 0xC00C}},
    {"largest * log2(2^16383) overflows", {~std::uint64_t{0}, 0x7FFE}, {kLead, 0x7FFE}, {kLead, 0x7FFF}},
    {"log10(2) * log2(2)", kLog10Of2Pattern, {kLead, 0x4000}, kLog10Of2Pattern},
    {"log10(2) * log2(10)", kLog10Of2Pattern, kTen, kOne},
    {"log10(2) * log2(0.1)", kLog10Of2Pattern, {0xCCCCCCCCCCCCD000, 0x3FFB}, {0xFFFFFFFFFFFFFE44, 0xBFFE}},
    {"log10(2) * log2(50)", kLog10Of2Pattern, {0xC800000000000000, 0x4004}, {0xD977D95EC10C021A, 0x3FFF}},
    {"log10(2) * log2(1 + 2^-52)", kLog10Of2Pattern, {kLead | 0x800, 0x3FFF}, {0xDE5BD8A937286AA3, 0x3FC9}},
    {"log10(2) * log2(1 - 2^-53)", kLog10Of2Pattern, {0xFFFFFFFFFFFFF800, 0x3FFE}, {0xDE5BD8A93728750F, 0xBFC8}},
    {"log10(2) * log2(3 * 2^-16445)", kLog10Of2Pattern, {3, 0}, {0x9AAFB0734FC5FF11, 0xC00B}},
    {"log10(2) * log2(largest double)", kLog10Of2Pattern, {0xFFFFFFFFFFFFF800, 0x43FE}, {0x9A209A84FBCFF797, 0x4007}},
    {"2^-16400 * log2(1.5): a denormal result",
     {kLead >> 18, 0},
     {0xC000000000000000, 0x3FFF},
     {0x000012B803473F7B, 0}},
    {"2^-16400 * log2(1 + 2^-63) underflows to +0", {kLead >> 18, 0}, {kLead | 1, 0x3FFF}, {0, 0}},
    {"-2^-16400 * log2(1 - 2^-64) underflows to +0", {kLead >> 18, 0x8000}, {~std::uint64_t{0}, 0x3FFE}, {0, 0}},
};

// Results must match to the last bit. In the first tie, 3 * (1 + 2^-63) is 3 + 3 * 2^-63, and the
// last place of 3 is 2^-62, so the value lies 1.5 units above 0xC000000000000000 and goes up to
// the even 2. The second lies 4.5 units above and goes down to 4.
TEST(YLog2X, EdgeCases) {
    for (const YLog2XCase& c : kYLog2XCases) {
        EXPECT_EQ(hex(yLog2XRounded(c.y, c.x)), hex(c.expected)) << c.name;
    }
}

constexpr Bits kInfinity{kLead, 0x7FFF};
constexpr Bits kMinusInfinity{kLead, 0xFFFF};
// Bit 62 marks a NaN as quiet. The payload 0x123 tells the operand itself, passed through, from
// the default NaN.
constexpr Bits kQuietNaN{0xC000000000000123, 0x7FFF};
// Bit 62 is clear and the payload is not zero, which makes the NaN signalling. Quieting sets that
// bit and keeps the sign and the payload.
constexpr Bits kSignallingNaN{0x8000000000000456, 0xFFFF};
// The exponent is that of 1 but the integer bit is clear. The x87 treats such an encoding as an
// invalid operand, hence the default NaN expected for it.
constexpr Bits kUnnormal{0x4000000000000000, 0x3FFF};

// fyl2x's classes of results outside the domain.
constexpr YLog2XCase kYLog2XOutsideCases[] = {
    {"x negative", kOne, {kLead, 0xBFFF}, kDefaultNaN},
    {"x -infinity", kOne, kMinusInfinity, kDefaultNaN},
    {"x +0, y positive", kOne, {0, 0}, kMinusInfinity},
    {"x -0, y negative", {kLead, 0xBFFF}, {0, 0x8000}, kInfinity},
    {"x 0, y 0", {0, 0}, {0, 0}, kDefaultNaN},
    {"x +infinity, y positive", kOne, kInfinity, kInfinity},
    {"x +infinity, y negative", {kLead, 0xC000}, kInfinity, kMinusInfinity},
    {"x +infinity, y 0", {0, 0x8000}, kInfinity, kDefaultNaN},
    {"x 2, y +infinity", kInfinity, {kLead, 0x4000}, kInfinity},
    {"x 1/2, y +infinity", kInfinity, {kLead, 0x3FFE}, kMinusInfinity},
    {"x 1, y -infinity", kMinusInfinity, kOne, kDefaultNaN},
    {"x a NaN", kOne, kQuietNaN, kQuietNaN},
    {"y a signalling NaN, quieted", kSignallingNaN, kTen, {0xC000000000000456, 0xFFFF}},
    {"both NaNs: the larger significand", kSignallingNaN, kQuietNaN, kQuietNaN},
    {"x unnormal", kOne, kUnnormal, kDefaultNaN},
    {"y unnormal", kUnnormal, kTen, kDefaultNaN},
};

// With two NaNs the patterns count as given: 0xC000000000000123 beats 0x8000000000000456, though
// the latter, once quieted, would be the larger. Zero times infinity gives the default NaN from
// either side: y 0 with x infinite, or y infinite with x 1, whose logarithm is 0.
TEST(YLog2X, OutsideTheDomainGivesTheClassOfFyl2x) {
    for (const YLog2XCase& c : kYLog2XOutsideCases) {
        EXPECT_EQ(hex(yLog2XRounded(c.y, c.x)), hex(c.expected)) << c.name;
    }
}

struct TwoToFMinusOneCase {
    const char* name;
    Bits f;
    Bits expected;
};

// For small f the result is close to f * ln2, as the denormal rows show: 2^-16382 is 2^63 units of
// the least denormal and gives 0x58B90BFBE8E7BCD6 units, while one unit gives 0.69 and rounds back
// to one. The last two rows are neighbouring arguments on either side of the border between
// denormal and normal results.
constexpr TwoToFMinusOneCase kTwoToFMinusOneCases[] = {
    {"+0", {0, 0}, {0, 0}},
    {"-0", {0, 0x8000}, {0, 0x8000}},
    {"1/2", {kLead, 0x3FFE}, {0xD413CCCFE7799211, 0x3FFD}},
    {"-1/2", {kLead, 0xBFFE}, {0x95F619980C4336F7, 0xBFFD}},
    {"1", kOne, kOne},
    {"-1", {kLead, 0xBFFF}, {kLead, 0xBFFE}},
    {"1/3 nearest", {0xAAAAAAAAAAAAAAAB, 0x3FFD}, {0x85145F31AE515C45, 0x3FFD}},
    {"2^-11", {kLead, 0x3FF4}, {0xB179C82028FD0946, 0x3FF3}},
    {"2^-11 less an ulp", {~std::uint64_t{0}, 0x3FF3}, {0xB179C82028FD0945, 0x3FF3}},
    {"-2^-11", {kLead, 0xBFF4}, {0xB16A684126C55110, 0xBFF3}},
    {"2^-100", {kLead, 0x3F9B}, {0xB17217F7D1CF79AC, 0x3F9A}},
    {"-2^-100", {kLead, 0xBF9B}, {0xB17217F7D1CF79AC, 0xBF9A}},
    {"least denormal", {1, 0}, {1, 0}},
    {"-least denormal", {1, 0x8000}, {1, 0x8000}},
    {"largest denormal", {0x7FFFFFFFFFFFFFFF, 0}, {0x58B90BFBE8E7BCD5, 0}},
    {"2^-16382: a denormal result", {kLead, 0x0001}, {0x58B90BFBE8E7BCD6, 0}},
    {"just below 2^-16382 / ln2: the largest denormal", {0xB8AA3B295C17F0BB, 0x0001}, {0x7FFFFFFFFFFFFFFF, 0}},
    {"just above 2^-16382 / ln2: the least normal", {0xB8AA3B295C17F0BC, 0x0001}, {kLead, 0x0001}},
};

TEST(TwoToFMinusOne, EdgeCases) {
    for (const TwoToFMinusOneCase& c : kTwoToFMinusOneCases) {
        EXPECT_EQ(hex(twoToFMinusOneRounded(c.f)), hex(c.expected)) << c.name;
    }
}

// 1 + 2^-63 is the next value above 1, so the domain ends exactly at 1. The infinities do not give
// the default NaN, because their limits exist: 2^-infinity - 1 is -1.
constexpr TwoToFMinusOneCase kTwoToFMinusOneOutsideCases[] = {
    {"+infinity", kInfinity, kInfinity},
    {"-infinity", kMinusInfinity, {kLead, 0xBFFF}},
    {"1 + 2^-63", {kLead | 1, 0x3FFF}, kDefaultNaN},
    {"-2", {kLead, 0xC000}, kDefaultNaN},
    {"a NaN", kQuietNaN, kQuietNaN},
    {"a signalling NaN, quieted", kSignallingNaN, {0xC000000000000456, 0xFFFF}},
    {"unnormal", kUnnormal, kDefaultNaN},
};

TEST(TwoToFMinusOne, OutsideTheDomain) {
    for (const TwoToFMinusOneCase& c : kTwoToFMinusOneOutsideCases) {
        EXPECT_EQ(hex(twoToFMinusOneRounded(c.f)), hex(c.expected)) << c.name;
    }
}

// Every path of the Ziv strategy alone gives the same results: the fast one and the
// precise ones at each precision, rounded by their own error bounds.
TEST(Approximations, EachPathRoundsTheEdgeCasesAlike) {
    // Zero picks the fast path, the other counts a precise one of that many limbs. A Ziv strategy
    // goes on to a later path only when an earlier one cannot decide, so ordinary calls would
    // seldom reach the precise ones.
    for (const int limbs : {0, 4, 8, 16}) {
        for (const YLog2XCase& c : kYLog2XCases) {
            // A result that is exactly a tie, such as (1 + 2^-63) * log2(8), stays on the midpoint
            // however small the error bound, so no precision could decide it. The single-bit test
            // also matches the least denormal {1, 0}, whose logarithm is the integer -16445.
            const bool exactCase = c.y.significand == 0 || std::has_single_bit(c.x.significand) || c.x == kTen;
            if (exactCase) continue;  // zeros, x a power of two (1 among them), and the constant path
            const detail::Approximation a = detail::approximateYLog2X(c.y, c.x, limbs);
            EXPECT_EQ(hex(detail::roundApproximation(a)), hex(c.expected)) << c.name << ", limbs " << limbs;
        }
        for (const TwoToFMinusOneCase& c : kTwoToFMinusOneCases) {
            // Zero has no leading bit to normalize. The arguments 1 and -1 stay in although their
            // results are exact, because 1 and -1/2 lie far from a midpoint and an error bound can
            // decide them.
            if (c.f.significand == 0) continue;
            const detail::Approximation a = detail::approximateTwoToFMinusOne(c.f, limbs);
            EXPECT_EQ(hex(detail::roundApproximation(a)), hex(c.expected)) << c.name << ", limbs " << limbs;
        }
    }
}

// The value is (high * 2^64 + low) * 2^exponent.
struct RoundingCase {
    const char* name;
    std::uint64_t low;   // the limb below the kept bits
    std::uint64_t high;  // the kept bits (top bit set)
    int exponent;        // of the low limb's bit 0
    // The error is below 2^(128 - errorBits) units of the low limb: 104 gives 2^24, 66 gives 2^62,
    // and 65 gives 2^63, as much as the round bit itself.
    int errorBits;
    // Empty when the error reaches across the midpoint, so that the rounding has to be left open.
    std::optional<Bits> expected;
};

// So many error bits that the approximation counts as the value itself: a tie then goes to even
// instead of staying undecided.
constexpr int kExact = 1 << 30;
constexpr int kOneAt = -127;  // high = 2^63 at this exponent is 1

// The rounding test on 128-bit approximations: with 104 error bits the error is below
// 2^24 units of the low limb, so bits 24 to 62 decide.
const RoundingCase kRoundingCases[] = {
    {"exact, below the midpoint", 0x7FFFFFFFFFFFFFFF, kLead, kOneAt, kExact, Bits{kLead, 0x3FFF}},
    {"exact tie, even kept: down", kLead, kLead, kOneAt, kExact, Bits{kLead, 0x3FFF}},
    {"exact tie, odd kept: up", kLead, kLead | 1, kOneAt, kExact, Bits{kLead | 2, 0x3FFF}},
    {"exact, carry into the next binade", kLead, ~std::uint64_t{0}, kOneAt, kExact, Bits{kLead, 0x4000}},
    {"on the midpoint within the error", kLead, kLead, kOneAt, 104, std::nullopt},
    {"above the midpoint by less than the error", kLead | (1u << 23), kLead, kOneAt, 104, std::nullopt},
    {"above the midpoint by the window's lowest bit", kLead | (1u << 24), kLead, kOneAt, 104, Bits{kLead | 1, 0x3FFF}},
    {"below the midpoint by less than the error", 0x7FFFFFFFFF000000, kLead, kOneAt, 104, std::nullopt},
    {"below the midpoint by the window's lowest bit", 0x7FFFFFFFFEFFFFFF, kLead, kOneAt, 104, Bits{kLead, 0x3FFF}},
    {"far from a midpoint, more error allowed", 0x2000000000000000, kLead, kOneAt, 66, Bits{kLead, 0x3FFF}},
    {"error as large as the round bit", 0x4000000000000000, kLead, kOneAt, 65, std::nullopt},
    {"overflow past the largest finite", kLead | (1u << 30), ~std::uint64_t{0}, 16383 - 127, 104, Bits{kLead, 0x7FFF}},
    // At 2^-16383 the result keeps 63 bits: the round bit is bit 0 of the high limb, and
    // the window bits 24 to 63 of the low one.
    {"denormal, below the midpoint", kLead, kLead | 2, -16383 - 127, 104, Bits{0x4000000000000001, 0}},
    {"denormal, above the midpoint", std::uint64_t{1} << 40, kLead | 3, -16383 - 127, 104, Bits{0x4000000000000002, 0}},
    {"denormal, on the midpoint within the error", 0, kLead | 1, -16383 - 127, 104, std::nullopt},
    {"below half the least denormal: zero", 0, kLead, -16446 - 128 - 1, 104, Bits{0, 0}},
    {"just below half the least denormal: undecided", ~std::uint64_t{0}, ~std::uint64_t{0}, -16447 - 127, 104,
     std::nullopt},
};

// For normal results at 104 error bits, undecided means that bits 24 to 62 of low are zeros after
// a set bit 63, or ones after a clear one. Adding 2^23 to 0x8000000000000000 leaves them zero;
// adding 2^24 sets one, and the value rounds up. 0x7FFFFFFFFF000000 still has them set, while
// 0x7FFFFFFFFEFFFFFF clears bit 24 and rounds down.
TEST(Approximations, TheRoundingTestDecidesOnlyOutsideTheErrorBound) {
    for (const RoundingCase& c : kRoundingCases) {
        // Limbs run from the least significant up.
        detail::Approximation a{};
        a.limbs[0] = c.low;
        a.limbs[1] = c.high;
        a.limbCount = 2;
        a.exponent = c.exponent;
        a.negative = false;
        a.errorBits = c.errorBits;
        EXPECT_EQ(hex(detail::roundApproximation(a)), hex(c.expected)) << c.name;
    }
}

}  // namespace
}  // namespace aki::extended

// The software extended format on its edge cases, each with the expected 80-bit pattern
// and flags written out: rounding and ties, cancellation, gradual underflow, overflow,
// zeros, infinities, NaNs and unsupported encodings; then the flag word and the stops of
// the checked operations.
#include "extended/soft.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <type_traits>

#include "tests/extended/support.h"

namespace aki::extended::soft {
namespace {

using testing::softOutcome;
using testing::Stopped;

// The back end fails to build here if a value outgrows 16 bytes, the room an 80-bit number takes
// when padded to a 16-byte boundary.
static_assert(sizeof(Extended) <= 16);
// Trivial copying lets a value be moved as raw bytes; a user-written copy constructor or
// destructor in Extended would end that and stop the build.
static_assert(std::is_trivially_copyable_v<Extended>);

// A pattern written as the x87 shows it: sign and exponent, then the significand.
constexpr Bits X(std::uint16_t signExponent, std::uint64_t significand) {
    // Bits stores the significand first, so the two arguments change places. Swapping them back
    // would put a 64-bit significand into the 16-bit member.
    return {significand, signExponent};
}

constexpr Bits kZero = X(0x0000, 0);
// Differs from kZero in bit 15 of the first word only. The tables compare patterns, so a result
// with the wrong sign of zero fails.
constexpr Bits kNegativeZero = X(0x8000, 0);
// The exponent is biased by 0x3FFF and the integer bit is explicit at bit 63, so a normal value is
// significand * 2^(exponent - 0x3FFF - 63). Here that is 2^63 * 2^-63 = 1.
constexpr Bits kOne = X(0x3FFF, 0x8000000000000000);
// The top two bits are set, binary 1.1, which is 1.5 at exponent 0.
constexpr Bits kOneAndAHalf = X(0x3FFF, 0xC000000000000000);
constexpr Bits kHalf = X(0x3FFE, 0x8000000000000000);
constexpr Bits kTwo = X(0x4000, 0x8000000000000000);
constexpr Bits kThree = X(0x4000, 0xC000000000000000);
// 0x7FFE is the highest exponent field of a finite number. The value is (2 - 2^-63) * 2^16383, and
// one unit in its last place is 2^16320.
constexpr Bits kLargest = X(0x7FFE, 0xFFFFFFFFFFFFFFFF);
// 2^-16382, the lowest normal value. Below it the integer bit is clear and the exponent field is
// 0.
constexpr Bits kSmallestNormal = X(0x0001, 0x8000000000000000);
// Field 0 has the same scale as field 1, so this single low bit is worth 2^(-16382 - 63) =
// 2^-16445, the unit of every denormal.
constexpr Bits kSmallestDenormal = X(0x0000, 0x0000000000000001);
constexpr Bits kInfinity = X(0x7FFF, 0x8000000000000000);
constexpr Bits kNegativeInfinity = X(0xFFFF, 0x8000000000000000);
// The result of an invalid operation that has no NaN operand to pass on: quiet, with the sign bit
// set and no further payload.
constexpr Bits kDefaultNaN = X(0xFFFF, 0xC000000000000000);
// The exponent field is nonzero but the integer bit is clear. Read by the formula it would be 0.5,
// yet the format does not support it, and arithmetic must answer with the default NaN and
// InvalidFlag.
constexpr Bits kUnnormal = X(0x3FFF, 0x4000000000000000);
// The exponent field of an infinity without the integer bit. Code that looks only at the fraction
// bits would take it for a true infinity.
constexpr Bits kPseudoInfinity = X(0x7FFF, 0x0000000000000000);
constexpr Bits kPseudoNaN = X(0x7FFF, 0x4000000000000001);
// Field 0 with the integer bit set. Its value is 2^63 units of 2^-16445 = 2^-16382, the same as
// kSmallestNormal under a different pattern. It is a valid operand, and results must come out in
// the normal encoding.
constexpr Bits kPseudoDenormal = X(0x0000, 0x8000000000000000);

// The flag word outlives a single operation, so each test starts from a cleared word and leaves
// one behind, whatever its own operations raised.
class SoftExtendedTest : public ::testing::Test {
protected:
    void SetUp() override { clearFlags(); }
    void TearDown() override { clearFlags(); }
};

// One row of a table. Operands and result are patterns and not Extended values, so that encodings
// which compare equal or unordered as numbers can still be told apart.
struct BinaryCase {
    const char* what;
    Bits a;
    Bits b;
    Bits expected;
    // The complete set expected, not a minimum: 0 claims that the operation raises nothing. Rows
    // that round or underflow also say 0, since neither is reported in these flags.
    unsigned flags;
};

// Operand and result have separate types because the conversions have a 64-bit double pattern on
// one side and Bits on the other.
template <typename Operand, typename Result>
struct UnaryCase {
    const char* what;
    Operand value;
    Result expected;
    unsigned flags;
};

// Runs each case through the operation on patterns and compares result and flags.
template <typename Operation, std::size_t Count>
void expectBinary(Operation operation, const BinaryCase (&cases)[Count]) {
    for (const BinaryCase& c : cases) {
        // The checks below sit in a shared loop, so their line numbers do not tell which row
        // failed; the trace adds its text to the message.
        SCOPED_TRACE(c.what);
        const auto got = operation(c.a, c.b);
        // This is equality of patterns: a NaN matches itself, and -0 does not match +0. Comparing
        // values would get both wrong for this purpose.
        EXPECT_EQ(got.result, c.expected);
        EXPECT_EQ(got.flags, c.flags);
    }
}

// Operand and Result are deduced from the table, and its length from the array reference, so a
// caller passes just the operation and the cases.
template <typename Operation, typename Operand, typename Result, std::size_t Count>
void expectUnary(Operation operation, const UnaryCase<Operand, Result> (&cases)[Count]) {
    for (const UnaryCase<Operand, Result>& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = operation(c.value);
        EXPECT_EQ(got.result, c.expected);
        EXPECT_EQ(got.flags, c.flags);
    }
}

// The wrapper takes patterns and returns a result with its flags. It is given the unchecked
// operations here, so an overflowing or invalid row yields a value to compare and does not end in
// a stop.
constexpr auto kAdd = softOutcome<UncheckedOps::add, Bits, Bits>;
constexpr auto kSub = softOutcome<UncheckedOps::sub, Bits, Bits>;
constexpr auto kMul = softOutcome<UncheckedOps::mul, Bits, Bits>;
constexpr auto kDiv = softOutcome<UncheckedOps::div, Bits, Bits>;

// Near 1 a unit is 2^-63, so 2^-64 (exponent 0x3FFF - 64 = 0x3FBF) is exactly half of one. The row
// with 2^-127 needs every shifted-out bit to count: dropping that bit would leave a tie and round
// down to 1. For the largest number, half a unit is 2^16319, exponent 0x7FBE; its significand is
// odd, so the tie goes up, carries to 2^16384 and overflows.
TEST_F(SoftExtendedTest, AddRoundsOnceToNearestEven) {
    const BinaryCase cases[] = {
        {"1 + 1", kOne, kOne, kTwo, 0},
        {"1 + 2^-64, a tie, stays even", kOne, X(0x3FBF, 0x8000000000000000), kOne, 0},
        {"(1 + 2^-63) + 2^-64, a tie, rounds to even", X(0x3FFF, 0x8000000000000001), X(0x3FBF, 0x8000000000000000),
         X(0x3FFF, 0x8000000000000002), 0},
        {"1 + (2^-64 + 2^-127), past the tie by a far bit", kOne, X(0x3FBF, 0x8000000000000001),
         X(0x3FFF, 0x8000000000000001), 0},
        {"the carry of the rounding moves into the next binade", X(0x3FFF, 0xFFFFFFFFFFFFFFFF),
         X(0x3FBF, 0x8000000000000000), kTwo, 0},
        {"denormals summing into the normal range", X(0x0000, 0x4000000000000000), X(0x0000, 0x4000000000000000),
         kSmallestNormal, 0},
        {"largest + largest overflows", kLargest, kLargest, kInfinity, OverflowFlag},
        {"largest + half its unit rounds past the range", kLargest, X(0x7FBE, 0x8000000000000000), kInfinity,
         OverflowFlag},
        {"-largest - largest overflows to -inf", X(0xFFFE, 0xFFFFFFFFFFFFFFFF), X(0xFFFE, 0xFFFFFFFFFFFFFFFF),
         kNegativeInfinity, OverflowFlag},
    };
    expectBinary(kAdd, cases);
}

// The borrowing row shows why bits below the last place must be kept. 3 * 2^-66 is 0.375 of the
// unit at 1, which would round back to 1, but the difference lies below 1, where the unit is
// 2^-64. There it is 0.75 of a unit and rounds to one, giving 1 - 2^-64. An exact cancellation
// gives +0 whatever the operands' signs, whereas -0 - +0 acts as -0 + -0 and stays -0.
TEST_F(SoftExtendedTest, SubtractCancelsExactly) {
    const BinaryCase cases[] = {
        {"(1 + 2^-63) - 1", X(0x3FFF, 0x8000000000000001), kOne, X(0x3FC0, 0x8000000000000000), 0},
        {"1 - (1 - 2^-64)", kOne, X(0x3FFE, 0xFFFFFFFFFFFFFFFF), X(0x3FBF, 0x8000000000000000), 0},
        {"1 - 3 * 2^-66 borrows into the binade below", kOne, X(0x3FBE, 0xC000000000000000),
         X(0x3FFE, 0xFFFFFFFFFFFFFFFF), 0},
        {"1 - 2^-70 rounds back to 1", kOne, X(0x3FB9, 0x8000000000000000), kOne, 0},
        {"x - x is +0", kOneAndAHalf, kOneAndAHalf, kZero, 0},
        {"-x - -x is +0", X(0xBFFF, 0xC000000000000000), X(0xBFFF, 0xC000000000000000), kZero, 0},
        {"-0 - +0 is -0", kNegativeZero, kZero, kNegativeZero, 0},
        {"+0 - +0 is +0", kZero, kZero, kZero, 0},
        {"2 - 3", kTwo, kThree, X(0xBFFF, 0x8000000000000000), 0},
        {"denormal - denormal, exact", X(0x0000, 0x0000000000000007), X(0x0000, 0x0000000000000002),
         X(0x0000, 0x0000000000000005), 0},
    };
    expectBinary(kSub, cases);
}

// The rows fix an order of decisions. An unsupported encoding comes first and gives the default
// NaN even beside a real NaN. Then a quiet NaN (bit 62 set) beats a signalling one, then the
// larger significand wins, then the positive sign. InvalidFlag depends on either operand being
// signalling, not on the one chosen: 0xC000000000000005 is returned quiet, yet the flag is raised
// for its partner.
TEST_F(SoftExtendedTest, AddOfZerosInfinitiesAndNaNs) {
    const BinaryCase cases[] = {
        {"-x + x is +0", X(0xBFFF, 0xC000000000000000), kOneAndAHalf, kZero, 0},
        {"-0 + -0 is -0", kNegativeZero, kNegativeZero, kNegativeZero, 0},
        {"+0 + -0 is +0", kZero, kNegativeZero, kZero, 0},
        {"a denormal + 0 stays denormal", X(0x0000, 0x0000000000000005), kZero, X(0x0000, 0x0000000000000005), 0},
        {"a pseudo-denormal + 0 becomes the normal it stands for", kPseudoDenormal, kZero, kSmallestNormal, 0},
        {"inf + -inf is invalid", kInfinity, kNegativeInfinity, kDefaultNaN, InvalidFlag},
        {"inf + largest", kInfinity, kLargest, kInfinity, 0},
        {"largest + -inf", kLargest, kNegativeInfinity, kNegativeInfinity, 0},
        {"two quiet NaNs: the larger significand", X(0x7FFF, 0xC000000000000001), X(0xFFFF, 0xC000000000000002),
         X(0xFFFF, 0xC000000000000002), 0},
        {"two quiet NaNs differing in sign only: the positive one", X(0xFFFF, 0xC000000000000001),
         X(0x7FFF, 0xC000000000000001), X(0x7FFF, 0xC000000000000001), 0},
        {"a quiet NaN wins over a signalling one with a larger significand", X(0x7FFF, 0xC000000000000005),
         X(0xFFFF, 0x8000000000000007), X(0x7FFF, 0xC000000000000005), InvalidFlag},
        {"two signalling NaNs: the larger significand, quieted", X(0x7FFF, 0x8000000000000001),
         X(0x7FFF, 0x8000000000000002), X(0x7FFF, 0xC000000000000002), InvalidFlag},
        {"a signalling NaN and a number", X(0xFFFF, 0x8000000000000001), kOne, X(0xFFFF, 0xC000000000000001),
         InvalidFlag},
        {"a NaN with 0", kZero, X(0x7FFF, 0xC000000000000009), X(0x7FFF, 0xC000000000000009), 0},
        {"an unnormal is invalid", kUnnormal, kOne, kDefaultNaN, InvalidFlag},
        {"an unnormal wins over a NaN", X(0x7FFF, 0xC000000000000001), kUnnormal, kDefaultNaN, InvalidFlag},
        {"a pseudo-infinity is invalid", kPseudoInfinity, kOne, kDefaultNaN, InvalidFlag},
        {"a pseudo-NaN is invalid", kOne, kPseudoNaN, kDefaultNaN, InvalidFlag},
        {"a pseudo-zero is invalid", X(0x3FFF, 0), kZero, kDefaultNaN, InvalidFlag},
    };
    expectBinary(kAdd, cases);
}

// Subtraction cannot simply flip the sign of b and add, because a NaN in b would then come back
// with its sign changed. NaNs have to be passed on before the flip, while an infinity does need
// it: 1 - inf is -inf.
TEST_F(SoftExtendedTest, SubtractLeavesTheSignOfANaN) {
    const BinaryCase cases[] = {
        {"1 - NaN", kOne, X(0x7FFF, 0xC000000000000003), X(0x7FFF, 0xC000000000000003), 0},
        {"1 - -NaN", kOne, X(0xFFFF, 0xC000000000000003), X(0xFFFF, 0xC000000000000003), 0},
        {"inf - inf is invalid", kInfinity, kInfinity, kDefaultNaN, InvalidFlag},
        {"inf - -inf", kInfinity, kNegativeInfinity, kInfinity, 0},
        {"1 - inf", kOne, kInfinity, kNegativeInfinity, 0},
    };
    expectBinary(kSub, cases);
}

// The exact product has up to 128 bits and is rounded once. (1 + 2^-32)^2 is 1 + 2^-31 + 2^-64;
// the last term is half a unit and the kept significand is even, so it is dropped. (1 + 2^-63) *
// 1.5 ends in 1.5 units, midway between 1 and 2, and goes to 2. In the row just under the smallest
// normal, halving leaves 2^63 - 0.5 denormal units; the tie rounds to 2^63, which sets the integer
// bit, so the exponent field must become 1.
TEST_F(SoftExtendedTest, MultiplyRoundsAndUnderflowsGradually) {
    const BinaryCase cases[] = {
        {"1.5 * 1.5", kOneAndAHalf, kOneAndAHalf, X(0x4000, 0x9000000000000000), 0},
        {"(1 + 2^-63)^2 drops 2^-126", X(0x3FFF, 0x8000000000000001), X(0x3FFF, 0x8000000000000001),
         X(0x3FFF, 0x8000000000000002), 0},
        {"(1 + 2^-32)^2, a tie, stays even", X(0x3FFF, 0x8000000080000000), X(0x3FFF, 0x8000000080000000),
         X(0x3FFF, 0x8000000100000000), 0},
        {"(1 + 2^-63) * 1.5, a tie, rounds to even", X(0x3FFF, 0x8000000000000001), kOneAndAHalf,
         X(0x3FFF, 0xC000000000000002), 0},
        {"largest * 2 overflows", kLargest, kTwo, kInfinity, OverflowFlag},
        {"-largest * 2 overflows to -inf", X(0xFFFE, 0xFFFFFFFFFFFFFFFF), kTwo, kNegativeInfinity, OverflowFlag},
        {"smallest normal / 2 becomes denormal", kSmallestNormal, kHalf, X(0x0000, 0x4000000000000000), 0},
        {"half the smallest denormal, a tie, goes to 0", kSmallestDenormal, kHalf, kZero, 0},
        {"and keeps its sign", X(0x8000, 0x0000000000000001), kHalf, kNegativeZero, 0},
        {"1.5 units of the smallest denormal round to 2", X(0x0000, 0x0000000000000003), kHalf,
         X(0x0000, 0x0000000000000002), 0},
        {"0.75 units round to 1", kSmallestDenormal, X(0x3FFE, 0xC000000000000000), kSmallestDenormal, 0},
        {"just under the smallest normal rounds up into it", X(0x0001, 0xFFFFFFFFFFFFFFFF), kHalf, kSmallestNormal, 0},
        {"a denormal * 2 becomes normal", X(0x0000, 0x4000000000000000), kTwo, kSmallestNormal, 0},
        {"a pseudo-denormal * 1", kPseudoDenormal, kOne, kSmallestNormal, 0},
        {"-0 * 3 is -0", kNegativeZero, kThree, kNegativeZero, 0},
        {"0 * -1 is -0", kZero, X(0xBFFF, 0x8000000000000000), kNegativeZero, 0},
        {"0 * inf is invalid", kZero, kInfinity, kDefaultNaN, InvalidFlag},
        {"inf * -2", kInfinity, X(0xC000, 0x8000000000000000), kNegativeInfinity, 0},
        {"a NaN * 0", X(0x7FFF, 0xC000000000000004), kZero, X(0x7FFF, 0xC000000000000004), 0},
        {"an unnormal * 0 is invalid", kUnnormal, kZero, kDefaultNaN, InvalidFlag},
    };
    expectBinary(kMul, cases);
}

// A denormal quotient is rounded at its own last place: 2^63 / 3 units is 0x2AAAAAAAAAAAAAAA and
// two thirds, so it ends in AB. 1 / (2 - 2^-63) exceeds one half by about one part in 2^64, and
// the remainder must still tell it from a tie. DivideByZeroFlag belongs to a finite nonzero
// dividend only; 0 / 0 is invalid instead, and an infinity or a quiet NaN over 0 raises nothing.
TEST_F(SoftExtendedTest, DivideRoundsAndStops) {
    const BinaryCase cases[] = {
        {"1 / 3", kOne, kThree, X(0x3FFD, 0xAAAAAAAAAAAAAAAB), 0},
        {"2 / 3", kTwo, kThree, X(0x3FFE, 0xAAAAAAAAAAAAAAAB), 0},
        {"3 / 1.5", kThree, kOneAndAHalf, kTwo, 0},
        {"3 / 2, by a power of two", kThree, kTwo, kOneAndAHalf, 0},
        {"the smallest normal / 3 rounds once as a denormal", kSmallestNormal, kThree, X(0x0000, 0x2AAAAAAAAAAAAAAB),
         0},
        {"3 units of the smallest denormal / 2, a tie, to even", X(0x0000, 0x0000000000000003), kTwo,
         X(0x0000, 0x0000000000000002), 0},
        {"the smallest denormal / (2 - 2^-63), just over half a unit, rounds up", kSmallestDenormal,
         X(0x3FFF, 0xFFFFFFFFFFFFFFFF), kSmallestDenormal, 0},
        {"largest / 0.5 overflows", kLargest, kHalf, kInfinity, OverflowFlag},
        {"1 / 0", kOne, kZero, kInfinity, DivideByZeroFlag},
        {"1 / -0", kOne, kNegativeZero, kNegativeInfinity, DivideByZeroFlag},
        {"a denormal / 0", kSmallestDenormal, kZero, kInfinity, DivideByZeroFlag},
        {"0 / 0 is invalid", kZero, kZero, kDefaultNaN, InvalidFlag},
        {"inf / inf is invalid", kInfinity, kNegativeInfinity, kDefaultNaN, InvalidFlag},
        {"inf / 0 divides nothing by zero", kInfinity, kZero, kInfinity, 0},
        {"0 / inf", kZero, kInfinity, kZero, 0},
        {"-1 / inf", X(0xBFFF, 0x8000000000000000), kInfinity, kNegativeZero, 0},
        {"a NaN / 0 raises nothing", X(0x7FFF, 0xC000000000000001), kZero, X(0x7FFF, 0xC000000000000001), 0},
        {"0 / an unnormal is invalid", kZero, kUnnormal, kDefaultNaN, InvalidFlag},
    };
    expectBinary(kDiv, cases);
}

// A double keeps 53 of the 64 significand bits, so 11 are cut and 0x400 in them is a tie: 0xC00 is
// 1.5 units and goes to 2. Below 2^-1022 more bits go, and the rounding must happen once, at the
// subnormal unit 2^-1074 (exponent 0x3BCD). NaN payloads are truncated, not rounded: 0xFFF >> 11
// gives 1. Quieting also matters for the payload 1, which is cut away entirely; without the quiet
// bit the pattern left would be an infinity.
TEST_F(SoftExtendedTest, ToDoubleRoundsAsAStoreToMemory) {
    const UnaryCase<Bits, std::uint64_t> cases[] = {
        {"1", kOne, 0x3FF0000000000000, 0},
        {"1 + 2^-53, a tie, stays even", X(0x3FFF, 0x8000000000000400), 0x3FF0000000000000, 0},
        {"1 + 2^-52 + 2^-53, a tie, rounds to even", X(0x3FFF, 0x8000000000000C00), 0x3FF0000000000002, 0},
        {"just past the tie", X(0x3FFF, 0x8000000000000401), 0x3FF0000000000001, 0},
        {"the largest double", X(0x43FE, 0xFFFFFFFFFFFFF800), 0x7FEFFFFFFFFFFFFF, 0},
        {"the largest double + half its unit overflows", X(0x43FE, 0xFFFFFFFFFFFFFC00), 0x7FF0000000000000,
         OverflowFlag},
        {"just under that stays the largest", X(0x43FE, 0xFFFFFFFFFFFFFBFF), 0x7FEFFFFFFFFFFFFF, 0},
        {"-2^1024 overflows", X(0xC3FF, 0x8000000000000000), 0xFFF0000000000000, OverflowFlag},
        {"the largest extended number overflows", kLargest, 0x7FF0000000000000, OverflowFlag},
        {"the smallest subnormal double", X(0x3BCD, 0x8000000000000000), 0x0000000000000001, 0},
        {"half of it, a tie, goes to 0", X(0x3BCC, 0x8000000000000000), 0x0000000000000000, 0},
        {"just over half of it", X(0x3BCC, 0x8000000000000001), 0x0000000000000001, 0},
        {"1.5 of its units round to 2", X(0x3BCD, 0xC000000000000000), 0x0000000000000002, 0},
        {"2.5 of its units round to 2", X(0x3BCE, 0xA000000000000000), 0x0000000000000002, 0},
        {"just under the smallest normal double rounds up into it", X(0x3C00, 0xFFFFFFFFFFFFFFFF), 0x0010000000000000,
         0},
        {"an extended denormal goes to 0 with its sign", X(0x8000, 0x0000000000000001), 0x8000000000000000, 0},
        {"a pseudo-denormal goes to 0", kPseudoDenormal, 0x0000000000000000, 0},
        {"-0", kNegativeZero, 0x8000000000000000, 0},
        {"-inf", kNegativeInfinity, 0xFFF0000000000000, 0},
        {"a quiet NaN keeps the top 52 bits of its fraction", X(0x7FFF, 0xC123456789ABCDEF), 0x7FF82468ACF13579, 0},
        {"and its sign", X(0xFFFF, 0xC000000000000FFF), 0xFFF8000000000001, 0},
        {"a signalling NaN is quieted", X(0x7FFF, 0x8000000000000001), 0x7FF8000000000000, InvalidFlag},
        {"an unnormal is invalid", kUnnormal, 0xFFF8000000000000, InvalidFlag},
        {"a pseudo-infinity is invalid", kPseudoInfinity, 0xFFF8000000000000, InvalidFlag},
    };
    expectUnary(softOutcome<UncheckedOps::toDouble, Bits>, cases);
}

// Each finite double fits exactly, subnormals included, because the wider exponent lets them be
// normalized: 2^-1074 becomes exponent 0x3BCD with the integer bit set. A NaN payload moves up by
// 11 bits, 0x123 to 0x91800. For 0xFFF4000000000000 the fraction bit lands at 0x2000000000000000,
// and the integer and quiet bits bring the top digit to 0xE.
TEST_F(SoftExtendedTest, ConstructionFromDoubleIsExact) {
    const UnaryCase<std::uint64_t, Bits> cases[] = {
        {"1", 0x3FF0000000000000, kOne, 0},
        {"-2.5", 0xC004000000000000, X(0xC000, 0xA000000000000000), 0},
        {"the largest double", 0x7FEFFFFFFFFFFFFF, X(0x43FE, 0xFFFFFFFFFFFFF800), 0},
        {"the smallest normal double", 0x0010000000000000, X(0x3C01, 0x8000000000000000), 0},
        {"the largest subnormal double, normalized", 0x000FFFFFFFFFFFFF, X(0x3C00, 0xFFFFFFFFFFFFF000), 0},
        {"the smallest subnormal double", 0x0000000000000001, X(0x3BCD, 0x8000000000000000), 0},
        {"-0", 0x8000000000000000, kNegativeZero, 0},
        {"-inf", 0xFFF0000000000000, kNegativeInfinity, 0},
        {"a quiet NaN keeps its payload", 0x7FF8000000000123, X(0x7FFF, 0xC000000000091800), 0},
        {"a signalling NaN is quieted", 0x7FF0000000000001, X(0x7FFF, 0xC000000000000800), InvalidFlag},
        {"a negative one too", 0xFFF4000000000000, X(0xFFFF, 0xE000000000000000), InvalidFlag},
    };
    expectUnary(softOutcome<testing::fromDouble, std::uint64_t>, cases);
}

TEST_F(SoftExtendedTest, ConstantsAreBuiltAtCompileTime) {
    // A plain double literal converts implicitly, and constexpr demands that the conversion runs
    // in the compiler. 10 is 1.25 * 2^3, hence exponent 0x3FFF + 3 and top digit 0xA.
    constexpr Extended kTen = 10.0;
    // Reading the pattern back must work at compile time too; a call in either direction that is
    // not a constant expression stops the build.
    static_assert(toBits(kTen).signExponent == 0x4002 && toBits(kTen).significand == 0xA000000000000000);
    EXPECT_EQ(toBits(kTen), X(0x4002, 0xA000000000000000));
}

// Above 2^62 the unit is 0.5, so 2^63 - 0.5 has a single fraction bit and is a tie between 2^63 -
// 1 and 2^63. The even one wins, and the carry out of the significand has to raise the exponent.
// From 2^63 on the unit is at least 1 and values pass unchanged. A result of zero keeps the
// operand's sign, and rounding raises no flag.
TEST_F(SoftExtendedTest, NearestIntegerTiesToEven) {
    const UnaryCase<Bits, Bits> cases[] = {
        {"0.5 goes to 0", kHalf, kZero, 0},
        {"0.75 goes to 1", X(0x3FFE, 0xC000000000000000), kOne, 0},
        {"1.5 goes to 2", kOneAndAHalf, kTwo, 0},
        {"2.5 goes to 2", X(0x4000, 0xA000000000000000), kTwo, 0},
        {"3.5 goes to 4", X(0x4000, 0xE000000000000000), X(0x4001, 0x8000000000000000), 0},
        {"-2.5 goes to -2", X(0xC000, 0xA000000000000000), X(0xC000, 0x8000000000000000), 0},
        {"-0.5 goes to -0", X(0xBFFE, 0x8000000000000000), kNegativeZero, 0},
        {"-0.3 goes to -0", X(0xBFFD, 0x9999999999999800), kNegativeZero, 0},
        {"2 - 2^-63 goes to 2", X(0x3FFF, 0xFFFFFFFFFFFFFFFF), kTwo, 0},
        {"2^63 - 0.5, a tie, goes to 2^63", X(0x403D, 0xFFFFFFFFFFFFFFFF), X(0x403E, 0x8000000000000000), 0},
        {"2^64 - 1 is already integral", X(0x403E, 0xFFFFFFFFFFFFFFFF), X(0x403E, 0xFFFFFFFFFFFFFFFF), 0},
        {"a denormal goes to 0", X(0x8000, 0x0000000000000005), kNegativeZero, 0},
        {"-inf", kNegativeInfinity, kNegativeInfinity, 0},
        {"a quiet NaN passes", X(0xFFFF, 0xC000000000000001), X(0xFFFF, 0xC000000000000001), 0},
        {"a signalling NaN is quieted", X(0x7FFF, 0x8000000000000001), X(0x7FFF, 0xC000000000000001), InvalidFlag},
        {"an unnormal is invalid", kUnnormal, kDefaultNaN, InvalidFlag},
    };
    expectUnary(softOutcome<nearestInteger, Bits>, cases);
}

// The power n is itself an extended number: 0x807A000000000000 at exponent 0x400D is 32890 / 32768
// * 2^14 = 16445. The fraction of n is dropped, so 2.5 scales 1 by 4. Denormal results are rounded
// once to even: 1.5 * 2^-16446 is 0.75 of a unit and gives 1, while 1 * 2^-16446 is half a unit
// and gives 0. Infinite n follows the product with inf or 0, so 0 * 2^inf and inf * 2^-inf are
// invalid.
TEST_F(SoftExtendedTest, ScaleByTwoToLeavesTheRangeAsAProductWould) {
    constexpr Bits kMinusTwo = X(0xC000, 0x8000000000000000);
    const BinaryCase cases[] = {
        {"3 * 2^-2", kThree, kMinusTwo, X(0x3FFE, 0xC000000000000000), 0},
        {"1 * 2^16383, the largest power", kOne, X(0x400C, 0xFFFC000000000000), X(0x7FFE, 0x8000000000000000), 0},
        {"1 * 2^16384 overflows", kOne, X(0x400D, 0x8000000000000000), kInfinity, OverflowFlag},
        {"1 * 2^-16445, the smallest denormal", kOne, X(0xC00D, 0x807A000000000000), kSmallestDenormal, 0},
        {"1 * 2^-16446, a tie, goes to 0", kOne, X(0xC00D, 0x807C000000000000), kZero, 0},
        {"1.5 * 2^-16445 rounds to 2 units", kOneAndAHalf, X(0xC00D, 0x807A000000000000), X(0x0000, 0x0000000000000002),
         0},
        {"1.5 * 2^-16446 rounds to 1 unit", kOneAndAHalf, X(0xC00D, 0x807C000000000000), kSmallestDenormal, 0},
        {"a denormal * 2^5", kSmallestDenormal, X(0x4001, 0xA000000000000000), X(0x0000, 0x0000000000000020), 0},
        {"a pseudo-denormal * 2^0 becomes normal", kPseudoDenormal, kZero, kSmallestNormal, 0},
        {"a fraction of n is dropped: 1 * 2^2.5", kOne, X(0x4000, 0xA000000000000000), X(0x4001, 0x8000000000000000),
         0},
        {"-0 * 2^5", kNegativeZero, X(0x4001, 0xA000000000000000), kNegativeZero, 0},
        {"1 * 2^inf", kOne, kInfinity, kInfinity, 0},
        {"1 * 2^-inf", kOne, kNegativeInfinity, kZero, 0},
        {"0 * 2^inf is invalid", kZero, kInfinity, kDefaultNaN, InvalidFlag},
        {"inf * 2^-inf is invalid", kInfinity, kNegativeInfinity, kDefaultNaN, InvalidFlag},
        {"a signalling NaN is quieted", X(0x7FFF, 0x8000000000000001), kOne, X(0x7FFF, 0xC000000000000001),
         InvalidFlag},
        {"an unnormal is invalid", kUnnormal, kOne, kDefaultNaN, InvalidFlag},
    };
    expectBinary(softOutcome<scaleByTwoTo, Bits, Bits>, cases);
}

TEST_F(SoftExtendedTest, LessOrdersValuesAndNotNaNs) {
    // The result is a bool and no row expects flags, so BinaryCase does not fit and the table has
    // its own row type.
    const struct {
        const char* what;
        Bits a;
        Bits b;
        // False covers equal and unordered as well as greater. That is why several pairs appear in
        // both orders: false both ways is what shows the two zeros, or a pseudo-denormal and the
        // smallest normal, to be equal.
        bool expected;
    } cases[] = {
        {"1 < 2", kOne, kTwo, true},
        {"2 < 1", kTwo, kOne, false},
        {"1 < 1", kOne, kOne, false},
        {"-0 < +0", kNegativeZero, kZero, false},
        {"+0 < -0", kZero, kNegativeZero, false},
        {"-smallest denormal < +0", X(0x8000, 0x0000000000000001), kZero, true},
        {"the largest denormal < the smallest normal", X(0x0000, 0x7FFFFFFFFFFFFFFF), kSmallestNormal, true},
        {"a pseudo-denormal equals the smallest normal", kPseudoDenormal, kSmallestNormal, false},
        {"and the other way round", kSmallestNormal, kPseudoDenormal, false},
        {"-1 < -0.5", X(0xBFFF, 0x8000000000000000), X(0xBFFE, 0x8000000000000000), true},
        {"-0.5 < -1", X(0xBFFE, 0x8000000000000000), X(0xBFFF, 0x8000000000000000), false},
        {"-inf < -largest", kNegativeInfinity, X(0xFFFE, 0xFFFFFFFFFFFFFFFF), true},
        {"largest < inf", kLargest, kInfinity, true},
        {"NaN < 1", X(0x7FFF, 0xC000000000000000), kOne, false},
        {"1 < NaN", kOne, X(0x7FFF, 0xC000000000000000), false},
        {"an unnormal is unordered", kZero, kUnnormal, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The operation is called directly, without the outcome wrapper, so flags gather across
        // the loop and are looked at after it.
        EXPECT_EQ(less(fromBits(c.a), fromBits(c.b)), c.expected);
    }
    // One check covers the whole table: neither the quiet NaNs nor the unnormal in it may raise
    // InvalidFlag when compared.
    EXPECT_EQ(raisedFlags(), 0u);
}

TEST_F(SoftExtendedTest, ClassesOfEncodings) {
    const struct {
        const char* what;
        Bits value;
        // True for the unsupported encodings as well as for real NaNs. A pseudo-zero must
        // therefore not count as zero, nor a pseudo-infinity as infinite.
        bool nan;
        bool infinite;
        bool zero;
        // The bare sign bit, so it is also true for -0 and for a NaN that has the bit set.
        bool negative;
    } cases[] = {
        {"+0", kZero, false, false, true, false},
        {"-0", kNegativeZero, false, false, true, true},
        {"a denormal", kSmallestDenormal, false, false, false, false},
        {"a pseudo-denormal", kPseudoDenormal, false, false, false, false},
        {"-inf", kNegativeInfinity, false, true, false, true},
        {"a quiet NaN", X(0x7FFF, 0xC000000000000000), true, false, false, false},
        {"a signalling NaN", X(0xFFFF, 0x8000000000000001), true, false, false, true},
        {"an unnormal", kUnnormal, true, false, false, false},
        {"a pseudo-zero", X(0x3FFF, 0), true, false, false, false},
        {"a pseudo-infinity", kPseudoInfinity, true, false, false, false},
        {"-1", X(0xBFFF, 0x8000000000000000), false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Extended value = fromBits(c.value);
        EXPECT_EQ(isNaN(value), c.nan);
        EXPECT_EQ(isInfinite(value), c.infinite);
        EXPECT_EQ(isZero(value), c.zero);
        EXPECT_EQ(isNegative(value), c.negative);
        // The magnitude clears bit 15 and nothing else. A signalling NaN stays signalling, and a
        // pseudo-denormal or an unnormal keeps its encoding instead of being normalized or
        // replaced by the default NaN.
        EXPECT_EQ(toBits(magnitude(value)), X(c.value.signExponent & 0x7FFF, c.value.significand));
    }
    // Classifying and taking the magnitude must stay silent even for the signalling NaN and the
    // unsupported encodings in the table.
    EXPECT_EQ(raisedFlags(), 0u);
}

TEST_F(SoftExtendedTest, FlagsStayRaisedUntilCleared) {
    UncheckedOps::div(1.0, 0.0);
    // An operation without a fault of its own must leave the earlier DivideByZeroFlag alone, so
    // flags are added to the word and not assigned.
    UncheckedOps::add(1.0, 2.0);
    EXPECT_EQ(raisedFlags(), DivideByZeroFlag);
    UncheckedOps::mul(fromBits(kLargest), 2.0);
    // Exact equality: both flags are there and no third has joined them.
    EXPECT_EQ(raisedFlags(), DivideByZeroFlag | OverflowFlag);
    clearFlags();
    EXPECT_EQ(raisedFlags(), 0u);
    // Raises InvalidFlag, so that forgetStoppingFlags has something to remove; the word was just
    // seen to be 0.
    UncheckedOps::sub(fromBits(kInfinity), fromBits(kInfinity));
    forgetStoppingFlags();
    EXPECT_EQ(raisedFlags(), 0u);
}

TEST_F(SoftExtendedTest, ChainFailedTestsAndClearsOnce) {
    UncheckedOps::mul(3.0, 4.0);
    // The test after a clean chain also shows that nothing was left over from before, since any
    // stopping flag in the word would make it true.
    EXPECT_FALSE(chainFailed());
    UncheckedOps::div(0.0, 0.0);
    // A faultless last step. The failure of the division must still be seen after it, which is
    // what allows one test at the end of a whole chain.
    UncheckedOps::add(1.0, 1.0);
    EXPECT_TRUE(chainFailed());
    // chainFailed has cleared the word itself, so the next chain starts fresh without a call to
    // clearFlags. The second call below confirms it by returning false.
    EXPECT_EQ(raisedFlags(), 0u);
    EXPECT_FALSE(chainFailed());
}

// A checked operation stops with the flags it raised; the layer above picks the kind.
TEST_F(SoftExtendedTest, CheckedOperationsStopOnTheirFlags) {
    // Runs one operation and turns its stop into a value: the flags carried by the exception, or 0
    // if it returned normally. Only Stopped is caught, so another exception would escape and fail
    // the test.
    const auto stopFlags = [](auto operation) -> unsigned {
        // Checked operations stop on flags that are already raised, so one left by an earlier call
        // would be charged to this operation.
        clearFlags();
        try {
            operation();
        } catch (const Stopped& stop) {
            return stop.flags;
        }
        return 0;
    };
    // The unqualified names here and below are the checked operations, which stop by throwing,
    // unlike their UncheckedOps namesakes. The negative zero changes the sign of the quotient but
    // not the flag.
    EXPECT_EQ(stopFlags([] { div(1.0, -0.0); }), DivideByZeroFlag);
    EXPECT_EQ(stopFlags([] { div(0.0, 0.0); }), InvalidFlag);
    EXPECT_EQ(stopFlags([] { mul(fromBits(kLargest), 2.0); }), OverflowFlag);
    EXPECT_EQ(stopFlags([] { sub(fromBits(kInfinity), fromBits(kInfinity)); }), InvalidFlag);
    EXPECT_EQ(stopFlags([] { add(fromBits(kLargest), fromBits(kLargest)); }), OverflowFlag);
    // The product 1e309 lies well inside the extended range, so the multiplication passes. The
    // stop comes from the narrowing, since a double ends near 1.8e308.
    EXPECT_EQ(stopFlags([] { toDouble(mul(1e308, 10.0)); }), OverflowFlag);
    // The conversion can also stop on its operand alone: this signalling NaN is invalid, with no
    // arithmetic before it.
    EXPECT_EQ(stopFlags([] { toDouble(fromBits(X(0x7FFF, 0x8000000000000001))); }), InvalidFlag);
    // Underflow stops nothing.
    EXPECT_EQ(stopFlags([] { toDouble(mul(1e-300, 1e-300)); }), 0u);
    // The result is exactly half of the smallest denormal and rounds to 0, so the whole value is
    // lost and the operation still returns normally.
    EXPECT_EQ(stopFlags([] { mul(fromBits(kSmallestDenormal), 0.5); }), 0u);
    // A flag left raised before the operation stops it, as it stops the x87's test.
    EXPECT_EQ(stopFlags([] {
                  UncheckedOps::div(1.0, 0.0);
                  add(1.0, 1.0);
              }),
              DivideByZeroFlag);
}

}  // namespace
}  // namespace aki::extended::soft

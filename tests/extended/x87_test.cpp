// The arithmetic environment, the checked operations, power and log10, and the
// arithmetic error messages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "aki/arithmetic_errors.h"
#include "aki/equations.h"
#include "aki/power_log10.h"
#include "extended/extended.h"
#include "os/os.h"
#include "tests/support/bits.h"
#include "tests/support/in_process.h"

namespace aki {
namespace {

using testing::Ending;
using testing::runCapturingEnd;

using testing::bitsOf;
using testing::fromBits;

// The 80 bits of an extended value as "sign-and-exponent:significand" in hex.
std::string extendedBits(long double value) {
    // On x86-64 a long double occupies 16 bytes, of which the first ten hold the value. Copying 8
    // and then 2 bytes leaves out the padding, whose content is not part of the value.
    std::uint64_t significand;
    std::uint16_t signAndExponent;
    std::memcpy(&significand, &value, sizeof(significand));
    std::memcpy(&signAndExponent, reinterpret_cast<const char*>(&value) + 8, sizeof(signAndExponent));
    char text[32];
    std::snprintf(text, sizeof(text), "%04x:%016llx", signAndExponent, static_cast<unsigned long long>(significand));
    return text;
}

// Distance in units of the last place of expected (a normal number).
long double ulpsFrom(long double actual, long double expected) {
    // The last place of a 64-bit significand weighs 2^(ilogb - 63): 2^-60 for an expected 10. A
    // zero has no such exponent, which is why log10(1) is compared by its bits instead.
    return std::fabs(actual - expected) / std::ldexp(1.0L, std::ilogb(expected) - 63);
}

std::uint16_t x87ControlWord() {
    std::uint16_t word;
    asm volatile("fnstcw %0" : "=m"(word));
    return word;
}

// The SSE unit keeps its own rounding mode, masks and flags in MXCSR, independent of the x87
// control word, so both have to be looked at.
std::uint32_t sseControl() {
    std::uint32_t word;
    asm volatile("stmxcsr %0" : "=m"(word));
    return word;
}

// Control words and exception flags outlive a test, so the fixture puts them in a known state
// before and after each one.
class ArithmeticTest : public ::testing::Test {
protected:
    void SetUp() override { setUpArithmetic(); }
    void TearDown() override {
        os::setTerminateHook(nullptr);
        setUpArithmetic();
    }
};

constexpr long double kInf = std::numeric_limits<long double>::infinity();
constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();

// Extended intermediates, each operation rounded once: a product exact in extended
// but not in double, one that needs more than 64 bits (a fused multiply-subtract
// would keep it), and a product beyond the double range divided back into it.
long double productExactInExtendedOnly() {
    // The square is 1 + 2^-29 + 2^-60, which takes 61 bits: it fits in 64 but not in the 53 of a
    // double, so 2^-60 is left only if the product stayed extended.
    return extended::sub(extended::mul(0x1.00000004p0L, 0x1.00000004p0L), 0x1.00000008p0L);  // (1+2^-30)^2 - (1+2^-29)
}
long double productRoundedBeforeSubtraction() {
    // The square is 1 + 2^-39 + 2^-80, which takes 81 bits. Rounding the product to 64 drops the
    // 2^-80, so the difference is 0 unless the two operations were fused.
    return extended::sub(extended::mul(0x1.0000000001p0L, 0x1.0000000001p0L),
                         0x1.0000000002p0L);  // (1+2^-40)^2 - (1+2^-39)
}
long double productBeyondDoubleRange() {
    // 1e309 is above the largest double, about 1.8e308, but far inside the extended range, and the
    // division brings it back before the conversion.
    return extended::toDouble(extended::div(extended::mul(1e308, 10.0L), 10.0L));
}

TEST_F(ArithmeticTest, SetUpRestoresExtendedPrecisionAndRoundToNearest) {
    // Start from single precision rounding toward zero, SSE rounding toward zero with
    // flush-to-zero, and a raised division-by-zero flag.
    const std::uint16_t singleTowardZero = 0x0C3F;
    // Bit 15 is flush-to-zero, bits 13 and 14 select rounding toward zero, bits 7 to 12 keep the
    // exceptions masked, and bit 2 is the division-by-zero flag.
    const std::uint32_t sseTowardZero = 0xFF84;
    // In 0x0C3F the rounding bits 10 and 11 are set, the precision bits 8 and 9 are clear, and the
    // six exceptions are masked.
    asm volatile("fldcw %0" : : "m"(singleTowardZero));
    asm volatile("ldmxcsr %0" : : "m"(sseTowardZero));
    setUpArithmetic();
    // The mask keeps the rounding control, the precision control and the six exception masks.
    // 0x033F is round to nearest, 64-bit precision and all six masked.
    EXPECT_EQ(x87ControlWord() & 0x0F3F, 0x033F);
    // Exceptions masked, round to nearest, no flush-to-zero and no flags, so the flag loaded above
    // must be gone as well.
    EXPECT_EQ(sseControl() & 0xFFFF, 0x1F80u);
    EXPECT_EQ(extended::raisedFlags(), 0u);
    EXPECT_EQ(extendedBits(productExactInExtendedOnly()), extendedBits(0x1p-60L));
    // 1/3 rounds up in its last place under round to nearest, down under round toward zero.
    EXPECT_EQ(extendedBits(extended::div(1.0L, 3.0L)), extendedBits(0xaaaaaaaaaaaaaaabp-65L));
}

TEST_F(ArithmeticTest, OperationsKeepExtendedIntermediatesUnfused) {
    struct Case {
        const char* what;
        // The operations are passed as functions so that they run inside runCapturingEnd, which
        // reports a stop as an Ending that the test can examine.
        long double (*compute)();
        long double expected;
    };
    const Case cases[] = {
        {"double intermediates would give 0", productExactInExtendedOnly, 0x1p-60L},
        {"a fused multiply-subtract would give 2^-80", productRoundedBeforeSubtraction, 0.0L},
        {"double intermediates would overflow", productBeyondDoubleRange, 1e308},
    };
    for (const Case& c : cases) {
        long double result = 0;
        const Ending ending = runCapturingEnd([&] { result = c.compute(); });
        EXPECT_FALSE(ending.ended) << c.what << ": " << ending.standardError;
        EXPECT_EQ(extendedBits(result), extendedBits(c.expected)) << c.what;
    }
}

TEST_F(ArithmeticTest, UnderflowInexactAndSubnormalsAreSilent) {
    struct Case {
        const char* what;
        long double (*compute)();
        long double expected;
    };
    // LDBL_MIN squared is 2^-32764, far below the least extended subnormal, 2^-16445. 2^-1080 is
    // below half the least double subnormal, 2^-1074, so it becomes a zero that keeps its sign.
    // None of the rows is invalid, divides by zero or overflows, so none may stop.
    const Case cases[] = {
        {"product below the extended range", [] { return extended::mul(LDBL_MIN, LDBL_MIN); }, 0.0L},
        {"subnormal operand", [] { return extended::mul(LDBL_TRUE_MIN, 3.0L); }, 3 * LDBL_TRUE_MIN},
        {"quotient rounding to zero", [] { return extended::div(LDBL_TRUE_MIN, 4.0L); }, 0.0L},
        {"inexact sum", [] { return extended::add(1.0L, 0x1p-70L); }, 1.0L},
        {"extended tiny to double", [] { return (long double)extended::toDouble(0x1p-1080L); }, 0.0L},
        {"negative tiny to double", [] { return (long double)extended::toDouble(-0x1p-1080L); }, -0.0L},
    };
    for (const Case& c : cases) {
        long double result = 1;
        const Ending ending = runCapturingEnd([&] { result = c.compute(); });
        EXPECT_FALSE(ending.ended) << c.what << ": " << ending.standardError;
        // Compared by bits because -0.0L == 0.0L, and the negative tiny value has to give -0.
        EXPECT_EQ(extendedBits(result), extendedBits(c.expected)) << c.what;
    }
}

TEST_F(ArithmeticTest, AssignmentRoundsToNearestDoubleTiesToEven) {
    struct Case {
        long double value;
        std::uint64_t expected;
    };
    // A double has 52 bits after the point, so 2^-53 is half a unit at 1. The value 1.5 * 2^-1074
    // lies midway between one and two least subnormals and goes to two, the even one. The overflow
    // threshold is the midpoint between the largest double and 2^1024.
    const Case cases[] = {
        {0x1.00000000000008p0L, 0x3ff0000000000000},       // 1 + 2^-53: tie, to even (down)
        {0x1.00000000000018p0L, 0x3ff0000000000002},       // 1 + 3 * 2^-53: tie, to even (up)
        {0x1.0000000000000802p0L, 0x3ff0000000000001},     // just above the tie
        {0x1.8p-1074L, 0x0000000000000002},                // subnormal tie, to even (up)
        {0x1.8p-1075L, 0x0000000000000001},                // three quarters of the least subnormal
        {0x1.fffffffffffff7fep1023L, 0x7fefffffffffffff},  // just below the overflow threshold
        {-0x1.0p-1022L, 0x8010000000000000},
    };
    for (const Case& c : cases) {
        double result = 0;
        const Ending ending = runCapturingEnd([&] { result = extended::toDouble(c.value); });
        EXPECT_FALSE(ending.ended) << extendedBits(c.value);
        EXPECT_EQ(bitsOf(result), c.expected) << extendedBits(c.value);
    }
}

// The exit status follows the number in the message: 131, 129 and 132 are 128 plus the last digit
// of M6103, M6101 and M6104.
constexpr const char* kDivideByZero = "\r\nrun-time error M6103: MATH\r\n- floating-point error: divide by 0\r\n";
constexpr const char* kInvalid = "\r\nrun-time error M6101: MATH\r\n- floating-point error: invalid\r\n";
constexpr const char* kOverflow = "\r\nrun-time error M6104: MATH\r\n- floating-point error: overflow\r\n";

TEST_F(ArithmeticTest, FailingOperationEndsTheRun) {
    struct Case {
        const char* what;
        void (*compute)();
        int status;
        const char* message;
    };
    // A zero divisor counts as a division by zero only under a nonzero dividend; 0 / 0 is invalid.
    // 0x1.fffffffffffff8p1023 is the midpoint between the largest double and 2^1024, and since the
    // tie goes to the even neighbour, 2^1024, it overflows.
    const Case cases[] = {
        {"1 / 0", [] { extended::div(1.0L, 0.0L); }, 131, kDivideByZero},
        {"-1 / -0", [] { extended::div(-1.0L, -0.0L); }, 131, kDivideByZero},
        {"0 / 0", [] { extended::div(0.0L, 0.0L); }, 129, kInvalid},
        {"-0 / 0", [] { extended::div(-0.0L, 0.0L); }, 129, kInvalid},
        {"inf - inf", [] { extended::sub(kInf, kInf); }, 129, kInvalid},
        {"0 * inf", [] { extended::mul(0.0L, kInf); }, 129, kInvalid},
        {"product beyond extended", [] { extended::mul(LDBL_MAX, 2.0L); }, 132, kOverflow},
        {"sum beyond extended", [] { extended::add(LDBL_MAX, LDBL_MAX); }, 132, kOverflow},
        {"difference beyond extended", [] { extended::sub(-LDBL_MAX, LDBL_MAX); }, 132, kOverflow},
        {"quotient beyond extended", [] { extended::div(LDBL_MAX, 0.5L); }, 132, kOverflow},
        {"assignment at the overflow tie", [] { extended::toDouble(0x1.fffffffffffff8p1023L); }, 132, kOverflow},
        {"negative assignment beyond double", [] { extended::toDouble(-1e309L); }, 132, kOverflow},
        // The second, independent operation must not run before the first one's check,
        // which would then see its invalid flag too.
        {"overflow, then an invalid operation",
         [] {
             extended::mul(LDBL_MAX, 2.0L);
             extended::div(0.0L, 0.0L);
         },
         132, kOverflow},
        {"assignment overflow, then a division by zero",
         [] {
             // 1e309 is finite as a long double, so the overflow arises in the conversion. Status
             // 132 and not 131 shows that it was checked before the division could stop the run.
             extended::toDouble(1e309L);
             extended::div(1.0L, 0.0L);
         },
         132, kOverflow},
    };
    for (const Case& c : cases) {
        // Stays false if the operation itself stops. The message and the status alone would not
        // tell that from a report made after the operation had returned.
        bool passedTheOperation = false;
        const Ending ending = runCapturingEnd([&] {
            c.compute();
            passedTheOperation = true;
        });
        EXPECT_TRUE(ending.ended) << c.what;
        EXPECT_FALSE(passedTheOperation) << c.what;
        EXPECT_EQ(ending.status, c.status) << c.what;
        EXPECT_EQ(ending.standardError, c.message) << c.what;
    }
}

TEST_F(ArithmeticTest, ReportsWriteTheMessageAndEndWithItsStatus) {
    struct Case {
        void (*report)();
        int status;
        const char* message;
    };
    // The math function errors end with status 1 whatever their kind, unlike the floating-point
    // ones. The function name is printed as given, so the blank in "** " appears before the colon.
    const Case cases[] = {
        {[] { reportFloatingPointError(FloatingPointError::Invalid); }, 129, kInvalid},
        {[] { reportFloatingPointError(FloatingPointError::DivideByZero); }, 131, kDivideByZero},
        {[] { reportFloatingPointError(FloatingPointError::Overflow); }, 132, kOverflow},
        {[] { reportMathFunctionError(MathFunctionError::Domain, "log10"); }, 1,
         "\r\nrun-time error M6201: MATH\r\n- log10: DOMAIN error\r\n"},
        {[] { reportMathFunctionError(MathFunctionError::Sing, "log10"); }, 1,
         "\r\nrun-time error M6202: MATH\r\n- log10: SING error\r\n"},
        {[] { reportMathFunctionError(MathFunctionError::Overflow, "** "); }, 1,
         "\r\nrun-time error M6203: MATH\r\n- ** : OVERFLOW error\r\n"},
    };
    for (const Case& c : cases) {
        const Ending ending = runCapturingEnd(c.report);
        EXPECT_TRUE(ending.ended);
        EXPECT_EQ(ending.status, c.status) << c.message;
        EXPECT_EQ(ending.standardError, c.message);
    }
}

// Expected values come from an exact model of the steps (rationals rounded to 64
// bits, the x87 transcendental steps from a 400-bit reference). The hardware's
// fyl2x and f2xm1 may be off by one unit of their last place; the tolerance is the
// spread that allows in the result.
struct ApproximateCase {
    long double argument;
    long double expected;
    // The error of exponent * log2(10) grows with that product. For 4931 it is about 16380, where
    // the last place is 2^-50. An error of one such unit changes the power by a relative 2^-50 *
    // ln2, which at a significand of 1.345 is about 7636 units of the result. Hence a tolerance of
    // 7637 there, against 2 for an exponent of 1.
    int toleranceUlps;
};

TEST_F(ArithmeticTest, PowerOfTenFollowsItsSteps) {
    // The expected values are what the steps give and not the exact powers: 10^2 is expected one
    // unit below 100, which would be 0xc800000000000000p-57.
    const ApproximateCase cases[] = {
        {1.0L, 0xa000000000000000p-60L, 2},          {2.0L, 0xc7ffffffffffffffp-57L, 5},
        {0.5L, 0xca62c1d6d2da9490p-62L, 1},          {0.25L, 0xe39ea8e2a2387187p-63L, 2},
        {-1.0L, 0xcccccccccccccccdp-67L, 3},         {-3.0L, 0x83126e978d4fdf3ap-73L, 6},
        {ExponentI1, 0xd69d9d3bf596052cp-59L, 4},    {-300.0L, 0xab70fe17c79ac6c6p-1060L, 476},
        {4931.0L, 0xac23c22116cbf8acp+16317L, 7637},
    };
    for (const ApproximateCase& c : cases) {
        const long double result = power(10.0L, c.argument);
        EXPECT_LE(ulpsFrom(result, c.expected), c.toleranceUlps)
            << "10^" << static_cast<double>(c.argument) << " = " << extendedBits(result);
    }
}

TEST_F(ArithmeticTest, PowerIsExactWhereItsStepsAre) {
    struct Case {
        long double base;
        long double exponent;
        long double expected;
    };
    // log2(10) is about 3.3219, so 10^-9865 needs the binary exponent -32770.8, past the limit,
    // and gives 0 without an error. 10^-4950 is about 2.74 least subnormals and rounds to 3.
    // 10^-4940 keeps just 35 bits, so a last-place error of the transcendental steps is rounded
    // away and the result can be compared exactly.
    const Case cases[] = {
        {10.0L, 0.0L, 1.0L},
        {10.0L, -0.0L, 1.0L},
        {10.0L, LDBL_TRUE_MIN, 1.0L},  // subnormal exponent
        {10.0L, -0x1p-16383L, 1.0L},   // subnormal exponent
        {10.0L, -kInf, 0.0L},
        {10.0L, -9865.0L, 0.0L},  // exponent of 2 beyond -32767.5
        {10.0L, -4950.0L, 3 * LDBL_TRUE_MIN},
        {10.0L, -4940.0L, 0x663278e62p-16445L},
        // Integral exponents of 2: no fraction, only the exact scaling.
        {2.0L, 3.0L, 8.0L},
        {2.0L, -3.0L, 0.125L},
        {2.0L, 16383.0L, 0x1p16383L},
        {2.0L, -16445.0L, LDBL_TRUE_MIN},
        {2.0L, -16446.0L, 0.0L},  // half the least subnormal: tie, to even
        {2.0L, -32767.0L, 0.0L},  // within the limit, scaled to nothing
    };
    for (const Case& c : cases) {
        // No case expects -1, so a power that ended early cannot pass for a result.
        long double result = -1;
        const Ending ending = runCapturingEnd([&] { result = power(c.base, c.exponent); });
        EXPECT_FALSE(ending.ended) << ending.standardError;
        EXPECT_EQ(extendedBits(result), extendedBits(c.expected))
            << static_cast<double>(c.base) << "^" << static_cast<double>(c.exponent);
    }
}

TEST_F(ArithmeticTest, LogarithmFollowsItsSteps) {
    // 1000 is expected one unit above 3, again the outcome of the steps and not the true
    // logarithm. 1.0 / 3.0 is a division of doubles, so the argument is the double nearest to 1/3.
    const ApproximateCase cases[] = {
        {10.0L, 0x8000000000000000p-63L, 1},       {1000.0L, 0xc000000000000001p-62L, 1},
        {50.0L, 0xd977d95ec10c021ap-63L, 1},       {5.0L, 0xb2efb2bd82180434p-64L, 1},
        {1e308, 0x9a00000000000001p-55L, 1},       {1.0 / 3.0, -0xf4493cb27eafebc0p-65L, 1},
        {0x1p-1074L, -0xa1a732107a1b9f30p-55L, 1},  // a subnormal double is normal in extended
    };
    for (const ApproximateCase& c : cases) {
        const long double result = aki::log10(c.argument);
        EXPECT_LE(ulpsFrom(result, c.expected), c.toleranceUlps)
            << "log10 " << static_cast<double>(c.argument) << " = " << extendedBits(result);
    }
    EXPECT_EQ(extendedBits(aki::log10(1.0L)), extendedBits(0.0L));
}

TEST_F(ArithmeticTest, MathFunctionErrorsEndTheRun) {
    constexpr const char* kPowerOverflow = "\r\nrun-time error M6203: MATH\r\n- ** : OVERFLOW error\r\n";
    struct Case {
        const char* what;
        long double (*compute)();
        const char* message;
    };
    // Powers overflow in two ways: 10^9865 needs the binary exponent 32770.8, past the limit,
    // while 10^4933 needs about 16387.1, within the limit but too large once scaled. For log10
    // both zeros are SING whatever their sign, values below zero and NaN are DOMAIN, and +inf is
    // OVERFLOW.
    const Case cases[] = {
        {"10^NaN", [] { return power(10.0L, kNaN); }, "\r\nrun-time error M6201: MATH\r\n- ** : DOMAIN error\r\n"},
        {"10^+inf", [] { return power(10.0L, kInf); }, kPowerOverflow},
        {"10^9865, beyond the exponent limit", [] { return power(10.0L, 9865.0L); }, kPowerOverflow},
        {"10^4933, scaled beyond the extended range", [] { return power(10.0L, 4933.0L); }, kPowerOverflow},
        {"2^16384", [] { return power(2.0L, 16384.0L); }, kPowerOverflow},
        {"log10 0", [] { return aki::log10(0.0L); }, "\r\nrun-time error M6202: MATH\r\n- log10: SING error\r\n"},
        {"log10 -0", [] { return aki::log10(-0.0L); }, "\r\nrun-time error M6202: MATH\r\n- log10: SING error\r\n"},
        {"log10 -1", [] { return aki::log10(-1.0L); }, "\r\nrun-time error M6201: MATH\r\n- log10: DOMAIN error\r\n"},
        {"log10 of a negative subnormal", [] { return aki::log10(-0x1p-1074L); },
         "\r\nrun-time error M6201: MATH\r\n- log10: DOMAIN error\r\n"},
        {"log10 -inf", [] { return aki::log10(-kInf); }, "\r\nrun-time error M6201: MATH\r\n- log10: DOMAIN error\r\n"},
        {"log10 NaN", [] { return aki::log10(kNaN); }, "\r\nrun-time error M6201: MATH\r\n- log10: DOMAIN error\r\n"},
        {"log10 +inf", [] { return aki::log10(kInf); },
         "\r\nrun-time error M6203: MATH\r\n- log10: OVERFLOW error\r\n"},
    };
    for (const Case& c : cases) {
        const Ending ending = runCapturingEnd([&] { c.compute(); });
        EXPECT_TRUE(ending.ended) << c.what;
        EXPECT_EQ(ending.status, 1) << c.what;
        EXPECT_EQ(ending.standardError, c.message) << c.what;
    }
}

TEST_F(ArithmeticTest, MathFunctionsLeaveNoStoppingFlagBehind) {
    struct Case {
        const char* what;
        long double (*compute)();
    };
    // 10^-9865 and 2^-32767 both give 0, the first beyond the exponent limit and the second
    // through the scaling, so both ways to zero are covered.
    const Case cases[] = {
        {"10^4931, near the top of the range", [] { return power(10.0L, 4931.0L); }},
        {"10^-4940, subnormal", [] { return power(10.0L, -4940.0L); }},
        {"10^-9865, below the range", [] { return power(10.0L, -9865.0L); }},
        {"2^-32767, scaled to nothing", [] { return power(2.0L, -32767.0L); }},
        {"10^0.5, inexact", [] { return power(10.0L, 0.5L); }},
        {"10^subnormal", [] { return power(10.0L, LDBL_TRUE_MIN); }},
        {"log10 50, inexact", [] { return aki::log10(50.0L); }},
        {"log10 of a subnormal double", [] { return aki::log10(0x1p-1074L); }},
    };
    for (const Case& c : cases) {
        const Ending ending = runCapturingEnd([&] { c.compute(); });
        EXPECT_FALSE(ending.ended) << c.what;
        // Exception flags are sticky: a stopping flag left behind here could be taken by a later
        // check for the fault of another operation.
        EXPECT_EQ(extended::raisedFlags() & extended::StoppingFlags, 0u) << c.what;
        // Whatever silent flags remain do not stop the next checked operation.
        const Ending next = runCapturingEnd([] { extended::toDouble(extended::add(1.0L, 0x1p-70L)); });
        EXPECT_FALSE(next.ended) << c.what;
    }
    // So a power too large for a double stops at the rounding that follows it, not earlier.
    const Ending ending = runCapturingEnd([] { extended::toDouble(extended::mul(power(10.0L, 400.0L), 1.0L)); });
    // 10^400 is about 2^1328.8, which the extended format holds, so the power and the
    // multiplication by 1 succeed and the conversion overflows: status 132, not the 1 of an error
    // in the power.
    EXPECT_EQ(ending.status, 132);
    EXPECT_EQ(ending.standardError, kOverflow);
}

}  // namespace
}  // namespace aki

// The transcendental steps against MPFR: every result must be the correctly rounded one.
//
// - Random arguments over the whole domain and over the program's own ranges (the powers'
//   exponents t * 1.4285714626312256 and t * 0.4285714328289032, their fractions z - round(z),
//   log10 of positive doubles), fixed seeds.
// - The hardest cases known, with their results written out: exact ones from lattice_hard_cases
//   (tools/hard_cases), the closest ones of search_hard_cases' random and structured searches.
// - The tables, against MPFR, and the error bounds the rounding tests rely on, measured.
//
// AKI_TRANSCENDENTAL_MPFR_COUNT sets the number of random arguments of each family (by default
// 300,000 of each function in all, a few seconds) and AKI_TRANSCENDENTAL_MPFR_SEED the seed, for
// long runs: each family then prints how many it ran and how many took a precise path.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>

#include "extended/transcendental.h"
#include "extended/transcendental_tables.h"
#include "tests/mpfr/transcendental_reference.h"

namespace aki::extended {
namespace {

using testing::Real;
using testing::referenceTwoToFMinusOne;
using testing::referenceYLog2X;

constexpr Bits kTen{0xA000000000000000, 0x4002};
constexpr Bits kLog10Of2Pattern{0x9A209A84FBCFF799, 0x3FFD};

std::string hex(Bits bits) {
    char text[32];
    std::snprintf(text, sizeof text, "%04X:%016lX", bits.signExponent, bits.significand);
    return text;
}

long countOf(long fallback) {
    const char* text = std::getenv("AKI_TRANSCENDENTAL_MPFR_COUNT");
    return text != nullptr ? std::atol(text) : fallback;
}

std::uint64_t seedOf(std::uint64_t fixed) {
    const char* text = std::getenv("AKI_TRANSCENDENTAL_MPFR_SEED");
    return text != nullptr ? fixed + std::strtoull(text, nullptr, 10) : fixed;
}

// Mismatches and precise paths of one family; the first few mismatches are reported.
class Tally {
public:
    explicit Tally(const char* family) : family_(family) {}
    ~Tally() {
        if (std::getenv("AKI_TRANSCENDENTAL_MPFR_COUNT") != nullptr) {
            std::printf("%s: %ld arguments, %ld mismatches, %ld precise paths\n", family_, count_, mismatches_,
                        precise_);
        }
    }
    void check(Bits actual, Bits expected, const std::string& arguments) {
        ++count_;
        if (actual == expected) return;
        ++mismatches_;
        if (mismatches_ <= 10)
            ADD_FAILURE() << family_ << " " << arguments << ": " << hex(actual) << ", not " << hex(expected);
    }
    void notePrecise() { ++precise_; }

private:
    const char* family_;
    long count_ = 0, mismatches_ = 0, precise_ = 0;
};

void checkYLog2X(Tally& tally, Bits y, Bits x) {
    tally.check(yLog2XRounded(y, x), referenceYLog2X(y, x), "y " + hex(y) + ", x " + hex(x));
    const bool exact = x == kTen || std::has_single_bit(x.significand) || y.significand == 0;
    if (!exact && !detail::roundApproximation(detail::approximateYLog2X(y, x, 0))) tally.notePrecise();
}

void checkTwoToFMinusOne(Tally& tally, Bits f) {
    tally.check(twoToFMinusOneRounded(f), referenceTwoToFMinusOne(f), "f " + hex(f));
    if (f.significand != 0 && !detail::roundApproximation(detail::approximateTwoToFMinusOne(f, 0))) {
        tally.notePrecise();
    }
}

// ---- Arguments ----

std::uint16_t randomSign(std::mt19937_64& random) {
    return (random() & 1) != 0 ? 0x8000 : 0;
}

// Any finite nonzero value: an exponent field anywhere (denormals one time in 64) or near
// 1, often with a significand near a power of two.
Bits anyFinite(std::mt19937_64& random, bool negativeToo) {
    std::uint64_t significand = random() | 0x8000000000000000;
    const int shape = static_cast<int>(random() % 8);
    if (shape == 0) significand = 0x8000000000000000 | (random() >> (1 + random() % 63));
    if (shape == 1) significand = ~(random() >> (1 + random() % 63));
    int field = static_cast<int>(random() % 0x7FFF);
    if ((random() & 1) != 0) field = 0x3FFF - 40 + static_cast<int>(random() % 80);
    if (random() % 64 == 0) {
        field = 0;
        significand >>= 1 + random() % 63;
        if (significand == 0) significand = 1;
    }
    return {significand, static_cast<std::uint16_t>(field | (negativeToo ? randomSign(random) : 0))};
}

Bits toBits(mpfr_srcptr value) {
    return testing::roundToExtended(value);
}

// t * factor in extended precision, for a double t of magnitude 2^-30 to 2^12.
Bits powerExponent(std::mt19937_64& random, double factor) {
    const double t =
        std::ldexp(1.0 + static_cast<double>(random() >> 12) * 0x1p-52, static_cast<int>(random() % 43) - 30);
    Real product(64), tValue(64), factorValue(64);
    mpfr_set_d(tValue, (random() & 1) != 0 ? -t : t, MPFR_RNDN);
    mpfr_set_d(factorValue, factor, MPFR_RNDN);
    mpfr_mul(product, tValue, factorValue, MPFR_RNDN);  // one rounding, as the x87 does
    return toBits(product);
}

// |z - round(z)| (ties to even) for z = y * log2(10), exact in extended precision.
Bits powerFraction(Bits z) {
    Real value(64), nearest(64);
    testing::setExtended(value, z);
    mpfr_rint(nearest, value, MPFR_RNDN);
    mpfr_sub(value, value, nearest, MPFR_RNDN);
    mpfr_abs(value, value, MPFR_RNDN);
    return toBits(value);
}

Bits positiveDouble(std::mt19937_64& random) {
    while (true) {
        const std::uint64_t pattern = random() >> 1;
        double d;
        std::memcpy(&d, &pattern, 8);
        if (d > 0 && std::isfinite(d)) {
            Real value(64);
            mpfr_set_d(value, d, MPFR_RNDN);
            return toBits(value);
        }
    }
}

// |f| < 1: mostly the reduced range [2^-11, 1), then smaller ones down to the denormals.
Bits fractionArgument(std::mt19937_64& random) {
    const int shape = static_cast<int>(random() % 4);
    const int top = shape < 2    ? -1 - static_cast<int>(random() % 12)
                    : shape == 2 ? -12 - static_cast<int>(random() % 100)
                                 : -1 - static_cast<int>(random() % 16445);
    if (top < -16382) {
        const int bits = top + 16446;
        return {(random() >> (64 - bits)) | (std::uint64_t{1} << (bits - 1)), randomSign(random)};
    }
    return {random() | 0x8000000000000000, static_cast<std::uint16_t>((top + 16383) | randomSign(random))};
}

// ---- Random arguments ----

TEST(TranscendentalMpfr, YLog2XOfTenOverEveryY) {
    std::mt19937_64 random(seedOf(1));
    Tally tally("y * log2(10), any y");
    for (long i = countOf(100000); i > 0; --i) checkYLog2X(tally, anyFinite(random, true), kTen);
}

TEST(TranscendentalMpfr, YLog2XOfTenForThePowersExponents) {
    std::mt19937_64 random(seedOf(2));
    Tally tally("y * log2(10), y = t * ExponentI1 or t * ExponentI2");
    for (long i = countOf(100000); i > 0; --i) {
        checkYLog2X(tally, powerExponent(random, i % 2 == 0 ? 1.4285714626312256 : 0.4285714328289032), kTen);
    }
}

TEST(TranscendentalMpfr, YLog2XOverEveryXAndY) {
    std::mt19937_64 random(seedOf(3));
    Tally tally("y * log2(x), any y, any positive x");
    for (long i = countOf(50000); i > 0; --i) checkYLog2X(tally, anyFinite(random, true), anyFinite(random, false));
}

TEST(TranscendentalMpfr, Log10OfPositiveDoubles) {
    std::mt19937_64 random(seedOf(4));
    Tally tally("log10(2) * log2(d), d a positive double");
    for (long i = countOf(50000); i > 0; --i) checkYLog2X(tally, kLog10Of2, positiveDouble(random));
}

TEST(TranscendentalMpfr, TwoToFMinusOneOverEveryF) {
    std::mt19937_64 random(seedOf(5));
    Tally tally("2^f - 1, |f| <= 1");
    for (long i = countOf(150000); i > 0; --i) checkTwoToFMinusOne(tally, fractionArgument(random));
}

TEST(TranscendentalMpfr, TwoToFMinusOneForThePowersFractions) {
    std::mt19937_64 random(seedOf(6));
    Tally tally("2^f - 1, f = |z - round(z)| of the powers");
    for (long i = countOf(150000); i > 0; --i) {
        const Bits y = powerExponent(random, i % 2 == 0 ? 1.4285714626312256 : 0.4285714328289032);
        checkTwoToFMinusOne(tally, powerFraction(yLog2XRounded(y, kTen)));
    }
}

// ---- Hard cases ----

struct YLog2XHardCase {
    const char* source;
    Bits y;
    Bits x;
    Bits expected;
};

// Distances of the exact product from the nearest rounding midpoint, in ulps, at the right.
// The lattice cases of x = 20 are beyond the fast path's bound: they take a precise path.
constexpr YLog2XHardCase kYLog2XHardCases[] = {
    // lattice_hard_cases log2_10: the closest of every y.
    {"lattice, normal y", {0x88FA32C16747205A, 0x3FFF}, kTen, {0xE383B1D1116B4C1C, 0x4000}},    // 2^-64.54
    {"lattice, normal y", {0x88FA32C16747205A, 0xC005}, kTen, {0xE383B1D1116B4C1C, 0xC006}},    // 2^-64.54
    {"lattice, normal y", {0xED0EDF96E7D759AA, 0x3FFF}, kTen, {0xC4DF5B80A2DE7603, 0x4001}},    // 2^-63.39
    {"lattice, denormal y", {0x447D1960B3A3902D, 0x0000}, kTen, {0xE383B1D1116B4C1C, 0x0001}},  // 2^-64.54
    {"lattice, denormal y", {0x76876FCB73EBACD5, 0x8000}, kTen, {0xC4DF5B80A2DE7603, 0x8002}},  // 2^-63.39
    // lattice_hard_cases log2_20, through the general path.
    {"lattice", {0xC0527BA341597AE9, 0x3FFF}, {0xA000000000000000, 0x4003}, {0xCFCCF949FEDF45ED, 0x4001}},  // 2^-64.13
    {"lattice", {0xED0EDF96E7D759AA, 0xBFF0}, {0xA000000000000000, 0x4003}, {0x801189B32E6A2637, 0xBFF3}},  // 2^-64.39
    {"lattice, denormal y",
     {0x76876FCB73EBACD5, 0x0000},
     {0xA000000000000000, 0x4003},
     {0x801189B32E6A2637, 0x0003}},  // 2^-64.39
    // search_hard_cases log10-random, 40 million doubles, and log10-decimal, n / 10^k for n
    // below 10^6 and 1 +- n ulps.
    {"search, random d", kLog10Of2Pattern, {0xB881CD799AD5E000, 0x41C2}, {0x87EC5F6BF6A960A5, 0x4006}},    // 2^-25.28
    {"search, random d", kLog10Of2Pattern, {0x9BBFA329E3D19000, 0x3DE9}, {0xA0AA3090BCB0A0E8, 0xC006}},    // 2^-25.12
    {"search, random d", kLog10Of2Pattern, {0x8490DCDA5F7AC800, 0x3E40}, {0x868B9154675D2ED8, 0xC006}},    // 2^-24.59
    {"search, decimal d", kLog10Of2Pattern, {0xFC8B999999999800, 0x400B}, {0xFA144DF5D196F8E2, 0x4000}},   // 2^-28.57
    {"search, 1 - n ulps", kLog10Of2Pattern, {0xFFFFFFFFF4068800, 0x3FFE}, {0xA66A1E00FC2FAE70, 0xBFD9}},  // 2^-25.16
    {"search, decimal d", kLog10Of2Pattern, {0xAF19CE075F6FD000, 0x4000}, {0xDFCCA3E84F6AC406, 0x3FFD}},   // 2^-25.08
};

struct TwoToFMinusOneHardCase {
    const char* source;
    Bits f;
    Bits expected;
};

constexpr TwoToFMinusOneHardCase kTwoToFMinusOneHardCases[] = {
    // lattice_hard_cases ln2: for f below 2^-140, 2^f - 1 is f ln2 within far less than
    // these distances, so they are the closest of tiny f; all take a precise path.
    {"lattice, tiny f", {0x8129A36150C18251, 0x3F37}, {0xB30EB531A1C39DBA, 0x3F36}},           // 2^-63.80
    {"lattice, tiny f", {0x8129A36150C18251, 0xBF37}, {0xB30EB531A1C39DBA, 0xBF36}},           // 2^-63.80
    {"lattice, tiny f", {0xC536046934C36FED, 0x3F37}, {0x88B23D91777942AC, 0x3F37}},           // 2^-63.54
    {"lattice, denormal result", {0x8818C20FC803DB38, 0x0001}, {0x5E55C5F14D2EE79E, 0x0000}},  // 2^-63.33
    {"lattice, denormal f", {0x4AFB7FB65B444683, 0x8000}, {0x33F94E5122E48C90, 0x8000}},       // 2^-63.14
    // search_hard_cases: expm1-random (40 million f in [2^-12, 1]), expm1-tiny (20 million
    // below 2^-11), expm1-power (20 million fractions of the powers' exponents),
    // expm1-grid (256 ulps either side of every k / 1024).
    {"search, random f", {0xCC0DE3FBE9ABF834, 0xBFF8}, {0x8CD4B476F78C0455, 0xBFF8}},   // 2^-29.04
    {"search, random f", {0xE5929795F2B74AE6, 0x3FF4}, {0x9F2D096BBA7798DD, 0x3FF4}},   // 2^-27.83
    {"search, tiny f", {0xC4442D61516EC578, 0x34FA}, {0x880A9C1C9D5A1A87, 0x34FA}},     // 2^-26.58
    {"search, tiny f", {0xBA890E572EEAEED9, 0x0E21}, {0x814BE5698DAB1147, 0x0E21}},     // 2^-24.73
    {"search, power's f", {0x8CD0B38E65E8CDA9, 0x3FEF}, {0xC33666F6C5ED4015, 0x3FEE}},  // 2^-24.67
    {"search, power's f", {0xD950E101492D9229, 0x3FEF}, {0x96A21E90D6796D26, 0x3FEF}},  // 2^-23.09
    {"search, grid", {0xEE7FFFFFFFFFFF82, 0x3FFD}, {0xC31FDB47B053D1E1, 0x3FFD}},       // 2^-25.28
    {"search, grid", {0xD28000000000004B, 0xBFFE}, {0xDE6FD32C2F647049, 0xBFFD}},       // 2^-22.00
};

TEST(TranscendentalMpfr, HardCases) {
    for (const YLog2XHardCase& c : kYLog2XHardCases) {
        const std::string arguments = std::string(c.source) + ": y " + hex(c.y) + ", x " + hex(c.x);
        EXPECT_EQ(hex(yLog2XRounded(c.y, c.x)), hex(c.expected)) << arguments;
        EXPECT_EQ(hex(referenceYLog2X(c.y, c.x)), hex(c.expected)) << arguments << " (MPFR)";
    }
    for (const TwoToFMinusOneHardCase& c : kTwoToFMinusOneHardCases) {
        const std::string arguments = std::string(c.source) + ": f " + hex(c.f);
        EXPECT_EQ(hex(twoToFMinusOneRounded(c.f)), hex(c.expected)) << arguments;
        EXPECT_EQ(hex(referenceTwoToFMinusOne(c.f)), hex(c.expected)) << arguments << " (MPFR)";
    }
}

// The lattice cases of the general path are nearer to a midpoint than the fast path can
// tell: they reach the precise paths through the public functions.
TEST(TranscendentalMpfr, LatticeCasesTakeThePrecisePaths) {
    for (const YLog2XHardCase& c : kYLog2XHardCases) {
        if (c.x == kTen || std::string(c.source).rfind("lattice", 0) != 0) continue;
        EXPECT_FALSE(detail::roundApproximation(detail::approximateYLog2X(c.y, c.x, 0))) << hex(c.y);
    }
    for (const TwoToFMinusOneHardCase& c : kTwoToFMinusOneHardCases) {
        if (std::string(c.source).rfind("lattice", 0) != 0) continue;
        EXPECT_FALSE(detail::roundApproximation(detail::approximateTwoToFMinusOne(c.f, 0))) << hex(c.f);
    }
}

// ---- Error bounds ----

// |approximation - exact| / |exact| as log2, with the exact value at 1400 bits.
double log2RelativeError(const detail::Approximation& a, mpfr_srcptr exact) {
    Real value(64 * 20), difference(64 * 20);
    mpfr_set_ui(value, 0, MPFR_RNDN);
    for (int i = a.limbCount - 1; i >= 0; --i) {
        mpfr_mul_2ui(value, value, 64, MPFR_RNDN);
        mpfr_add_ui(value, value, a.limbs[i], MPFR_RNDN);
    }
    mpfr_mul_2si(value, value, a.exponent, MPFR_RNDN);
    if (a.negative) mpfr_neg(value, value, MPFR_RNDN);
    mpfr_sub(difference, value, exact, MPFR_RNDN);
    mpfr_div(difference, difference, exact, MPFR_RNDN);
    if (mpfr_zero_p(static_cast<mpfr_srcptr>(difference))) return -1e9;
    long exponent;
    const double mantissa = mpfr_get_d_2exp(&exponent, difference, MPFR_RNDN);
    return std::log2(std::fabs(mantissa)) + static_cast<double>(exponent);
}

TEST(TranscendentalMpfr, ApproximationsStayWithinTheirErrorBounds) {
    std::mt19937_64 random(seedOf(7));
    for (const int limbs : {0, 4, 8, 16}) {
        const long count = limbs == 0 ? 3000 : 300;
        for (long i = 0; i < count; ++i) {
            const Bits y = anyFinite(random, true);
            Bits x = anyFinite(random, false);
            if (std::has_single_bit(x.significand)) x.significand |= 3;  // not a power of two
            const detail::Approximation logarithm = detail::approximateYLog2X(y, x, limbs);
            Real yValue(64), xValue(64), exact(64 * 22);
            testing::setExtended(yValue, y);
            testing::setExtended(xValue, x);
            mpfr_log2(exact, xValue, MPFR_RNDN);
            mpfr_mul(exact, exact, yValue, MPFR_RNDN);
            EXPECT_LT(log2RelativeError(logarithm, exact), -logarithm.errorBits) << hex(y) << " " << hex(x);

            const Bits f = fractionArgument(random);
            const detail::Approximation power = detail::approximateTwoToFMinusOne(f, limbs);
            Real fValue(64);
            testing::setExtended(fValue, f);
            mpfr_const_log2(exact, MPFR_RNDN);
            mpfr_mul(exact, exact, fValue, MPFR_RNDN);
            mpfr_expm1(exact, exact, MPFR_RNDN);
            EXPECT_LT(log2RelativeError(power, exact), -power.errorBits) << hex(f);
        }
    }
}

// ---- Tables ----

// value * 2^scale rounded as asked, as the two 64-bit halves of a 128-bit number.
detail::Fixed128 fixedOf(mpfr_srcptr value, long scale, mpfr_rnd_t rounding) {
    Real scaled(1200), word(1200);
    mpfr_mul_2si(scaled, value, scale, MPFR_RNDN);
    mpfr_rint(scaled, scaled, rounding);
    if (mpfr_sgn(static_cast<mpfr_srcptr>(scaled)) < 0) {  // two's complement
        Real modulus(1200);
        mpfr_set_ui_2exp(modulus, 1, 128, MPFR_RNDN);
        mpfr_add(scaled, scaled, modulus, MPFR_RNDN);
    }
    mpfr_div_2ui(word, scaled, 64, MPFR_RNDN);
    mpfr_rint(word, word, MPFR_RNDZ);
    const std::uint64_t high = mpfr_get_ui(word, MPFR_RNDN);
    mpfr_mul_2ui(word, word, 64, MPFR_RNDN);
    mpfr_sub(scaled, scaled, word, MPFR_RNDN);
    return {high, mpfr_get_ui(scaled, MPFR_RNDN)};
}

void expectFixed(const detail::Fixed128& actual, const detail::Fixed128& expected, const std::string& what) {
    EXPECT_EQ(actual.high, expected.high) << what;
    EXPECT_EQ(actual.low, expected.low) << what;
}

// floor(value * 2^scale) in limbs, least significant first, against a table.
template <std::size_t kLimbs>
void expectLimbs(const std::uint64_t (&table)[kLimbs], mpfr_srcptr value, long scale, const char* what) {
    Real scaled(1200), word(1200);
    mpfr_mul_2si(scaled, value, scale, MPFR_RNDN);
    mpfr_rint(scaled, scaled, MPFR_RNDZ);
    for (std::size_t i = kLimbs; i-- > 0;) {
        mpfr_div_2ui(word, scaled, 64 * i, MPFR_RNDN);
        mpfr_rint(word, word, MPFR_RNDZ);
        EXPECT_EQ(table[i], mpfr_get_ui(word, MPFR_RNDN)) << what << " limb " << i;
        mpfr_mul_2ui(word, word, 64 * i, MPFR_RNDN);
        mpfr_sub(scaled, scaled, word, MPFR_RNDN);
    }
}

TEST(TranscendentalMpfr, ConstantsAreTheRoundedValues) {
    Real value(1200), ln2(1200), ten(1200);
    mpfr_const_log2(ln2, MPFR_RNDN);
    mpfr_set_ui(ten, 10, MPFR_RNDN);

    mpfr_log2(value, ten, MPFR_RNDN);
    expectLimbs(detail::kLog2Of10, value, 190, "log2(10)");
    mpfr_ui_div(value, 1, value, MPFR_RNDN);
    EXPECT_EQ(hex(kLog10Of2), hex(testing::roundToExtended(value)));

    expectLimbs(detail::kLn2, ln2, 1088, "ln2");
    mpfr_ui_div(value, 2, ln2, MPFR_RNDN);
    expectLimbs(detail::kTwoOverLn2, value, 1086, "2 / ln2");

    for (int i = -32; i < 32; ++i) {
        mpfr_set_si_2exp(value, i, -5, MPFR_RNDN);
        mpfr_exp2(value, value, MPFR_RNDN);
        expectFixed(detail::kTwoToCoarse[i + 32], fixedOf(value, 127, MPFR_RNDN), "2^(i/32), i " + std::to_string(i));
    }
    for (int j = 0; j < 32; ++j) {
        mpfr_set_si_2exp(value, j, -10, MPFR_RNDN);
        mpfr_exp2(value, value, MPFR_RNDN);
        expectFixed(detail::kTwoToFine[j], fixedOf(value, 127, MPFR_RNDN), "2^(j/1024), j " + std::to_string(j));
    }
    mpfr_set(value, ln2, MPFR_RNDN);  // c_k = ln2^(k+1) / (k+1)!, d_k = c_k 2^-10k
    for (int k = 0; k <= 8; ++k) {
        if (k < 5) {
            expectFixed(detail::kExpm1High[k], fixedOf(value, 128 - 10 * k, MPFR_RNDN), "d_" + std::to_string(k));
        } else {
            EXPECT_EQ(detail::kExpm1Low[k - 5], fixedOf(value, 126 - 10 * k, MPFR_RNDN).low) << "d_" << k;
        }
        mpfr_mul(value, value, ln2, MPFR_RNDN);
        mpfr_div_ui(value, value, k + 2, MPFR_RNDN);
    }
    for (int k = 0; k < 16; ++k) {
        mpfr_mul_ui(value, ln2, k + 1, MPFR_RNDN);
        mpfr_ui_div(value, 1, value, MPFR_RNDN);
        expectFixed(detail::kLog2Series[k], fixedOf(value, 126, MPFR_RNDN), "1 / ((k+1) ln2), k " + std::to_string(k));
    }
    for (int entry = 0; entry <= 128; ++entry) {
        mpfr_set_ui_2exp(value, detail::kLogReciprocal[entry], -11, MPFR_RNDN);
        mpfr_log2(value, value, MPFR_RNDN);
        mpfr_neg(value, value, MPFR_RNDN);
        expectFixed(detail::kLogMinusLog2Reciprocal[entry], fixedOf(value, 126, MPFR_RNDN),
                    "-log2(r), entry " + std::to_string(entry));
    }
}

// The log reduction's bound |m * r - 1| < 2^-7.94 over every entry's interval of m (the
// fast path's error bound takes 16 terms of the series from it), and r = 1 within 2^-8 of 1.
TEST(TranscendentalMpfr, LogReductionStaysWithinItsBound) {
    EXPECT_EQ(detail::kLogReciprocal[0], 2048);
    EXPECT_EQ(detail::kLogReciprocal[127], 2048);
    Real m(200), t(200), bound(200);
    mpfr_set_d(bound, std::exp2(-7.94), MPFR_RNDN);
    for (int entry = 0; entry <= 128; ++entry) {
        // The interval of m, from the significand's top bits: [first, last) in 512ths.
        long first = 512 + 4 * entry, last = first + 4;
        if (entry == 0) last = 514;
        if (entry == 128) first = 514, last = 516;
        const int halve = entry >= 64 && entry < 128 ? 1 : 0;
        for (const long end : {first, last}) {
            mpfr_set_si_2exp(m, end, -9 - halve, MPFR_RNDN);
            mpfr_mul_ui(t, m, detail::kLogReciprocal[entry], MPFR_RNDN);
            mpfr_div_2ui(t, t, 11, MPFR_RNDN);
            mpfr_sub_ui(t, t, 1, MPFR_RNDN);
            mpfr_abs(t, t, MPFR_RNDN);
            EXPECT_LT(mpfr_cmp(t, bound), 0) << "entry " << entry << " end " << end;
        }
    }
}

}  // namespace
}  // namespace aki::extended

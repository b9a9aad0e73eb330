// The arithmetic checked against MPFR. MPFR works with a 64-bit significand and the
// extended format's exponent range with subnormals, rounding to nearest, so that every
// step of a conversion can be redone there one rounding at a time:
// - parseReal: the 18-digit significand times the table powers of ten, each product
//   rounded to extended, then one rounding to double (with double subnormals);
// - decimalDigits: the exponent estimate, the scaling products, the 0.1 correction, the
//   exact addition of 922 * 2^-64 and the cut to 16 digits.
// Both must agree bit for bit. power(10, y) and log10(x) are compared with the correctly
// rounded extended result; the test prints how often and by how many units they differ.
// Fixed seeds keep every run the same.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "aki/power_log10.h"
#include "decimal/powers_of_ten.h"
#include "decimal/read_number.h"
#include "decimal/write_number.h"
#include "port/bit_cast.h"
#include "recio/messages.h"
#include "tests/mpfr/mpfr_real.h"
#include "tests/support/bits.h"

namespace aki {
namespace {

using testing::bitsOf;

// 2^-16445, the least extended subnormal, is 0.1 × 2^-16444 in MPFR's terms; every finite
// extended value is below 0.1 × 2^16385.
constexpr mpfr_exp_t kExtendedMinExponent = -16444;
constexpr mpfr_exp_t kExtendedMaxExponent = 16384;
constexpr int kDoubleLeastExponent = -1074;  // of the least subnormal double
constexpr int kDoubleMinNormalExponent = -1022;

using testing::Real;

// Rounds the result of an operation that produced ternary to the extended subnormal grid
// where it is that small (it already has 64 bits).
void subnormalize(Real& value, int ternary) {
    mpfr_subnormalize(value, ternary, MPFR_RNDN);
}

// One extended multiplication: the exact product rounded once to the extended format.
void extendedMultiply(Real& product, const Real& a, const Real& b) {
    subnormalize(product, mpfr_mul(product, a, b, MPFR_RNDN));
}

// The extended value nearest to 10^n.
void extendedPowerOfTen(Real& power, long n) {
    Real ten;
    mpfr_set_ui(ten, 10, MPFR_RNDN);
    subnormalize(power, mpfr_pow_si(power, ten, n, MPFR_RNDN));
}

// Rounds an extended value (positive) to double, to nearest, subnormals included.
double extendedToDouble(const Real& value) {
    Real smallestNormal;
    mpfr_set_ui_2exp(smallestNormal, 1, kDoubleMinNormalExponent, MPFR_RNDN);
    if (mpfr_cmp(value, smallestNormal) >= 0) {
        Real rounded(53);
        mpfr_set(rounded, value, MPFR_RNDN);
        return mpfr_get_d(rounded, MPFR_RNDN);
    }
    // A multiple of 2^-1074: the nearest such multiple, ties to even.
    Real units;
    mpfr_mul_2si(units, value, -kDoubleLeastExponent, MPFR_RNDN);
    mpfr_rint(units, units, MPFR_RNDN);
    return std::ldexp(static_cast<double>(mpfr_get_ui(units, MPFR_RNDN)), kDoubleLeastExponent);
}

class Differential : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        savedMin_ = mpfr_get_emin();
        savedMax_ = mpfr_get_emax();
        mpfr_set_emin(kExtendedMinExponent);
        mpfr_set_emax(kExtendedMaxExponent);
    }
    static void TearDownTestSuite() {
        mpfr_set_emin(savedMin_);
        mpfr_set_emax(savedMax_);
    }

private:
    static inline mpfr_exp_t savedMin_ = 0;
    static inline mpfr_exp_t savedMax_ = 0;
};

// ---------------------------------------------------------------------------------------
// Table of powers of ten

TEST_F(Differential, PowerTablesHoldTheNearestExtendedValues) {
    for (int j = 0; j < 3; ++j) {
        for (int k = 1; k <= 7; ++k) {
            const long n = k * (1L << (3 * j));
            for (const long signedN : {n, -n}) {
                Real expected;
                extendedPowerOfTen(expected, signedN);
                const ExtendedParts entry = signedN > 0 ? kPowersOfTen[j][k - 1] : kNegativePowersOfTen[j][k - 1];
                Real stored;
                mpfr_set_uj_2exp(stored, entry.significand, entry.exponent, MPFR_RNDN);
                EXPECT_EQ(mpfr_cmp(expected, stored), 0) << "10^" << signedN;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// parseReal

// A real field's text reduced as the scan does: the first 18 significant digits as an
// integer, the decimal exponent applied to it, and the sign.
struct ScannedText {
    bool negative = false;
    bool hasNonzeroDigit = false;
    std::uint64_t significand = 0;
    long exponent10 = 0;
};

// Texts made by randomText are well formed: sign, digits with at most one point, exponent.
ScannedText scanText(const std::string& text, int decimals) {
    ScannedText scanned;
    std::size_t pos = 0;
    if (text[pos] == '+' || text[pos] == '-') scanned.negative = text[pos++] == '-';
    long q = 0;
    int kept = 0;
    bool sawPoint = false;
    for (; pos < text.size() && (std::isdigit(static_cast<unsigned char>(text[pos])) || text[pos] == '.'); ++pos) {
        const char c = text[pos];
        if (c == '.') {
            sawPoint = true;
        } else if (!scanned.hasNonzeroDigit && c == '0') {
            if (sawPoint) --q;
        } else {
            scanned.hasNonzeroDigit = true;
            if (kept < 18) {
                scanned.significand = scanned.significand * 10 + static_cast<std::uint64_t>(c - '0');
                ++kept;
            }
            if (!sawPoint) ++q;
        }
    }
    for (; kept < 18; ++kept) scanned.significand *= 10;
    long exponent = 0;
    if (pos < text.size()) {
        bool negativeExponent = text[pos] == '-';
        const bool letter = text[pos] != '+' && text[pos] != '-';
        ++pos;
        if (letter && (text[pos] == '+' || text[pos] == '-')) negativeExponent = text[pos++] == '-';
        for (; pos < text.size(); ++pos) exponent = exponent > 1638 ? 16383 : exponent * 10 + (text[pos] - '0');
        if (negativeExponent) exponent = -exponent;
    }
    long e = exponent + q - 18 - (sawPoint ? 0 : decimals);
    scanned.exponent10 = std::clamp(e, -346L, 314L);
    return scanned;
}

// parseReal's scaling redone in MPFR: the value, or the overflow error.
RealResult emulatedParseReal(const std::string& text, int decimals) {
    const ScannedText scanned = scanText(text, decimals);
    if (!scanned.hasNonzeroDigit) return {0.0, NumberError::None};
    Real magnitude;
    mpfr_set_ui(magnitude, scanned.significand, MPFR_RNDN);  // exact: below 10^18
    const long absolute = scanned.exponent10 < 0 ? -scanned.exponent10 : scanned.exponent10;
    for (int j = 0; j < 3; ++j) {
        const long digit = (absolute >> (3 * j)) & 7;
        if (digit == 0) continue;
        Real factor;
        Real product;
        extendedPowerOfTen(factor, (scanned.exponent10 < 0 ? -digit : digit) << (3 * j));
        extendedMultiply(product, magnitude, factor);
        mpfr_set(magnitude, product, MPFR_RNDN);
    }
    // The largest double plus half a unit in its last place, 2^1024 - 2^970, rounds to infinity.
    Real firstOverflowing;
    mpfr_set_ui_2exp(firstOverflowing, 1, 1024, MPFR_RNDN);
    Real halfUnit;
    mpfr_set_ui_2exp(halfUnit, 1, 970, MPFR_RNDN);
    mpfr_sub(firstOverflowing, firstOverflowing, halfUnit, MPFR_RNDN);
    if (mpfr_cmp(magnitude, firstOverflowing) >= 0) return {0.0, NumberError::RealOverflow};
    const double value = extendedToDouble(magnitude);
    return {scanned.negative ? -value : value, NumberError::None};
}

class Random {
public:
    explicit Random(std::uint64_t seed) : engine_(seed) {}
    std::uint64_t bits() { return engine_(); }
    int below(int n) { return static_cast<int>(engine_() % static_cast<std::uint64_t>(n)); }
    char digit() { return static_cast<char>('0' + below(10)); }

private:
    std::mt19937_64 engine_;
};

std::string randomText(Random& random) {
    std::string text;
    const int sign = random.below(3);
    if (sign == 1) text += '+';
    if (sign == 2) text += '-';
    std::string digits(static_cast<std::size_t>(random.below(4) == 0 ? random.below(30) : random.below(3)), '0');
    const int significant = 1 + random.below(random.below(2) == 0 ? 25 : 8);
    for (int i = 0; i < significant; ++i) digits += random.digit();
    if (random.below(3) != 0)
        digits.insert(static_cast<std::size_t>(random.below(static_cast<int>(digits.size()) + 1)), 1, '.');
    text += digits;
    switch (random.below(4)) {
        case 0:
            break;
        case 1:  // a bare sign
            text += random.below(2) == 0 ? '+' : '-';
            text += std::to_string(random.below(40));
            break;
        default: {
            text += "EeDd"[random.below(4)];
            const int exponentSign = random.below(3);
            if (exponentSign == 1) text += '+';
            if (exponentSign == 2) text += '-';
            const int range = random.below(8) == 0 ? 2000 : 360;
            text += std::to_string(random.below(range));
        }
    }
    return text;
}

// A decimal text of the point half-way between a double and its successor, with enough
// digits that only the double rounding through extended decides the result.
std::string halfwayText(Random& random) {
    double value;
    do {
        value = bitCast<double>(random.bits() & 0x7FFFFFFFFFFFFFFFu);
    } while (!std::isfinite(value) || value == std::numeric_limits<double>::max());
    Real low(256);
    Real high(256);
    mpfr_set_d(low, value, MPFR_RNDN);
    mpfr_set_d(high, std::nextafter(value, INFINITY), MPFR_RNDN);
    mpfr_add(low, low, high, MPFR_RNDN);
    mpfr_div_2ui(low, low, 1, MPFR_RNDN);
    char text[64];
    mpfr_snprintf(text, sizeof text, "%.*Re", 17 + random.below(6), static_cast<mpfr_srcptr>(low));
    return text;
}

TEST_F(Differential, ParseRealMatchesTheExtendedScaling) {
    std::vector<std::pair<std::string, int>> cases = {
        {"1.7976931348623157E308", 0},
        {"1.7976931348623158E308", 0},
        {"1.7976931348623159E308", 0},
        {"179769313486231580793728971405301", 6},
        {"2.4703282292062327E-324", 0},
        {"2.4703282292062328E-324", 0},
        {"4.9406564584124654E-324", 0},
        {"2.2250738585072011E-308", 0},
        {"2.2250738585072014E-308", 0},
        {"9007199254740993", 0},
        {"9007199254740993", 20},
        {"1E-346", 0},
        {"1E314", 0},
        {"12.5", 6},
        {"125", 6},
        {"125E-2", 6},
        {"1.5-3", 3},
    };
    Random random(0x5eed0001);
    for (int i = 0; i < 30000; ++i) cases.emplace_back(randomText(random), random.below(21));
    for (int i = 0; i < 10000; ++i) cases.emplace_back(halfwayText(random), random.below(21));

    int mismatches = 0;
    for (const auto& [text, decimals] : cases) {
        const RealResult got = parseReal(text, decimals);
        const RealResult expected = emulatedParseReal(text, decimals);
        if (got.error != expected.error || bitsOf(got.value) != bitsOf(expected.value)) {
            if (++mismatches <= 10) {
                ADD_FAILURE() << "\"" << text << "\" d=" << decimals << ": got " << got.value << " (error "
                              << static_cast<int>(got.error) << "), expected " << expected.value << " (error "
                              << static_cast<int>(expected.error) << ")";
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << "of " << cases.size();
}

// ---------------------------------------------------------------------------------------
// decimalDigits

struct ExpectedDigits {
    bool negative;
    int exponent10;
    std::string digits;
};

long floorDiv(long a, long b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// decimalDigits redone in MPFR, for a finite nonzero double.
ExpectedDigits emulatedDecimalDigits(double value) {
    Real t;
    mpfr_set_d(t, std::fabs(value), MPFR_RNDN);  // exact
    // The biased extended exponent and the top 8 significand bits of the magnitude.
    const long biased = (mpfr_get_exp(t) - 1) + 16383;
    Real scaled;
    mpfr_mul_2si(scaled, t, 8 - mpfr_get_exp(t), MPFR_RNDN);
    const long topByte = static_cast<long>(mpfr_get_ui(scaled, MPFR_RNDZ));
    long r = floorDiv(19728 * biased + 77 * (biased / 256) + 154 * topByte - 323162868, 65536);

    const long absolute = r < 0 ? -r : r;
    for (int j = 0; j < 3; ++j) {
        const long digit = (absolute >> (3 * j)) & 7;
        if (digit == 0) continue;
        Real factor;
        Real product;
        extendedPowerOfTen(factor, (r > 0 ? -digit : digit) << (3 * j));
        extendedMultiply(product, t, factor);
        mpfr_set(t, product, MPFR_RNDN);
    }
    Real threshold;  // 1 - 922 * 2^-64, exact in 64 bits
    mpfr_set_ui_2exp(threshold, 922, -64, MPFR_RNDN);
    mpfr_ui_sub(threshold, 1, threshold, MPFR_RNDN);
    if (mpfr_cmp(t, threshold) >= 0) {
        ++r;
        Real tenth;
        Real product;
        extendedPowerOfTen(tenth, -1);
        extendedMultiply(product, t, tenth);
        mpfr_set(t, product, MPFR_RNDN);
    }
    Real sum(256);
    mpfr_set_ui_2exp(sum, 922, -64, MPFR_RNDN);
    mpfr_add(sum, sum, t, MPFR_RNDN);  // exact in 256 bits
    mpfr_mul_ui(sum, sum, 10000000000000000u, MPFR_RNDN);
    char text[32];
    std::snprintf(text, sizeof text, "%016lu", mpfr_get_ui(sum, MPFR_RNDD));
    std::string digits(text);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    return {std::signbit(value), static_cast<int>(r), digits};
}

std::vector<double> decimalDigitsSamples() {
    std::vector<double> samples;
    Random random(0x5eed0002);
    auto addWithNeighbours = [&](double value) {
        for (int step = -2; step <= 2; ++step) {
            double neighbour = value;
            for (int i = 0; i < std::abs(step); ++i) neighbour = std::nextafter(neighbour, step < 0 ? 0.0 : INFINITY);
            if (std::isfinite(neighbour) && neighbour != 0) samples.push_back(random.below(2) ? neighbour : -neighbour);
        }
    };
    for (int i = 0; i < 20000; ++i) {  // every exponent, subnormals included
        const double value = bitCast<double>(random.bits());
        if (std::isfinite(value) && value != 0) samples.push_back(value);
    }
    for (int i = 0; i < 2000; ++i) {  // near the half-way point of the 16th digit
        char text[48];
        std::snprintf(text, sizeof text, "%c.%015llu5e%d", random.digit() == '0' ? '1' : random.digit(),
                      static_cast<unsigned long long>(random.bits() % 1000000000000000u), random.below(600) - 300);
        addWithNeighbours(std::strtod(text, nullptr));
    }
    for (int e = -323; e <= 308; ++e) {  // powers of ten and just below them, where the correction acts
        char text[48];
        std::snprintf(text, sizeof text, "1e%d", e);
        addWithNeighbours(std::strtod(text, nullptr));
        std::snprintf(text, sizeof text, "9.9999999999999995e%d", e - 1);
        addWithNeighbours(std::strtod(text, nullptr));
    }
    addWithNeighbours(std::numeric_limits<double>::max());
    addWithNeighbours(std::numeric_limits<double>::denorm_min());
    addWithNeighbours(std::numeric_limits<double>::min());
    return samples;
}

TEST_F(Differential, DecimalDigitsMatchTheExtendedSteps) {
    const std::vector<double> samples = decimalDigitsSamples();
    int mismatches = 0;
    for (const double value : samples) {
        const DecimalDigits got = decimalDigits(value);
        const ExpectedDigits expected = emulatedDecimalDigits(value);
        const std::string gotDigits(got.digits, static_cast<std::size_t>(got.digitCount));
        if (got.negative != expected.negative || got.exponent10 != expected.exponent10 ||
            gotDigits != expected.digits) {
            if (++mismatches <= 10) {
                char shown[40];
                std::snprintf(shown, sizeof shown, "%a", value);
                ADD_FAILURE() << shown << ": got " << gotDigits << " e" << got.exponent10 << ", expected "
                              << expected.digits << " e" << expected.exponent10;
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << "of " << samples.size();
}

// ---------------------------------------------------------------------------------------
// power and log10 against the correctly rounded result

// A position on the line of extended values: consecutive values differ by one.
__int128 orderedKey(long double value) {
    std::uint64_t significand;
    std::uint16_t signAndExponent;
    std::memcpy(&significand, &value, sizeof significand);
    std::memcpy(&signAndExponent, reinterpret_cast<const char*>(&value) + 8, sizeof signAndExponent);
    const __int128 key = (static_cast<__int128>(signAndExponent & 0x7FFF) << 63) | (significand & 0x7FFFFFFFFFFFFFFFu);
    return (signAndExponent & 0x8000) != 0 ? -key : key;
}

long double toLongDouble(const Real& value) {
    const long double converted = mpfr_get_ld(value, MPFR_RNDN);
    EXPECT_EQ(mpfr_cmp_ld(value, converted), 0) << "not an extended value";
    return converted;
}

// How far results stray from the correctly rounded ones.
struct UlpStatistics {
    const char* label;
    const char* reference = "the correctly rounded result";
    long samples = 0;
    long differing = 0;
    long long maxUlps = 0;
    long double worstArgument = 0;

    void add(long double argument, long double got, long double correct) {
        ++samples;
        const __int128 distance = orderedKey(got) - orderedKey(correct);
        const long long ulps = static_cast<long long>(distance < 0 ? -distance : distance);
        if (ulps == 0) return;
        ++differing;
        if (ulps > maxUlps) {
            maxUlps = ulps;
            worstArgument = argument;
        }
    }
    std::string line() const {
        char text[256];
        std::snprintf(text, sizeof text,
                      "%s: %ld samples, %ld (%.2f%%) differ from %s, by at most %lld ulp (at %.21Lg)", label, samples,
                      differing,
                      samples != 0 ? 100.0 * static_cast<double>(differing) / static_cast<double>(samples) : 0.0,
                      reference, maxUlps, worstArgument);
        return text;
    }
};

void report(const UlpStatistics& statistics, const char* key) {
    std::printf("%s\n", statistics.line().c_str());
    ::testing::Test::RecordProperty(key, statistics.line());
}

// The host's x87 long double and the program's extended value, of either back end, as
// the same 80 bits.
Extended extendedOf(long double value) {
    extended::Bits bits;
    std::memcpy(&bits.significand, &value, sizeof bits.significand);
    std::memcpy(&bits.signExponent, reinterpret_cast<const char*>(&value) + 8, sizeof bits.signExponent);
    return extended::fromBits(bits);
}
long double longDoubleOf(Extended value) {
    const extended::Bits bits = extended::toBits(value);
    long double result = 0;
    std::memcpy(&result, &bits.significand, sizeof bits.significand);
    std::memcpy(reinterpret_cast<char*>(&result) + 8, &bits.signExponent, sizeof bits.signExponent);
    return result;
}

// An extended value in [low, high) with a full random significand.
long double randomExtended(Random& random, long double low, long double high) {
    const long double unit = static_cast<long double>(random.bits()) * 0x1p-64L;
    return low + (high - low) * unit;
}

// power's own steps in MPFR: z = y log2 10 rounded to 64 bits, n its nearest integer,
// f = z - n, g = 2^|f| rounded (its reciprocal, rounded, for f < 0), then g 2^n.
long double emulatedPower(const Real& exponent, const Real& log2Of10, double& magnitudeZ) {
    Real z;
    mpfr_mul(z, exponent, log2Of10, MPFR_RNDN);
    magnitudeZ = std::fabs(mpfr_get_d(z, MPFR_RNDN));
    Real n;
    mpfr_rint(n, z, MPFR_RNDN);  // ties to even
    Real f;
    mpfr_sub(f, z, n, MPFR_RNDN);  // exact
    Real g;
    mpfr_abs(g, f, MPFR_RNDN);
    mpfr_exp2(g, g, MPFR_RNDN);
    if (mpfr_sgn(static_cast<mpfr_srcptr>(f)) < 0) mpfr_ui_div(g, 1, g, MPFR_RNDN);
    Real result;
    subnormalize(result, mpfr_mul_2si(result, g, mpfr_get_si(n, MPFR_RNDN), MPFR_RNDN));
    return toLongDouble(result);
}

TEST_F(Differential, PowerOfTenAgainstTheCorrectlyRoundedResult) {
    // The exponent classes by the size of z = y log2 10. Its rounding to 64 bits is
    // carried into the result: half a unit of z is up to |z| ln 2 units of the result,
    // and fyl2x, the instruction that forms z, is itself a unit off now and then.
    // Below |z| = 1 the roundings of z, of 2^|f| (formed as 2^|f| - 1, then + 1) and of
    // its reciprocal add up to 2 units at most.
    struct ExponentClass {
        const char* label;
        long double low, high;
        long long ulpLimit;  // 0: only the bound in |z|
    };
    const ExponentClass classes[] = {
        {"power(10, y), |y| < 0.3 (|z| < 1)", -0.3L, 0.3L, 2},
        {"power(10, y), |y| < 10, as in the station terms", -10.0L, 10.0L, 0},
        {"power(10, y), |y| < 300", -300.0L, 300.0L, 0},
        {"power(10, y), y in [-4950, 4932], subnormal results included", -4950.0L, 4932.0L, 0},
    };
    Random random(0x5eed0003);
    Real log2Of10(256);
    mpfr_set_ui(log2Of10, 10, MPFR_RNDN);
    mpfr_log2(log2Of10, log2Of10, MPFR_RNDN);
    int index = 0;
    for (const ExponentClass& c : classes) {
        UlpStatistics againstCorrect{c.label};
        UlpStatistics againstSteps{"  the same", "its own steps redone in MPFR"};
        long beyondBound = 0;
        for (int i = 0; i < 6000; ++i) {
            long double y = randomExtended(random, c.low, c.high);
            if (i % 3 == 0) {
                // As the station terms form it: a double exponent times a double constant.
                y = static_cast<long double>(static_cast<double>(y)) * static_cast<long double>(1.4285714626312256);
                if (y < c.low || y >= c.high) continue;
            }
            const long double got = longDoubleOf(power(10.0, extendedOf(y)));
            Real exponent;
            mpfr_set_ld(exponent, y, MPFR_RNDN);
            Real correct;
            subnormalize(correct, mpfr_ui_pow(correct, 10, exponent, MPFR_RNDN));
            const long double expected = toLongDouble(correct);
            againstCorrect.add(y, got, expected);
            double magnitudeZ = 0;
            againstSteps.add(y, got, emulatedPower(exponent, log2Of10, magnitudeZ));
            const __int128 distance = orderedKey(got) - orderedKey(expected);
            if (static_cast<double>(distance < 0 ? -distance : distance) > 2.0 + 2.1 * magnitudeZ) ++beyondBound;
        }
        report(againstCorrect, ("power" + std::to_string(index)).c_str());
        report(againstSteps, ("powerSteps" + std::to_string(index++)).c_str());
        // 1.5 units of z, a unit of the result's significand being 2^-63 of it at most.
        EXPECT_EQ(beyondBound, 0) << c.label << ": more than 2 + 2.1 |z| ulp from the correctly rounded result";
        if (c.ulpLimit != 0) {
            EXPECT_LE(againstCorrect.maxUlps, c.ulpLimit) << c.label;
        }
    }
}

TEST_F(Differential, Log10AgainstTheCorrectlyRoundedResult) {
    Random random(0x5eed0004);
    std::vector<long double> arguments;
    for (int i = 0; i < 12000; ++i) {  // positive doubles of every exponent, subnormals included
        const double value = bitCast<double>(random.bits() & 0x7FFFFFFFFFFFFFFFu);
        if (std::isfinite(value) && value != 0) arguments.push_back(value);
    }
    for (int i = 0; i < 6000; ++i) arguments.push_back(randomExtended(random, 0.5L, 2.0L));  // near 1
    for (int i = 0; i < 3000; ++i)
        arguments.push_back(1.0L + static_cast<long double>(random.below(2000) - 1000) * 0x1p-52L);
    for (int i = 0; i < 3000; ++i)
        arguments.push_back(static_cast<double>(1 + random.below(100000)) / 100.0);  // deck values
    for (int k = 0; k <= 22; ++k) arguments.push_back(std::pow(10.0L, static_cast<long double>(k)));

    // log10 2 rounded to 64 bits (as fldlg2 loads it) times the exact log2 x, rounded once.
    Real log10Of2;
    mpfr_set_ui(log10Of2, 2, MPFR_RNDN);
    mpfr_log10(log10Of2, log10Of2, MPFR_RNDN);

    UlpStatistics all{"log10(x)"};
    UlpStatistics againstSteps{"  the same", "log10 2 rounded to 64 bits times log2 x, rounded once"};
    UlpStatistics powersOfTen{"log10(10^k), k = 0 to 22"};
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const long double x = arguments[i];
        const long double got = longDoubleOf(aki::log10(extendedOf(x)));
        Real argument;
        mpfr_set_ld(argument, x, MPFR_RNDN);
        Real correct;
        subnormalize(correct, mpfr_log10(correct, argument, MPFR_RNDN));
        const long double expected = toLongDouble(correct);
        all.add(x, got, expected);
        if (i + 23 >= arguments.size()) powersOfTen.add(x, got, expected);
        Real log2X(256);
        mpfr_log2(log2X, argument, MPFR_RNDN);
        Real steps;
        mpfr_mul(steps, log2X, log10Of2, MPFR_RNDN);
        againstSteps.add(x, got, toLongDouble(steps));
    }
    report(all, "log10");
    report(againstSteps, "log10Steps");
    report(powersOfTen, "log10PowersOfTen");
    EXPECT_LE(all.maxUlps, 1);
}

}  // namespace
}  // namespace aki

// The project's double conversions against the standard library's (libstdc++ here):
// the same bytes, stopping points and errors, on worked examples and on millions of
// values drawn with fixed seeds to reach every exponent, the bounds of the interval
// that reads back, ties, subnormals and the edges of the range.
#include "port/charconv.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>

#include "tests/support/bits.h"

namespace aki {
namespace {

using testing::bitsOf;
using testing::fromBits;

constexpr int kBuffer = 1600;

std::string ours(double value) {
    char buffer[kBuffer];
    const auto [end, ec] = toChars(buffer, buffer + kBuffer, value);
    return ec == std::errc() ? std::string(buffer, end) : "error";
}
std::string theirs(double value) {
    char buffer[kBuffer];
    const auto [end, ec] = std::to_chars(buffer, buffer + kBuffer, value);
    return ec == std::errc() ? std::string(buffer, end) : "error";
}
std::string oursFixed(double value, int precision) {
    char buffer[kBuffer];
    const auto [end, ec] = toCharsFixed(buffer, buffer + kBuffer, value, precision);
    return ec == std::errc() ? std::string(buffer, end) : "error";
}
std::string theirsFixed(double value, int precision) {
    char buffer[kBuffer];
    const auto [end, ec] = std::to_chars(buffer, buffer + kBuffer, value, std::chars_format::fixed, precision);
    return ec == std::errc() ? std::string(buffer, end) : "error";
}

// Both readings of text: where they stopped, the error, and the value's bits (the
// value starts as a marker, so one left unchanged shows).
struct Reading {
    std::ptrdiff_t used;
    std::errc ec;
    std::uint64_t bits;
    friend bool operator==(const Reading&, const Reading&) = default;
};
constexpr double kUnchanged = -7.25;

Reading oursRead(std::string_view text) {
    double value = kUnchanged;
    const auto [end, ec] = fromChars(text.data(), text.data() + text.size(), value);
    return {end - text.data(), ec, bitsOf(value)};
}
Reading theirsRead(std::string_view text) {
    double value = kUnchanged;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return {end - text.data(), ec, bitsOf(value)};
}

std::ostream& operator<<(std::ostream& out, const Reading& r) {
    return out << "{used " << r.used << ", ec " << static_cast<int>(r.ec) << ", bits " << std::hex << r.bits << std::dec
               << "}";
}

// A double of any finite bit pattern: every exponent equally likely.
double anyFinite(std::mt19937_64& random) {
    for (;;) {
        const double value = fromBits(random());
        if (std::isfinite(value)) return value;
    }
}

TEST(Charconv, WorkedExamples) {
    const double kInf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        std::string_view expected;
    } shortest[] = {
        {0.1, "0.1"},
        {1e22, "1e+22"},
        {123456.0, "123456"},
        {1e-05, "1e-05"},
        {0.001, "0.001"},
        {-0.0, "-0"},
        {kInf, "inf"},
        {-kInf, "-inf"},
        {fromBits(0xFFF8000000000000), "-nan"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        // Fixed wins and its digits past the shortest are the exact value's.
        {123456789012345680000.0, "123456789012345683968"},
    };
    for (const auto& c : shortest) EXPECT_EQ(ours(c.value), c.expected) << c.expected;

    const struct {
        double value;
        int precision;
        std::string_view expected;
    } fixed[] = {
        {2.5, 0, "2"},
        {3.5, 0, "4"},
        {0.125, 2, "0.12"},
        {-1e-9, 3, "-0.000"},
        {1e21, 1, "1000000000000000000000.0"},
        {1.5, -1, "1.500000"},
        {kInf, 2, "inf"},
        {0.1, 20, "0.10000000000000000555"},
    };
    for (const auto& c : fixed) EXPECT_EQ(oursFixed(c.value, c.precision), c.expected) << c.expected;

    EXPECT_EQ(oursRead("2.5e3x"), (Reading{5, std::errc(), bitsOf(2500.0)}));
    EXPECT_EQ(oursRead("1e"), (Reading{1, std::errc(), bitsOf(1.0)}));
    EXPECT_EQ(oursRead("1e400"), (Reading{5, std::errc::result_out_of_range, bitsOf(kUnchanged)}));
    EXPECT_EQ(oursRead("+1"), (Reading{0, std::errc::invalid_argument, bitsOf(kUnchanged)}));
}

TEST(Charconv, ShortestDecimalOfBitPatterns) {
    const struct {
        std::uint64_t bits;
        ShortestDecimal expected;
    } cases[] = {
        {0x0000000000000000, {false, 0, 0}},
        {0x8000000000000000, {true, 0, 0}},
        {0x4004000000000000, {false, 25, -1}},                   // 2.5
        {0xC004000000000000, {true, 25, -1}},                    // -2.5
        {0x4079000000000000, {false, 4, 2}},                     // 400
        {0x3FB999999999999A, {false, 1, -1}},                    // 0.1
        {0x3E7AD7F29ABCAF48, {false, 1, -7}},                    // 1e-7
        {0x4480F0CF064DD592, {false, 1, 22}},                    // 1e22
        {0x44B52D02C7E14AF6, {false, 1, 23}},                    // 1e23, not exactly a power of ten
        {0x7FE1CCF385EBC8A0, {false, 1, 308}},                   // 1e308
        {0x4340000000000000, {false, 9007199254740992, 0}},      // 2^53
        {0x3FD3333333333334, {false, 30000000000000004, -17}},   // 0.1 + 0.2: 17 digits
        {0x441AC53A7E04BCDA, {false, 12345678901234568, 4}},     // 17 digits, then zeros
        {0x7FEFFFFFFFFFFFFF, {false, 17976931348623157, 292}},   // the largest double
        {0x0010000000000000, {false, 22250738585072014, -324}},  // the least normal
        {0x000FFFFFFFFFFFFF, {false, 2225073858507201, -323}},   // the largest subnormal
        {0x00005C0AB9347ED7, {false, 5, -310}},                  // a subnormal
        {0x0000000000000002, {false, 1, -323}},
        {0x0000000000000001, {false, 5, -324}},  // the least subnormal
    };
    for (const auto& c : cases) {
        const ShortestDecimal got = shortestDecimal(fromBits(c.bits));
        EXPECT_EQ(got.negative, c.expected.negative) << std::hex << c.bits;
        EXPECT_EQ(got.digits, c.expected.digits) << std::hex << c.bits;
        EXPECT_EQ(got.exponent, c.expected.exponent) << std::hex << c.bits;
    }
}

// The shortest digits come from 128-bit integers from 2^-32 to below 2^151 and from
// big integers outside: the same text on both sides of each edge and for the values
// of decks and reports (the standard library's text, written out).
TEST(Charconv, ShortestAcrossTheIntegerWidths) {
    const struct {
        std::uint64_t bits;
        std::string_view expected;
    } cases[] = {
        {0x3DF0000000000000, "2.3283064365386963e-10"},  // 2^-32, the least with 128-bit factors
        {0x3DEFFFFFFFFFFFFF, "2.328306436538696e-10"},   // just below: big integers
        {0x3DF0000000000001, "2.328306436538697e-10"},   // just above
        {0x495FFFFFFFFFFFFF, "2.8544953854119194e+45"},  // the last double below 2^151
        {0x4960000000000000, "2.85449538541192e+45"},    // 2^151: big integers
        {0x3DDB7CDFD9D7BDBB, "1e-10"},                   // below 2^-32
        {0x3DF49DA7E361CE4C, "3e-10"},                   // above it
        {0x3FD3333333333334, "0.30000000000000004"},     // 17 digits
        {0x3F3A36E2EB1C432D, "4e-04"},                   // 400 read by F10.6
        {0x3EE4F8B588E368F1, "1e-05"},                   // 10 read by F10.6
        {0x405EDD374BC6A7F0, "123.4565"},                // just below a tie of the 7th digit
        {0x4005666666666666, "2.675"},                   // just below 2.675
        {0x4340000000000000, "9007199254740992"},        // 2^53
        {0x433FFFFFFFFFFFFF, "9007199254740991"},        // below 2^53
        {0x4090000000000000, "1024"},                    // a power of two: the gap below is narrower
        {0x408FFFFFFFFFFFFF, "1023.9999999999999"},      // below it
        {0x430C6BF526340000, "1e+15"},                   // the exponent form is shorter
        {0x4341C37937E08000, "1e+16"},
        {0x437B69B4BA630F35, "123456789012345680"},  // fixed, past the shortest digits
        {0x44B52D02C7E14AF6, "1e+23"},               // not exactly 10^23
        {0x49366BB7F0435C9E, "5e+44"},               // near the top of the 128-bit range
        {0x41E0000000000001, "2147483648.0000005"},  // an odd significand
        {0x4058FFF7CED91687, "99.9995"},
        {0xC028800000000000, "-12.25"},
    };
    for (const auto& c : cases) EXPECT_EQ(ours(fromBits(c.bits)), c.expected) << std::hex << c.bits;
}

TEST(Charconv, TooSmallBuffers) {
    for (const double value : {1234.0, -0.5, 1e300, -std::numeric_limits<double>::infinity()}) {
        for (int size = 0; size < 8; ++size) {
            char buffer[8];
            const auto shortest = toChars(buffer, buffer + size, value);
            const auto reference = std::to_chars(buffer, buffer + size, value);
            EXPECT_EQ(shortest.ec, reference.ec) << value << " in " << size;
            EXPECT_EQ(shortest.ptr, reference.ptr) << value << " in " << size;
            const auto fixed = toCharsFixed(buffer, buffer + size, value, 2);
            const auto fixedReference = std::to_chars(buffer, buffer + size, value, std::chars_format::fixed, 2);
            EXPECT_EQ(fixed.ec, fixedReference.ec) << value << " in " << size;
            EXPECT_EQ(fixed.ptr, fixedReference.ptr) << value << " in " << size;
        }
    }
}

TEST(Charconv, ShortestAgreesWithTheStandardLibrary) {
    std::mt19937_64 random(20240611);
    int differences = 0;
    const auto check = [&](double value) {
        const std::string expected = theirs(value);
        if (ours(value) != expected && ++differences <= 10) {
            ADD_FAILURE() << std::hexfloat << value << ": " << ours(value) << " instead of " << expected;
        }
    };
    for (int k = 0; k < 1500000; ++k) check(anyFinite(random));
    // Every power of two (the narrow gap below), its neighbours, and every subnormal scale.
    for (int e = -1074; e <= 1023; ++e) {
        const double power = std::ldexp(1.0, e);
        for (const double value : {power, std::nextafter(power, 0.0), std::nextafter(power, 2 * power)}) check(value);
    }
    // Short decimals of every magnitude, the usual values of reports and decks.
    std::uniform_int_distribution<int> digits(1, 999999);
    std::uniform_int_distribution<int> exponents(-330, 310);
    for (int k = 0; k < 500000; ++k) {
        const std::string text = std::to_string(digits(random)) + "e" + std::to_string(exponents(random));
        double value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        check(value);
    }
    for (std::uint64_t n = 9007199254740000; n < 9007199254742000; ++n) check(static_cast<double>(n));
    // A bound of the interval exactly on a power of ten: (2m + 1) * 2^(e-1) or
    // (2m - 1) * 2^(e-1) a multiple of 10^j, inside for even m and outside for odd.
    for (int e = 1; e <= 80; ++e) {
        std::uint64_t power = 1;
        for (int j = 1; j <= 22 && j < e; ++j) {
            power *= 5;
            for (const std::uint64_t offset : {(power - 1) / 2, (power + 1) / 2}) {
                std::uint64_t m =
                    (std::uint64_t{1} << 52) + (offset + power - (std::uint64_t{1} << 52) % power) % power;
                for (int t = 0; t < 4; ++t, m += power) check(std::ldexp(static_cast<double>(m), e));
            }
        }
    }
    EXPECT_EQ(differences, 0);
}

TEST(Charconv, FixedAgreesWithTheStandardLibrary) {
    std::mt19937_64 random(7);
    int differences = 0;
    const auto check = [&](double value, int precision) {
        const std::string expected = theirsFixed(value, precision);
        if (oursFixed(value, precision) != expected && ++differences <= 10) {
            ADD_FAILURE() << std::hexfloat << value << " with " << precision << ": " << oursFixed(value, precision)
                          << " instead of " << expected;
        }
    };
    std::uniform_int_distribution<int> precisions(0, 24);
    std::uniform_int_distribution<int> scales(-60, 60);
    for (int k = 0; k < 1000000; ++k) {
        // Mostly values a picture or a table shows, some of any size.
        const double value =
            k % 4 == 0 ? anyFinite(random) : std::ldexp(static_cast<double>(random() >> 11), scales(random) - 53);
        check(value, precisions(random));
    }
    // Ties: a few bits after the point, rounded just there.
    for (int k = 0; k < 200000; ++k) {
        const int bits = 1 + static_cast<int>(random() % 12);
        check(std::ldexp(static_cast<double>(random() % 100000), -bits), bits - 1);
    }
    // As many decimals as the exact value has, and more.
    for (int k = 0; k < 3000; ++k) check(anyFinite(random), static_cast<int>(random() % 1200));
    for (const double value : {5e-324, -5e-324, 2.2250738585072014e-308, 1.7976931348623157e308}) {
        for (const int precision : {0, 1, 17, 324, 1073, 1074, 1075, 1100}) check(value, precision);
    }
    EXPECT_EQ(differences, 0);
}

// The exact decimal of the midpoint between a positive double and the next one up,
// from the standard library's exact digits of both: their sum halved, digit by digit.
std::string midpointText(double low) {
    const double high = std::nextafter(low, std::numeric_limits<double>::infinity());
    std::string a = theirsFixed(low, 1076);
    std::string b = theirsFixed(high, 1076);
    const std::size_t width = std::max(a.size(), b.size());
    a.insert(0, width - a.size(), '0');
    b.insert(0, width - b.size(), '0');
    std::string sum(width + 1, '0');
    int carry = 0;
    for (std::size_t k = width; k-- > 0;) {
        if (a[k] == '.') {
            sum[k + 1] = '.';
            continue;
        }
        const int digit = (a[k] - '0') + (b[k] - '0') + carry;
        sum[k + 1] = static_cast<char>('0' + digit % 10);
        carry = digit / 10;
    }
    sum[0] = static_cast<char>('0' + carry);
    std::string half;
    int remainder = 0;
    for (const char c : sum) {
        if (c == '.') {
            half += '.';
            continue;
        }
        const int current = remainder * 10 + (c - '0');
        half += static_cast<char>('0' + current / 2);
        remainder = current % 2;
    }
    return half;  // the last of 1,076 decimals absorbs the halving: the midpoint has at most 1,075
}

TEST(Charconv, ReadingAgreesWithTheStandardLibrary) {
    std::mt19937_64 random(99);
    int differences = 0;
    const auto check = [&](const std::string& text) {
        const Reading expected = theirsRead(text);
        const Reading got = oursRead(text);
        if (got != expected && ++differences <= 10) ADD_FAILURE() << text << ": " << got << " instead of " << expected;
    };
    for (int k = 0; k < 1000000; ++k) {
        const double value = anyFinite(random);
        check(theirs(value));
        if (k % 4 == 0) check(theirsFixed(value, static_cast<int>(random() % 30)));
    }
    // Digit strings of every length and magnitude, with the forms the grammar allows.
    const char* const kForms[] = {"", ".", "e", "E+", "e-", "x", "e+x", "(", "5"};
    for (int k = 0; k < 500000; ++k) {
        std::string text = random() % 5 == 0 ? "-" : "";
        const int length = 1 + static_cast<int>(random() % 40);
        for (int d = 0; d < length; ++d) {
            if (d == static_cast<int>(random() % 50)) text += '.';
            text += static_cast<char>('0' + random() % 10);
        }
        if (random() % 3 != 0) text += 'e' + std::to_string(static_cast<int>(random() % 700) - 350);
        text += kForms[random() % std::size(kForms)];
        check(text);
    }
    // Exact midpoints, which round to even, and the decimals just beside them.
    for (int k = 0; k < 3000; ++k) {
        const double low = std::fabs(anyFinite(random));
        if (low == std::numeric_limits<double>::max()) continue;
        std::string text = midpointText(low);
        check(text);
        const std::size_t last = text.find_last_not_of('0');
        check(text.substr(0, last) + static_cast<char>(text[last] - 1) + "9999");
        check(text + "0000001");
    }
    for (const char* text : {"inf",
                             "-INFINITY",
                             "infinit",
                             "nan",
                             "-nan",
                             "nan(123)",
                             "nan(",
                             "NaN(a_1)x",
                             "nan()",
                             "-",
                             ".",
                             "e5",
                             " 1",
                             "0x10",
                             "-.5e1",
                             "1.7976931348623158e308",
                             "1.7976931348623159e308",
                             "2.4703282292062328e-324",
                             "2.4703282292062327e-324",
                             "0e999999999999",
                             "1e-99999999999",
                             "-0",
                             "00000.000"}) {
        check(text);
    }
    EXPECT_EQ(differences, 0);
}

}  // namespace
}  // namespace aki

#include "decimal/write_number.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "port/bit_cast.h"

namespace aki {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// The not-a-number of an invalid operation, and others that are not it.
const double kDefaultNaN = bitCast<double>(std::uint64_t{0xFFF8000000000000});
const double kPositiveQuietNaN = bitCast<double>(std::uint64_t{0x7FF8000000000000});
const double kSignalingNaN = bitCast<double>(std::uint64_t{0x7FF0000000000001});
const double kNegativeNaNWithPayload = bitCast<double>(std::uint64_t{0xFFF8000000000001});

// The whole w-column field as the record gets it: blanks, then the text, then the padding.
std::string wholeField(double value, int width, int decimals) {
    FieldText field;
    formatRealField(value, width, decimals, field);
    EXPECT_GE(field.length, 0);
    EXPECT_LE(field.length, MaxFieldText);
    EXPECT_GE(field.paddingCount, 0);
    if (field.size() > width) return "field longer than its width";
    return std::string(static_cast<std::size_t>(width - field.size()), ' ') +
           std::string(field.text, static_cast<std::size_t>(field.length)) +
           std::string(static_cast<std::size_t>(field.paddingCount), field.padding);
}

struct FieldCase {
    double value;
    int width;
    int decimals;
    std::string_view expected;
};

template <std::size_t N>
void expectFields(const FieldCase (&cases)[N]) {
    for (const FieldCase& c : cases) {
        EXPECT_EQ(wholeField(c.value, c.width, c.decimals), c.expected)
            << "value " << std::hexfloat << c.value << " in F" << c.width << '.' << c.decimals;
    }
}

TEST(FormatRealField, EdgeCases) {
    const FieldCase cases[] = {
        {0.5, 6, 3, "  .500"},
        {-0.5, 6, 3, " -.500"},
        {7.0, 6, 3, " 7.000"},
        {0.0, 9, 1, "       .0"},
        {-0.0, 9, 1, "       .0"},
        {-0.0004, 10, 3, "      .000"},
        {-0.0006, 10, 3, "     -.001"},
        {-12.25, 10, 3, "   -12.250"},
        {0.6, 4, 0, "  1."},
        {0.4, 4, 0, "  0."},
        {0.04, 4, 0, "  0."},
        {9.9996, 6, 3, "10.000"},
        {99.9995, 6, 3, "******"},
        {123.4, 6, 3, "******"},
        {1e20, 11, 7, "***********"},
        {1e300, 11, 7, "***********"},
        {0.0012345678, 11, 7, "   .0012346"},
        {2.675, 5, 2, " 2.68"},
        {123.4565, 12, 3, "     123.457"},
        {123456789012345678.0, 25, 2, "    123456789012345700.00"},
        {kInfinity, 10, 3, "1#INF....."},
        {-kInfinity, 10, 3, "1#INF....."},
        {kInfinity, 6, 3, "1#INF."},
        {-kInfinity, 6, 3, "1#INF."},
        {kPositiveQuietNaN, 10, 5, "1#NAN....."},
        {kDefaultNaN, 8, 3, "1#IND..."},
    };
    expectFields(cases);
}

// Values of the report's parameter line and station rows, and the widest values that fit.
TEST(FormatRealField, ReportColumns) {
    const FieldCase cases[] = {
        {20.0, 10, 3, "    20.000"},
        {0.0025, 10, 5, "    .00250"},
        {2.5, 10, 5, "   2.50000"},
        {25.0, 10, 3, "    25.000"},
        {0.00125, 10, 5, "    .00125"},
        {12.5, 6, 3, "12.500"},
        {0.0670674001, 11, 7, "   .0670674"},
        {0.0459293, 11, 7, "   .0459293"},
        {0.00043219, 11, 7, "   .0004322"},
        {0.0016667578, 11, 7, "   .0016668"},
        {0.0008333789, 11, 7, "   .0008334"},
        {0.0, 9, 1, "       .0"},
        {2500.0, 9, 1, "   2500.0"},
        {0.0, 10, 3, "      .000"},
        {261.766, 10, 3, "   261.766"},
        {10.4172362, 10, 3, "    10.417"},
        {612.5979088328, 12, 3, "     612.598"},
        {120.0, 12, 3, "     120.000"},
        {99.999, 6, 3, "99.999"},
        {99.9994, 6, 3, "99.999"},
        {99.9996, 6, 3, "******"},
        {-9.999, 6, 3, "-9.999"},
        {-9.9996, 6, 3, "******"},
        {-10.0, 6, 3, "******"},
        {999.9999999, 11, 7, "999.9999999"},
        {9999999.9, 9, 1, "9999999.9"},
        {999999.999, 10, 3, "999999.999"},
        {99999999.999, 12, 3, "99999999.999"},
        {100000000.0, 12, 3, "************"},
    };
    expectFields(cases);
}

// Half-up rounding of the 16-digit string, carries, F.0 and the sign of values shown as zero.
TEST(FormatRealField, RoundingAndSign) {
    const FieldCase cases[] = {
        // Fw.0: the lone 0 appears only when nothing else would be shown.
        {0.0, 2, 0, "0."},
        {-0.0, 2, 0, "0."},
        {0.0, 1, 0, "*"},
        {0.5, 3, 0, " 1."},
        {1.5, 3, 0, " 2."},
        {2.5, 3, 0, " 3."},
        {9.5, 3, 0, "10."},
        {99.5, 3, 0, "***"},
        {123.0, 4, 0, "123."},
        {0.49999999999999994, 2, 0, "0."},
        // Negative values that show as zero have no sign; those that round away keep it.
        {-0.4, 4, 0, "  0."},
        {-0.04, 4, 0, "  0."},
        {-0.49999999999999994, 2, 0, "0."},
        {-0.00049, 6, 3, "  .000"},
        {-1e-300, 10, 3, "      .000"},
        {-0.6, 4, 0, " -1."},
        {-0.5, 2, 0, "**"},
        {-0.0005, 6, 3, " -.001"},
        // 1.49999999999999977795... has the digits 15: the field rounds the rounded string.
        {0x1.7ffffffffffffp+0, 3, 0, " 2."},
        {0x1.7ffffffffffffp+0, 19, 16, " 1.5000000000000000"},
        // The double below 1 has the digits 9999999999999999; fewer places carry into a new digit.
        {0.9999999999999999, 20, 15, "   1.000000000000000"},
        {0.9999999999999999, 20, 16, "   .9999999999999999"},
        {0.9999999999999999, 20, 17, "  .99999999999999990"},
        // The nearest double to this literal is 1.
        {0.99999999999999999, 5, 2, " 1.00"},
        // The smallest values of the double range show as zero.
        {0x1p-1074, 10, 3, "      .000"},
        {-0x1p-1074, 10, 3, "      .000"},
        {DBL_MIN, 10, 3, "      .000"},
        {DBL_MAX, 11, 7, "***********"},
    };
    expectFields(cases);
}

TEST(FormatRealField, NotFinite) {
    const FieldCase cases[] = {
        {kInfinity, 5, 1, "1#INF"},
        {kInfinity, 3, 1, "1#I"},
        {-kInfinity, 1, 0, "1"},
        {kSignalingNaN, 7, 2, "1#NAN.."},
        {kNegativeNaNWithPayload, 10, 5, "1#NAN....."},
        {kPositiveQuietNaN, 12, 3, "1#NAN......."},
        {kDefaultNaN, 10, 5, "1#IND....."},
    };
    expectFields(cases);
}

// How a field is handed to the record: asterisks and periods are padding, not text.
TEST(FormatRealField, TextAndPadding) {
    FieldText field;
    formatRealField(99.9995, 6, 3, field);
    EXPECT_EQ(field.length, 0);
    EXPECT_EQ(field.padding, '*');
    EXPECT_EQ(field.paddingCount, 6);

    formatRealField(-kInfinity, 10, 3, field);
    EXPECT_EQ(std::string_view(field.text, field.length), "1#INF");
    EXPECT_EQ(field.padding, '.');
    EXPECT_EQ(field.paddingCount, 5);

    formatRealField(-12.25, 10, 3, field);
    EXPECT_EQ(std::string_view(field.text, field.length), "-12.250");
    EXPECT_EQ(field.paddingCount, 0);
}

// Fields near the 259-digit limit and fields wider than the longest text.
TEST(FormatRealField, LongFields) {
    const std::string zeros10(10, '0');
    // 10^250 needs 251 integer digits, 261 in all with ten decimals.
    EXPECT_EQ(wholeField(1e250, 300, 10), std::string(300, '*'));
    // 251 digits: the value's one significant digit, then zeros.
    EXPECT_EQ(wholeField(1e240, 300, 10), std::string(48, ' ') + "1" + std::string(240, '0') + "." + zeros10);
    // At most 16 significant digits, later places being zeros.
    EXPECT_EQ(wholeField(1.2345678901234567e240, 300, 10),
              std::string(48, ' ') + "1234567890123457" + std::string(225, '0') + "." + zeros10);
    // 259 digits with a sign and the point is the longest text: 261 characters.
    EXPECT_EQ(wholeField(-1e248, 261, 10), "-1" + std::string(248, '0') + "." + zeros10);
    EXPECT_EQ(wholeField(-1e248, 260, 10), std::string(260, '*'));
    EXPECT_EQ(wholeField(-1e248, 300, 11), std::string(300, '*'));  // 260 digits
    EXPECT_EQ(wholeField(0.0, 300, 259), std::string(40, ' ') + "." + std::string(259, '0'));
    EXPECT_EQ(wholeField(0.0, 300, 260), std::string(300, '*'));
    EXPECT_EQ(wholeField(DBL_MAX, 400, 0), std::string(400, '*'));  // 309 digits

    // Below 1 the zeros after the point count as decimals, not as digits: these texts pass 261
    // characters and the zeros after the last digit come as padding.
    EXPECT_EQ(wholeField(1e-5, 300, 263), std::string(36, ' ') + ".00001" + std::string(258, '0'));
    EXPECT_EQ(wholeField(1e-5, 300, 264), std::string(300, '*'));  // 260 digits
    EXPECT_EQ(wholeField(0x1p-1074, 300, 290), std::string(9, ' ') + "." + std::string(290, '0'));
    EXPECT_EQ(wholeField(1e-250, 300, 270),
              std::string(29, ' ') + "." + std::string(249, '0') + "1" + std::string(20, '0'));
    // Text that cannot be held in the text area before its trailing zeros: asterisks.
    EXPECT_EQ(wholeField(1.2345678901234567e-250, 300, 270), std::string(300, '*'));
    EXPECT_EQ(wholeField(-1.2345678901234567e-250, 300, 260), std::string(300, '*'));
}

struct DigitsCase {
    double value;
    bool negative;
    std::string_view digits;
    int exponent10;
};

template <std::size_t N>
void expectDigits(const DigitsCase (&cases)[N]) {
    for (const DigitsCase& c : cases) {
        const DecimalDigits result = decimalDigits(c.value);
        const std::string_view digits(result.digits, static_cast<std::size_t>(result.digitCount));
        EXPECT_EQ(digits, c.digits) << std::hexfloat << c.value;
        EXPECT_EQ(result.exponent10, c.exponent10) << std::hexfloat << c.value;
        EXPECT_EQ(result.negative, c.negative) << std::hexfloat << c.value;
        EXPECT_TRUE(result.special.empty()) << std::hexfloat << c.value;
    }
}

TEST(DecimalDigits, Values) {
    const DigitsCase cases[] = {
        {0.0, false, "0", 0},
        {-0.0, false, "0", 0},
        {0.5, false, "5", 0},
        {-0.5, true, "5", 0},
        {1.0, false, "1", 1},  // first estimate 0, raised by the correction
        {0.1, false, "1", 0},
        {1.0 / 3.0, false, "3333333333333333", 0},
        {-12.25, true, "1225", 2},
        {123.4565, false, "1234565", 3},  // 123.45650000000000545...
        {2.675, false, "2675", 1},        // 2.67499999999999982...
        {99.9995, false, "999995", 2},    // 99.9994999999999976...
        {9.9996, false, "9999599999999999", 1},
        {123456789012345678.0, false, "1234567890123457", 18},
        {0x1.fffffffffffffp-1, false, "9999999999999999", 0},  // the double below 1
        {1e22, false, "1", 23},
        {1e23, false, "9999999999999999", 23},  // 99999999999999991611392
        // Doubles just below a power of ten whose 16 digits carry into the next one.
        {1e24, false, "1", 25},  // 999999999999999983222784
        {1e-305, false, "1", -304},
        // The doubles whose scaled value comes nearest the carry threshold 1 - 922 * 2^-64:
        // 1 - t is 914 and 929 units of 2^-64 (0.99999999999999995047... and ...94965...).
        {1e-143, false, "1", -142},
        {1e-112, false, "9999999999999999", -112},
        {DBL_MAX, false, "1797693134862316", 309},
        {-DBL_MAX, true, "1797693134862316", 309},
        {DBL_MIN, false, "2225073858507201", -307},
        {0x0.fffffffffffffp-1022, false, "2225073858507201", -307},  // largest subnormal
        {0x1p-1074, false, "4940656458412465", -323},                // smallest subnormal
        {-0x1p-1074, true, "4940656458412465", -323},
        {0x1.8p-1070, false, "1185757550018992", -321},  // a subnormal with two bits
    };
    expectDigits(cases);
}

// Doubles whose remainder after the 16th digit lies at or near half a unit. The algorithm adds
// 922 * 2^-64 (half a unit less about 0.00018 of a unit) to the scaled value and truncates, and
// the scaled value carries the rounding of up to four extended products, so within about 1e-19
// relative of a boundary it can round either way. Each row gives the remainder less half a unit,
// in units of the 16th digit, and its relative distance from the boundary. Expected digits come
// from an exact emulation of the extended steps (products rounded half-even to 64 bits).
TEST(DecimalDigits, NearRoundingBoundary) {
    const DigitsCase cases[] = {
        // Exact halves (distance 0) round down; correct rounding, half up or half even, gives
        // 1000000000000001 and 1000000000000002.
        {1000000000000000.5, false, "1", 16},
        {1000000000000001.5, false, "1000000000000001", 16},
        // An eighth of a unit either side of half (1.2e-16 relative): ordinary rounding.
        {1000000000000000.375, false, "1", 16},
        {1000000000000000.625, false, "1000000000000001", 16},
        // Just above half, under the 922 margin: rounded down where correct rounding rounds up.
        {0x1.ababf8aaaa256p-1, false, "835296412308774", 0},     // +4.0e-5, 4.8e-21; correct ...7741
        {0x1.b662f6fafe123p+13, false, "1402837059591763", 5},   // +6.6e-5, 4.7e-20; correct ...764
        {0x1.bbe22cb217ba2p-34, false, "1009274216134758", -9},  // +4.3e-6, 4.2e-21; correct ...759
        {0x1.0f3c089a10f19p+317, false, "282887396997858", 96},  // +4.6e-7, 1.6e-22; correct ...8581
        // Just below half, but the rounded powers of ten push the scaled value over: rounded up
        // where correct rounding rounds down.
        {0x1.3e922e14e3226p-605, false, "9371711658437332", -182},  // -4.5e-4, 4.8e-20; correct ...331
        {0x1.7a5b4a710a665p+524, false, "8116692294421388", 158},   // -2.9e-4, 3.6e-20; correct ...387
        {0x1.14e37ae4c74fdp-419, false, "7989082711024591", -126},  // -8.6e-5, 1.1e-20; correct ...459
        // Just above half, under the margin, yet rounded up by the products: agrees with correct
        // rounding although exact scaling plus 922 * 2^-64 would give ...088.
        {0x1.aec24683aa6dcp-184, false, "6862385008590089", -55},  // +1.2e-5, 1.7e-21
        // Near the boundary and agreeing with correct rounding.
        {0x1.45a0d98dd3716p-17, false, "9704480159601923", -5},   // +2.2e-4, 2.3e-20: up
        {0x1.68eb128e5c992p-93, false, "142357149449794", -27},   // -2.2e-4, 1.5e-19: down
        {0x1.26107073c447dp+277, false, "2789401389237214", 84},  // -1.7e-4, 6.0e-20: down
        {0x1.3b9615e5e7f81p+1, false, "2465517747172215", 1},     // +2.2e-3, 8.8e-19: up
    };
    expectDigits(cases);
}

TEST(DecimalDigits, NotFinite) {
    const struct {
        double value;
        std::string_view special;
    } cases[] = {
        {kInfinity, "1#INF"},         {-kInfinity, "1#INF"},    {kDefaultNaN, "1#IND"},
        {kPositiveQuietNaN, "1#NAN"}, {kSignalingNaN, "1#NAN"}, {kNegativeNaNWithPayload, "1#NAN"},
    };
    for (const auto& c : cases) {
        const DecimalDigits result = decimalDigits(c.value);
        EXPECT_EQ(result.special, c.special) << std::hex << bitCast<std::uint64_t>(c.value);
        EXPECT_EQ(result.digitCount, 0) << std::hex << bitCast<std::uint64_t>(c.value);
    }
}

// The quick way for constant widths must give writeRealField's text, return value and
// extent exactly. The values: every magnitude the fields meet, both signs; the
// neighbourhood of every kind of tie (k + 1/2 units of the last place, where a few
// units of 2^-64 decide); eight-digit results and their carry to nine; texts one
// character shorter and longer than the field; and the values the quick way leaves
// to the other forms.
std::vector<double> valuesForDecimals(int decimals) {
    std::vector<double> values;
    std::mt19937_64 random(20261220u + static_cast<unsigned>(decimals));
    const double scale = std::pow(10.0, decimals);
    auto addWithNeighbours = [&](double value, int steps) {
        double below = value;
        double above = value;
        values.push_back(value);
        for (int i = 0; i < steps; ++i) {
            below = std::nextafter(below, -kInfinity);
            above = std::nextafter(above, kInfinity);
            values.push_back(below);
            values.push_back(above);
        }
    };
    std::uniform_real_distribution<double> exponent(-12.0, 9.0);
    for (int i = 0; i < 60000; ++i) {
        const double value = std::pow(10.0, exponent(random));
        values.push_back(i % 2 == 0 ? value : -value);
    }
    std::uniform_int_distribution<std::int64_t> units(0, 99999999);
    for (int i = 0; i < 6000; ++i) {
        const double tie = (static_cast<double>(units(random)) + 0.5) / scale;
        addWithNeighbours(i % 2 == 0 ? tie : -tie, 4);
    }
    for (std::int64_t k : {std::int64_t{0}, std::int64_t{1}, std::int64_t{9}, std::int64_t{99999},
                           std::int64_t{9999999}, std::int64_t{99999999}, std::int64_t{100000000}}) {
        addWithNeighbours((static_cast<double>(k) + 0.5) / scale, 3);
        addWithNeighbours(static_cast<double>(k) / scale, 3);
        addWithNeighbours(-(static_cast<double>(k) + 0.5) / scale, 3);
    }
    for (double power = 1; power <= 1e9; power *= 10) addWithNeighbours(power, 2);
    // Where the quick way's margin reaches 1/2 (2^45 units) and its integer shift is
    // exact no more (2^52).
    for (double units : {0x1p45, 0x1p52}) {
        addWithNeighbours(units / scale, 2);
        addWithNeighbours(-units / scale, 2);
    }
    for (double special : {0.0, -0.0, DBL_TRUE_MIN, -DBL_TRUE_MIN, DBL_MIN, 1e300, -1e300, kInfinity, -kInfinity,
                           kDefaultNaN, kPositiveQuietNaN}) {
        values.push_back(special);
    }
    return values;
}

template <std::int32_t Width, std::int32_t Decimals>
void expectFixedAsGeneralEntry() {
    constexpr int kGuard = 8;
    char quick[kGuard + 32 + Width + BytesStoredPastField];
    char reference[kGuard + 32 + Width + BytesStoredPastField];
    int mismatches = 0;
    for (const double value : valuesForDecimals(Decimals)) {
        for (std::int32_t blanks : {0, 1, 5, 16 - Width > 0 ? 16 - Width : 0, 17, 30}) {
            std::memset(quick, '#', sizeof quick);
            std::memset(reference, '#', sizeof reference);
            const std::int32_t quickLength = writeFixedRealField<Width, Decimals>(value, blanks, quick + kGuard);
            const std::int32_t referenceLength = writeRealField(value, Width, Decimals, blanks, reference + kGuard);
            const bool same = quickLength == referenceLength && std::memcmp(quick, reference, kGuard) == 0 &&
                              (quickLength < 0 || std::memcmp(quick + kGuard, reference + kGuard,
                                                              static_cast<std::size_t>(quickLength)) == 0);
            if (!same && ++mismatches <= 5) {
                ADD_FAILURE() << "F" << Width << '.' << Decimals << " of " << std::hexfloat << value << " after "
                              << blanks << " blanks: \""
                              << std::string(quick + kGuard, quickLength > 0 ? quickLength : 0) << "\" (" << quickLength
                              << ") instead of \""
                              << std::string(reference + kGuard, referenceLength > 0 ? referenceLength : 0) << "\" ("
                              << referenceLength << ")";
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << "F" << Width << '.' << Decimals;
}

TEST(FixedRealField, GivesTheTextOfWriteRealFieldForEveryValue) {
    // The report's fields, then the edges of the quick way: the narrowest, the widest,
    // fields all fraction, one decimal, seven.
    expectFixedAsGeneralEntry<6, 3>();
    expectFixedAsGeneralEntry<11, 7>();
    expectFixedAsGeneralEntry<9, 1>();
    expectFixedAsGeneralEntry<10, 3>();
    expectFixedAsGeneralEntry<12, 3>();
    expectFixedAsGeneralEntry<10, 5>();
    expectFixedAsGeneralEntry<2, 1>();
    expectFixedAsGeneralEntry<3, 1>();
    expectFixedAsGeneralEntry<8, 7>();
    expectFixedAsGeneralEntry<9, 7>();
    expectFixedAsGeneralEntry<16, 7>();
    expectFixedAsGeneralEntry<16, 1>();
    expectFixedAsGeneralEntry<13, 2>();
}

}  // namespace
}  // namespace aki

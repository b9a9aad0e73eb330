// power(10, y) in one piece against its steps one by one: the same bits for every kind
// of exponent, and the one-piece path taken for the exponents the stations have.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>

#include "aki/arithmetic_errors.h"
#include "aki/equations.h"
#include "aki/power_log10.h"
#include "extended/extended.h"

namespace aki {
namespace {

using extended::Bits;
using extended::fromBits;
using extended::toBits;

constexpr double kTen = 10.0;
constexpr std::uint64_t kLead = 0x8000000000000000;

std::string hex(Bits bits) {
    char text[32];
    std::snprintf(text, sizeof text, "%04X:%016llX", bits.signExponent,
                  static_cast<unsigned long long>(bits.significand));
    return text;
}

// log2(10) rounded, for exponents whose z lands where it is wanted.
Extended log2Of10() {
    return fromBits(extended::yLog2XRounded({kLead, 0x3FFF}, extended::kTenPattern));
}

// An exponent of the family, from the random source.
using Family = std::function<Extended(std::mt19937_64&)>;

struct FamilyCase {
    const char* name;
    Family exponent;
    // The share of exponents that must take the one-piece path, so that the comparison
    // is not of the steps with themselves.
    double leastInOnePiece;
};

double uniform(std::mt19937_64& random, double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
}

// A full 64-bit significand at the given scale, of either sign.
Extended fullSignificand(std::mt19937_64& random, int lowestExponent, int highestExponent) {
    const int exponent = std::uniform_int_distribution<int>(lowestExponent, highestExponent)(random);
    const auto sign = static_cast<std::uint16_t>((random() & 1) != 0 ? 0x8000 : 0);
    return fromBits({random() | kLead, static_cast<std::uint16_t>(sign | (0x3FFF + exponent))});
}

// (k + d) / log2(10) with d near +-2^-11, where f crosses the limit of the one-piece path.
Extended nearAnInteger(std::mt19937_64& random) {
    const double k = std::floor(uniform(random, -3000.0, 3000.0));
    const double d = std::ldexp(uniform(random, 0.9, 1.1), -11) * ((random() & 1) != 0 ? 1 : -1);
    return extended::div(extended::add(k, d), log2Of10());
}

// z within a few units of +-2^13, the end of the one-piece path.
Extended nearTheEndOfTheRange(std::mt19937_64& random) {
    const double edge = (random() & 1) != 0 ? 8192.0 : -8192.0;
    return extended::div(extended::add(edge, uniform(random, -0.6, 0.6)), log2Of10());
}

class PowerTest : public ::testing::Test {
protected:
    void SetUp() override { setUpArithmetic(); }
};

TEST_F(PowerTest, InOnePieceGivesTheBitsOfTheSteps) {
    const FamilyCase families[] = {
        {"the stations' exponents",
         [](std::mt19937_64& random) {
             const double t = uniform(random, -300.0, 300.0);
             return extended::mul(t, (random() & 1) != 0 ? ExponentI1 : ExponentI2);
         },
         0.99},
        {"doubles of every binade from 2^-40 to 2^11",
         [](std::mt19937_64& random) {
             return Extended(std::ldexp(uniform(random, 1.0, 2.0), static_cast<int>(random() % 52) - 40) *
                             ((random() & 1) != 0 ? 1 : -1));
         },
         0.4},
        {"full significands from 2^-12 to 2^11",
         [](std::mt19937_64& random) { return fullSignificand(random, -12, 11); }, 0.9},
        {"f near 2^-11", nearAnInteger, 0.3},
        {"z near 2^13", nearTheEndOfTheRange, 0.3},
        {"y tiny, large or not normal, results tiny or denormal",
         [](std::mt19937_64& random) {
             switch (random() % 5) {
                 case 0:
                     return fullSignificand(random, -16382, -13);
                 case 1:
                     return fullSignificand(random, 11, 11);  // |z| from 6803 to 13606
                 case 2:
                     return Extended(-uniform(random, 4931.0, 4951.0));  // denormal results
                 case 3:
                     return fromBits({random() >> 1, 0});  // a denormal
                 default:
                     return Extended(0.0);
             }
         },
         0.0},
    };
    for (const FamilyCase& family : families) {
        SCOPED_TRACE(family.name);
        std::mt19937_64 random(2024);
        constexpr int kCount = 50000;
        int inOnePiece = 0;
        for (int i = 0; i < kCount; ++i) {
            const Extended y = family.exponent(random);
            Extended quick;
            if (extended::powerInOnePiece(kTen, y, quick)) ++inOnePiece;
            const Bits expected = toBits(power_detail::powerBySteps(kTen, y));
            const Bits actual = toBits(power(kTen, y));
            ASSERT_EQ(hex(actual), hex(expected)) << "y = " << hex(toBits(y));
        }
        EXPECT_GE(inOnePiece, family.leastInOnePiece * kCount);
    }
}

// z exactly halfway between two integers, where the nearest integer is the even one.
TEST_F(PowerTest, InOnePieceRoundsTiesToEven) {
    for (const double tie : {0.5, 1.5, 2.5, -0.5, -1.5, -2.5, 100.5, -4095.5}) {
        SCOPED_TRACE(tie);
        // The exponents next to tie / log2(10) step z by less than its unit, so one of them
        // gives the tie itself.
        Bits y = toBits(extended::div(tie, log2Of10()));
        const Bits wanted = toBits(Extended(tie));
        y.significand -= 8;
        bool found = false;
        for (int step = 0; step < 16 && !found; ++step, ++y.significand) {
            found = extended::yLog2XRounded(y, extended::kTenPattern) == wanted;
            if (found) {
                Extended quick;
                ASSERT_TRUE(extended::powerInOnePiece(kTen, fromBits(y), quick));
                EXPECT_EQ(hex(toBits(quick)), hex(toBits(power_detail::powerBySteps(kTen, fromBits(y)))));
            }
        }
        EXPECT_TRUE(found);
    }
}

TEST_F(PowerTest, InOnePieceOnlyForTen) {
    Extended quick;
    EXPECT_FALSE(extended::powerInOnePiece(2.0, 1.5, quick));
    EXPECT_EQ(hex(toBits(power(2.0, -3.0))), hex(toBits(Extended(0.125))));
    ASSERT_TRUE(extended::powerInOnePiece(kTen, 1.0, quick));
    EXPECT_EQ(hex(toBits(quick)), hex(toBits(Extended(10.0))));
    ASSERT_TRUE(extended::powerInOnePiece(kTen, -1.0, quick));
    EXPECT_EQ(hex(toBits(quick)), "3FFB:CCCCCCCCCCCCCCCD");
}

}  // namespace
}  // namespace aki

// The decimal text of doubles: the shortest that reads back, the plain form of the
// listing, and the numbers of CSV files and options.
#include "apps/aki-deck/number_text.h"

#include <gtest/gtest.h>

#include <limits>

#include "tests/support/bits.h"

namespace aki::deck {
namespace {

using testing::bitsOf;

TEST(NumberText, ShortestText) {
    struct Row {
        double value;
        const char* text;
    };
    const Row rows[] = {
        {400.0, "400"},
        {2.5, "2.5"},
        {0.0004, "4e-4"},
        {1e-7, "1e-7"},
        {1e21, "1e21"},
        // The form is the one std::to_chars picks, counting its "e+03": 4000 stays fixed.
        {4000.0, "4000"},
        {1e5, "1e5"},
        {1.5e-5, "1.5e-5"},
        // Fixed, with the exact value's digits past the shortest ones.
        {123456789012345680000.0, "123456789012345683968"},
        {123456789012.0, "123456789012"},
        {-0.0, "-0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
    };
    for (const Row& row : rows) EXPECT_EQ(shortestNumberText(row.value), row.text) << row.text;
}

TEST(NumberText, PlainText) {
    struct Row {
        double value;
        const char* text;
    };
    const Row rows[] = {
        {400.0, "400"}, {0.0004, "0.0004"},         {-2.5, "-2.5"}, {1e-7, "0.0000001"},
        {1e-9, "1e-9"}, {1e15, "1000000000000000"}, {1e16, "1e16"}, {0.0, "0"},
    };
    for (const Row& row : rows) EXPECT_EQ(plainNumberText(row.value), row.text) << row.text;
}

TEST(NumberText, ParsesDecimalNumbersOnly) {
    struct Row {
        const char* text;
        bool valid;
        double value;
    };
    const Row rows[] = {
        {"2.5", true, 2.5},  {"+400", true, 400}, {"-0.5", true, -0.5}, {"1e-7", true, 1e-7}, {".5", true, 0.5},
        {"7.", true, 7},     {"", false, 0},      {"1,5", false, 0},    {"inf", false, 0},    {"nan", false, 0},
        {"1e999", false, 0}, {"0x10", false, 0},  {"+-1", false, 0},    {"2.5 ", false, 0},   {"++1", false, 0},
    };
    for (const Row& row : rows) {
        const std::optional<double> value = parseNumberText(row.text);
        EXPECT_EQ(value.has_value(), row.valid) << row.text;
        if (value && row.valid) {
            EXPECT_EQ(bitsOf(*value), bitsOf(row.value)) << row.text;
        }
    }
}

}  // namespace
}  // namespace aki::deck

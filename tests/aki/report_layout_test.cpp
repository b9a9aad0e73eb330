// Where the report's fields stand, as derived from the formats of its statements.
#include <gtest/gtest.h>

#include "aki/report_formats.h"

namespace aki {
namespace {

struct Place {
    int firstColumn;
    int width;
    int decimals;
};

template <std::size_t N>
void expectLayout(const RecordLayout<N>& layout, const Place (&expected)[N], int length) {
    EXPECT_EQ(layout.length, length);
    for (std::size_t k = 0; k < N; ++k) {
        SCOPED_TRACE("field " + std::to_string(k + 1));
        EXPECT_EQ(layout.fields[k].firstColumn, expected[k].firstColumn);
        EXPECT_EQ(layout.fields[k].width, expected[k].width);
        EXPECT_EQ(layout.fields[k].decimals, expected[k].decimals);
    }
}

TEST(ReportLayout, StationRowFields) {
    // ST.NO. A10, DIS(KM) F6.3, I1, I2, I, AVE F11.7, DX(M) F9.1, CEL(M) F10.3, BEL(EL.M) F12.3.
    constexpr Place kExpected[] = {{6, 10, 0},  {16, 6, 3}, {22, 11, 7}, {33, 11, 7}, {44, 11, 7},
                                   {55, 11, 7}, {66, 9, 1}, {75, 10, 3}, {85, 12, 3}};
    expectLayout(kStationRowLayout, kExpected, 96);
}

TEST(ReportLayout, ParameterLineFields) {
    constexpr Place kExpected[] = {{21, 10, 3}, {42, 10, 5}, {63, 10, 5}};
    expectLayout(kParameterLineLayout, kExpected, 72);
}

// The labels are literals of the formats; the stream name's record is the third its
// statement writes, after two empty ones.
TEST(ReportLayout, HeadingLabels) {
    ASSERT_EQ(kParameterLabels.size(), 3u);
    EXPECT_EQ(kParameterLabels[0].firstColumn, 16);
    EXPECT_EQ(kParameterLabels[0].text, "B  = ");
    EXPECT_EQ(kParameterLabels[1].firstColumn, 37);
    EXPECT_EQ(kParameterLabels[1].text, "Io = ");
    EXPECT_EQ(kParameterLabels[2].firstColumn, 58);
    EXPECT_EQ(kParameterLabels[2].text, "Ho = ");

    ASSERT_EQ(kStreamNameLabels.size(), 1u);
    EXPECT_EQ(kStreamNameLabels[0].firstColumn, 26);
    EXPECT_EQ(kStreamNameLabels[0].text, "STREAM NAME ;");
    constexpr Place kName[] = {{39, 80, 0}};
    expectLayout(kStreamNameLayout, kName, 118);
}

}  // namespace
}  // namespace aki

// Planned write statements against the walk they stand for: the same bytes in the
// file wherever the records fall in the block buffer, whatever the values, and the
// same console records.
#include "recio/planned_write.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <string_view>

#include "aki/model.h"
#include "aki/report.h"
#include "port/bit_cast.h"
#include "recio/format.h"
#include "recio/messages.h"
#include "recio/statements.h"
#include "recio/termination.h"
#include "recio/units.h"
#include "recio/walk.h"
#include "tests/support/in_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unit_table_fixture.h"

namespace aki {
namespace {

// Checks write plans at two levels. Static assertions pin how a format is broken into steps and
// how many bytes it yields; two tests then send the same values through executePlannedWrite and
// executeWrite and compare the results byte for byte. The file test writes to two units in
// lockstep, and the console test captures standard output twice, each time from a reset state.
// Both need the units closed before the bytes are read back.
constexpr auto& kTitleBlockPlan = writePlan<kTitleBlock>;
constexpr auto& kColumnHeaderPlan = writePlan<kColumnHeader>;
constexpr auto& kStationRowPlan =
    writePlan<kStationRow, IoType::Character, IoType::Real64, IoType::Real64, IoType::Real64, IoType::Real64,
              IoType::Real64, IoType::Real64, IoType::Real64, IoType::Real64>;

// The headings are one run of bytes each, copied at once; a row is its fields and the
// two line ends, all of whose bytes count.
static_assert(kTitleBlockPlan.steps.size() == 1 && kColumnHeaderPlan.steps.size() == 1);
static_assert(kStationRowPlan.steps.size() == 10 && kStationRowPlan.steps[0].blanks == 5);
// Worked out: 5 blanks, a name of 10, then the reals in 6, four times 11, 9, 10 and 12, and CR LF
// twice, which makes 100 bytes a row.
static_assert(kStationRowPlan.bytesWritten == 5 + 10 + 6 + 4 * 11 + 9 + 10 + 12 + 4);

constexpr auto& kMark = compiledFormat<"('x')">;
// A trailing skip owes blanks that the record end drops.
constexpr auto& kTrailingSkip = compiledFormat<"(F5.1,3X)">;
// A variable shorter than its field is right-justified; a longer one is cut.
constexpr auto& kShortAndLong = compiledFormat<"(2X,A6,'|',A3)">;

// Three of the eight draws pick a special case; the other five give ordinary values below 2000, so
// that plain digits are exercised as well as odd ones.
double randomValue(std::mt19937_64& random) {
    switch (random() % 8) {
        case 0:
            // Any bit pattern: not finite, huge (asterisks), subnormal.
            return bitCast<double>(random());
        case 1:
            return 0.0;
        case 2:
            return -std::uniform_real_distribution<double>(0, 1000)(random);
        default:
            return std::uniform_real_distribution<double>(0, 2000)(random);
    }
}

using PlannedWriteTest = testing::UnitTableTest;

TEST_F(PlannedWriteTest, FileRecordsAreTheWalksAtEveryBufferPosition) {
    constexpr int kPlanned = 6;
    constexpr int kWalked = 7;
    openUnit(kPlanned, "PLANNED", OpenOptions{});
    openUnit(kWalked, "WALKED", OpenOptions{});

    std::mt19937_64 random(7);
    StationTable stations;
    Name streamName;
    for (int i = 0; i < 3000; ++i) {
        // A three-byte record now and then moves the rows to every offset of the block.
        if (i % 7 == 3) {
            // Rows of 100 bytes alone would start at multiples of 4 in a 1024-byte block, since 4
            // divides both; an odd length breaks that. Both units get the mark, or the files would
            // drift apart.
            executeWrite(kPlanned, kMark);
            executeWrite(kWalked, kMark);
        }
        // Runs through 1 to 99 and starts over: i = 98 gives 99, i = 99 gives 1. An entry used
        // again is filled afresh below, so nothing carries over.
        const std::int32_t k = 1 + i % 99;
        for (char& c : stations.stationName[k]) c = static_cast<char>(random());
        for (auto* column :
             {&stations.printedDistance, &stations.i1, &stations.i2, &stations.slope, &stations.averageSlope,
              &stations.reachLength, &stations.elevationChange, &stations.bedElevation}) {
            (*column)[k] = randomValue(random);
        }
        const std::array row{IoItem::character(stations.stationName[k].data(), NameLength),
                             IoItem::real(stations.printedDistance[k]),
                             IoItem::real(stations.i1[k]),
                             IoItem::real(stations.i2[k]),
                             IoItem::real(stations.slope[k]),
                             IoItem::real(stations.averageSlope[k]),
                             IoItem::real(stations.reachLength[k]),
                             IoItem::real(stations.elevationChange[k]),
                             IoItem::real(stations.bedElevation[k])};
        executePlannedWrite<kStationRow>(kPlanned, std::string_view(stations.stationName[k].data(), NameLength),
                                         stations.printedDistance[k], stations.i1[k], stations.i2[k], stations.slope[k],
                                         stations.averageSlope[k], stations.reachLength[k], stations.elevationChange[k],
                                         stations.bedElevation[k]);
        executeWrite(kWalked, kStationRow, IoList(row));

        if (i % 50 == 0) {
            for (char& c : streamName) c = static_cast<char>(random());
            const double b = randomValue(random);
            const double io = randomValue(random);
            const double ho = randomValue(random);
            const std::array parameters{IoItem::real(b), IoItem::real(io), IoItem::real(ho)};
            const std::array name{IoItem::character(streamName.data(), NameLength)};
            executePlannedWrite<kTitleBlock>(kPlanned);
            executePlannedWrite<kStreamNameBlock>(kPlanned, std::string_view(streamName.data(), NameLength));
            executePlannedWrite<kParameterLine>(kPlanned, b, io, ho);
            executePlannedWrite<kColumnHeader>(kPlanned);
            executePlannedWrite<kTrailingSkip>(kPlanned, b);
            // Four characters go to A6 and five to A3: with ABCD and EFGHI the record is four
            // blanks, ABCD, the bar and EFG, two of the blanks coming from 2X and two from the
            // justification.
            const std::array names{IoItem::character(streamName.data(), 4),
                                   IoItem::character(streamName.data() + 4, 5)};
            executePlannedWrite<kShortAndLong>(kPlanned, std::string_view(streamName.data(), 4),
                                               std::string_view(streamName.data() + 4, 5));
            executeWrite(kWalked, kTitleBlock);
            executeWrite(kWalked, kStreamNameBlock, IoList(name));
            executeWrite(kWalked, kParameterLine, IoList(parameters));
            executeWrite(kWalked, kColumnHeader);
            executeWrite(kWalked, kTrailingSkip, {IoItem::real(b)});
            executeWrite(kWalked, kShortAndLong, IoList(names));
        }
    }
    // The last, partly filled block of a unit reaches its file at the close, so reading earlier
    // would miss the tail.
    closeUnits();

    const std::optional<std::string> planned = dir_.read("PLANNED");
    const std::optional<std::string> walked = dir_.read("WALKED");
    ASSERT_TRUE(planned.has_value() && walked.has_value());
    // 3000 rows of 100 bytes are 300000 already, and the marks and headings push the size above
    // that; a smaller file means that records were lost.
    EXPECT_GT(walked->size(), 300000u);
    // Stops here on unequal sizes, because std::mismatch below walks the second string as far as
    // the first one goes.
    ASSERT_EQ(planned->size(), walked->size());
    // Compared as a truth value, so a failure prints one offset and not two strings of 300 kB.
    EXPECT_TRUE(*planned == *walked) << "first difference at byte "
                                     << std::mismatch(planned->begin(), planned->end(), walked->begin()).first -
                                            planned->begin();
}

TEST_F(PlannedWriteTest, ConsoleRecordsAreTheWalks) {
    // The capture starts before the reset and the writes, and the units are closed before text()
    // puts the descriptor back, so that what the close still sends is among the bytes.
    auto consoleBytes = [&](auto write) {
        testing::CapturedOutput out(1);
        resetProcessState();
        write();
        closeAllUnits();
        return out.text();
    };
    const double value = 12.25;
    const std::string planned = consoleBytes([&] {
        executePlannedWrite<kTitleBlock>(DefaultUnit);
        executePlannedWrite<kTrailingSkip>(DefaultUnit, value);
    });
    const std::string walked = consoleBytes([&] {
        executeWrite(DefaultUnit, kTitleBlock);
        executeWrite(DefaultUnit, kTrailingSkip, {IoItem::real(value)});
    });
    // The page control of the title's '1', then its lines; the value's record, whose first character
    // is its blank line control.
    EXPECT_EQ(planned.substr(0, 6), "\r\n\f\b \r");
    // 12.25 in F5.1 is a tie, rounded up to 12.3 and right-justified in five columns; the blank in
    // front is taken as line control and not shown.
    EXPECT_NE(planned.find("\r\n12.3"), std::string::npos);
    EXPECT_EQ(planned, walked);
}

}  // namespace
}  // namespace aki

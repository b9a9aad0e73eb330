// Planned read statements against the walk they stand for: on records that the plan
// takes and on every kind it hands to the walk, wherever they fall in the block
// buffer, the same values, the same position after the record and the same errors.
#include "recio/planned_read.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "aki/deck.h"
#include "aki/model.h"
#include "recio/statements.h"
#include "recio/termination.h"
#include "recio/units.h"
#include "tests/support/bits.h"
#include "tests/support/in_process.h"
#include "tests/support/unit_table_fixture.h"

namespace aki {
namespace {

// The station record of the deck; I2 and I5 for the narrow fields, read by the
// character loop of the check.
constexpr auto& kStationPlan = readPlan<kStationRecord, IoType::Character, IoType::Real64>;
constexpr auto& kCountPlan = readPlan<kStationCountRecord, IoType::Integer32, IoType::Real64>;
constexpr auto& kSecondPlan =
    readPlan<kSecondParameterRecord, IoType::Real64, IoType::Real64, IoType::Real64, IoType::Real64, IoType::Integer32>;
static_assert(kStationPlan.fieldColumns == 20 && kStationPlan.fields[1].column == 10);
static_assert(kSecondPlan.fieldColumns == 45 && kSecondPlan.fields[4].kind == EditKind::IntField);

enum class Layout { Station, Count, Second };

// Every variable a read may store into, first filled with a pattern no read gives.
struct Values {
    Name name;
    std::array<double, 4> reals;
    std::int32_t integer = -123456;
    Name next;  // the record after the one under test
    Values() {
        name.fill('#');
        next.fill('#');
        reals.fill(-9.75);
    }
};

struct Outcome {
    int status = -1;  // -1 when every read returned
    std::string err;
    Values values;
    bool planned = false;  // the plan read the record under test to its end
};

class PlannedReadTest : public testing::UnitTableTest {
protected:
    static constexpr int kUnit = 8;

    // Planned, the statement as executePlannedRead makes it, telling whether the plan
    // read it; else the walk's statement.
    template <const auto& Plan, std::size_t N>
    static bool readUnderTest(bool planned, const std::array<IoItem, N>& list) {
        if (!planned) {
            executeRead(kUnit, Plan.format, IoList(list));
            return false;
        }
        Connection& connection = beginFormattedStatement(kUnit, StatementKind::Read);
        if (read_plan_detail::readFromPlan<Plan>(connection, list.data())) return true;
        readRecord(connection, Plan.format, IoList(list));
        return false;
    }

    // A filler record of fillerBytes bytes (none for 0), the record under test, then
    // the record "NEXT"; the record read planned or along the walk, from a unit whose
    // blanks count as zeros where blankZero is set.
    Outcome read(const std::string& record, Layout layout, int fillerBytes, bool planned, bool blankZero = false) {
        std::string deck;
        if (fillerBytes > 0) deck = std::string(static_cast<std::size_t>(fillerBytes - 1), 'F') + "\n";
        deck += record + "NEXT\n";
        dir_.write("DECK", deck);
        resetProcessState();
        Outcome outcome;
        Values& v = outcome.values;
        testing::CapturedOutput err;
        outcome.status = testing::endingStatus([&] {
            OpenOptions old;
            old.status = OpenStatus::Old;
            old.blankZero = blankZero;
            openUnit(kUnit, "DECK", old);
            Name filler;
            if (fillerBytes > 0) executeRead(kUnit, kStreamNameRecord, {IoItem::character(filler.data(), NameLength)});
            const std::array station{IoItem::character(v.name.data(), NameLength), IoItem::real(v.reals[0])};
            const std::array count{IoItem::integer(v.integer), IoItem::real(v.reals[0])};
            const std::array second{IoItem::real(v.reals[0]), IoItem::real(v.reals[1]), IoItem::real(v.reals[2]),
                                    IoItem::real(v.reals[3]), IoItem::integer(v.integer)};
            switch (layout) {
                case Layout::Station:
                    outcome.planned = readUnderTest<kStationPlan>(planned, station);
                    break;
                case Layout::Count:
                    outcome.planned = readUnderTest<kCountPlan>(planned, count);
                    break;
                case Layout::Second:
                    outcome.planned = readUnderTest<kSecondPlan>(planned, second);
                    break;
            }
            executeRead(kUnit, kStreamNameRecord, {IoItem::character(v.next.data(), NameLength)});
        });
        outcome.err = err.text();
        closeUnits();
        return outcome;
    }
};

void expectSame(const Outcome& planned, const Outcome& walked, const std::string& label) {
    EXPECT_EQ(planned.status, walked.status) << label;
    EXPECT_EQ(planned.err, walked.err) << label;
    EXPECT_EQ(std::string(planned.values.name.data(), NameLength), std::string(walked.values.name.data(), NameLength))
        << label;
    for (std::size_t i = 0; i < planned.values.reals.size(); ++i) {
        EXPECT_EQ(testing::bitsOf(planned.values.reals[i]), testing::bitsOf(walked.values.reals[i]))
            << label << " real " << i;
    }
    EXPECT_EQ(planned.values.integer, walked.values.integer) << label;
    EXPECT_EQ(std::string(planned.values.next.data(), NameLength), std::string(walked.values.next.data(), NameLength))
        << label;
}

struct Case {
    const char* label;
    Layout layout;
    std::string record;  // with its line end, if any
    bool plain;          // the plan takes it when the whole record is in the buffer
};

// A station record: the name in columns 1 to 10, the distance's text right-justified
// in columns 11 to 20, then the rest.
std::string station(const std::string& name, const std::string& distance, const std::string& rest = "\n") {
    return name + std::string(10 - name.size(), ' ') + std::string(10 - distance.size(), ' ') + distance + rest;
}

const std::string kSecond = "    21.219     1.641    24.387     5.323";

const Case kCases[] = {
    {"ordinary", Layout::Station, station("C0001-01", "0.472"), true},
    {"CR LF", Layout::Station, station("C0001-01", "0.472", "\r\n"), true},
    {"longer than its fields", Layout::Station, station("ST-1", "12.5", " and more, text\t\n"), true},
    {"blanks after the number", Layout::Station, station("ST-1", "12.5      "), true},
    {"a blank inside the number", Layout::Station, station("ST-1", "1 2.5"), true},
    {"implied decimals, leading zeros", Layout::Station, station("ST-1", "0000000125"), true},
    {"all zeros", Layout::Station, station("ST-1", "0000000000"), true},
    {"-0.0", Layout::Station, station("ST-1", "-0.0"), true},
    {"a sign after zeros", Layout::Station, station("ST-1", "00-0.5"), true},
    {"a lone sign", Layout::Station, station("ST-1", "-"), true},
    {"blank field", Layout::Station, station("ST-1", ""), true},
    {"exponent", Layout::Station, station("ST-1", "1.25D+2"), true},
    {"bytes above 127 and Ctrl-Z in the name", Layout::Station, station("\xff\x80\x1aST", "2.5"), true},
    {"a NUL in the name", Layout::Station, station(std::string("ST\0", 3), "2.5"), false},
    {"a tab inside the number", Layout::Station, station("ST-1", "1\t2.5"), false},
    {"a tab in the name", Layout::Station, station("ST\t1", "2.5"), false},
    {"a comma closes the number", Layout::Station, station("ST-1", "1.5,2.5   "), false},
    {"a comma in the name", Layout::Station, station("ST,1", "2.5"), false},
    {"short record", Layout::Station, "ST-1     2.5\n", false},
    {"name only", Layout::Station, "ST-1\n", false},
    {"empty record", Layout::Station, "\n", false},
    {"a lone CR in the name", Layout::Station, station("ST\r1", "2.5"), false},
    {"a CR inside the number", Layout::Station, station("ST-1", "2\r.5"), false},
    {"last record without line end", Layout::Station, station("ST-1", "2.5", ""), false},
    {"F field: second point before a digit", Layout::Station, station("ST-1", "0..5    "), true},
    {"F field: text left over", Layout::Station, station("ST-1", "1..5  "), true},
    {"F field: exponent without digits", Layout::Station, station("ST-1", "1.5E"), true},
    {"F field: overflow", Layout::Station, station("ST-1", "1.E400"), true},
    {"count", Layout::Count, "99           161.456\n", true},
    {"count in base 16", Layout::Count, "#F           161.456\n", true},
    {"count, a sign only", Layout::Count, " -" + std::string(15, ' ') + "1.5\n", true},
    {"I field: invalid", Layout::Count, "1A           161.456\n", true},
    {"I field: a comma", Layout::Count, "1,1.5\n", false},
    {"second parameters", Layout::Second, kSecond + "    0\n", true},
    {"second parameters, commas", Layout::Second, "1.5,2.5,3.5,,7\n", false},
    {"I5 field: invalid", Layout::Second, kSecond + "  1.0\n", true},
    {"I5 field: radix", Layout::Second, kSecond + "2#101\n", true},
    {"I5 field: illegal radix", Layout::Second, kSecond + "37#11\n", true},
};

TEST_F(PlannedReadTest, RecordsReadAsAlongTheWalkWhereverTheyFall) {
    for (const Case& c : kCases) {
        const int length = static_cast<int>(c.record.size());
        // In the first block after another record; with the line end last in the
        // block, first in the next, a field across the boundary, the record starting
        // in the last byte; and as the first record of the file, before any block is in.
        for (const int filler :
             {6, FileBufferSize - length, FileBufferSize - length + 1, FileBufferSize - 12, FileBufferSize - 1, 0}) {
            if (filler < 0) continue;
            const std::string label = std::string(c.label) + ", filler " + std::to_string(filler);
            const Outcome planned = read(c.record, c.layout, filler, true);
            const Outcome walked = read(c.record, c.layout, filler, false);
            expectSame(planned, walked, label);
            if (filler == 6 && planned.status == -1) {
                EXPECT_EQ(planned.planned, c.plain) << label;
            }
            // Only a record wholly in the buffer, line end included, is the plan's.
            if (filler == 0 || filler > FileBufferSize - length) {
                EXPECT_FALSE(planned.planned) << label;
            }
        }
    }
}

// A few of the rows with their values written out, so that both paths agreeing on a
// wrong value cannot pass.
TEST_F(PlannedReadTest, PlannedValues) {
    const Outcome ordinary = read(station("C0001-01", "0.472", "\r\n"), Layout::Station, 6, true);
    EXPECT_TRUE(ordinary.planned);
    EXPECT_EQ(std::string(ordinary.values.name.data(), NameLength), "C0001-01" + std::string(72, ' '));
    EXPECT_EQ(testing::bitsOf(ordinary.values.reals[0]), testing::bitsOf(0.472));
    EXPECT_EQ(std::string(ordinary.values.next.data(), 5), "NEXT ");

    const Outcome signAfterZeros = read(station("ST-1", "00-0.5"), Layout::Station, 6, true);
    EXPECT_EQ(testing::bitsOf(signAfterZeros.values.reals[0]), testing::bitsOf(-0.5));
    const Outcome implied = read(station("ST-1", "0000000125"), Layout::Station, 6, true);
    EXPECT_EQ(testing::bitsOf(implied.values.reals[0]), testing::bitsOf(0.000125));
    const Outcome blankInside = read(station("ST-1", "1 2.5"), Layout::Station, 6, true);
    EXPECT_EQ(testing::bitsOf(blankInside.values.reals[0]), testing::bitsOf(12.5));

    const Outcome second = read(kSecond + "2#101\n", Layout::Second, 6, true);
    EXPECT_TRUE(second.planned);
    EXPECT_EQ(second.values.integer, 5);
    EXPECT_EQ(testing::bitsOf(second.values.reals[3]), testing::bitsOf(5.323));

    const Outcome invalid = read(station("ST-1", "1.5E"), Layout::Station, 6, true);
    EXPECT_EQ(invalid.status, 1);
    EXPECT_EQ(invalid.err, "\r\nrun-time error F6103: READ(DECK)\r\n- invalid REAL\r\n");
    // The name was stored before the field that stopped the run.
    EXPECT_EQ(std::string(invalid.values.name.data(), 4), "ST-1");
}

// Each statement takes the unit's blank mode: blanks dropped, or counted as zeros; the
// plan, which only drops them, leaves a unit of zeros to the walk.
TEST_F(PlannedReadTest, BlankModeOfTheUnit) {
    const std::string real = station("ST-1", "125     ");
    const std::string integer = kSecond + " 1 2 \n";
    for (const bool planned : {true, false}) {
        const Outcome dropped = read(real, Layout::Station, 6, planned);
        EXPECT_EQ(testing::bitsOf(dropped.values.reals[0]), testing::bitsOf(0.000125)) << planned;
        const Outcome zeros = read(real, Layout::Station, 6, planned, true);
        EXPECT_FALSE(zeros.planned);
        EXPECT_EQ(testing::bitsOf(zeros.values.reals[0]), testing::bitsOf(12.5)) << planned;
        EXPECT_EQ(std::string(zeros.values.next.data(), 5), "NEXT ");

        EXPECT_EQ(read(integer, Layout::Second, 6, planned).values.integer, 12) << planned;
        EXPECT_EQ(read(integer, Layout::Second, 6, planned, true).values.integer, 1020) << planned;
    }
}

}  // namespace
}  // namespace aki

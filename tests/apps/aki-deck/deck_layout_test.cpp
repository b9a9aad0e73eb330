// The table of the deck's fields against the program's reads: the edit items and
// columns it derives from the read formats are those the reads take, and its members
// carry each value of a deck through to-json's values.
#include "apps/aki-deck/deck_layout.h"

#include <gtest/gtest.h>

#include "apps/aki-deck/deck_run.h"
#include "apps/aki-deck/deck_values.h"
#include "tests/apps/aki-deck/deck_test_support.h"

namespace aki::deck {
namespace {

using testing::deckOf;

// The expected columns come from an actual run of the reads, so a format changed on one side
// without the other shows up here. With one case and one station each of the five roles occurs
// once.
TEST(DeckLayout, FieldsStandWhereTheReadsTakeThem) {
    // Every field full, so that each read takes its whole columns.
    const std::string deck =
        deckOf({std::string(80, 'S'), "       400       2.5      10.0", "      20.0       0.0      50.0       5.0    1",
                " 1             120.0", "ST-1             0.0"});
    const DeckReading reading = readDeck(deck);
    // A read that stopped early would leave records or fields out, and the comparison below would
    // then rest on an incomplete list.
    ASSERT_EQ(reading.ending.status, 0);
    ASSERT_EQ(reading.records.size(), 5U);
    for (const RecordReading& record : reading.records) {
        const std::span<const DeckField> fields = fieldsOf(record.role);
        ASSERT_EQ(fields.size(), record.fields.size()) << layoutOf(record.role).title;
        for (std::size_t k = 0; k < fields.size(); ++k) {
            const FieldReading& read = record.fields[k];
            EXPECT_EQ(editText(fields[k].edit), editText(read.edit)) << fields[k].name;
            // The reads give offsets from the start of the deck, counted from 0 with an exclusive
            // end; the table gives columns counted from 1 with an inclusive end. So the first
            // needs + 1 and the last does not. For x2 the record begins at 81 + 31 = 112 and the
            // field runs from 122 to 132, which gives columns 11 and 20.
            EXPECT_EQ(fields[k].first, read.first - record.begin + 1) << fields[k].name;
            EXPECT_EQ(fields[k].last, read.end - record.begin) << fields[k].name;
        }
    }
}

TEST(DeckLayout, EachFieldsValueReachesItsMember) {
    // Each real in this deck is different, so a value that reached the wrong member cannot pass
    // for the right one.
    const DeckValues values = valuesOfReading(
        readDeck(deckOf({"R", "       1.5       2.5       3.5", "       4.5       5.5       6.5       7.5    1",
                         " 1               8.5", "ST-1             9.5"})));
    ASSERT_EQ(values.cases.size(), 1U);
    const CaseValues& oneCase = values.cases[0];
    // The rows follow the order of deckFields(), because the loop pairs the two by index and
    // checks the names as it goes. A field added to the table needs a row at the same place.
    const struct {
        std::string_view name;
        FieldValue expected;
    } rows[] = {
        {"streamName", std::string("R")},
        {"ioReciprocal", 1.5},
        {"ho", 2.5},
        {"distanceOffset", 3.5},
        {"x1", 4.5},
        {"x2", 5.5},
        {"d1", 6.5},
        {"d2", 7.5},
        {"endFlag", std::int32_t{1}},
        {"stationCount", std::int32_t{1}},
        {"firstBedElevation", 8.5},
        {"stationName", std::string("ST-1")},
        {"distance", 9.5},
    };
    ASSERT_EQ(std::size(rows), deckFields().size());
    for (std::size_t k = 0; k < std::size(rows); ++k) {
        const DeckField& field = deckFields()[k];
        EXPECT_EQ(field.name, rows[k].name);
        // The role decides which object holds the value: the stream name belongs to the whole
        // deck, a station's name and distance to the station, and the rest to the case, the
        // station count included.
        const FieldValue value = field.role == RecordRole::StreamName ? valueOf(field, values)
                                 : field.role == RecordRole::Station  ? valueOf(field, oneCase.stations.at(0))
                                                                      : valueOf(field, oneCase);
        EXPECT_EQ(value, rows[k].expected) << field.name;
    }
}

}  // namespace
}  // namespace aki::deck

// A deck's values as the to-json document.
#include "apps/aki-deck/deck_values.h"

#include <gtest/gtest.h>

#include "tests/apps/aki-deck/deck_test_support.h"

namespace aki::deck {
namespace {

using testing::kSampleDeck;

// The document is compared as exact text, so key order, indentation and the closing line end are
// all fixed here; a change to any of them alters what to-json writes.
TEST(DeckValues, SampleAsJson) {
    const DeckReading reading = readDeck(kSampleDeck);
    ASSERT_EQ(reading.ending.status, 0);
    std::string stations;
    for (const char* station : {R"("ST-1", "distance": 0)", R"("ST-2", "distance": 2.5)", R"("ST-3", "distance": 5)"}) {
        std::string text = station;
        // Each piece holds the name and the distance of a station, split at the first comma.
        // Adding 2 skips the comma and the blank behind it, so each half can go on its own line.
        const std::size_t comma = text.find(',');
        stations += std::string(stations.empty() ? "" : ",") +
                    "\n        {\n          \"name\": " + text.substr(0, comma) + ",\n          " +
                    text.substr(comma + 2) + "\n        }";
    }
    // Whole reals appear without a decimal part, 400.0 as 400. There is no key for the station
    // count; the length of the stations array carries it.
    EXPECT_EQ(valuesJson(valuesOfReading(reading)),
              "{\n"
              "  \"streamName\": \"SAMPLE CREEK\",\n"
              "  \"cases\": [\n"
              "    {\n"
              "      \"ioReciprocal\": 400,\n"
              "      \"ho\": 2.5,\n"
              "      \"distanceOffset\": 10,\n"
              "      \"x1\": 20,\n"
              "      \"x2\": 0,\n"
              "      \"d1\": 50,\n"
              "      \"d2\": 5,\n"
              "      \"endFlag\": 1,\n"
              "      \"firstBedElevation\": 120,\n"
              "      \"stations\": [" +
                  stations +
                  "\n"
                  "      ]\n"
                  "    }\n"
                  "  ]\n"
                  "}\n");
}

}  // namespace
}  // namespace aki::deck

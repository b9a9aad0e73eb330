// A deck's values as JSON and back: the to-json document, the defaults and the errors
// of from-json.
#include "apps/aki-deck/deck_values.h"

#include <gtest/gtest.h>

#include "tests/apps/aki-deck/deck_test_support.h"

namespace aki::deck {
namespace {

using testing::kSampleDeck;

TEST(DeckValues, SampleAsJson) {
    const DeckReading reading = readDeck(kSampleDeck);
    ASSERT_EQ(reading.ending.status, 0);
    std::string stations;
    for (const char* station : {R"("ST-1", "distance": 0)", R"("ST-2", "distance": 2.5)", R"("ST-3", "distance": 5)"}) {
        std::string text = station;
        const std::size_t comma = text.find(',');
        stations += std::string(stations.empty() ? "" : ",") +
                    "\n        {\n          \"name\": " + text.substr(0, comma) + ",\n          " +
                    text.substr(comma + 2) + "\n        }";
    }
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

TEST(DeckValues, JsonBackToTheSameValues) {
    DeckValues values;
    values.streamName = "KAWA \xE9t\xC3\xA9";
    CaseValues oneCase;
    oneCase.ioReciprocal = 0.1 + 0.2;
    oneCase.x1 = 1e-300;
    oneCase.d1 = -1.7976931348623157e308;
    oneCase.endFlag = 1;
    oneCase.stations = {{"\x80\tA", 5e-324}};
    values.cases = {oneCase};
    EXPECT_TRUE(sameValues(valuesFromJson(valuesJson(values)), values));
}

TEST(DeckValues, Defaults) {
    const DeckValues values = valuesFromJson(R"({"streamName": "R", "cases": [
        {"ioReciprocal": 400, "ho": 2.5, "x1": 20, "x2": 0, "d1": 50, "d2": 5, "firstBedElevation": 120},
        {"ioReciprocal": 400, "ho": 2.5, "x1": 20, "x2": 0, "d1": 50, "d2": 5, "firstBedElevation": 120,
         "stations": [{"name": "A", "distance": 1}]}]})");
    ASSERT_EQ(values.cases.size(), 2u);
    EXPECT_EQ(values.cases[0].endFlag, 0);
    EXPECT_EQ(values.cases[1].endFlag, 1);
    EXPECT_EQ(values.cases[0].distanceOffset, 0);
    EXPECT_TRUE(values.cases[0].stations.empty());
    EXPECT_EQ(values.cases[1].stations[0].name, "A");
}

TEST(DeckValues, JsonErrors) {
    const std::string good =
        R"("ioReciprocal": 400, "ho": 2.5, "x1": 20, "x2": 0, "d1": 50, "d2": 5, "firstBedElevation": 1)";
    const auto deckWith = [&](const std::string& members) {
        return R"({"streamName": "R", "cases": [{)" + good + members + "}]}";
    };
    struct Row {
        std::string json;
        const char* message;
    };
    const Row rows[] = {
        {"[1]", "the document must be an object with streamName and cases"},
        {R"({"streamName": "R", "cases": []})", "the document needs cases: an array of at least one case"},
        {R"({"cases": [{}]})", "the document has no streamName"},
        {R"({"streamName": 7, "cases": [{}]})", "streamName must be a string"},
        {R"({"streamName": "R", "case": []})", "the document: unknown member \"case\""},
        {deckWith(R"(, "Ho": 2.5)"), "case 1: unknown member \"Ho\""},
        {R"({"streamName": "R", "cases": [{"ioReciprocal": 400}]})", "case 1 has no ho"},
        {deckWith(R"(, "distanceOffset": "10")"), "case 1, distanceOffset must be a number"},
        {deckWith(R"(, "endFlag": 1.5)"), "case 1, endFlag must be a whole number"},
        {deckWith(R"(, "stations": [{"name": "A"}])"), "case 1, station 1 needs a name and a distance"},
        {deckWith(R"(, "stations": [{"name": "A", "distance": 1, "elevation": 3}])"),
         "case 1, station 1: unknown member \"elevation\""},
        {deckWith(R"(, "stations": {})"), "case 1, stations must be an array"},
    };
    for (const Row& row : rows) {
        try {
            valuesFromJson(row.json);
            ADD_FAILURE() << row.json << ": no error";
        } catch (const InputError& error) {
            EXPECT_EQ(std::string(error.what()), row.message) << row.json;
        }
    }
    try {
        valuesFromJson("{\"streamName\": ");
        ADD_FAILURE() << "no error for JSON cut short";
    } catch (const InputError& error) {
        EXPECT_EQ(std::string(error.what()).substr(0, 31), "not JSON: parse error at line 1") << error.what();
    }
}

}  // namespace
}  // namespace aki::deck

// Station tables from spreadsheets.
#include "apps/aki-deck/station_csv.h"

#include <gtest/gtest.h>

#include "tests/support/bits.h"

namespace aki::deck {
namespace {

using aki::testing::bitsOf;

TEST(StationCsv, Tables) {
    struct Row {
        const char* label;
        std::string csv;
        char separator;
        std::vector<StationValues> stations;
    };
    const Row rows[] = {
        {"a header", "name,distance\nST-1,0.0\nST-2,2.5\n", ',', {{"ST-1", 0}, {"ST-2", 2.5}}},
        {"no header", "ST-1,0\r\nST-2,2.5", ',', {{"ST-1", 0}, {"ST-2", 2.5}}},
        {"columns in another order, among others",
         "\xEF\xBB\xBFNote,Distance,NAME\nmouth,0.5,ST-1\n,,\nbridge, 1.25 ,\"ST,2\"\n",
         ',',
         {{"ST-1", 0.5}, {"ST,2", 1.25}}},
        {"quotes, blanks and 8-bit bytes kept", "\"  \"\"A\"\"  \",1\nK\xE9,2\n", ',', {{"  \"A\"", 1}, {"K\xE9", 2}}},
        {"semicolons", "name;distance\nST-1;7\n", ';', {{"ST-1", 7}}},
        {"empty", "", ',', {}},
    };
    for (const Row& row : rows) {
        const std::vector<StationValues> stations = stationsFromCsv(row.csv, row.separator);
        ASSERT_EQ(stations.size(), row.stations.size()) << row.label;
        for (std::size_t k = 0; k < stations.size(); ++k) {
            EXPECT_EQ(stations[k].name, row.stations[k].name) << row.label;
            EXPECT_EQ(bitsOf(stations[k].distance), bitsOf(row.stations[k].distance)) << row.label;
        }
    }
}

TEST(StationCsv, Errors) {
    struct Row {
        std::string csv;
        char separator;
        const char* message;
    };
    const Row rows[] = {
        {"station,km\nA,1\n", ',', "row 1: a header row must name the columns \"name\" and \"distance\""},
        {"A,1\nB\n", ',', "row 2 has no distance"},
        {"name,distance\nA,one\n", ',', "row 2: the distance \"one\" is not a number"},
        {"name;distance\nA;2,5\n", ';', "row 2: the distance \"2,5\" is not a number (write a decimal point)"},
        {"A,\"1\n", ',', "the CSV ends inside a quoted field"},
    };
    for (const Row& row : rows) {
        try {
            stationsFromCsv(row.csv, row.separator);
            ADD_FAILURE() << row.csv << ": no error";
        } catch (const InputError& error) {
            EXPECT_EQ(std::string(error.what()), row.message) << row.csv;
        }
    }
}

}  // namespace
}  // namespace aki::deck

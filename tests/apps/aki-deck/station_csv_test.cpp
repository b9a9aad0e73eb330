// Station tables from spreadsheets.
#include "apps/aki-deck/station_csv.h"

#include <gtest/gtest.h>

#include "tests/support/bits.h"

namespace aki::deck {
namespace {

using aki::testing::bitsOf;

// The rows fix how a table is read. A header is matched in any letter case and may name the
// columns in any order; without one the name comes first and the distance second. A row of empty
// fields such as ",," is passed over. Blanks around a number are ignored, and those at the end of
// a name are dropped while those in front stay.
TEST(StationCsv, Tables) {
    struct Row {
        const char* label;
        // A std::string, as one row holds a NUL byte: it gives its length, 14 bytes of header and
        // 6 of data, because a plain literal would end at the NUL.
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
        {"bytes that start like a byte order mark", "\xEF\xBBX,1\n", ',', {{"\xEF\xBBX", 1}}},
        {"a NUL byte in a name", std::string("name,distance\nA\0B,1\n", 20), ',', {{std::string("A\0B", 3), 1}}},
        {"a CR inside quotes, in a column left alone", "name,distance,note\nA,1,\"x\ry\"\n", ',', {{"A", 1}}},
    };
    for (const Row& row : rows) {
        const std::vector<StationValues> stations = stationsFromCsv(row.csv, row.separator);
        // Asserted so that the loop below does not index past the expected stations.
        ASSERT_EQ(stations.size(), row.stations.size()) << row.label;
        for (std::size_t k = 0; k < stations.size(); ++k) {
            EXPECT_EQ(stations[k].name, row.stations[k].name) << row.label;
            // Compared bit by bit, so the distance must be the very double and not merely a close
            // one.
            EXPECT_EQ(bitsOf(stations[k].distance), bitsOf(row.stations[k].distance)) << row.label;
        }
    }
}

TEST(StationCsv, Errors) {
    struct Row {
        // A plain literal ends at its first NUL, so the two rows with a byte order mark hold 3 and
        // 2 bytes; the mark alone decides. The row without a mark gives its length of 6 to keep
        // its NUL bytes.
        std::string csv;
        char separator;
        const char* message;
    };
    std::string hundredRows;
    // There is no header here, so row 100 is also station 100, the first beyond the limit. All of
    // them have the same name, which is no error in itself.
    for (int k = 0; k < 100; ++k) hundredRows += "A,1\n";
    const Row rows[] = {
        {"station,km\nA,1\n", ',', "row 1: a header row must name the columns \"name\" and \"distance\""},
        {"A,1\nB\n", ',', "row 2, column 2: no distance (the row has 1 column)"},
        {"name,distance\nA,one\n", ',', "row 2, column 2: the distance \"one\" is not a number"},
        {"name;distance\nA;2,5\n", ';',
         "row 2, column 2: the distance \"2,5\" is not a number (write a decimal point)"},
        {"name,distance\nA," + std::string(100, 'x') + "\n", ',',
         "row 2, column 2: the distance \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\u2026\" (100 bytes) is not a "
         "number"},
        {"name,distance\n\nA,\"1\n\n", ',',
         "row 3, column 2: the quote that opens this field is not closed before the end of the CSV"},
        {"", ',', "the CSV is empty: a deck needs a table of stations"},
        {"name,distance\r\n\r\n", ',', "the CSV has no rows of stations"},
        {hundredRows, ',', "row 100: station 100: a case holds at most 99 stations"},
        {"A," + std::string(70000, '1'), ',',
         "row 1 is longer than 65536 bytes: a row of a station table is a name and a number"},
        // Lines that end in CR alone are one row here: a wrong row says so.
        {"name,distance\rST-1,0.0\rST-2,2.5\r", ',',
         "row 1: a header row must name the columns \"name\" and \"distance\" (the row holds a CR without LF in column "
         "2: lines that end in CR alone are not rows; save the file with LF or CR LF line ends)"},
        {"ST-1,0.0\rST-2,2.5\r", ',',
         "row 1: a header row must name the columns \"name\" and \"distance\" (the row holds a CR without LF in column "
         "2: lines that end in CR alone are not rows; save the file with LF or CR LF line ends)"},
        {"name,distance\nA,1\rB,2\r\n", ',',
         "row 2, column 2: the distance \"1\\x0DB\" is not a number (the row holds a CR without LF in column 2: lines "
         "that end in CR alone are not rows; save the file with LF or CR LF line ends)"},
        // UTF-16 and UTF-32, by their byte order mark or by their NUL bytes.
        {"\xFF\xFEn\0", ',', "row 1, column 1: a UTF-16 or UTF-32 byte order mark: save the file as UTF-8"},
        {"\xFE\xFF\0n", ',', "row 1, column 1: a UTF-16 or UTF-32 byte order mark: save the file as UTF-8"},
        {std::string("n\0a\0,\0", 6), ',',
         "row 1, column 1: a NUL byte among the first 4: UTF-16 or UTF-32 text? Save the file as UTF-8"},
    };
    for (const Row& row : rows) {
        try {
            stationsFromCsv(row.csv, row.separator);
            // Recorded without leaving the loop, so one table that is wrongly accepted does not
            // hide the rows after it.
            ADD_FAILURE() << row.csv << ": no error";
        } catch (const InputError& error) {
            EXPECT_EQ(std::string(error.what()), row.message) << row.csv;
        }
    }
}

// With a code page, a name's UTF-8 text is written in it; a character it cannot hold,
// or text that is not UTF-8, is an error at the name's row and column.
TEST(StationCsv, NamesInACodePage) {
    using codepages::CodePage;
    struct Row {
        CodePage page;
        std::string csv;
        // In the first row the two blanks after the name are gone, and the two bytes C3 9C have
        // become the single byte 9A of cp850. In the second, six bytes of UTF-8 become four in
        // cp932.
        std::string result;  // the first station's name, or the message
    };
    const Row rows[] = {
        {CodePage::cp850, "distance,name\n1,M\xC3\x9CHLE  \n", "M\x9AHLE"},
        {CodePage::cp932, "\xE5\xB7\x9D\xE3\x81\x82,1\n", "\x90\xEC\x82\xA0"},
        {CodePage::cp866, "\xEE\xBE\x80X,1\n", "\x80X"},  // U+EF80, the byte 0x80
        {CodePage::cp866, "A,1\nB\xE2\x82\xAC,2\n",
         "row 2, column 1: the name \"B\xE2\x82\xAC\": character 2, U+20AC \"\xE2\x82\xAC\", has no code in cp866"},
        {CodePage::cp1252, "distance,name\n1,K\xE9\n",
         "row 2, column 2: the name \"K\\xE9\": character 2 is not well-formed UTF-8"},
    };
    for (const Row& row : rows) {
        std::string result;
        try {
            // Looking at the first name is enough, and there is one to look at: a CSV without
            // stations is an InputError. A bad name further down still fails the whole call, as
            // the cp866 row with its error at row 2 shows.
            result = stationsFromCsv(row.csv, ',', NameText(row.page)).front().name;
        } catch (const InputError& error) {
            result = error.what();
        }
        EXPECT_EQ(result, row.result) << row.csv;
    }
}

}  // namespace
}  // namespace aki::deck

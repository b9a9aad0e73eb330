// aki-deck from-csv: the stations of one case from a spreadsheet's CSV file, read row
// by row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "apps/aki-deck/byte_source.h"
#include "apps/aki-deck/deck_values.h"
#include "apps/aki-deck/text_bytes.h"

namespace aki::deck {

// The longest row taken: far more than a name and a distance need, and a bound for an
// input without line ends.
inline constexpr std::size_t kLongestCsvRow = std::size_t{1} << 16;

struct CsvStations {
    std::vector<StationValues> stations;
    std::vector<std::uint64_t> rows;  // the row of each station, from 1
    std::size_t nameColumn = 1;       // from 1
    std::size_t distanceColumn = 2;
};

// The stations of a CSV table, one row each, in order. A header row naming the
// columns "name" and "distance" (in any case and order; other columns are left alone)
// picks them; without one, the first column is the name and the second the distance.
// Fields may be quoted ("A,B", "say ""x"""), rows end in LF or CR LF, a UTF-8 byte
// order mark is skipped, and empty rows are left out. Names keep their bytes but for
// blanks at their end; a distance is a decimal number with a point, blanks around it
// allowed. Throws InputError naming the row and column: a table of no stations or of
// more than 99, a row longer than kLongestCsvRow, a quote never closed, text in
// UTF-16 or UTF-32; a row that is wrong and holds a CR without LF says that lines
// ending in CR alone are not rows. With a code page in names, a name is UTF-8 text
// written in that page (NameText::bytes), and one it cannot hold is an error.
//   "name,distance\nST-1,0.0\nST-2,2.5\n" -> {{"ST-1", 0}, {"ST-2", 2.5}}
CsvStations readStationCsv(ByteSource& input, char separator = ',', const NameText& names = {});

// Where a station of the table stands, for a message: "row 3, column 1".
std::string csvPlace(const CsvStations& table, std::size_t station, bool distance);

// The same for a table in memory (tests).
std::vector<StationValues> stationsFromCsv(std::string_view text, char separator = ',', const NameText& names = {});

}  // namespace aki::deck

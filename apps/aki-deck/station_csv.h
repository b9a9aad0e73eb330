// aki-deck from-csv: the stations of one case from a spreadsheet's CSV file.
#pragma once

#include <string_view>
#include <vector>

#include "apps/aki-deck/deck_values.h"

namespace aki::deck {

// The stations of a CSV table, one row each, in order. A header row naming the
// columns "name" and "distance" (in any case and order; other columns are left alone)
// picks them; without one, the first column is the name and the second the distance.
// Fields may be quoted ("A,B", "say ""x"""), rows end in LF or CR LF, a UTF-8 byte
// order mark is skipped, and empty rows are left out. Names keep their bytes but for
// blanks at their end; a distance is a decimal number with a point, blanks around it
// allowed. Throws InputError naming the row.
//   "name,distance\nST-1,0.0\nST-2,2.5\n" -> {{"ST-1", 0}, {"ST-2", 2.5}}
std::vector<StationValues> stationsFromCsv(std::string_view text, char separator = ',');

}  // namespace aki::deck

#include "apps/aki-deck/station_csv.h"

#include <string>

#include "apps/aki-deck/number_text.h"
#include "apps/aki-deck/text_bytes.h"

namespace aki::deck {
namespace {

using Row = std::vector<std::string>;

// RFC 4180 rows: quoted fields may hold separators, quotes (doubled) and line ends.
std::vector<Row> csvRows(std::string_view text, char separator) {
    std::vector<Row> rows;
    Row row;
    std::string field;
    bool quoted = false;
    bool fieldStarted = false;
    const auto endField = [&] {
        row.push_back(std::move(field));
        field.clear();
        fieldStarted = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c != '"') {
                field += c;
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == '"' && !fieldStarted) {
            quoted = fieldStarted = true;
        } else if (c == separator) {
            endField();
        } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            if (c == '\r') ++i;
            endField();
            rows.push_back(std::move(row));
            row.clear();
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    if (quoted) throw InputError("the CSV ends inside a quoted field");
    if (fieldStarted || !row.empty()) {
        endField();
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool isEmptyRow(const Row& row) {
    for (const std::string& field : row) {
        if (!trimmed(field).empty()) return false;
    }
    return true;
}

}  // namespace

std::vector<StationValues> stationsFromCsv(std::string_view text, char separator) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const std::vector<Row> rows = csvRows(text, separator);
    std::size_t nameColumn = 0;
    std::size_t distanceColumn = 1;
    std::size_t firstRow = 0;
    while (firstRow < rows.size() && isEmptyRow(rows[firstRow])) ++firstRow;
    if (firstRow < rows.size()) {
        const Row& header = rows[firstRow];
        const bool numberInSecond = header.size() > 1 && parseNumberText(trimmed(header[1])).has_value();
        if (!numberInSecond) {
            std::size_t found = 0;
            for (std::size_t k = 0; k < header.size(); ++k) {
                const std::string name = lowered(trimmed(header[k]));
                if (name == "name") {
                    nameColumn = k;
                    found |= 1;
                } else if (name == "distance") {
                    distanceColumn = k;
                    found |= 2;
                }
            }
            if (found != 3) {
                throw InputError("row " + std::to_string(firstRow + 1) +
                                 ": a header row must name the columns \"name\" and \"distance\"");
            }
            ++firstRow;
        }
    }
    std::vector<StationValues> stations;
    for (std::size_t r = firstRow; r < rows.size(); ++r) {
        const Row& row = rows[r];
        if (isEmptyRow(row)) continue;
        const std::string where = "row " + std::to_string(r + 1);
        if (row.size() <= std::max(nameColumn, distanceColumn)) throw InputError(where + " has no distance");
        const std::string name = withoutPadding(row[nameColumn]);
        const std::string_view distanceText = trimmed(row[distanceColumn]);
        const std::optional<double> distance = parseNumberText(distanceText);
        if (!distance) {
            throw InputError(where + ": the distance \"" + shownText(distanceText) + "\" is not a number" +
                             (distanceText.find(',') != std::string_view::npos ? " (write a decimal point)" : ""));
        }
        stations.push_back({name, *distance});
    }
    return stations;
}

}  // namespace aki::deck

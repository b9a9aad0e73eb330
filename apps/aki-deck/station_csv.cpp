#include "apps/aki-deck/station_csv.h"

#include <algorithm>
#include <optional>

#include "aki/model.h"
#include "apps/aki-deck/number_text.h"
#include "apps/aki-deck/text_bytes.h"

namespace aki::deck {
namespace {

using Row = std::vector<std::string>;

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
    return std::all_of(row.begin(), row.end(), [](const std::string& field) { return trimmed(field).empty(); });
}

std::string rowPlace(std::uint64_t row, std::size_t column) {
    return "row " + std::to_string(row) + ", column " + std::to_string(column);
}

constexpr std::uint64_t kWideTextBytes = 4;

// RFC 4180 rows, one at a time: quoted fields may hold separators, quotes (doubled)
// and line ends.
class CsvRows {
public:
    CsvRows(ByteSource& input, char separator) : input_(input), separator_(separator) {
        const int first = input_.peek();
        if (first == 0xFE || first == 0xFF) {
            throw InputError(rowPlace(1, 1) + ": a UTF-16 or UTF-32 byte order mark: save the file as UTF-8");
        }
        // A UTF-8 byte order mark is left out; other bytes that start like one are kept.
        for (const int mark : {0xEF, 0xBB, 0xBF}) {
            if (input_.peek() != mark) return;
            held_ += static_cast<char>(input_.get());
        }
        held_.clear();
    }

    // The next row, false after the last.
    bool next(Row& row) {
        row.clear();
        loneCrColumn_ = 0;
        int c = get();
        if (c == ByteSource::kEnd) return false;
        ++number_;
        std::string field;
        bool quoted = false;
        bool fieldStarted = false;
        std::size_t bytes = 0;
        for (; c != ByteSource::kEnd; c = get()) {
            const std::size_t column = row.size() + 1;
            // UTF-16 and UTF-32 put NUL bytes among the first four of any text of ASCII;
            // later, a NUL is a byte of a name like any other.
            if (c == 0 && offset_ < kWideTextBytes) {
                throw InputError(rowPlace(number_, column) + ": a NUL byte among the first " +
                                 std::to_string(kWideTextBytes) + ": " + std::string(kWideText));
            }
            ++offset_;
            if (++bytes > kLongestCsvRow) {
                throw InputError(withNote("row " + std::to_string(number_) + " is longer than " +
                                          std::to_string(kLongestCsvRow) +
                                          " bytes: a row of a station table is a name and a number"));
            }
            const char byte = static_cast<char>(c);
            if (quoted) {
                if (byte != '"') {
                    field += byte;
                } else if (peek() == '"') {
                    field += '"';
                    get();
                } else {
                    quoted = false;
                }
            } else if (byte == '"' && !fieldStarted) {
                quoted = fieldStarted = true;
                quoteColumn_ = column;
            } else if (byte == separator_) {
                row.push_back(std::move(field));
                field.clear();
                fieldStarted = false;
            } else if (byte == '\n' || (byte == '\r' && peek() == '\n')) {
                if (byte == '\r') get();
                row.push_back(std::move(field));
                return true;
            } else {
                if (byte == '\r' && loneCrColumn_ == 0) loneCrColumn_ = column;
                field += byte;
                fieldStarted = true;
            }
        }
        if (input_.failed()) throw InputError("row " + std::to_string(number_) + ": the CSV cannot be read on");
        if (quoted) {
            throw InputError(rowPlace(number_, quoteColumn_) +
                             ": the quote that opens this field is not closed before the end of the CSV");
        }
        row.push_back(std::move(field));
        return true;
    }

    std::uint64_t number() const { return number_; }

    // A message about the latest row, with a word on CR-only line ends where it holds a CR
    // without LF: such a file is one long row here.
    std::string withNote(const std::string& message) const {
        if (loneCrColumn_ == 0) return message;
        return message + " (the row holds a CR without LF in column " + std::to_string(loneCrColumn_) +
               ": lines that end in CR alone are not rows; save the file with LF or CR LF line ends)";
    }

private:
    // The input's bytes, after those taken to look for a byte order mark.
    int get() {
        if (heldAt_ == held_.size()) return input_.get();
        return static_cast<unsigned char>(held_[heldAt_++]);
    }
    int peek() {
        if (heldAt_ == held_.size()) return input_.peek();
        return static_cast<unsigned char>(held_[heldAt_]);
    }

    ByteSource& input_;
    std::string held_;
    std::size_t heldAt_ = 0;
    char separator_;
    std::uint64_t number_ = 0;
    std::uint64_t offset_ = 0;  // of the byte in the file, after a byte order mark
    std::size_t quoteColumn_ = 0;
    std::size_t loneCrColumn_ = 0;  // from 1; 0 for none
};

}  // namespace

CsvStations readStationCsv(ByteSource& input, char separator, const NameText& names) {
    CsvRows rows(input, separator);
    CsvStations table;
    std::size_t nameColumn = 0;
    std::size_t distanceColumn = 1;
    bool headerSeen = false;
    Row row;
    while (rows.next(row)) {
        if (isEmptyRow(row)) continue;
        const std::uint64_t number = rows.number();
        if (!headerSeen) {
            headerSeen = true;
            const bool numberInSecond = row.size() > 1 && parseNumberText(trimmed(row[1])).has_value();
            if (!numberInSecond) {
                std::size_t found = 0;
                for (std::size_t k = 0; k < row.size(); ++k) {
                    const std::string name = lowered(trimmed(row[k]));
                    if (name == "name") {
                        nameColumn = k;
                        found |= 1;
                    } else if (name == "distance") {
                        distanceColumn = k;
                        found |= 2;
                    }
                }
                if (found != 3) {
                    throw InputError(rows.withNote("row " + std::to_string(number) +
                                                   ": a header row must name the columns \"name\" and \"distance\""));
                }
                continue;
            }
        }
        if (row.size() <= std::max(nameColumn, distanceColumn)) {
            throw InputError(rows.withNote(rowPlace(number, std::max(nameColumn, distanceColumn) + 1) +
                                           ": no distance (the row has " + std::to_string(row.size()) +
                                           (row.size() == 1 ? " column)" : " columns)")));
        }
        const std::string_view distanceText = trimmed(row[distanceColumn]);
        const std::optional<double> distance = parseNumberText(distanceText);
        if (!distance) {
            throw InputError(
                rows.withNote(rowPlace(number, distanceColumn + 1) + ": the distance " + quotedExcerpt(distanceText) +
                              " is not a number" +
                              (distanceText.find(',') != std::string_view::npos ? " (write a decimal point)" : "")));
        }
        if (table.stations.size() + 1 >= static_cast<std::size_t>(StationCapacity)) {
            throw InputError("row " + std::to_string(number) + ": station " +
                             std::to_string(table.stations.size() + 1) + ": a case holds at most " +
                             std::to_string(StationCapacity - 1) + " stations");
        }
        std::string name = withoutPadding(row[nameColumn]);
        if (names.page()) {
            std::string problem;
            std::optional<std::string> bytes = names.bytes(name, problem);
            if (!bytes) {
                throw InputError(rows.withNote(rowPlace(number, nameColumn + 1) + ": the name " + quotedExcerpt(name) +
                                               ": " + problem));
            }
            name = std::move(*bytes);
        }
        table.stations.push_back({std::move(name), *distance});
        table.rows.push_back(number);
    }
    if (table.stations.empty()) {
        throw InputError(rows.withNote(rows.number() == 0 ? "the CSV is empty: a deck needs a table of stations"
                                                          : "the CSV has no rows of stations"));
    }
    table.nameColumn = nameColumn + 1;
    table.distanceColumn = distanceColumn + 1;
    return table;
}

std::string csvPlace(const CsvStations& table, std::size_t station, bool distance) {
    const std::uint64_t row = station >= 1 && station <= table.rows.size() ? table.rows[station - 1] : 0;
    return rowPlace(row, distance ? table.distanceColumn : table.nameColumn);
}

std::vector<StationValues> stationsFromCsv(std::string_view text, char separator, const NameText& names) {
    ByteSource input(text);
    return readStationCsv(input, separator, names).stations;
}

}  // namespace aki::deck

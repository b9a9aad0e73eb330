#include "apps/aki-batch/summary.h"

#include <array>
#include <nlohmann/json.hpp>
#include <vector>

namespace aki::batch {
namespace {

using nlohmann::json;

constexpr std::array<const char*, 13> kCsvColumns = {
    "path", "status",  "exit",   "message",  "cases", "stations",        "report",
    "case", "station", "column", "archived", "new",   "fields_differing"};

json toJson(const DeckRow& row) {
    json object = json::object();
    object["path"] = row.path;
    object["status"] = row.status;
    object["exit"] = row.exitStatus ? json(*row.exitStatus) : json(nullptr);
    object["message"] = row.message;
    object["cases"] = row.cases;
    object["stations"] = row.stations;
    object["report"] = row.report;
    if (row.hasDifference) {
        object["difference"] = {
            {"case", row.differenceCase ? json(*row.differenceCase) : json(nullptr)},
            {"station", row.differenceStation.empty() ? json(nullptr) : json(row.differenceStation)},
            {"column", row.differenceColumn},
            {"archived", row.differenceArchived},
            {"new", row.differenceNew},
        };
    } else {
        object["difference"] = nullptr;
    }
    object["fields_differing"] = row.fieldsDiffering;
    return object;
}

std::string text(const json& value) {
    return value.is_string() ? value.get<std::string>() : std::string();
}

std::optional<int> number(const json& value) {
    if (value.is_number_integer()) return value.get<int>();
    return std::nullopt;
}

std::optional<int> numberText(const std::string& value) {
    if (value.empty()) return std::nullopt;
    try {
        std::size_t used = 0;
        const int parsed = std::stoi(value, &used);
        if (used == value.size()) return parsed;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// The value of a CSV field: quoted when it holds a comma, a quote or a line end.
std::string csvField(const std::string& value) {
    if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
    std::string quotedValue = "\"";
    for (const char c : value) {
        if (c == '"') quotedValue += '"';
        quotedValue += c;
    }
    return quotedValue + "\"";
}

// The first line of a CSV summary.
std::string csvHeader() {
    std::string header;
    for (std::size_t k = 0; k < kCsvColumns.size(); ++k) header += std::string(k == 0 ? "" : ",") + kCsvColumns[k];
    return header;
}

}  // namespace

void JsonSummaryWriter::begin() {
    out_ << "[\n";
}

void JsonSummaryWriter::row(const DeckRow& row) {
    if (!first_) out_ << ",\n";
    first_ = false;
    // Paths and names with bytes that are no UTF-8 keep their place as U+FFFD.
    out_ << toJson(row).dump(-1, ' ', false, json::error_handler_t::replace);
}

void JsonSummaryWriter::end() {
    out_ << (first_ ? "]\n" : "\n]\n");
}

void CsvSummaryWriter::begin() {
    out_ << csvHeader() << "\r\n";
}

void CsvSummaryWriter::row(const DeckRow& row) {
    const std::vector<std::string> fields = {
        row.path,
        row.status,
        row.exitStatus ? std::to_string(*row.exitStatus) : std::string(),
        row.message,
        std::to_string(row.cases),
        std::to_string(row.stations),
        row.report,
        row.differenceCase ? std::to_string(*row.differenceCase) : std::string(),
        row.differenceStation,
        row.differenceColumn,
        row.differenceArchived,
        row.differenceNew,
        std::to_string(row.fieldsDiffering),
    };
    for (std::size_t k = 0; k < fields.size(); ++k) out_ << (k == 0 ? "" : ",") << csvField(fields[k]);
    out_ << "\r\n";
}

bool SummaryReader::fail(std::string message) {
    error_ = "line " + std::to_string(line_) + ": " + std::move(message);
    return false;
}

bool SummaryReader::next(DeckRow& row) {
    if (!error_.empty()) return false;
    if (kind_ == Kind::Unknown) {
        in_ >> std::ws;
        const int first = in_.peek();
        if (first == std::char_traits<char>::eof()) return fail("the file is empty");
        if (first == '[') {
            kind_ = Kind::Json;
            std::string opening;
            std::getline(in_, opening);
            ++line_;
            if (opening != "[" && opening != "[\r") return fail("expected '[' alone on the first line");
        } else {
            kind_ = Kind::Csv;
            std::string header;
            std::getline(in_, header);
            ++line_;
            if (!header.empty() && header.back() == '\r') header.pop_back();
            if (header != csvHeader()) return fail("not the header of a summary of aki-batch");
        }
    }
    return kind_ == Kind::Json ? nextJson(row) : nextCsv(row);
}

bool SummaryReader::nextJson(DeckRow& row) {
    std::string line;
    while (std::getline(in_, line)) {
        ++line_;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "]") return false;
        if (!line.empty() && line.back() == ',') line.pop_back();
        if (line.empty()) continue;
        const json object = json::parse(line, nullptr, false);
        if (object.is_discarded() || !object.is_object() || !object.contains("path") || !object["path"].is_string()) {
            return fail("not a row of a summary of aki-batch");
        }
        row = DeckRow{};
        row.path = text(object["path"]);
        row.status = text(object.value("status", json()));
        row.exitStatus = number(object.value("exit", json()));
        row.message = text(object.value("message", json()));
        row.cases = number(object.value("cases", json())).value_or(0);
        row.stations = number(object.value("stations", json())).value_or(0);
        row.report = text(object.value("report", json()));
        const json difference = object.value("difference", json());
        row.hasDifference = difference.is_object();
        if (row.hasDifference) {
            row.differenceCase = number(difference.value("case", json()));
            row.differenceStation = text(difference.value("station", json()));
            row.differenceColumn = text(difference.value("column", json()));
            row.differenceArchived = text(difference.value("archived", json()));
            row.differenceNew = text(difference.value("new", json()));
        }
        row.fieldsDiffering = number(object.value("fields_differing", json())).value_or(0);
        return true;
    }
    return fail("the array is not closed: the file was cut short");
}

bool SummaryReader::nextCsv(DeckRow& row) {
    // One record, its quoted fields possibly across line ends.
    std::vector<std::string> fields(1);
    bool inQuotes = false;
    bool any = false;
    for (int c; (c = in_.get()) != std::char_traits<char>::eof();) {
        any = true;
        if (inQuotes) {
            if (c == '"') {
                if (in_.peek() == '"') {
                    in_.get();
                    fields.back() += '"';
                } else {
                    inQuotes = false;
                }
            } else {
                if (c == '\n') ++line_;
                fields.back() += static_cast<char>(c);
            }
        } else if (c == '"') {
            inQuotes = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c == '\r') {
            continue;
        } else if (c == '\n') {
            break;
        } else {
            fields.back() += static_cast<char>(c);
        }
    }
    if (!any) return false;
    ++line_;
    if (fields.size() != kCsvColumns.size()) return fail("not a row of a summary of aki-batch");
    row = DeckRow{};
    row.path = fields[0];
    row.status = fields[1];
    row.exitStatus = numberText(fields[2]);
    row.message = fields[3];
    row.cases = numberText(fields[4]).value_or(0);
    row.stations = numberText(fields[5]).value_or(0);
    row.report = fields[6];
    row.differenceCase = numberText(fields[7]);
    row.differenceStation = fields[8];
    row.differenceColumn = fields[9];
    row.differenceArchived = fields[10];
    row.differenceNew = fields[11];
    row.hasDifference = !row.differenceColumn.empty() || row.differenceCase.has_value();
    row.fieldsDiffering = numberText(fields[12]).value_or(0);
    return true;
}

}  // namespace aki::batch

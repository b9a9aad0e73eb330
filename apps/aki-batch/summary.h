// One row of a batch's summary per deck, and the two files it is written to: JSON (an
// array, one object a line) and CSV (a header, one record a deck). Both are read back
// for --resume, a line at a time.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <string>

namespace aki::batch {

struct DeckRow {
    std::string path;               // the deck as found under its PATH, UTF-8
    std::string status;             // ok, stopped, crashed, timeout, failed
    std::optional<int> exitStatus;  // aki's exit status; none for a crash, a timeout, a failure
    std::string message;            // the run's message in one line, empty after a normal run
    int cases = 0;                  // cases in the new report
    int stations = 0;               // station rows in the new report
    std::string report;             // same, differs, none
    // The first difference from the report on file, when there is one.
    bool hasDifference = false;
    std::optional<int> differenceCase;
    std::string differenceStation;  // "2 ST-2", "heading", empty
    std::string differenceColumn;
    std::string differenceArchived;
    std::string differenceNew;
    int fieldsDiffering = 0;

    bool stopped() const { return status != "ok"; }
    bool differs() const { return report == "differs"; }
    friend bool operator==(const DeckRow&, const DeckRow&) = default;
};

// JSON: "[\n", rows joined by ",\n", one a line, "\n]\n".
class JsonSummaryWriter {
public:
    explicit JsonSummaryWriter(std::ostream& out) : out_(out) {}
    void begin();
    void row(const DeckRow& row);
    void end();

private:
    std::ostream& out_;
    bool first_ = true;
};

class CsvSummaryWriter {
public:
    explicit CsvSummaryWriter(std::ostream& out) : out_(out) {}
    void begin();
    void row(const DeckRow& row);
    void end() {}

private:
    std::ostream& out_;
};

// Reads the rows of a summary that either writer made, one at a time; which kind it is
// comes from its first byte. False at the end, or with error() set when the file is
// no summary.
class SummaryReader {
public:
    explicit SummaryReader(std::istream& in) : in_(in) {}
    bool next(DeckRow& row);
    const std::string& error() const { return error_; }

private:
    bool nextJson(DeckRow& row);
    bool nextCsv(DeckRow& row);
    bool fail(std::string message);

    std::istream& in_;
    enum class Kind : std::uint8_t { Unknown, Json, Csv } kind_ = Kind::Unknown;
    int line_ = 0;
    std::string error_;
};

}  // namespace aki::batch

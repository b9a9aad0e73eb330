// The comparison of two reports of aki field by field: both are read case by case side
// by side, so memory stays the same whatever their length, and every field that differs
// is named by its case, its station (row number and name) or the heading, and the
// report's own column title. Byte differences that change no field (line ends,
// trailing blanks, a last block missing) are named apart.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "apps/codepages/codepages.h"

namespace aki::batch {

struct Difference {
    enum class Kind : std::uint8_t {
        Field,        // a field of both reports differs
        MissingCase,  // the old report has the case, the new one not
        ExtraCase,
        MissingRow,  // the old report's case has the row, the new one's not
        ExtraRow,
        Bytes,  // no field differs, the bytes do: column says how (line ends, ...)
    };
    Kind kind = Kind::Field;
    int caseNumber = 0;       // from 1; 0 for a byte difference
    int station = 0;          // row number from 1; 0 for the heading or a whole case
    std::string stationName;  // UTF-8, trailing blanks removed
    // The report's own title: "BEL(EL.M)", "B", "Io", "Ho", "stream name", "ST.NO."; for
    // the end of a case's table "closing rule"; for bytes "line ends", "trailing
    // blanks", "last block", "bytes".
    std::string column;
    std::string oldText;  // UTF-8; the field as printed without its leading blanks
    std::string newText;
    int line = 0;  // for Bytes: the first record (from 1) where it shows

    // "case 1, station 2 ST-2, BEL(EL.M): '381.766' -> '381.767'"
    std::string describe() const;
    // "2 ST-2", "heading", or empty when the difference is not in a case
    std::string stationText() const;
};

struct Comparison {
    bool identical = false;   // byte for byte
    int fieldsDiffering = 0;  // every difference but the byte ones
    std::optional<Difference> first;
    // Set when either file is no report or cannot be read: "line 3: expected ...", and
    // which of the two it is.
    std::string notAReport;
    bool oldIsNotAReport = false;
    int newCases = 0;     // cases of the new report
    int newStations = 0;  // station rows of the new report
};

using DifferenceSink = std::function<void(const Difference&)>;

// Compares the reports; every difference goes to sink as found (may be empty).
// Names (stream, stations) are decoded from the page into UTF-8.
Comparison compareReports(const std::filesystem::path& oldReport, const std::filesystem::path& newReport,
                          codepages::CodePage page, const DifferenceSink& sink);

// The cases (records "1") and station rows (records of a row's length) of one report,
// for a deck with no report on file; no field is read.
Comparison countReport(const std::filesystem::path& report);

}  // namespace aki::batch

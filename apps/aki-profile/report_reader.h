// Reading back the fixed-column report that aki writes ("AKI.OUT"): the heading of
// every case (stream name, B, Io, Ho) and its table of station rows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "aki/report_formats.h"

namespace aki {

// What an F-field of the report holds. A field too narrow for its value is all
// asterisks; a value that is not finite is printed as "1#INF", "1#NAN" or "1#IND"
// followed by periods. Neither is a number: both are gaps in a profile.
enum class FieldState : std::uint8_t { Value, TooWide, NotFinite };

struct ReportField {
    FieldState state = FieldState::TooWide;
    double value = 0.0;  // only for FieldState::Value
    std::string text;    // the field as printed, its leading blanks removed

    bool hasValue() const { return state == FieldState::Value; }
};

// One station row: the report's columns ST.NO., DIS(KM), I1, I2, I, AVE, DX(M),
// CEL(M) and BEL(EL.M), in that order.
struct StationRow {
    std::string stationName;  // columns 6 to 15, trailing blanks removed, bytes as printed
    ReportField printedDistance;
    ReportField i1;
    ReportField i2;
    ReportField slope;
    ReportField averageSlope;
    ReportField reachLength;
    ReportField elevationChange;
    ReportField bedElevation;
    int line = 0;  // record number of the row in the report, from 1
};

struct ReportCase {
    std::string streamName;  // the 80 characters after "STREAM NAME ;", trailing blanks removed
    ReportField b;
    ReportField io;
    ReportField ho;
    std::vector<StationRow> stations;
    // False when the report ends inside the station table: the run stopped (an
    // arithmetic error in the reach values) before the case's closing rule.
    bool complete = true;
    int firstLine = 0;  // record number of the case's record "1"
};

struct ParsedReport {
    std::vector<ReportCase> cases;
    std::string error;  // empty when the bytes are a report
    int errorLine = 0;  // record number the error refers to, 0 for the file as a whole

    bool ok() const { return error.empty(); }
};

// Column layout of one F-field: first column (from 1), width and decimals, with the
// title of its column.
struct FieldColumns {
    int firstColumn;
    int width;
    int decimals;
    std::string_view title;
};

namespace report_reader_detail {

// The fields of a record as the report's format lays them out, from the first
// fieldOffset on, with their titles.
template <std::size_t N, std::size_t FieldCount>
constexpr std::array<FieldColumns, N> titled(const RecordLayout<FieldCount>& record, std::size_t fieldOffset,
                                             const std::array<std::string_view, N>& titles) {
    std::array<FieldColumns, N> fields{};
    for (std::size_t k = 0; k < N; ++k) {
        const FieldPlace& place = record.fields[fieldOffset + k];
        fields[k] = {place.firstColumn, place.width, place.decimals, titles[k]};
    }
    return fields;
}

}  // namespace report_reader_detail

// The parameter line: B F10.3, Io F10.5, Ho F10.5.
inline constexpr auto kParameterFields =
    report_reader_detail::titled(kParameterLineLayout, 0, std::array<std::string_view, 3>{"B", "Io", "Ho"});

// A station row after its A10 name in columns 6 to 15.
inline constexpr auto kStationFields = report_reader_detail::titled(
    kStationRowLayout, 1,
    std::array<std::string_view, 8>{"DIS(KM)", "I1", "I2", "I", "AVE", "DX(M)", "CEL(M)", "BEL(EL.M)"});

inline constexpr int kStationRowLength = kStationRowLayout.length;
inline constexpr int kStationNameColumn = kStationRowLayout.fields[0].firstColumn;
inline constexpr int kStationNameWidth = kStationRowLayout.fields[0].width;

// Reads one Fw.d field as aki prints it (w = field.size()): blanks, an optional
// minus, digits, the point and exactly d decimals, with no 0 before the point
// below 1 (".0670674", "-.500"); or w asterisks; or "1#INF" and periods.
// Returns false when the text is none of these.
//   "   .0670674", d 7  -> Value 0.0670674, text ".0670674"
//   "******",      d 3  -> TooWide
//   "1#INF.",      d 3  -> NotFinite, text "1#INF."
//   "  12.50",     d 3  -> false (two decimals where three are printed)
bool parseReportField(std::string_view field, int decimals, ReportField& out);

// Splits a whole report into its cases. Records end in "\r\n" (a bare "\n" and a
// last record without a line end are taken too, as are records whose trailing
// blanks an editor removed). Any bytes are safe; bytes that are not a report give
// an error naming the first record that does not fit.
ParsedReport parseReport(std::string_view bytes);

// The field's number as a plain decimal with its leading 0 restored (".0670674"
// gives "0.0670674", "-.500" gives "-0.500"), digits otherwise as printed; empty
// for a field that holds no number.
std::string plainNumberText(const ReportField& field);

}  // namespace aki

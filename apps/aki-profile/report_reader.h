// Reading back the fixed-column report that aki writes ("AKI.OUT"): the heading of
// every case (stream name, B, Io, Ho) and its table of station rows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "aki/model.h"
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
    // arithmetic error in the reach values) before the case's closing rule, or the
    // report was cut short there; the rows before the end are whole.
    bool complete = true;
    int firstLine = 0;  // record number of the case's record "1"
};

// How the reading of a report ended.
struct ReportEnding {
    enum class Kind : std::uint8_t {
        Whole,       // at the end of the file, after a case's closing rule or a stopped run's last row
        Cut,         // cut short inside a case after a case before it (a full disk, say)
        NotAReport,  // a record that fits no report, or a file with no case to draw
        ReadFailed,  // the file could not be read to its end
    };
    Kind kind = Kind::Whole;
    int line = 0;  // record number the ending refers to, 0 for the file as a whole
    // Cut: where, "in the heading of case 4" or "in the station table of case 4";
    // NotAReport: what does not fit, "expected the closing rule".
    std::string message;
};

struct ParsedReport {
    std::vector<ReportCase> cases;  // those read before the ending, even one that is no report's
    ReportEnding ending;
    std::string error;  // empty when the bytes are a report (whole or cut short)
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

// No case of aki has more station rows (stationCount is at most 99).
inline constexpr int kMostStationRows = StationCapacity - 1;

// The records of a report from a stream, read a block at a time, so that memory stays
// the same whatever the report's length. Records end in "\n", with a "\r" before it
// taken off; the last may have no line end. A record longer than any of a report is
// kept in part.
class RecordSource {
public:
    explicit RecordSource(std::istream& in);
    // The next record, valid until the next call; false at the end of the stream.
    bool next(std::string_view& record);
    int line() const { return line_; }  // of the record just read, from 1
    // Whether the record just read ended with a line end: one without is the last of a
    // file cut short, or a last record written without one.
    bool endedByLineEnd() const { return endedByLineEnd_; }
    bool failed() const { return failed_; }

private:
    static constexpr std::size_t kBlockBytes = 1 << 16;
    static constexpr std::size_t kLongestRecord = 4096;

    bool fill();

    std::istream& in_;
    std::string buffer_;
    std::size_t start_ = 0;  // of the next record in buffer_
    int line_ = 0;
    bool endedByLineEnd_ = true;
    bool skipping_ = false;  // passing over the rest of a record too long to keep
    bool atEndOfFile_ = false;
    bool failed_ = false;
};

// Reads a report case by case: only one case is held at a time. Records may end in
// "\r\n" or "\n"; records whose trailing blanks an editor removed are taken too. Any
// bytes are safe. A report cut short (its last record ends without a line end and fits
// nothing, or the file ends inside a heading) gives every whole case before the cut,
// the cut case's whole rows when its heading is whole, and an ending of Kind::Cut; a
// first heading cut short has nothing to draw and is NotAReport.
class ReportReader {
public:
    explicit ReportReader(std::istream& in);
    // The next case; false when there is none, and then ending() says why.
    bool nextCase(ReportCase& reportCase);
    const ReportEnding& ending() const { return ending_; }
    // Cases whose record "1" has been read, the one cut in its heading among them.
    int casesStarted() const { return casesStarted_; }

private:
    bool stop(ReportEnding::Kind kind, int line, std::string message);
    bool endOfRecords();
    bool cutInHeading(int line, std::string_view expected, bool midRecord);
    bool readHeading(ReportCase& reportCase);
    bool readRows(ReportCase& reportCase);

    RecordSource source_;
    ReportEnding ending_;
    int casesStarted_ = 0;
    int casesReturned_ = 0;
    bool finished_ = false;
};

// The whole report from bytes, for tests.
ParsedReport parseReport(std::string_view bytes);

// The field's number as a plain decimal with its leading 0 restored (".0670674"
// gives "0.0670674", "-.500" gives "-0.500"), digits otherwise as printed; empty
// for a field that holds no number.
std::string plainNumberText(const ReportField& field);

}  // namespace aki

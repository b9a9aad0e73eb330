#include "apps/aki-profile/report_reader.h"

#include <sstream>
#include <string>

#include "port/charconv.h"

namespace aki {
namespace {

constexpr std::string_view kNotFiniteTexts[] = {"1#INF", "1#NAN", "1#IND"};

// The heading's labels and fields where the report's formats put them.
constexpr std::string_view kStreamNameLabel = kStreamNameLabels[0].text;
constexpr int kStreamNameLabelColumn = kStreamNameLabels[0].firstColumn;
constexpr int kStreamNameColumn = kStreamNameLayout.fields[0].firstColumn;
constexpr int kStreamNameWidth = kStreamNameLayout.fields[0].width;
constexpr int kParameterLineLength = kParameterLineLayout.length;
static_assert(kStreamNameColumn == kStreamNameLabelColumn + static_cast<int>(kStreamNameLabel.size()),
              "the stream name follows its label");

// The column titles as the header writes them; "I " keeps its blank inside the line.
constexpr std::string_view kColumnTitles =
    "     ST.NO.    DIS(KM)      I1        I2         I         AVE      DX(M)     CEL(M)    BEL(EL.M)";

enum class HeadingKind : std::uint8_t { Text, Empty, Rule, StreamName, Parameters };

// One record of a case heading: for Text the expected text after leadingBlanks;
// for Rule ruleLength copies of ruleChar after leadingBlanks.
struct HeadingRecord {
    HeadingKind kind;
    int leadingBlanks;
    char ruleChar;
    int ruleLength;
    std::string_view text;
    std::string_view what;  // for messages: "expected <what>"
};

// Records 1 to 18 of every case, down to the empty record before the first row.
constexpr HeadingRecord kCaseHeading[] = {
    {HeadingKind::Text, 0, 0, 0, "1", "the record \"1\" that starts a case"},
    {HeadingKind::Empty, 0, 0, 0, {}, "an empty record after the record \"1\""},
    {HeadingKind::Empty, 0, 0, 0, {}, "a second empty record after the record \"1\""},
    {HeadingKind::Rule, 24, '@', 48, {}, "a rule of 48 '@' in columns 25 to 72"},
    {HeadingKind::Text, 25, 0, 0, "AVERAGE BED-SLOPE AND BED-ELEVATION CALCULATION",
     "the title \"AVERAGE BED-SLOPE AND BED-ELEVATION CALCULATION\" from column 26"},
    {HeadingKind::Text, 37, 0, 0, "BY AKI-KOISHI EQUATION", "the method \"BY AKI-KOISHI EQUATION\" from column 38"},
    {HeadingKind::Rule, 24, '@', 48, {}, "a rule of 48 '@' in columns 25 to 72"},
    {HeadingKind::Empty, 0, 0, 0, {}, "an empty record after the method"},
    {HeadingKind::Empty, 0, 0, 0, {}, "a second empty record after the method"},
    {HeadingKind::StreamName, 0, 0, 0, {}, "\"STREAM NAME ;\" from column 26 and the stream name"},
    {HeadingKind::Empty, 0, 0, 0, {}, "an empty record after the stream name"},
    {HeadingKind::Empty, 0, 0, 0, {}, "a second empty record after the stream name"},
    {HeadingKind::Parameters,
     0,
     0,
     0,
     {},
     "the parameter line (\"B  = \", \"Io = \" and \"Ho = \" in columns 16, 37 and 58)"},
    {HeadingKind::Empty, 0, 0, 0, {}, "an empty record after the parameter line"},
    {HeadingKind::Rule, 4, '=', 94, {}, "a rule of 94 '=' in columns 5 to 98"},
    {HeadingKind::Text, 0, 0, 0, kColumnTitles, "the column titles ST.NO. to BEL(EL.M)"},
    {HeadingKind::Rule, 4, '-', 94, {}, "a rule of 94 '-' in columns 5 to 98"},
    {HeadingKind::Empty, 0, 0, 0, {}, "an empty record after the column titles"},
};

constexpr HeadingRecord kClosingRuleRecord = {HeadingKind::Rule, 4, '=', 94, {}, "the closing rule"};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view trimTrailingBlanks(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

bool isBlank(std::string_view text) {
    return trimTrailingBlanks(text).empty();
}

// Columns first..first+width-1 of a record (from 1); columns past its end are blanks,
// as they were before an editor trimmed them.
std::string columns(std::string_view record, int first, int width) {
    std::string out(static_cast<std::size_t>(width), ' ');
    const std::size_t start = static_cast<std::size_t>(first - 1);
    for (std::size_t k = 0; k < out.size() && start + k < record.size(); ++k) out[k] = record[start + k];
    return out;
}

bool matchesRule(std::string_view record, const HeadingRecord& expected) {
    const std::string_view text = trimTrailingBlanks(record);
    if (text.size() !=
        static_cast<std::size_t>(expected.leadingBlanks) + static_cast<std::size_t>(expected.ruleLength)) {
        return false;
    }
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char want = static_cast<int>(k) < expected.leadingBlanks ? ' ' : expected.ruleChar;
        if (text[k] != want) return false;
    }
    return true;
}

bool matchesText(std::string_view record, const HeadingRecord& expected) {
    const std::string_view text = trimTrailingBlanks(record);
    const std::size_t blanks = static_cast<std::size_t>(expected.leadingBlanks);
    if (text.size() != blanks + expected.text.size()) return false;
    for (std::size_t k = 0; k < blanks; ++k) {
        if (text[k] != ' ') return false;
    }
    return text.substr(blanks) == expected.text;
}

// The problem of a field that does not hold what its format writes; empty when it does.
std::string fieldProblem(std::string_view record, const FieldColumns& layout, ReportField& out,
                         std::string_view where) {
    if (parseReportField(columns(record, layout.firstColumn, layout.width), layout.decimals, out)) return {};
    return "columns " + std::to_string(layout.firstColumn) + " to " +
           std::to_string(layout.firstColumn + layout.width - 1) + " (" + std::string(layout.title) + ") of " +
           std::string(where) + " do not hold an F" + std::to_string(layout.width) + "." +
           std::to_string(layout.decimals) + " field";
}

bool readStreamName(std::string_view record, ReportCase& reportCase) {
    const std::size_t labelStart = static_cast<std::size_t>(kStreamNameLabelColumn - 1);
    const std::size_t nameStart = static_cast<std::size_t>(kStreamNameColumn - 1);
    if (record.size() < nameStart || !isBlank(record.substr(0, labelStart)) ||
        record.substr(labelStart, kStreamNameLabel.size()) != kStreamNameLabel) {
        return false;
    }
    const std::string_view name = record.substr(nameStart);
    if (name.size() > static_cast<std::size_t>(kStreamNameWidth) &&
        !isBlank(name.substr(static_cast<std::size_t>(kStreamNameWidth)))) {
        return false;
    }
    reportCase.streamName = std::string(trimTrailingBlanks(name.substr(0, kStreamNameWidth)));
    return true;
}

std::string parametersProblem(std::string_view record, ReportCase& reportCase) {
    const std::string_view text = trimTrailingBlanks(record);
    // Every column that is neither a label nor a field is a blank; field columns
    // are marked '\0' and checked by the field conversion.
    std::string expectedBlanks(static_cast<std::size_t>(kParameterLineLength), ' ');
    for (const LiteralPlace& label : kParameterLabels) {
        expectedBlanks.replace(static_cast<std::size_t>(label.firstColumn - 1), label.text.size(), label.text);
    }
    for (const FieldColumns& field : kParameterFields) {
        expectedBlanks.replace(static_cast<std::size_t>(field.firstColumn - 1), static_cast<std::size_t>(field.width),
                               static_cast<std::size_t>(field.width), '\0');
    }
    bool layout = text.size() == static_cast<std::size_t>(kParameterLineLength);
    for (std::size_t k = 0; layout && k < text.size(); ++k) {
        if (expectedBlanks[k] != '\0' && text[k] != expectedBlanks[k]) layout = false;
    }
    if (!layout) return "expected " + std::string(kCaseHeading[12].what);

    ReportField* const targets[] = {&reportCase.b, &reportCase.io, &reportCase.ho};
    for (std::size_t k = 0; k < std::size(kParameterFields); ++k) {
        std::string problem = fieldProblem(text, kParameterFields[k], *targets[k], "the parameter line");
        if (!problem.empty()) return problem;
    }
    return {};
}

// Empty when the record is the heading record expected.
std::string headingProblem(std::string_view record, const HeadingRecord& expected, ReportCase& reportCase) {
    bool matches = false;
    switch (expected.kind) {
        case HeadingKind::Text:
            matches = matchesText(record, expected);
            break;
        case HeadingKind::Empty:
            matches = isBlank(record);
            break;
        case HeadingKind::Rule:
            matches = matchesRule(record, expected);
            break;
        case HeadingKind::StreamName:
            matches = readStreamName(record, reportCase);
            break;
        case HeadingKind::Parameters:
            return parametersProblem(record, reportCase);
    }
    return matches ? std::string() : "expected " + std::string(expected.what);
}

std::string rowProblem(std::string_view record, int line, int caseNumber, ReportCase& reportCase) {
    const std::string_view text = trimTrailingBlanks(record);
    if (text.size() != static_cast<std::size_t>(kStationRowLength) ||
        !isBlank(text.substr(0, kStationNameColumn - 1))) {
        return "expected a station row of 96 columns or the closing rule of case " + std::to_string(caseNumber);
    }
    StationRow row;
    row.line = line;
    row.stationName = std::string(trimTrailingBlanks(text.substr(kStationNameColumn - 1, kStationNameWidth)));
    ReportField* const targets[] = {&row.printedDistance, &row.i1,           &row.i2,
                                    &row.slope,           &row.averageSlope, &row.reachLength,
                                    &row.elevationChange, &row.bedElevation};
    static_assert(std::size(targets) == std::size(kStationFields));
    for (std::size_t k = 0; k < std::size(kStationFields); ++k) {
        std::string problem = fieldProblem(text, kStationFields[k], *targets[k], "the station row");
        if (!problem.empty()) return problem;
    }
    reportCase.stations.push_back(std::move(row));
    return {};
}

}  // namespace

bool parseReportField(std::string_view field, int decimals, ReportField& out) {
    if (field.empty()) return false;
    if (field.find_first_not_of('*') == std::string_view::npos) {
        out = ReportField{FieldState::TooWide, 0.0, std::string(field)};
        return true;
    }
    // A value that is not finite: its text cut or filled with periods to the width.
    for (const std::string_view special : kNotFiniteTexts) {
        std::string expected(special.substr(0, field.size()));
        expected.resize(field.size(), '.');
        if (field == expected) {
            out = ReportField{FieldState::NotFinite, 0.0, std::string(field)};
            return true;
        }
    }
    const std::size_t start = field.find_first_not_of(' ');
    if (start == std::string_view::npos) return false;
    const std::string_view number = field.substr(start);

    std::size_t at = 0;
    if (number[at] == '-') ++at;
    const std::size_t integerStart = at;
    while (at < number.size() && isDigit(number[at])) ++at;
    const std::size_t integerDigits = at - integerStart;
    if (at >= number.size() || number[at] != '.') return false;
    ++at;
    const std::size_t fractionDigits = number.size() - at;
    if (fractionDigits != static_cast<std::size_t>(decimals)) return false;
    for (; at < number.size(); ++at) {
        if (!isDigit(number[at])) return false;
    }
    if (integerDigits + fractionDigits == 0) return false;

    double value = 0.0;
    const auto [end, ec] = fromChars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc() || end != number.data() + number.size()) return false;
    out = ReportField{FieldState::Value, value, std::string(number)};
    return true;
}

RecordSource::RecordSource(std::istream& in) : in_(in) {}

bool RecordSource::fill() {
    if (atEndOfFile_) return false;
    if (start_ > 0) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    const std::size_t held = buffer_.size();
    buffer_.resize(held + kBlockBytes);
    in_.read(buffer_.data() + held, static_cast<std::streamsize>(kBlockBytes));
    const std::size_t got = static_cast<std::size_t>(in_.gcount());
    buffer_.resize(held + got);
    if (in_.bad()) failed_ = true;
    if (got == 0) atEndOfFile_ = true;
    return got > 0;
}

bool RecordSource::next(std::string_view& record) {
    // The rest of a record too long to keep is passed over first.
    while (skipping_) {
        const std::size_t lineEnd = buffer_.find('\n', start_);
        if (lineEnd != std::string::npos) {
            start_ = lineEnd + 1;
            skipping_ = false;
        } else {
            start_ = buffer_.size();
            if (!fill()) return false;
        }
    }
    // Searched is counted from start_, which a refill moves.
    std::size_t searched = 0;
    std::size_t lineEnd;
    while ((lineEnd = buffer_.find('\n', start_ + searched)) == std::string::npos) {
        searched = buffer_.size() - start_;
        if (searched > kLongestRecord || !fill()) break;
    }
    if (start_ == buffer_.size()) return false;
    const bool found = lineEnd != std::string::npos;
    std::size_t recordEnd = found ? lineEnd : buffer_.size();
    const std::size_t next = found ? lineEnd + 1 : buffer_.size();
    endedByLineEnd_ = found;
    if (recordEnd - start_ > kLongestRecord) {
        // Kept in part: longer than any record of a report, it fits nowhere, and it is
        // never taken for one cut short.
        recordEnd = start_ + kLongestRecord + 1;
        skipping_ = !found && !atEndOfFile_;
        endedByLineEnd_ = true;
    }
    record = std::string_view(buffer_).substr(start_, recordEnd - start_);
    if (!record.empty() && record.back() == '\r') record.remove_suffix(1);
    start_ = next;
    ++line_;
    return true;
}

ReportReader::ReportReader(std::istream& in) : source_(in) {}

bool ReportReader::stop(ReportEnding::Kind kind, int line, std::string message) {
    ending_ = ReportEnding{kind, line, std::move(message)};
    finished_ = true;
    return false;
}

bool ReportReader::endOfRecords() {
    if (source_.failed()) return stop(ReportEnding::Kind::ReadFailed, source_.line() + 1, "cannot be read");
    return false;
}

bool ReportReader::nextCase(ReportCase& reportCase) {
    if (finished_) return false;
    std::string_view record;
    if (!source_.next(record)) {
        if (endOfRecords()) return false;
        if (casesReturned_ == 0) return stop(ReportEnding::Kind::NotAReport, 0, "the file is empty");
        return stop(ReportEnding::Kind::Whole, 0, {});
    }
    reportCase = ReportCase{};
    reportCase.firstLine = source_.line();
    if (!matchesText(record, kCaseHeading[0])) {
        return stop(ReportEnding::Kind::NotAReport, source_.line(),
                    casesReturned_ == 0 ? "expected the record \"1\" that starts a report"
                                        : "expected the record \"1\" of a next case, or the end of the report");
    }
    ++casesStarted_;
    if (!readHeading(reportCase) || !readRows(reportCase)) return false;
    ++casesReturned_;
    return true;
}

bool ReportReader::cutInHeading(int line, std::string_view expected, bool midRecord) {
    const std::string where = "the heading of case " + std::to_string(casesStarted_);
    if (casesReturned_ > 0) return stop(ReportEnding::Kind::Cut, line, "in " + where);
    // Without a case before it, a report cut in its first heading has nothing to draw.
    return stop(ReportEnding::Kind::NotAReport, line,
                midRecord ? "the report ends in the middle of this record, in " + where
                          : "the report ends inside " + where + "; expected " + std::string(expected));
}

bool ReportReader::readHeading(ReportCase& reportCase) {
    std::string_view record;
    for (std::size_t step = 1; step < std::size(kCaseHeading); ++step) {
        const HeadingRecord& expected = kCaseHeading[step];
        if (!source_.next(record)) {
            if (endOfRecords()) return false;
            return cutInHeading(source_.line() + 1, expected.what, false);
        }
        std::string problem = headingProblem(record, expected, reportCase);
        if (problem.empty()) continue;
        if (!source_.endedByLineEnd()) return cutInHeading(source_.line(), expected.what, true);
        return stop(ReportEnding::Kind::NotAReport, source_.line(), std::move(problem));
    }
    return true;
}

bool ReportReader::readRows(ReportCase& reportCase) {
    // A run that stopped inside the table left the rows before it and no closing rule.
    const auto stoppedRun = [&] {
        reportCase.complete = false;
        if (endOfRecords()) return false;
        stop(ReportEnding::Kind::Whole, 0, {});
        return true;
    };
    std::string_view record;
    while (true) {
        if (!source_.next(record)) return stoppedRun();
        if (matchesRule(record, kClosingRuleRecord)) return true;
        if (reportCase.stations.size() >= static_cast<std::size_t>(kMostStationRows)) {
            return stop(ReportEnding::Kind::NotAReport, source_.line(),
                        "expected the closing rule of case " + std::to_string(casesStarted_) + " after " +
                            std::to_string(kMostStationRows) + " station rows, the most a case of aki has");
        }
        std::string problem = rowProblem(record, source_.line(), casesStarted_, reportCase);
        if (!problem.empty()) {
            if (source_.endedByLineEnd())
                return stop(ReportEnding::Kind::NotAReport, source_.line(), std::move(problem));
            // Cut inside a record of the table: the rows before it are whole.
            reportCase.complete = false;
            stop(ReportEnding::Kind::Cut, source_.line(),
                 "in the station table of case " + std::to_string(casesStarted_));
            return true;
        }
        if (!source_.next(record)) return stoppedRun();
        if (!isBlank(record)) {
            return stop(ReportEnding::Kind::NotAReport, source_.line(),
                        "expected an empty record after the station row");
        }
    }
}

ParsedReport parseReport(std::string_view bytes) {
    std::istringstream in{std::string(bytes)};
    ReportReader reader(in);
    ParsedReport report;
    ReportCase reportCase;
    while (reader.nextCase(reportCase)) report.cases.push_back(std::move(reportCase));
    report.ending = reader.ending();
    if (report.ending.kind == ReportEnding::Kind::NotAReport || report.ending.kind == ReportEnding::Kind::ReadFailed) {
        report.error = report.ending.message;
        report.errorLine = report.ending.line;
    }
    return report;
}

std::string plainNumberText(const ReportField& field) {
    if (!field.hasValue()) return {};
    const bool negative = !field.text.empty() && field.text.front() == '-';
    const std::string_view digits = std::string_view(field.text).substr(negative ? 1 : 0);
    std::string out = negative ? "-" : "";
    if (!digits.empty() && digits.front() == '.') out += '0';
    out += digits;
    if (out.back() == '.') out += '0';
    return out;
}

}  // namespace aki

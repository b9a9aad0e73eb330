#include "apps/aki-profile/report_reader.h"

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

constexpr HeadingRecord kClosingRule = {HeadingKind::Rule, 4, '=', 94, {}, "the closing rule"};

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

// Walks the records of the report one by one, counting them from 1.
class RecordCursor {
public:
    explicit RecordCursor(std::string_view bytes) : rest_(bytes) {}

    bool next(std::string_view& record) {
        if (rest_.empty()) return false;
        const std::size_t end = rest_.find('\n');
        if (end == std::string_view::npos) {
            record = rest_;
            rest_ = {};
        } else {
            record = rest_.substr(0, end);
            rest_.remove_prefix(end + 1);
        }
        if (!record.empty() && record.back() == '\r') record.remove_suffix(1);
        ++line_;
        return true;
    }

    int line() const { return line_; }

private:
    std::string_view rest_;
    int line_ = 0;
};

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

class ReportParser {
public:
    explicit ReportParser(std::string_view bytes) : cursor_(bytes) {}

    ParsedReport run() {
        std::string_view record;
        while (cursor_.next(record)) {
            ReportCase reportCase;
            reportCase.firstLine = cursor_.line();
            if (!matchesText(record, kCaseHeading[0])) {
                failed(result_.cases.empty() ? "expected the record \"1\" that starts a report"
                                             : "expected the record \"1\" of a next case, or the end of the report");
                return std::move(result_);
            }
            if (!readHeading(reportCase) || !readRows(reportCase)) return std::move(result_);
            const bool complete = reportCase.complete;
            result_.cases.push_back(std::move(reportCase));
            if (!complete) break;
        }
        if (result_.cases.empty()) result_.error = "the file is empty";
        return std::move(result_);
    }

private:
    // The error names the record just read, or with atEnd the one that is missing.
    bool failed(std::string message, bool atEnd = false) {
        result_.error = std::move(message);
        result_.errorLine = cursor_.line() + (atEnd ? 1 : 0);
        result_.cases.clear();
        return false;
    }

    int caseNumber() const { return static_cast<int>(result_.cases.size()) + 1; }

    bool readHeading(ReportCase& reportCase) {
        std::string_view record;
        for (std::size_t step = 1; step < std::size(kCaseHeading); ++step) {
            const HeadingRecord& expected = kCaseHeading[step];
            if (!cursor_.next(record)) {
                return failed("the report ends inside the heading of case " + std::to_string(caseNumber()) +
                                  "; expected " + std::string(expected.what),
                              true);
            }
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
                    if (!readParameters(record, reportCase)) return false;
                    matches = true;
                    break;
            }
            if (!matches) return failed("expected " + std::string(expected.what));
        }
        return true;
    }

    static bool readStreamName(std::string_view record, ReportCase& reportCase) {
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

    bool readParameters(std::string_view record, ReportCase& reportCase) {
        const std::string_view text = trimTrailingBlanks(record);
        // Every column that is neither a label nor a field is a blank; field columns
        // are marked '\0' and checked by the field conversion.
        std::string expectedBlanks(static_cast<std::size_t>(kParameterLineLength), ' ');
        for (const LiteralPlace& label : kParameterLabels) {
            expectedBlanks.replace(static_cast<std::size_t>(label.firstColumn - 1), label.text.size(), label.text);
        }
        for (const FieldColumns& field : kParameterFields) {
            expectedBlanks.replace(static_cast<std::size_t>(field.firstColumn - 1),
                                   static_cast<std::size_t>(field.width), static_cast<std::size_t>(field.width), '\0');
        }
        bool layout = text.size() == static_cast<std::size_t>(kParameterLineLength);
        for (std::size_t k = 0; layout && k < text.size(); ++k) {
            if (expectedBlanks[k] != '\0' && text[k] != expectedBlanks[k]) layout = false;
        }
        if (!layout) return failed("expected " + std::string(kCaseHeading[12].what));

        ReportField* const targets[] = {&reportCase.b, &reportCase.io, &reportCase.ho};
        for (std::size_t k = 0; k < std::size(kParameterFields); ++k) {
            if (!readField(text, kParameterFields[k], *targets[k], "the parameter line")) return false;
        }
        return true;
    }

    bool readField(std::string_view record, const FieldColumns& layout, ReportField& out, std::string_view where) {
        if (parseReportField(columns(record, layout.firstColumn, layout.width), layout.decimals, out)) return true;
        return failed("columns " + std::to_string(layout.firstColumn) + " to " +
                      std::to_string(layout.firstColumn + layout.width - 1) + " (" + std::string(layout.title) +
                      ") of " + std::string(where) + " do not hold an F" + std::to_string(layout.width) + "." +
                      std::to_string(layout.decimals) + " field");
    }

    bool readRows(ReportCase& reportCase) {
        std::string_view record;
        while (true) {
            if (!cursor_.next(record)) {
                reportCase.complete = false;
                return true;
            }
            if (matchesRule(record, kClosingRule)) return true;
            if (!readRow(record, reportCase)) return false;
            if (!cursor_.next(record)) {
                reportCase.complete = false;
                return true;
            }
            if (!isBlank(record)) return failed("expected an empty record after the station row");
        }
    }

    bool readRow(std::string_view record, ReportCase& reportCase) {
        const std::string_view text = trimTrailingBlanks(record);
        if (text.size() != static_cast<std::size_t>(kStationRowLength) ||
            !isBlank(text.substr(0, kStationNameColumn - 1))) {
            return failed("expected a station row of 96 columns or the closing rule of case " +
                          std::to_string(caseNumber()));
        }
        StationRow row;
        row.line = cursor_.line();
        row.stationName = std::string(trimTrailingBlanks(text.substr(kStationNameColumn - 1, kStationNameWidth)));
        ReportField* const targets[] = {&row.printedDistance, &row.i1,           &row.i2,
                                        &row.slope,           &row.averageSlope, &row.reachLength,
                                        &row.elevationChange, &row.bedElevation};
        static_assert(std::size(targets) == std::size(kStationFields));
        for (std::size_t k = 0; k < std::size(kStationFields); ++k) {
            if (!readField(text, kStationFields[k], *targets[k], "the station row")) return false;
        }
        reportCase.stations.push_back(std::move(row));
        return true;
    }

    RecordCursor cursor_;
    ParsedReport result_;
};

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

ParsedReport parseReport(std::string_view bytes) {
    return ReportParser(bytes).run();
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

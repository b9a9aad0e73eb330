#include "apps/aki-deck/deck_check.h"

#include <algorithm>

#include "apps/aki-deck/number_text.h"
#include "apps/aki-deck/text_bytes.h"
#include "recio/messages.h"
#include "recio/read_side.h"

namespace aki::deck {
namespace {

// Where the lines of a deck begin, for the line and column of an offset. The deck ends
// where the program's reads end: before a run of Ctrl-Z and NUL bytes at its end.
class LineMap {
public:
    explicit LineMap(std::string_view bytes) : bytes_(bytes), dataEnd_(static_cast<std::int64_t>(bytes.size())) {
        while (dataEnd_ > 0 && isEndPadding(static_cast<unsigned char>(bytes[static_cast<std::size_t>(dataEnd_ - 1)])))
            --dataEnd_;
        starts_.push_back(0);
        for (std::int64_t i = 0; i < dataEnd_; ++i) {
            if (bytes[static_cast<std::size_t>(i)] == '\n') starts_.push_back(i + 1);
        }
    }

    struct Place {
        int line;
        int column;
    };

    Place place(std::int64_t offset) const {
        // Past the line end the reads supply after a last line that has none.
        if (offset > dataEnd_) return {place(dataEnd_).line + 1, 1};
        const auto start = std::upper_bound(starts_.begin(), starts_.end(), offset) - 1;
        return {static_cast<int>(start - starts_.begin()) + 1, static_cast<int>(offset - *start) + 1};
    }

    // The bytes from first to end, within the deck's data.
    std::string_view text(std::int64_t first, std::int64_t end) const {
        first = std::min(first, dataEnd_);
        end = std::clamp(end, first, dataEnd_);
        return bytes_.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(end - first));
    }

    // Where the text of the record around offset ends: at its first CR or LF.
    std::int64_t textEnd(std::int64_t offset) const {
        while (offset < dataEnd_ && bytes_[static_cast<std::size_t>(offset)] != '\r' &&
               bytes_[static_cast<std::size_t>(offset)] != '\n')
            ++offset;
        return offset;
    }

    std::string_view bytes() const { return bytes_; }
    std::int64_t dataEnd() const { return dataEnd_; }

private:
    std::string_view bytes_;
    std::int64_t dataEnd_;
    std::vector<std::int64_t> starts_;
};

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmedBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::string quoted(std::string_view bytes) {
    return "\"" + shownText(bytes) + "\"";
}

CheckedField checkedField(const LineMap& lines, const FieldReading& reading, std::string_view name) {
    CheckedField field;
    field.name = name;
    field.edit = reading.edit;
    field.first = lines.place(reading.first).column;
    field.last = reading.end > reading.first ? lines.place(reading.end).column - 1 : field.first - 1;
    field.text = std::string(lines.text(reading.first, reading.end));
    field.value = reading.value;
    return field;
}

std::vector<CheckedRecord> checkedRecords(const LineMap& lines, const std::vector<RecordReading>& readings,
                                          std::size_t reached) {
    std::vector<CheckedRecord> records;
    for (std::size_t r = 0; r < readings.size(); ++r) {
        const RecordReading& reading = readings[r];
        CheckedRecord record;
        record.line = lines.place(reading.begin).line;
        record.role = reading.role;
        record.caseNumber = reading.caseNumber;
        record.station = reading.station;
        record.reached = r < reached;
        const RecordLayout& layout = layoutOf(reading.role);
        for (std::size_t k = 0; k < reading.fields.size(); ++k) {
            record.fields.push_back(checkedField(lines, reading.fields[k], layout.fields[k].name));
        }
        records.push_back(std::move(record));
    }
    return records;
}

class WarningList {
public:
    explicit WarningList(const LineMap& lines) : lines_(lines) {}

    void add(std::int64_t first, std::int64_t end, std::string_view kind, std::string message) {
        const LineMap::Place at = lines_.place(first);
        const int last = end > first ? lines_.place(end).column - 1 : at.column;
        warnings_.push_back({at.line, at.column, last, std::string(kind), std::move(message)});
    }

    std::vector<Warning> take() {
        std::stable_sort(warnings_.begin(), warnings_.end(), [](const Warning& a, const Warning& b) {
            return a.line != b.line ? a.line < b.line : a.first < b.first;
        });
        return std::move(warnings_);
    }

private:
    const LineMap& lines_;
    std::vector<Warning> warnings_;
};

// What a numeric field's text says of itself: a number without its point, blanks
// inside it.
void checkNumericField(WarningList& warnings, const LineMap& lines, const FieldReading& field) {
    if (std::holds_alternative<std::monostate>(field.value)) return;
    std::string_view text = lines.text(field.first, field.end);
    if (!text.empty() && text.back() == ',') text.remove_suffix(1);
    const std::string_view number = trimmedBlanks(text);
    const std::string reads = shownValue(field.value);
    if (field.edit.kind == EditKind::RealField && number.find('.') == std::string_view::npos &&
        number.find_first_of("123456789") != std::string_view::npos) {
        warnings.add(field.first, field.end, "noDecimalPoint",
                     "a real field without a decimal point takes its last " + std::to_string(field.edit.decimals) +
                         " digits as decimals: " + quoted(number) + " reads as " + reads);
    }
    if (number.find_first_of(" \t") != std::string_view::npos) {
        warnings.add(field.first, field.end, "blanksInNumber",
                     "blanks inside a number are ignored: " + quoted(number) + " reads as " + reads);
    }
}

void checkRecordText(WarningList& warnings, const LineMap& lines, const RecordReading& record) {
    const std::int64_t textEnd = lines.textEnd(record.begin);
    const std::string_view text = lines.text(record.begin, textEnd);
    if (text.empty() && record.end >= 0) {
        warnings.add(record.begin, record.begin, "emptyRecord",
                     "an empty line is read as " + recordName(record.role, record.caseNumber, record.station) +
                         ", every field blank: numbers 0, names blank");
    }
    const std::size_t tab = text.find('\t');
    if (tab != std::string_view::npos) {
        const std::int64_t at = record.begin + static_cast<std::int64_t>(tab);
        warnings.add(at, at + 1, "tab",
                     "a tab counts as one column here; an editor shows it wider, so the fields after it may not "
                     "stand where they seem");
    }
    if (record.end < 0 || record.fields.empty()) return;
    const std::int64_t lastEnd = record.fields.back().end;
    if (lastEnd >= textEnd) return;
    const std::string_view rest = lines.text(lastEnd, textEnd);
    if (trimmedBlanks(rest).empty()) return;
    const int column = lines.place(lastEnd).column;
    if (record.role == RecordRole::StreamName) {
        warnings.add(lastEnd, textEnd, "streamNamePastColumn80",
                     "the stream name has columns 1-" + std::to_string(column - 1) + ": " +
                         quoted(trimmedBlanks(rest)) + " from column " + std::to_string(column) +
                         " on is not part of it");
    } else {
        warnings.add(lastEnd, textEnd, "textPastLastField",
                     "text past the last field (from column " + std::to_string(column) +
                         ") is never read: " + quoted(trimmedBlanks(rest)) + " (a remark, or a field shifted right?)");
    }
}

// CR without LF ends a record's text but not the record. Several on one line are CR-only
// line ends: the lines they end are one record.
void checkLineEnds(WarningList& warnings, const LineMap& lines) {
    const std::string_view data = lines.text(0, lines.dataEnd());
    std::size_t lineStart = 0;
    while (lineStart < data.size()) {
        std::size_t lineEnd = data.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = data.size();
        std::vector<std::int64_t> loneReturns;
        for (std::size_t i = lineStart; i < lineEnd; ++i) {
            if (data[i] == '\r' && i + 1 != lineEnd) loneReturns.push_back(static_cast<std::int64_t>(i));
        }
        if (loneReturns.size() > 1) {
            warnings.add(loneReturns.front(), loneReturns.front() + 1, "crOnlyLineEnds",
                         std::to_string(loneReturns.size()) +
                             " line ends of CR alone: a record ends only at LF, so aki reads these lines as one "
                             "record and never reads what follows the first CR");
        } else if (loneReturns.size() == 1) {
            warnings.add(loneReturns.front(), loneReturns.front() + 1, "loneCarriageReturn",
                         "a CR without LF ends the record's text but not the record: the rest of the line is "
                         "never read");
        }
        lineStart = lineEnd + 1;
    }
}

void checkDistances(WarningList& warnings, const std::vector<RecordReading>& records) {
    const RecordReading* previous = nullptr;
    for (const RecordReading& record : records) {
        if (record.role != RecordRole::Station) {
            previous = nullptr;
            continue;
        }
        if (record.fields.size() < 2 || !std::holds_alternative<double>(record.fields[1].value)) continue;
        if (previous != nullptr) {
            const double before = std::get<double>(previous->fields[1].value);
            const double distance = std::get<double>(record.fields[1].value);
            if (!(distance > before)) {
                warnings.add(record.fields[1].first, record.fields[1].end, "distanceNotIncreasing",
                             "the distance " + plainNumberText(distance) + " of station " +
                                 std::to_string(record.station) + " does not increase from " + plainNumberText(before) +
                                 " of station " + std::to_string(previous->station));
            }
        }
        previous = &record;
    }
}

void checkAfterLastCase(WarningList& warnings, const LineMap& lines, const DeckReading& reading) {
    if (reading.ending.status != 0 || reading.records.empty()) return;
    const std::int64_t end = reading.records.back().end;
    const std::string_view rest = lines.text(end, lines.dataEnd());
    const std::size_t content = rest.find_first_not_of(" \t\r\n");
    if (content == std::string_view::npos) return;
    const std::int64_t at = end + static_cast<std::int64_t>(content);
    const int lastCase = reading.records.back().caseNumber;
    warnings.add(at, lines.textEnd(at), "afterLastCase",
                 "the records from here on are never read: case " + std::to_string(lastCase) +
                     ", whose end flag is 1, is the last one aki reads");
}

std::string messageLines(std::string_view standardError) {
    // "\r\n" line "\r\n" line "\r\n": the two lines, joined by a LF.
    std::string lines;
    std::size_t at = 0;
    while (at < standardError.size()) {
        std::size_t end = standardError.find("\r\n", at);
        if (end == std::string_view::npos) end = standardError.size();
        const std::string_view line = standardError.substr(at, end - at);
        if (!line.empty()) {
            if (!lines.empty()) lines += '\n';
            lines += line;
        }
        at = end + 2;
    }
    return lines;
}

Outcome outcomeOfReading(const LineMap& lines, const DeckReading& run) {
    Outcome outcome;
    outcome.status = run.ending.status;
    outcome.message = messageLines(run.ending.standardError);
    const std::optional<MessageCode> code = messageCodeOf(run.ending.standardError);
    if (run.ending.status == 0) {
        outcome.kind = OutcomeKind::Normal;
        for (const RecordReading& record : run.records) {
            if (record.role == RecordRole::FirstParameters) ++outcome.cases;
            if (record.role == RecordRole::Station) ++outcome.stations;
        }
        return outcome;
    }
    if (!code) {
        outcome.kind = OutcomeKind::Other;
        return outcome;
    }
    if (code->letter == 'M' && run.arithmetic) {
        outcome.kind = OutcomeKind::Arithmetic;
        outcome.step = run.arithmetic->step;
        outcome.caseNumber = run.arithmetic->caseNumber;
        outcome.station = run.arithmetic->station;
        // The record the values come from: the station's, or the case's second parameters.
        for (const RecordReading& record : run.records) {
            if (record.caseNumber != outcome.caseNumber) continue;
            const bool stationRecord = record.role == RecordRole::Station && record.station == outcome.station;
            const bool caseRecord = outcome.step == CaseStep::CaseValues && record.role == RecordRole::SecondParameters;
            if (stationRecord || caseRecord) {
                outcome.line = lines.place(record.begin).line;
                outcome.role = record.role;
            }
        }
        return outcome;
    }
    if (run.records.empty() || code->letter != 'F') {
        outcome.kind = OutcomeKind::Other;
        return outcome;
    }
    const RecordReading& record = run.records.back();
    outcome.role = record.role;
    outcome.caseNumber = record.caseNumber;
    outcome.station = record.station;
    if (code->number == 6000 + msg::EndOfFile) {
        outcome.kind = OutcomeKind::EndOfFile;
        const LineMap::Place at = lines.place(record.begin);
        outcome.line = at.line;
        outcome.first = at.column;
        outcome.last = at.column - 1;
        return outcome;
    }
    if (isFieldError(*code) && !record.fields.empty()) {
        outcome.kind = OutcomeKind::DeckError;
        const CheckedField field =
            checkedField(lines, record.fields.back(), layoutOf(record.role).fields[record.fields.size() - 1].name);
        outcome.line = lines.place(record.fields.back().first).line;
        outcome.first = field.first;
        outcome.last = field.last;
        outcome.field = field.name;
        return outcome;
    }
    outcome.kind = OutcomeKind::Other;
    return outcome;
}

// "\r\nrun-time error F6103: READ(AKI.DAT)\r\n- invalid REAL\r\n" -> "F6103, invalid REAL"
std::string briefMessage(std::string_view standardError) {
    const std::optional<MessageCode> code = messageCodeOf(standardError);
    const std::string lines = messageLines(standardError);
    const std::size_t text = lines.find("\n- ");
    std::string brief = code ? std::string(1, code->letter) + std::to_string(code->number) : std::string();
    if (text != std::string::npos) brief += ", " + lines.substr(text + 3);
    return brief;
}

// After an arithmetic stop the reads alone go on; a stop they meet later is the run's
// once the arithmetic is mended.
void checkLaterStop(WarningList& warnings, const DeckReading& run, const DeckReading& reads) {
    if (!run.arithmetic || reads.ending.status == 0 || reads.records.empty()) return;
    const std::optional<MessageCode> code = messageCodeOf(reads.ending.standardError);
    if (!code) return;
    const RecordReading& record = reads.records.back();
    const std::string stop = "aki stops in case " + std::to_string(run.arithmetic->caseNumber) +
                             " before it gets here; once that is mended, it stops here with " +
                             briefMessage(reads.ending.standardError);
    if (isFieldError(*code) && !record.fields.empty()) {
        warnings.add(record.fields.back().first, record.fields.back().end, "laterStop", stop);
    } else {
        warnings.add(record.begin, record.begin, "laterStop",
                     stop + ": the deck ends before " + recordName(record.role, record.caseNumber, record.station));
    }
}

}  // namespace

std::string recordName(RecordRole role, int caseNumber, int station) {
    if (role == RecordRole::StreamName) return "the stream name record";
    if (role == RecordRole::Station) {
        return "station " + std::to_string(station) + " of case " + std::to_string(caseNumber);
    }
    return "the " + std::string(layoutOf(role).title) + " of case " + std::to_string(caseNumber);
}

std::string shownValue(const FieldValue& value) {
    if (const auto* real = std::get_if<double>(&value)) return plainNumberText(*real);
    if (const auto* integer = std::get_if<std::int32_t>(&value)) return std::to_string(*integer);
    if (const auto* text = std::get_if<std::string>(&value)) return quoted(*text);
    return "(stops the reading)";
}

std::string_view outcomeKindName(OutcomeKind kind) {
    switch (kind) {
        case OutcomeKind::Normal:
            return "normal";
        case OutcomeKind::DeckError:
            return "deckError";
        case OutcomeKind::EndOfFile:
            return "endOfFile";
        case OutcomeKind::Arithmetic:
            return "arithmetic";
        case OutcomeKind::Other:
            break;
    }
    return "other";
}

std::string_view stepName(CaseStep step) {
    switch (step) {
        case CaseStep::CaseValues:
            return "caseValues";
        case CaseStep::StationTerms:
            return "stationTerms";
        case CaseStep::Reaches:
            break;
    }
    return "reaches";
}

Outcome outcomeOf(std::string_view bytes, const DeckReading& reading) {
    return outcomeOfReading(LineMap(bytes), reading);
}

CheckResult checkDeck(std::string_view bytes) {
    const LineMap lines(bytes);
    const DeckReading run = runDeck(bytes);
    const DeckReading reads = readDeck(bytes);
    CheckResult result;
    result.records = checkedRecords(lines, reads.records, run.records.size());
    result.outcome = outcomeOfReading(lines, run);

    WarningList warnings(lines);
    for (const RecordReading& record : reads.records) {
        checkRecordText(warnings, lines, record);
        for (const FieldReading& field : record.fields) {
            if (field.edit.kind != EditKind::CharField) checkNumericField(warnings, lines, field);
        }
    }
    checkLineEnds(warnings, lines);
    checkDistances(warnings, reads.records);
    checkAfterLastCase(warnings, lines, reads);
    checkLaterStop(warnings, run, reads);
    result.warnings = warnings.take();
    return result;
}

}  // namespace aki::deck

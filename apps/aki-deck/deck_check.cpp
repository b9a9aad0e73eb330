#include "apps/aki-deck/deck_check.h"

#include <algorithm>

#include "apps/aki-deck/number_text.h"
#include "apps/aki-deck/text_bytes.h"
#include "recio/messages.h"
#include "recio/read_side.h"

namespace aki::deck {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmedBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::string quoted(std::string_view bytes) {
    return quotedExcerpt(bytes);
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

// "\r\nrun-time error F6103: READ(AKI.DAT)\r\n- invalid REAL\r\n" -> "F6103, invalid REAL"
std::string briefMessage(std::string_view standardError) {
    const std::optional<MessageCode> code = messageCodeOf(standardError);
    const std::string lines = messageLines(standardError);
    const std::size_t text = lines.find("\n- ");
    std::string brief = code ? std::string(1, code->letter) + std::to_string(code->number) : std::string();
    if (text != std::string::npos) brief += ", " + lines.substr(text + 3);
    return brief;
}

// Warnings come in line by line; those of one line are handed on sorted by column,
// and, at one column, in the order of the checks: the line's own text and fields, its
// line ends, the distances, what follows the last case, a later stop.
class LineWarnings {
public:
    enum Check : int { Kind = -1, Text = 0, Field = 1, LineEnd = 2, Distance = 3, AfterLastCase = 4, LaterStop = 5 };

    explicit LineWarnings(CheckSink& sink) : sink_(sink) {}

    void add(int line, int first, int last, Check check, std::string_view kind, std::string message) {
        if (line != line_) flush();
        line_ = line;
        pending_.push_back({check, {line, first, last, std::string(kind), std::move(message)}});
    }
    void flush() {
        std::stable_sort(pending_.begin(), pending_.end(), [](const Pending& a, const Pending& b) {
            return a.warning.first != b.warning.first ? a.warning.first < b.warning.first : a.check < b.check;
        });
        for (const Pending& pending : pending_) sink_.warning(pending.warning);
        pending_.clear();
    }

private:
    struct Pending {
        Check check;
        Warning warning;
    };
    CheckSink& sink_;
    int line_ = 0;
    std::vector<Pending> pending_;
};

// The warning of a line with lone CRs: one, or several (CR-only line ends).
void loneReturnWarning(LineWarnings& warnings, int line, int column, int count) {
    if (count > 1) {
        warnings.add(line, column, column, LineWarnings::LineEnd, "crOnlyLineEnds",
                     std::to_string(count) +
                         " line ends of CR alone: a record ends only at LF, so aki reads these lines as one "
                         "record and never reads what follows the first CR");
    } else {
        warnings.add(line, column, column, LineWarnings::LineEnd, "loneCarriageReturn",
                     "a CR without LF ends the record's text but not the record: the rest of the line is "
                     "never read");
    }
}

// CR without LF ends a record's text but not the record. Several on one line are CR-only
// line ends: the lines they end are one record. content: the line without its LF.
void lineEndWarning(LineWarnings& warnings, int line, std::string_view content) {
    int loneReturns = 0;
    std::size_t first = std::string_view::npos;
    for (std::size_t i = content.find('\r'); i != std::string_view::npos; i = content.find('\r', i + 1)) {
        if (i + 1 == content.size()) break;
        if (loneReturns++ == 0) first = i;
    }
    if (loneReturns > 0) loneReturnWarning(warnings, line, static_cast<int>(first) + 1, loneReturns);
}

// A record's text: its bytes before the first CR or LF.
std::string_view recordText(const StreamedRecord& record) {
    std::string_view bytes = record.bytes;
    // The line end aki supplies after a last line without one is no byte of the file.
    if (record.reading.end >= 0)
        bytes = bytes.substr(0, static_cast<std::size_t>(record.reading.end - record.reading.begin - 1));
    const auto end = std::find_if(bytes.begin(), bytes.end(), [](char c) { return c == '\r' || c == '\n'; });
    return bytes.substr(0, static_cast<std::size_t>(end - bytes.begin()));
}

// What one pass of the run reads, record by record: listed, checked, and kept as far as
// the outcome needs it.
class Checker final : public RecordHandler {
public:
    // With next, the records are handed on to it instead of being checked: only where
    // they stand is kept, for the outcome.
    Checker(CheckSink& sink, LineWarnings& warnings, bool listRecords, bool reached,
            std::optional<codepages::CodePage> namePage, RecordHandler* next = nullptr)
        : sink_(sink),
          warnings_(warnings),
          listRecords_(listRecords),
          reached_(reached),
          namePage_(namePage),
          next_(next) {}

    void record(const StreamedRecord& streamed) override {
        const RecordReading& reading = streamed.reading;
        const RecordLayout& layout = layoutOf(reading.role);
        CheckedRecord& record = record_;
        record.line = streamed.line;
        record.role = reading.role;
        record.caseNumber = reading.caseNumber;
        record.station = reading.station;
        record.reached = reached_;
        record.fields.resize(reading.fields.size());
        for (std::size_t k = 0; k < reading.fields.size(); ++k) {
            const FieldReading& field = reading.fields[k];
            CheckedField& checked = record.fields[k];
            checked.name = layout.fields[k].name;
            checked.edit = field.edit;
            checked.first = column(reading, field.first);
            checked.last = field.end > field.first ? column(reading, field.end) - 1 : checked.first - 1;
            checked.text.assign(streamed.bytes.substr(static_cast<std::size_t>(field.first - reading.begin),
                                                      static_cast<std::size_t>(field.end - field.first)));
            checked.value = field.value;
        }
        if (listRecords_) sink_.record(record);
        if (next_ != nullptr) {
            next_->record(streamed);
        } else {
            checkText(streamed);
            for (std::size_t k = 0; k < record.fields.size(); ++k) {
                if (record.fields[k].edit.kind != EditKind::CharField) {
                    checkNumber(record.line, record.fields[k]);
                } else {
                    checkNameEnd(streamed, record.fields[k]);
                }
            }
            checkDistance(record);
        }
        remember(streamed);
    }

    // The last record read and where the current case's records stand, for the outcome.
    struct Last {
        RecordRole role = RecordRole::StreamName;
        int caseNumber = 0;
        int station = 0;
        int line = 0;
        std::int64_t begin = 0;
        std::int64_t end = -1;
        int fieldCount = 0;
        CheckedField lastField;
    };
    const Last* last() const { return records_ > 0 ? &last_ : nullptr; }
    int cases() const { return cases_; }
    int stations() const { return stations_; }
    // The line of the second parameters of the current case, and of its station k; 0
    // when the case has none.
    int secondParametersLine() const { return secondLine_; }
    int stationLine(int station) const {
        return station >= 1 && station <= stationsInCase_ ? firstStationLine_ + station - 1 : 0;
    }

private:
    static int column(const RecordReading& record, std::int64_t offset) {
        return static_cast<int>(offset - record.begin) + 1;
    }

    void add(int line, int first, int last, LineWarnings::Check check, std::string_view kind, std::string message) {
        warnings_.add(line, first, last, check, kind, std::move(message));
    }

    void checkText(const StreamedRecord& streamed) {
        const RecordReading& reading = streamed.reading;
        const int line = streamed.line;
        // The rest of a line the run stopped inside is looked at after the run.
        if (reading.end < 0) return;
        const std::string_view text = recordText(streamed);
        if (text.empty()) {
            add(line, 1, 1, LineWarnings::Text, "emptyRecord",
                "an empty line is read as " + recordName(reading.role, reading.caseNumber, reading.station) +
                    ", every field blank: numbers 0, names blank");
        }
        const std::size_t tab = text.find('\t');
        if (tab != std::string_view::npos) {
            const int at = static_cast<int>(tab) + 1;
            add(line, at, at, LineWarnings::Text, "tab",
                "a tab counts as one column here; an editor shows it wider, so the fields after it may not "
                "stand where they seem");
        }
        checkLineEnd(
            line,
            std::string_view(streamed.bytes).substr(0, static_cast<std::size_t>(reading.end - reading.begin - 1)));
        if (reading.fields.empty()) return;
        const std::int64_t lastEnd = reading.fields.back().end - reading.begin;
        if (lastEnd >= static_cast<std::int64_t>(text.size())) return;
        const std::string_view rest = trimmedBlanks(text.substr(static_cast<std::size_t>(lastEnd)));
        if (rest.empty()) return;
        const int from = static_cast<int>(lastEnd) + 1;
        const int to = static_cast<int>(text.size());
        if (reading.role == RecordRole::StreamName) {
            add(line, from, to, LineWarnings::Text, "streamNamePastColumn80",
                "the stream name has columns 1-" + std::to_string(from - 1) + ": " + quoted(rest) + " from column " +
                    std::to_string(from) + " on is not part of it");
        } else {
            add(line, from, to, LineWarnings::Text, "textPastLastField",
                "text past the last field (from column " + std::to_string(from) + ") is never read: " + quoted(rest) +
                    " (a remark, or a field shifted right?)");
        }
    }

    void checkLineEnd(int line, std::string_view content) { lineEndWarning(warnings_, line, content); }

    // A number without its point, blanks inside it.
    void checkNumber(int line, const CheckedField& field) {
        if (std::holds_alternative<std::monostate>(field.value)) return;
        std::string_view text = field.text;
        if (!text.empty() && text.back() == ',') text.remove_suffix(1);
        const std::string_view number = trimmedBlanks(text);
        const int last = field.last >= field.first ? field.last : field.first;
        if (field.edit.kind == EditKind::RealField && number.find('.') == std::string_view::npos &&
            std::any_of(number.begin(), number.end(), [](char c) { return c >= '1' && c <= '9'; })) {
            add(line, field.first, last, LineWarnings::Field, "noDecimalPoint",
                "a real field without a decimal point takes its last " + std::to_string(field.edit.decimals) +
                    " digits as decimals: " + quoted(number) + " reads as " + shownValue(field.value));
        }
        if (std::any_of(number.begin(), number.end(), isBlank)) {
            add(line, field.first, last, LineWarnings::Field, "blanksInNumber",
                "blanks inside a number are ignored: " + quoted(number) + " reads as " + shownValue(field.value));
        }
    }

    // With names in a double-byte page (or UTF-8, when named), a character that the
    // name's columns cut: aki takes its first byte as the name's last, the rest as the
    // next field's or never.
    void checkNameEnd(const StreamedRecord& streamed, const CheckedField& field) {
        if (!namePage_ || (!codepages::isDoubleByte(*namePage_) && *namePage_ != codepages::CodePage::utf8)) return;
        const std::string_view text = recordText(streamed);
        const auto first = static_cast<std::size_t>(field.first);
        const auto width = static_cast<std::size_t>(field.edit.width);
        const codepages::FieldBoundary boundary = codepages::fieldBoundary(*namePage_, text, first, width);
        const codepages::FieldEnd end = boundary.end;
        if (end == codepages::FieldEnd::whole) return;
        const std::size_t fieldEnd = std::min(text.size(), first - 1 + width);
        // The column where the cut character begins.
        const int column = static_cast<int>(boundary.lastUnitStart) + 1;
        const int lastColumn = static_cast<int>(fieldEnd);
        const std::string page(codepages::nameOf(*namePage_));
        const std::string character =
            codepages::isDoubleByte(*namePage_) ? "a two-byte character of " + page : "a character of " + page;
        const bool stream = streamed.reading.role == RecordRole::StreamName;
        const std::string beyond =
            stream ? "column " + std::to_string(lastColumn + 1) + " on, which is not part of the stream name"
                   : "the distance field, where aki reads it as part of the number";
        switch (end) {
            case codepages::FieldEnd::splitCharacter:
                add(streamed.line, column, column + static_cast<int>(boundary.lastUnitLength) - 1, LineWarnings::Field,
                    "splitCharacter",
                    character + " begins in column " + std::to_string(column) +
                        (column == lastColumn
                             ? ", the name's last"
                             : " and ends past column " + std::to_string(lastColumn) + ", the name's last") +
                        ": the rest of it falls in " + beyond);
                break;
            case codepages::FieldEnd::cutByRecordEnd:
                add(streamed.line, column, lastColumn, LineWarnings::Field, "characterCutByRecordEnd",
                    "the record ends inside " + character + " that begins in column " + std::to_string(column) +
                        ": the name ends in half a character");
                break;
            case codepages::FieldEnd::unfinishedCharacter:
                add(streamed.line, column, lastColumn, LineWarnings::Field, "unfinishedCharacter",
                    "column " + std::to_string(lastColumn) + ", the name's last, holds the first byte of " + character +
                        " that the next column does not complete");
                break;
            case codepages::FieldEnd::whole:
                break;
        }
    }

    void checkDistance(const CheckedRecord& record) {
        if (record.role != RecordRole::Station) {
            previous_.reset();
            return;
        }
        if (record.fields.size() < 2 || !std::holds_alternative<double>(record.fields[1].value)) return;
        const double distance = std::get<double>(record.fields[1].value);
        if (previous_ && !(distance > previous_->distance)) {
            const CheckedField& field = record.fields[1];
            add(record.line, field.first, field.last >= field.first ? field.last : field.first, LineWarnings::Distance,
                "distanceNotIncreasing",
                "the distance " + plainNumberText(distance) + " of station " + std::to_string(record.station) +
                    " does not increase from " + plainNumberText(previous_->distance) + " of station " +
                    std::to_string(previous_->station));
        }
        previous_ = Previous{distance, record.station};
    }

    void remember(const StreamedRecord& streamed) {
        const RecordReading& reading = streamed.reading;
        ++records_;
        last_.role = reading.role;
        last_.caseNumber = reading.caseNumber;
        last_.station = reading.station;
        last_.line = streamed.line;
        last_.begin = reading.begin;
        last_.end = reading.end;
        last_.fieldCount = static_cast<int>(record_.fields.size());
        if (!record_.fields.empty()) last_.lastField = record_.fields.back();
        switch (reading.role) {
            case RecordRole::FirstParameters:
                ++cases_;
                secondLine_ = 0;
                stationsInCase_ = 0;
                break;
            case RecordRole::SecondParameters:
                secondLine_ = streamed.line;
                break;
            case RecordRole::Station:
                ++stations_;
                if (stationsInCase_++ == 0) firstStationLine_ = streamed.line;
                break;
            default:
                break;
        }
    }

    CheckSink& sink_;
    LineWarnings& warnings_;
    const bool listRecords_;
    const bool reached_;
    const std::optional<codepages::CodePage> namePage_;
    RecordHandler* const next_;
    CheckedRecord record_;  // reused, so that its storage is
    struct Previous {
        double distance;
        int station;
    };
    std::optional<Previous> previous_;
    Last last_;
    int records_ = 0;
    int cases_ = 0;
    int stations_ = 0;
    int secondLine_ = 0;
    int firstStationLine_ = 0;
    int stationsInCase_ = 0;
};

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
        case OutcomeKind::ReadLimit:
            return "readLimit";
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

namespace {

Outcome outcomeOfRun(const StreamedRun& run, const Checker& checker) {
    Outcome outcome;
    outcome.status = run.ending.status;
    const Checker::Last* last = checker.last();
    if (run.tooLongAt) {
        outcome.kind = OutcomeKind::ReadLimit;
        if (last != nullptr) {
            outcome.line = last->line;
            outcome.role = last->role;
            outcome.caseNumber = last->caseNumber;
            outcome.station = last->station;
        }
        return outcome;
    }
    outcome.message = messageLines(run.ending.standardError);
    const std::optional<MessageCode> code = messageCodeOf(run.ending.standardError);
    if (run.ending.status == 0) {
        outcome.kind = OutcomeKind::Normal;
        outcome.cases = checker.cases();
        outcome.stations = checker.stations();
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
        if (const int line = checker.stationLine(outcome.station); line > 0) {
            outcome.line = line;
            outcome.role = RecordRole::Station;
        } else if (outcome.step == CaseStep::CaseValues && checker.secondParametersLine() > 0) {
            outcome.line = checker.secondParametersLine();
            outcome.role = RecordRole::SecondParameters;
        }
        return outcome;
    }
    if (last == nullptr || code->letter != 'F') {
        outcome.kind = OutcomeKind::Other;
        return outcome;
    }
    outcome.role = last->role;
    outcome.caseNumber = last->caseNumber;
    outcome.station = last->station;
    if (code->number == 6000 + msg::EndOfFile) {
        outcome.kind = OutcomeKind::EndOfFile;
        outcome.line = last->line;
        outcome.first = 1;
        outcome.last = 0;
        return outcome;
    }
    if (isFieldError(*code) && last->fieldCount > 0) {
        outcome.kind = OutcomeKind::DeckError;
        outcome.line = last->line;
        outcome.first = last->lastField.first;
        outcome.last = last->lastField.last;
        outcome.field = last->lastField.name;
        return outcome;
    }
    outcome.kind = OutcomeKind::Other;
    return outcome;
}

// Where a source's data ends: before a run of Ctrl-Z and NUL bytes at its end. None for
// a device, which may never end, and for what aki cannot read.
std::optional<std::int64_t> dataEndOf(DeckSource& source) {
    if (source.kind() == DeckKind::Device || source.kind() == DeckKind::Refused) return std::nullopt;
    char block[65536];
    std::int64_t size = 0;
    for (std::size_t got; (got = source.scanAt(block, sizeof block, size)) > 0;) size += static_cast<std::int64_t>(got);
    while (size > 0) {
        const std::int64_t from = std::max<std::int64_t>(0, size - static_cast<std::int64_t>(sizeof block));
        const std::size_t got = source.scanAt(block, static_cast<std::size_t>(size - from), from);
        std::size_t ordinary = got;
        while (ordinary > 0 && isEndPadding(static_cast<unsigned char>(block[ordinary - 1]))) --ordinary;
        if (ordinary > 0 || got == 0) return from + static_cast<std::int64_t>(ordinary);
        size = from;
    }
    return 0;
}

// The lines after the reads, scanned byte by byte: the tabs of a record the run stopped
// inside, line ends of CR alone, and, when the reads came to the last case, the first
// record never read.
void scanAfterReads(DeckSource& source, LineWarnings& warnings, const Checker::Last* last, bool readToEnd,
                    int lastCase) {
    const std::optional<std::int64_t> dataEnd = dataEndOf(source);
    if (!dataEnd) return;
    const bool inside = last != nullptr && last->end < 0;
    std::int64_t offset = last == nullptr ? 0 : inside ? last->begin : last->end;
    int line = last == nullptr ? 1 : inside ? last->line : last->line + 1;
    bool wantTab = inside;
    bool wantContent = readToEnd;
    std::int64_t lineStart = offset;
    std::int64_t contentAt = -1;
    char block[65536];
    // The CRs of the current line: the first's offset, the count, and whether the last
    // byte seen was one (a CR just before the LF is part of the line end).
    std::int64_t firstReturn = -1;
    int returns = 0;
    bool lastWasReturn = false;
    bool textEnded = false;  // past the first CR of the line
    const auto finishLine = [&] {
        const int lone = returns - (lastWasReturn ? 1 : 0);
        const std::int64_t first = firstReturn;
        if (lone > 0) loneReturnWarning(warnings, line, static_cast<int>(first - lineStart) + 1, lone);
    };
    while (offset < *dataEnd) {
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::int64_t>(sizeof block, *dataEnd - offset));
        const std::size_t got = source.scanAt(block, wanted, offset);
        if (got == 0) break;
        for (std::size_t i = 0; i < got; ++i, ++offset) {
            const char byte = block[i];
            if (wantContent && contentAt < 0 && byte != ' ' && byte != '\t' && byte != '\r' && byte != '\n') {
                contentAt = offset;
                const int column = static_cast<int>(offset - lineStart) + 1;
                // Its last column: where the line's text ends.
                std::int64_t end = offset;
                char probe[4096];
                for (bool found = false; !found && end < *dataEnd;) {
                    const std::size_t n = source.scanAt(
                        probe, static_cast<std::size_t>(std::min<std::int64_t>(sizeof probe, *dataEnd - end)), end);
                    if (n == 0) break;
                    for (std::size_t k = 0; k < n && !found; ++k, ++end) found = probe[k] == '\r' || probe[k] == '\n';
                    if (found) --end;
                }
                const int lastColumn = end > offset ? static_cast<int>(end - lineStart) : column;
                warnings.add(line, column, lastColumn, LineWarnings::AfterLastCase, "afterLastCase",
                             "the records from here on are never read: case " + std::to_string(lastCase) +
                                 ", whose end flag is 1, is the last one aki reads");
            }
            if (byte == '\n') {
                finishLine();
                lastWasReturn = false;
                ++line;
                lineStart = offset + 1;
                returns = 0;
                firstReturn = -1;
                wantTab = false;
                textEnded = false;
                continue;
            }
            if (byte == '\r') {
                if (returns++ == 0) firstReturn = offset;
                textEnded = true;
            } else if (byte == '\t' && wantTab && !textEnded) {
                const int at = static_cast<int>(offset - lineStart) + 1;
                warnings.add(line, at, at, LineWarnings::Text, "tab",
                             "a tab counts as one column here; an editor shows it wider, so the fields after it may "
                             "not stand where they seem");
                wantTab = false;
            }
            lastWasReturn = byte == '\r';
        }
    }
    if (offset > lineStart) finishLine();
}

// The reads alone, with nothing listed or checked.
class Counter final : public RecordHandler {
public:
    void record(const StreamedRecord&) override {}
};

class NoSink final : public CheckSink {
public:
    void record(const CheckedRecord&) override {}
    void warning(const Warning&) override {}
    void outcome(const Outcome&) override {}
};

// Keeps everything, for checkDeck of bytes in memory.
class ResultSink final : public CheckSink {
public:
    void record(const CheckedRecord& record) override { result.records.push_back(record); }
    void warning(const Warning& warning) override { result.warnings.push_back(warning); }
    void outcome(const Outcome& outcome) override { result.outcome = outcome; }
    CheckResult result;
};

}  // namespace

void checkDeck(DeckSource& source, CheckSink& sink, bool listRecords, std::string_view kindName,
               std::optional<codepages::CodePage> namePage) {
    LineWarnings warnings(sink);
    if (!kindName.empty()) {
        warnings.add(1, 1, 1, LineWarnings::Kind, "notRegularFile",
                     "the deck is " + std::string(kindName) +
                         (source.kind() == DeckKind::Refused
                              ? ", not a file: aki's first read of it fails"
                              : ", not a regular file: aki reads it as a file, and it may never end"));
    }
    Checker run(sink, warnings, listRecords, true, namePage);
    const StreamedRun ran = streamDeck(source, run, RunScope::WholeRun);
    const Outcome outcome = outcomeOfRun(ran, run);
    const Checker::Last* last = run.last();
    StreamedRun finalRun = ran;
    // After an arithmetic stop the reads alone go on; a stop they meet later is the
    // run's once the arithmetic is mended.
    std::optional<Checker> reads;
    if (ran.arithmetic) {
        reads.emplace(sink, warnings, listRecords, false, namePage);
        finalRun = streamDeck(source, *reads, RunScope::ReadsOnly, ran.records);
        if (reads->last() != nullptr) last = reads->last();
        const std::optional<MessageCode> code = messageCodeOf(finalRun.ending.standardError);
        if (finalRun.tooLongAt && last != nullptr) {
            warnings.add(last->line, 1, 1, LineWarnings::LaterStop, "recordTooLong",
                         "aki stops in case " + std::to_string(ran.arithmetic->caseNumber) +
                             " before it gets here; aki-deck stops reading here: the record is longer than " +
                             std::to_string(kRecordLimit) + " bytes");
        } else if (finalRun.ending.status != 0 && code && last != nullptr) {
            const std::string stop = "aki stops in case " + std::to_string(ran.arithmetic->caseNumber) +
                                     " before it gets here; once that is mended, it stops here with " +
                                     briefMessage(finalRun.ending.standardError);
            if (isFieldError(*code) && last->fieldCount > 0) {
                warnings.add(
                    last->line, last->lastField.first,
                    last->lastField.last >= last->lastField.first ? last->lastField.last : last->lastField.first,
                    LineWarnings::LaterStop, "laterStop", stop);
            } else {
                warnings.add(
                    last->line, 1, 1, LineWarnings::LaterStop, "laterStop",
                    stop + ": the deck ends before " + recordName(last->role, last->caseNumber, last->station));
            }
        }
    }
    if (!finalRun.tooLongAt) {
        scanAfterReads(source, warnings, last, finalRun.ending.status == 0, last != nullptr ? last->caseNumber : 0);
    }
    warnings.flush();
    sink.outcome(outcome);
}

int countRecords(DeckSource& source) {
    Counter counter;
    return streamDeck(source, counter, RunScope::ReadsOnly).records;
}

Outcome readingOutcome(DeckSource& source, RecordHandler& next) {
    NoSink sink;
    LineWarnings warnings(sink);
    Checker reads(sink, warnings, false, true, std::nullopt, &next);
    return outcomeOfRun(streamDeck(source, reads, RunScope::ReadsOnly), reads);
}

CheckResult checkDeck(std::string_view bytes, std::optional<codepages::CodePage> namePage) {
    BytesSource source(bytes);
    ResultSink sink;
    checkDeck(source, sink, true, {}, namePage);
    return std::move(sink.result);
}

}  // namespace aki::deck

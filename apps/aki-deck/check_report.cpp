#include "apps/aki-deck/check_report.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "apps/aki-deck/json_writer.h"
#include "apps/aki-deck/number_text.h"
#include "apps/aki-deck/text_bytes.h"

namespace aki::deck {
namespace {

std::string plural(int count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string columnsText(int first, int last) {
    if (last < first) return "column " + std::to_string(first) + " (no byte)";
    if (last == first) return "column " + std::to_string(first);
    return "columns " + std::to_string(first) + "-" + std::to_string(last);
}

void appendNumber(std::string& out, std::int64_t number) {
    char text[24];
    out.append(text, std::to_chars(text, text + sizeof text, number).ptr);
}

void appendRecordHeading(std::string& out, const CheckedRecord& record) {
    if (record.role == RecordRole::Station) {
        out += "station ";
        appendNumber(out, record.station);
    } else {
        out += layoutOf(record.role).title;
        if (record.role == RecordRole::StreamName) return;
    }
    out += " of case ";
    appendNumber(out, record.caseNumber);
}

// "d1 in the second parameters of case 1", "distance in station 2 of case 1".
std::string placeName(const Outcome& outcome) {
    const std::string record = recordName(outcome.role, outcome.caseNumber, outcome.station);
    return outcome.field.empty() ? record : std::string(outcome.field) + " in " + record;
}

}  // namespace

std::string outcomeSentence(const Outcome& outcome) {
    const std::string status = " with status " + std::to_string(outcome.status);
    switch (outcome.kind) {
        case OutcomeKind::Normal:
            return "normal end after " + plural(outcome.cases, "case", "cases") + " and " +
                   plural(outcome.stations, "station", "stations") + ": aki exits with status 0";
        case OutcomeKind::DeckError:
            return "aki stops at line " + std::to_string(outcome.line) + ", " +
                   columnsText(outcome.first, outcome.last) + " (" + placeName(outcome) + ")" + status + ":";
        case OutcomeKind::EndOfFile:
            return "the deck ends at line " + std::to_string(outcome.line) + " before " + placeName(outcome) +
                   ": aki stops" + status + ":";
        case OutcomeKind::Arithmetic: {
            std::string where = "in case " + std::to_string(outcome.caseNumber);
            if (outcome.step == CaseStep::CaseValues) {
                where += ", computing Io and B from the parameters";
            } else if (outcome.station > 0 && outcome.line == 0) {
                where +=
                    ", the first station's reach values, which a case without stations computes from what an "
                    "earlier case left";
            } else if (outcome.station > 0) {
                where += ", station " + std::to_string(outcome.station) +
                         (outcome.step == CaseStep::StationTerms ? " (its slope terms I1, I2 and I)"
                                                                 : " (the reach ending there: AVE, CEL, BEL, DIS)");
            }
            if (outcome.line > 0) where += ", line " + std::to_string(outcome.line);
            return "aki stops " + where + status + ":";
        }
        case OutcomeKind::ReadLimit:
            return "aki-deck stops reading at line " + std::to_string(outcome.line) + " (" +
                   recordName(outcome.role, outcome.caseNumber, outcome.station) + "): the record is longer than " +
                   std::to_string(kRecordLimit) +
                   " bytes, aki-deck's limit, so nothing is predicted; aki would read on to the record's end, "
                   "and on a device that never ends it reads forever";
        case OutcomeKind::Other:
            break;
    }
    return "aki stops" + status + ":";
}

std::string outcomeText(const Outcome& outcome) {
    std::string text = outcomeSentence(outcome) + "\n";
    std::string_view message = outcome.message;
    while (!message.empty()) {
        const std::size_t end = message.find('\n');
        text += "  " + shownText(message.substr(0, end)) + "\n";
        message = end == std::string_view::npos ? std::string_view() : message.substr(end + 1);
    }
    return text;
}

namespace {

void writeRecordJson(JsonWriter& json, const CheckedRecord& record) {
    json.beginObject();
    json.key("line").integer(record.line);
    json.key("role").string(layoutOf(record.role).jsonName);
    if (record.role != RecordRole::StreamName) json.key("case").integer(record.caseNumber);
    if (record.role == RecordRole::Station) json.key("station").integer(record.station);
    json.key("reached").boolean(record.reached);
    json.key("fields").beginArray();
    for (const CheckedField& field : record.fields) {
        json.beginObject();
        json.key("name").string(field.name);
        char edit[kEditTextBytes];
        json.key("edit").string(
            std::string_view(edit, static_cast<std::size_t>(writeEditText(edit, field.edit) - edit)));
        json.key("first").integer(field.first);
        json.key("last").integer(field.last);
        const bool isName = field.edit.kind == EditKind::CharField;
        json.key("text");
        isName ? json.name(field.text) : json.string(field.text);
        json.key("value");
        if (const auto* real = std::get_if<double>(&field.value)) {
            json.number(*real);
        } else if (const auto* integer = std::get_if<std::int32_t>(&field.value)) {
            json.integer(*integer);
        } else if (const auto* text = std::get_if<std::string>(&field.value)) {
            json.name(*text);
        } else {
            json.null();
        }
        json.endObject();
    }
    json.endArray();
    json.endObject();
}

void writeOutcomeJson(JsonWriter& json, const Outcome& outcome) {
    json.key("outcome").beginObject();
    json.key("status");
    if (outcome.kind == OutcomeKind::ReadLimit) {
        json.null();
    } else {
        json.integer(outcome.status);
    }
    json.key("message").string(outcome.message);
    json.key("kind").string(outcomeKindName(outcome.kind));
    json.key("summary").string(outcomeSentence(outcome));
    switch (outcome.kind) {
        case OutcomeKind::Normal:
            json.key("cases").integer(outcome.cases);
            json.key("stations").integer(outcome.stations);
            break;
        case OutcomeKind::DeckError:
        case OutcomeKind::EndOfFile:
            json.key("line").integer(outcome.line);
            json.key("first").integer(outcome.first);
            json.key("last").integer(outcome.last);
            if (!outcome.field.empty()) json.key("field").string(outcome.field);
            json.key("role").string(layoutOf(outcome.role).jsonName);
            if (outcome.role != RecordRole::StreamName) json.key("case").integer(outcome.caseNumber);
            if (outcome.role == RecordRole::Station) json.key("station").integer(outcome.station);
            break;
        case OutcomeKind::Arithmetic:
            json.key("step").string(stepName(*outcome.step));
            json.key("case").integer(outcome.caseNumber);
            if (outcome.station > 0) json.key("station").integer(outcome.station);
            if (outcome.line > 0) json.key("line").integer(outcome.line);
            break;
        case OutcomeKind::ReadLimit:
            json.key("line").integer(outcome.line);
            json.key("limit").integer(kRecordLimit);
            break;
        case OutcomeKind::Other:
            break;
    }
    json.endObject();
}

// Warning in the spill file: line, first, last, then kind and message, each with its length.
void putNumber(std::FILE* file, std::uint64_t value) {
    if (std::fwrite(&value, sizeof value, 1, file) != 1)
        throw std::runtime_error("the warnings' temporary file cannot be written");
}
void putText(std::FILE* file, std::string_view text) {
    putNumber(file, text.size());
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file) != text.size())
        throw std::runtime_error("the warnings' temporary file cannot be written");
}
bool getNumber(std::FILE* file, std::uint64_t& value) {
    return std::fread(&value, sizeof value, 1, file) == 1;
}
bool getText(std::FILE* file, std::string& text) {
    std::uint64_t size = 0;
    if (!getNumber(file, size)) return false;
    text.resize(size);
    return size == 0 || std::fread(text.data(), 1, size, file) == size;
}

constexpr std::size_t kWarningsHeld = 4096;

}  // namespace

WarningSpool::~WarningSpool() {
    if (spilled_ != nullptr) std::fclose(spilled_);
}

void WarningSpool::add(const Warning& warning) {
    ++count_;
    if (spilled_ == nullptr && held_.size() < kWarningsHeld) {
        held_.push_back(warning);
        return;
    }
    if (spilled_ == nullptr) {
        spilled_ = std::tmpfile();
        if (spilled_ == nullptr) throw std::runtime_error("no temporary file for the warnings");
    }
    putNumber(spilled_, static_cast<std::uint64_t>(warning.line));
    putNumber(spilled_, static_cast<std::uint64_t>(warning.first));
    putNumber(spilled_, static_cast<std::uint64_t>(warning.last));
    putText(spilled_, warning.kind);
    putText(spilled_, warning.message);
}

bool WarningSpool::next(Warning& warning) {
    if (taken_ < held_.size()) {
        warning = std::move(held_[taken_++]);
        return true;
    }
    if (spilled_ == nullptr) return false;
    if (!reading_) {
        std::rewind(spilled_);
        reading_ = true;
    }
    std::uint64_t line = 0;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    if (!getNumber(spilled_, line) || !getNumber(spilled_, first) || !getNumber(spilled_, last) ||
        !getText(spilled_, warning.kind) || !getText(spilled_, warning.message))
        return false;
    warning.line = static_cast<int>(line);
    warning.first = static_cast<int>(first);
    warning.last = static_cast<int>(last);
    return true;
}

ListingWriter::ListingWriter(std::ostream& out, std::string_view deckName, std::optional<int> records, NameText names)
    : out_(out), deckName_(deckName), brief_(!records), names_(names) {
    if (records) {
        out_ << shownText(deckName) << ": " << plural(*records, "record", "records")
             << " (each field: its columns, edit, name, text in the deck -> the value aki takes)\n";
    }
}

namespace {

// text, then blanks up to width.
void appendPadded(std::string& out, std::string_view text, std::size_t width) {
    out += text;
    if (text.size() < width) out.append(width - text.size(), ' ');
}

bool isPlainText(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '\\'; });
}

// A field's text in quotes, as shownText shows it, then blanks up to width.
void appendQuotedPadded(std::string& out, std::string_view bytes, std::size_t width) {
    const std::size_t start = out.size();
    out += '"';
    // Printable ASCII but the backslash is its own screen text: the common case.
    if (isPlainText(bytes)) {
        out += bytes;
    } else {
        out += shownText(bytes);
    }
    out += '"';
    const std::size_t written = out.size() - start;
    if (written < width) out.append(width - written, ' ');
}

void appendShownValue(std::string& out, const FieldValue& value) {
    if (const auto* real = std::get_if<double>(&value)) {
        char text[kNumberTextBytes];
        out.append(text, writePlainNumber(text, *real));
    } else if (const auto* integer = std::get_if<std::int32_t>(&value)) {
        appendNumber(out, *integer);
    } else {
        out += shownValue(value);
    }
}

}  // namespace

void ListingWriter::record(const CheckedRecord& record) {
    ++recordsRead_;
    std::string& out = text_;
    out.clear();
    if (!record.reached && !notReachedShown_) {
        out += "\n(aki stops before the records below; they are read as aki would read them)\n";
        notReachedShown_ = true;
    }
    out += "\nline ";
    appendNumber(out, record.line);
    out += ": ";
    appendRecordHeading(out, record);
    out += '\n';
    for (const CheckedField& field : record.fields) {
        constexpr int kNumberBytes = 11;  // an int, its sign included
        char columns[2 * kNumberBytes + 1];
        char* columnsEnd = std::to_chars(columns, columns + kNumberBytes, field.first).ptr;
        if (field.last > field.first) {
            *columnsEnd++ = '-';
            columnsEnd = std::to_chars(columnsEnd, columnsEnd + kNumberBytes, field.last).ptr;
        }
        char edit[kEditTextBytes];
        out += "  ";
        appendPadded(out, std::string_view(columns, static_cast<std::size_t>(columnsEnd - columns)), 8);
        appendPadded(out, std::string_view(edit, static_cast<std::size_t>(writeEditText(edit, field.edit) - edit)), 7);
        appendPadded(out, field.name, 19);
        const auto* name = std::get_if<std::string>(&field.value);
        if (field.edit.kind == EditKind::CharField && names_.page()) {
            appendPadded(out, "\"" + names_.shown(field.text) + "\"", 24);
            out += " -> ";
            out += name != nullptr ? names_.quoted(*name) : shownValue(field.value);
        } else {
            appendQuotedPadded(out, field.text, 24);
            out += " -> ";
            appendShownValue(out, field.value);
        }
        out += '\n';
    }
    out_ << out;
}

void ListingWriter::outcome(const Outcome& outcome) {
    if (brief_) out_ << shownText(deckName_) << ": warnings and outcome only (--brief)\n";
    if (warnings_.count() > 0) {
        out_ << "\n" << plural(warnings_.count(), "warning", "warnings") << ":\n";
        warnings_.drain([&](const Warning& warning) {
            out_ << "  line " << warning.line << ", " << columnsText(warning.first, warning.last) << ": "
                 << warning.message << "\n";
        });
    }
    out_ << "\noutcome: " << outcomeText(outcome);
}

JsonCheckWriter::JsonCheckWriter(std::ostream& out, bool records, NameText names)
    : out_(out), records_(records), json_(names) {
    json_.beginObject();
    if (records_) json_.key("records").beginArray();
}

void JsonCheckWriter::flush() {
    json_.drainTo(out_);
}

void JsonCheckWriter::record(const CheckedRecord& record) {
    writeRecordJson(json_, record);
    flush();
}

void JsonCheckWriter::outcome(const Outcome& outcome) {
    if (records_) json_.endArray();
    json_.key("warnings").beginArray();
    warnings_.drain([&](const Warning& warning) {
        json_.beginObject();
        json_.key("line").integer(warning.line);
        json_.key("first").integer(warning.first);
        json_.key("last").integer(warning.last);
        json_.key("kind").string(warning.kind);
        json_.key("message").string(warning.message);
        json_.endObject();
        flush();
    });
    json_.endArray();
    writeOutcomeJson(json_, outcome);
    json_.endObject();
    out_ << json_.finish();
}

namespace {

template <typename Writer>
void replay(const CheckResult& result, Writer& writer) {
    for (const CheckedRecord& record : result.records) writer.record(record);
    for (const Warning& warning : result.warnings) writer.warning(warning);
    writer.outcome(result.outcome);
}

}  // namespace

std::string checkListing(const CheckResult& result, std::string_view deckName) {
    std::ostringstream out;
    ListingWriter writer(out, deckName, static_cast<int>(result.records.size()));
    replay(result, writer);
    return out.str();
}

std::string checkJson(const CheckResult& result) {
    std::ostringstream out;
    JsonCheckWriter writer(out, true);
    replay(result, writer);
    return out.str();
}

}  // namespace aki::deck

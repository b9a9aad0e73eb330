#include "apps/aki-deck/check_report.h"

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

std::string recordHeading(const CheckedRecord& record) {
    const std::string title(layoutOf(record.role).title);
    if (record.role == RecordRole::StreamName) return title;
    if (record.role == RecordRole::Station) {
        return "station " + std::to_string(record.station) + " of case " + std::to_string(record.caseNumber);
    }
    return title + " of case " + std::to_string(record.caseNumber);
}

std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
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
        case OutcomeKind::Other:
            break;
    }
    return "aki stops" + status + ":";
}

std::string checkListing(const CheckResult& result, std::string_view deckName) {
    std::string out = shownText(deckName) + ": " +
                      plural(static_cast<int>(result.records.size()), "record", "records") +
                      " (each field: its columns, edit, name, text in the deck -> the value aki takes)\n";
    bool notReachedShown = false;
    for (const CheckedRecord& record : result.records) {
        if (!record.reached && !notReachedShown) {
            out += "\n(aki stops before the records below; they are read as aki would read them)\n";
            notReachedShown = true;
        }
        out += "\nline " + std::to_string(record.line) + ": " + recordHeading(record) + "\n";
        for (const CheckedField& field : record.fields) {
            const std::string columns = field.last <= field.first
                                            ? std::to_string(field.first)
                                            : std::to_string(field.first) + "-" + std::to_string(field.last);
            out += "  " + padded(columns, 8) + padded(editText(field.edit), 7) + padded(std::string(field.name), 19) +
                   padded("\"" + shownText(field.text) + "\"", 24) + " -> " + shownValue(field.value) + "\n";
        }
    }
    if (!result.warnings.empty()) {
        out += "\n" + plural(static_cast<int>(result.warnings.size()), "warning", "warnings") + ":\n";
        for (const Warning& warning : result.warnings) {
            out += "  line " + std::to_string(warning.line) + ", " + columnsText(warning.first, warning.last) + ": " +
                   warning.message + "\n";
        }
    }
    out += "\noutcome: " + outcomeText(result.outcome);
    return out;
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

std::string checkJson(const CheckResult& result) {
    JsonWriter json;
    json.beginObject();
    json.key("records").beginArray();
    for (const CheckedRecord& record : result.records) {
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
            json.key("edit").string(editText(field.edit));
            json.key("first").integer(field.first);
            json.key("last").integer(field.last);
            json.key("text").string(field.text);
            json.key("value");
            if (const auto* real = std::get_if<double>(&field.value)) {
                json.number(*real);
            } else if (const auto* integer = std::get_if<std::int32_t>(&field.value)) {
                json.integer(*integer);
            } else if (const auto* text = std::get_if<std::string>(&field.value)) {
                json.string(*text);
            } else {
                json.null();
            }
            json.endObject();
        }
        json.endArray();
        json.endObject();
    }
    json.endArray();
    json.key("warnings").beginArray();
    for (const Warning& warning : result.warnings) {
        json.beginObject();
        json.key("line").integer(warning.line);
        json.key("first").integer(warning.first);
        json.key("last").integer(warning.last);
        json.key("kind").string(warning.kind);
        json.key("message").string(warning.message);
        json.endObject();
    }
    json.endArray();
    const Outcome& outcome = result.outcome;
    json.key("outcome").beginObject();
    json.key("status").integer(outcome.status);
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
        case OutcomeKind::Other:
            break;
    }
    json.endObject();
    json.endObject();
    return json.finish();
}

}  // namespace aki::deck

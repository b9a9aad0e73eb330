#include "apps/aki-deck/deck_values.h"

#include <nlohmann/json.hpp>
#include <ostream>
#include <type_traits>

#include "apps/aki-deck/json_writer.h"
#include "apps/aki-deck/text_bytes.h"
#include "port/bit_cast.h"

namespace aki::deck {
namespace {

using Json = nlohmann::json;

template <typename Holder>
FieldValue valueIn(const DeckField& field, const Holder& holder) {
    return std::visit(
        [&]<typename Value, typename Owner>(Value Owner::*member) -> FieldValue {
            if constexpr (!std::is_same_v<Owner, Holder>) {
                return {};
            } else if constexpr (std::is_same_v<Value, std::vector<StationValues>>) {
                return static_cast<std::int32_t>((holder.*member).size());
            } else {
                return holder.*member;
            }
        },
        field.member);
}

template <typename Holder>
void storeIn(const DeckField& field, const FieldValue& value, Holder& holder) {
    std::visit(
        [&]<typename Value, typename Owner>(Value Owner::*member) {
            if constexpr (std::is_same_v<Owner, Holder> && !std::is_same_v<Value, std::vector<StationValues>>) {
                if (const auto* given = std::get_if<Value>(&value)) holder.*member = *given;
            }
        },
        field.member);
}

bool sameValue(const FieldValue& a, const FieldValue& b) {
    const auto* x = std::get_if<double>(&a);
    const auto* y = std::get_if<double>(&b);
    if (x != nullptr && y != nullptr) return bitCast<std::uint64_t>(*x) == bitCast<std::uint64_t>(*y);
    return a == b;
}

template <typename Holder>
bool sameFields(RecordRole role, const Holder& a, const Holder& b) {
    for (const DeckField& field : fieldsOf(role)) {
        if (!sameValue(valueIn(field, a), valueIn(field, b))) return false;
    }
    return true;
}

bool isReal(const DeckField& field) {
    return std::holds_alternative<double CaseValues::*>(field.member) ||
           std::holds_alternative<double StationValues::*>(field.member);
}
bool isInteger(const DeckField& field) {
    return std::holds_alternative<std::int32_t CaseValues::*>(field.member);
}
bool isStations(const DeckField& field) {
    return std::holds_alternative<std::vector<StationValues> CaseValues::*>(field.member);
}

// The fields of a case, in the deck's order.
std::vector<const DeckField*> caseFields() {
    std::vector<const DeckField*> fields;
    for (const RecordRole role : {RecordRole::FirstParameters, RecordRole::SecondParameters, RecordRole::StationCount}) {
        for (const DeckField& field : fieldsOf(role)) fields.push_back(&field);
    }
    return fields;
}

std::string_view stationsMember() {
    return fieldsOf(RecordRole::StationCount).front().jsonName;
}

double realOf(const Json& value, const std::string& where) {
    if (!value.is_number()) throw InputError(where + " must be a number");
    return value.get<double>();
}

std::string bytesOf(const Json& value, const std::string& where) {
    if (!value.is_string()) throw InputError(where + " must be a string");
    // The parser gives only well-formed UTF-8.
    return bytesOfJsonText(value.get_ref<const std::string&>()).value_or(std::string());
}

void refuseUnknownMembers(const Json& object, const std::vector<std::string_view>& known, const std::string& where) {
    for (const auto& [name, unused] : object.items()) {
        bool found = false;
        for (std::string_view k : known) found = found || name == k;
        if (!found) throw InputError(where + ": unknown member \"" + name + "\"");
    }
}

StationValues stationFromJson(const Json& json, const std::string& where) {
    const std::span<const DeckField> fields = fieldsOf(RecordRole::Station);
    const std::string name(fields[0].jsonName);
    const std::string distance(fields[1].jsonName);
    if (!json.is_object()) throw InputError(where + " must be an object with " + name + " and " + distance);
    refuseUnknownMembers(json, {fields[0].jsonName, fields[1].jsonName}, where);
    if (!json.contains(name) || !json.contains(distance)) {
        throw InputError(where + " needs a " + name + " and a " + distance);
    }
    StationValues station;
    store(fields[0], bytesOf(json[name], where + ", " + name), station);
    store(fields[1], realOf(json[distance], where + ", " + distance), station);
    return station;
}

CaseValues caseFromJson(const Json& json, const std::string& where, bool last) {
    if (!json.is_object()) throw InputError(where + " must be an object");
    const std::vector<const DeckField*> fields = caseFields();
    std::vector<std::string_view> known;
    for (const DeckField* field : fields) known.push_back(field->jsonName);
    refuseUnknownMembers(json, known, where);
    CaseValues values;
    // The numbers first, then the end flag, then the stations.
    for (const DeckField* field : fields) {
        if (!isReal(*field)) continue;
        const std::string name(field->jsonName);
        if (json.contains(name)) {
            store(*field, realOf(json[name], where + ", " + name), values);
        } else if (field->required) {
            throw InputError(where + " has no " + name);
        }
    }
    for (const DeckField* field : fields) {
        if (!isInteger(*field)) continue;
        // The end flag: 1 on the last case and 0 before it, unless given.
        const std::string name(field->jsonName);
        store(*field, std::int32_t{last ? 1 : 0}, values);
        if (!json.contains(name)) continue;
        const Json& given = json[name];
        if (!given.is_number_integer()) throw InputError(where + ", " + name + " must be a whole number");
        const std::int64_t number = given.get<std::int64_t>();
        if (number < INT32_MIN || number > INT32_MAX) throw InputError(where + ", " + name + " is out of range");
        store(*field, static_cast<std::int32_t>(number), values);
    }
    const std::string stations(stationsMember());
    if (json.contains(stations)) {
        const Json& list = json[stations];
        if (!list.is_array()) throw InputError(where + ", " + stations + " must be an array");
        for (std::size_t k = 0; k < list.size(); ++k) {
            values.stations.push_back(stationFromJson(list[k], where + ", station " + std::to_string(k + 1)));
        }
    }
    return values;
}

void writeFields(JsonWriter& json, RecordRole role, const auto& holder) {
    for (const DeckField& field : fieldsOf(role)) {
        if (isStations(field)) continue;
        const FieldValue value = valueIn(field, holder);
        json.key(field.jsonName);
        if (const auto* real = std::get_if<double>(&value)) {
            json.number(*real);
        } else if (const auto* integer = std::get_if<std::int32_t>(&value)) {
            json.integer(*integer);
        } else {
            json.name(std::get<std::string>(value));  // the only strings are names
        }
    }
}

}  // namespace

FieldValue valueOf(const DeckField& field, const DeckValues& deck) {
    return valueIn(field, deck);
}
FieldValue valueOf(const DeckField& field, const CaseValues& oneCase) {
    return valueIn(field, oneCase);
}
FieldValue valueOf(const DeckField& field, const StationValues& station) {
    return valueIn(field, station);
}
void store(const DeckField& field, const FieldValue& value, DeckValues& deck) {
    storeIn(field, value, deck);
}
void store(const DeckField& field, const FieldValue& value, CaseValues& oneCase) {
    storeIn(field, value, oneCase);
}
void store(const DeckField& field, const FieldValue& value, StationValues& station) {
    storeIn(field, value, station);
}

DeckValues valuesOfReading(const DeckReading& reading) {
    DeckValues values;
    for (const RecordReading& record : reading.records) {
        const std::span<const DeckField> fields = fieldsOf(record.role);
        const auto storeAll = [&](auto& holder) {
            for (std::size_t k = 0; k < record.fields.size(); ++k) store(fields[k], record.fields[k].value, holder);
        };
        switch (record.role) {
            case RecordRole::StreamName:
                storeAll(values);
                break;
            case RecordRole::FirstParameters:
                storeAll(values.cases.emplace_back());
                break;
            case RecordRole::SecondParameters:
            case RecordRole::StationCount:
                storeAll(values.cases.back());
                break;
            case RecordRole::Station:
                storeAll(values.cases.back().stations.emplace_back());
                break;
        }
    }
    return values;
}

bool sameValues(const DeckValues& a, const DeckValues& b) {
    if (!sameFields(RecordRole::StreamName, a, b) || a.cases.size() != b.cases.size()) return false;
    for (std::size_t n = 0; n < a.cases.size(); ++n) {
        const CaseValues& x = a.cases[n];
        const CaseValues& y = b.cases[n];
        for (const DeckField* field : caseFields()) {
            if (!sameValue(valueIn(*field, x), valueIn(*field, y))) return false;
        }
        for (std::size_t k = 0; k < x.stations.size(); ++k) {
            if (!sameFields(RecordRole::Station, x.stations[k], y.stations[k])) return false;
        }
    }
    return true;
}

std::string valuesJson(const DeckValues& values, NameText names) {
    JsonWriter json(names);
    json.beginObject();
    writeFields(json, RecordRole::StreamName, values);
    json.key("cases").beginArray();
    for (const CaseValues& oneCase : values.cases) {
        json.beginObject();
        for (const RecordRole role : {RecordRole::FirstParameters, RecordRole::SecondParameters, RecordRole::StationCount})
            writeFields(json, role, oneCase);
        json.key(stationsMember()).beginArray();
        for (const StationValues& station : oneCase.stations) {
            json.beginObject();
            writeFields(json, RecordRole::Station, station);
            json.endObject();
        }
        json.endArray();
        json.endObject();
    }
    json.endArray();
    json.endObject();
    return json.finish();
}

void ValuesJsonWriter::record(const StreamedRecord& streamed) {
    const RecordReading& record = streamed.reading;
    const std::span<const DeckField> fields = fieldsOf(record.role);
    const auto storeAll = [&](auto& holder) {
        for (std::size_t k = 0; k < record.fields.size(); ++k) store(fields[k], record.fields[k].value, holder);
    };
    switch (record.role) {
        case RecordRole::StreamName: {
            DeckValues deck;
            storeAll(deck);
            json_.beginObject();
            writeFields(json_, RecordRole::StreamName, deck);
            json_.key("cases").beginArray();
            break;
        }
        case RecordRole::FirstParameters:
            closeCase();
            case_ = CaseValues{};
            storeAll(case_);
            json_.beginObject();
            writeFields(json_, record.role, case_);
            caseOpen_ = true;
            break;
        case RecordRole::SecondParameters:
            storeAll(case_);
            writeFields(json_, record.role, case_);
            break;
        case RecordRole::StationCount:
            storeAll(case_);
            writeFields(json_, record.role, case_);
            json_.key(stationsMember()).beginArray();
            break;
        case RecordRole::Station: {
            StationValues station;
            storeAll(station);
            json_.beginObject();
            writeFields(json_, RecordRole::Station, station);
            json_.endObject();
            break;
        }
    }
    json_.drainTo(out_);
}

void ValuesJsonWriter::closeCase() {
    if (!caseOpen_) return;
    json_.endArray();
    json_.endObject();
    caseOpen_ = false;
}

void ValuesJsonWriter::finish() {
    closeCase();
    json_.endArray();
    json_.endObject();
    out_ << json_.finish();
}

DeckValues valuesFromJson(std::string_view text) {
    Json document;
    try {
        document = Json::parse(text.begin(), text.end());
    } catch (const Json::exception& error) {
        // "[json.exception.parse_error.101] parse error at line 1, ...": the part after the tag.
        const std::string what = error.what();
        const std::size_t tagEnd = what.find("] ");
        throw InputError("not JSON: " + (tagEnd == std::string::npos ? what : what.substr(tagEnd + 2)));
    }
    const DeckField& streamName = fieldsOf(RecordRole::StreamName).front();
    const std::string name(streamName.jsonName);
    if (!document.is_object()) throw InputError("the document must be an object with " + name + " and cases");
    refuseUnknownMembers(document, {streamName.jsonName, "cases"}, "the document");
    if (!document.contains(name)) throw InputError("the document has no " + name);
    if (!document.contains("cases") || !document["cases"].is_array() || document["cases"].empty()) {
        throw InputError("the document needs cases: an array of at least one case");
    }
    DeckValues values;
    store(streamName, bytesOf(document[name], name), values);
    const Json& cases = document["cases"];
    for (std::size_t n = 0; n < cases.size(); ++n) {
        values.cases.push_back(caseFromJson(cases[n], "case " + std::to_string(n + 1), n + 1 == cases.size()));
    }
    return values;
}

}  // namespace aki::deck

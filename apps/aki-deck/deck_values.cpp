#include "apps/aki-deck/deck_values.h"

#include <ostream>
#include <type_traits>

#include "apps/aki-deck/json_writer.h"
#include "apps/aki-deck/text_bytes.h"
#include "port/bit_cast.h"

namespace aki::deck {
namespace {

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

bool isStations(const DeckField& field) {
    return std::holds_alternative<std::vector<StationValues> CaseValues::*>(field.member);
}

std::string_view stationsMember() {
    return fieldsOf(RecordRole::StationCount).front().jsonName;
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
        for (const RecordRole role :
             {RecordRole::FirstParameters, RecordRole::SecondParameters, RecordRole::StationCount})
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

}  // namespace aki::deck

#include "apps/aki-deck/deck_values.h"

#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>

#include "apps/aki-deck/json_writer.h"
#include "apps/aki-deck/text_bytes.h"
#include "port/bit_cast.h"

namespace aki::deck {
namespace {

using Json = nlohmann::json;

std::string withoutPadding(const FieldValue& value) {
    std::string text = std::get<std::string>(value);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

bool sameDouble(double a, double b) {
    return bitCast<std::uint64_t>(a) == bitCast<std::uint64_t>(b);
}

// The real members of a case, in the order of the deck's fields.
struct RealMember {
    std::string_view name;
    double CaseValues::*value;
    bool required;
};

constexpr RealMember kRealMembers[] = {
    {"ioReciprocal", &CaseValues::ioReciprocal, true},
    {"ho", &CaseValues::ho, true},
    {"distanceOffset", &CaseValues::distanceOffset, false},
    {"x1", &CaseValues::x1, true},
    {"x2", &CaseValues::x2, true},
    {"d1", &CaseValues::d1, true},
    {"d2", &CaseValues::d2, true},
    {"firstBedElevation", &CaseValues::firstBedElevation, true},
};

double realOf(const Json& value, const std::string& where) {
    if (!value.is_number()) throw InputError(where + " must be a number");
    return value.get<double>();
}

std::string bytesOf(const Json& value, const std::string& where) {
    if (!value.is_string()) throw InputError(where + " must be a string");
    // The parser gives only well-formed UTF-8.
    return bytesOfJsonText(value.get_ref<const std::string&>()).value_or(std::string());
}

void refuseUnknownMembers(const Json& object, std::initializer_list<std::string_view> known, const std::string& where) {
    for (const auto& [name, unused] : object.items()) {
        bool found = false;
        for (std::string_view k : known) found = found || name == k;
        if (!found) throw InputError(where + ": unknown member \"" + name + "\"");
    }
}

StationValues stationFromJson(const Json& json, const std::string& where) {
    if (!json.is_object()) throw InputError(where + " must be an object with name and distance");
    refuseUnknownMembers(json, {"name", "distance"}, where);
    if (!json.contains("name") || !json.contains("distance")) throw InputError(where + " needs a name and a distance");
    return {bytesOf(json["name"], where + ", name"), realOf(json["distance"], where + ", distance")};
}

CaseValues caseFromJson(const Json& json, const std::string& where, bool last) {
    if (!json.is_object()) throw InputError(where + " must be an object");
    refuseUnknownMembers(
        json,
        {"ioReciprocal", "ho", "distanceOffset", "x1", "x2", "d1", "d2", "endFlag", "firstBedElevation", "stations"},
        where);
    CaseValues values;
    for (const RealMember& member : kRealMembers) {
        const std::string name(member.name);
        if (json.contains(name)) {
            values.*member.value = realOf(json[name], where + ", " + name);
        } else if (member.required) {
            throw InputError(where + " has no " + name);
        }
    }
    values.endFlag = last ? 1 : 0;
    if (json.contains("endFlag")) {
        const Json& flag = json["endFlag"];
        if (!flag.is_number_integer()) throw InputError(where + ", endFlag must be a whole number");
        const std::int64_t given = flag.get<std::int64_t>();
        if (given < INT32_MIN || given > INT32_MAX) throw InputError(where + ", endFlag is out of range");
        values.endFlag = static_cast<std::int32_t>(given);
    }
    if (json.contains("stations")) {
        const Json& stations = json["stations"];
        if (!stations.is_array()) throw InputError(where + ", stations must be an array");
        for (std::size_t k = 0; k < stations.size(); ++k) {
            values.stations.push_back(stationFromJson(stations[k], where + ", station " + std::to_string(k + 1)));
        }
    }
    return values;
}

}  // namespace

DeckValues valuesOfReading(const DeckReading& reading) {
    DeckValues values;
    for (const RecordReading& record : reading.records) {
        const auto real = [&](std::size_t k) { return std::get<double>(record.fields.at(k).value); };
        switch (record.role) {
            case RecordRole::StreamName:
                values.streamName = withoutPadding(record.fields.at(0).value);
                break;
            case RecordRole::FirstParameters: {
                CaseValues& added = values.cases.emplace_back();
                added.ioReciprocal = real(0);
                added.ho = real(1);
                added.distanceOffset = real(2);
                break;
            }
            case RecordRole::SecondParameters: {
                CaseValues& current = values.cases.back();
                current.x1 = real(0);
                current.x2 = real(1);
                current.d1 = real(2);
                current.d2 = real(3);
                current.endFlag = std::get<std::int32_t>(record.fields.at(4).value);
                break;
            }
            case RecordRole::StationCount:
                values.cases.back().firstBedElevation = real(1);
                break;
            case RecordRole::Station:
                values.cases.back().stations.push_back({withoutPadding(record.fields.at(0).value), real(1)});
                break;
        }
    }
    return values;
}

bool sameValues(const DeckValues& a, const DeckValues& b) {
    if (a.streamName != b.streamName || a.cases.size() != b.cases.size()) return false;
    for (std::size_t n = 0; n < a.cases.size(); ++n) {
        const CaseValues& x = a.cases[n];
        const CaseValues& y = b.cases[n];
        for (const RealMember& member : kRealMembers) {
            if (!sameDouble(x.*member.value, y.*member.value)) return false;
        }
        if (x.endFlag != y.endFlag || x.stations.size() != y.stations.size()) return false;
        for (std::size_t k = 0; k < x.stations.size(); ++k) {
            if (x.stations[k].name != y.stations[k].name || !sameDouble(x.stations[k].distance, y.stations[k].distance))
                return false;
        }
    }
    return true;
}

std::string valuesJson(const DeckValues& values) {
    JsonWriter json;
    json.beginObject();
    json.key("streamName").string(values.streamName);
    json.key("cases").beginArray();
    for (const CaseValues& oneCase : values.cases) {
        json.beginObject();
        json.key("ioReciprocal").number(oneCase.ioReciprocal);
        json.key("ho").number(oneCase.ho);
        json.key("distanceOffset").number(oneCase.distanceOffset);
        json.key("x1").number(oneCase.x1);
        json.key("x2").number(oneCase.x2);
        json.key("d1").number(oneCase.d1);
        json.key("d2").number(oneCase.d2);
        json.key("endFlag").integer(oneCase.endFlag);
        json.key("firstBedElevation").number(oneCase.firstBedElevation);
        json.key("stations").beginArray();
        for (const StationValues& station : oneCase.stations) {
            json.beginObject();
            json.key("name").string(station.name);
            json.key("distance").number(station.distance);
            json.endObject();
        }
        json.endArray();
        json.endObject();
    }
    json.endArray();
    json.endObject();
    return json.finish();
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
    if (!document.is_object()) throw InputError("the document must be an object with streamName and cases");
    refuseUnknownMembers(document, {"streamName", "cases"}, "the document");
    if (!document.contains("streamName")) throw InputError("the document has no streamName");
    if (!document.contains("cases") || !document["cases"].is_array() || document["cases"].empty()) {
        throw InputError("the document needs cases: an array of at least one case");
    }
    DeckValues values;
    values.streamName = bytesOf(document["streamName"], "streamName");
    const Json& cases = document["cases"];
    for (std::size_t n = 0; n < cases.size(); ++n) {
        values.cases.push_back(caseFromJson(cases[n], "case " + std::to_string(n + 1), n + 1 == cases.size()));
    }
    return values;
}

}  // namespace aki::deck

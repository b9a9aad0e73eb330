/*
 * Joins a hand-written table of deck fields to the read formats and hands the result out as
 * read-only views. While the program is built, each entry gets its edit item and columns from a
 * walk through its record's format, and a static check stops the build when table and formats
 * disagree in number or order, or when an entry's member belongs to the wrong values. At run time
 * the lookups and the JSON array draw on that one finished table, so callers may keep pointers
 * into it.
 */
#include "apps/aki-deck/deck_layout.h"

#include <array>
#include <charconv>
#include <type_traits>

#include "aki/deck.h"
#include "apps/aki-deck/json_writer.h"

namespace aki::deck {
namespace {

constexpr RecordFormat formatOf(RecordRole role) {
    switch (role) {
        case RecordRole::StreamName:
            return kStreamNameRecord;
        case RecordRole::FirstParameters:
            return kFirstParameterRecord;
        case RecordRole::SecondParameters:
            return kSecondParameterRecord;
        case RecordRole::StationCount:
            return kStationCountRecord;
        case RecordRole::Station:
            // Station leaves the switch for the return below, so the function ends in a value on
            // every path without a default that would hide a role added later.
            break;
    }
    return kStationRecord;
}

// The data items a format serves, counted while the program is built.
constexpr int dataUses(RecordFormat format) {
    int uses = 0;
    for (const EditItem& item : format) {
        if (item.isData()) uses += item.count;
    }
    return uses;
}

// Field `index` (from 0) of its record: its edit item and columns, as the read format
// places it.
constexpr DeckField placed(DeckField field, int index) {
    // Columns count from 1 and data uses from 0. In (4F10.6,I5), index 4 passes four fields of ten
    // columns, so column has grown to 41 and the I5 gets columns 41 to 45.
    int column = 1;
    int uses = 0;
    for (const EditItem& item : formatOf(field.role)) {
        // A skip moves the column but takes no index, since no list item is read from it.
        if (item.kind == EditKind::Skip) column += item.width;
        if (!item.isData()) continue;
        for (int k = 0; k < item.count; ++k, ++uses) {
            if (uses == index) {
                field.edit = item;
                field.first = column;
                field.last = column + item.width - 1;
                return field;
            }
            column += item.width;
        }
    }
    // Reached when the table asks for more fields than the format has. As kFields is a constant
    // expression, the throw ends the build, not a run.
    throw "the read format has fewer fields";
}

// A table row before its columns are known: field.edit is left empty and first and last stay 0
// until placed fills them in.
struct FieldEntry {
    int index;  // within its record
    DeckField field;
};

// Rows must stand in the deck's order with index starting at 0 again for each record, because
// fieldsOfRole cuts out one unbroken run per role. An empty option marks a field that has none on
// the command line.
constexpr std::array kEntries{
    FieldEntry{0,
               {RecordRole::StreamName,
                "streamName",
                "streamName",
                "stream name",
                "--stream-name",
                "the stream name (at most 80 bytes)",
                true,
                &DeckValues::streamName,
                {}}},
    FieldEntry{0,
               {RecordRole::FirstParameters,
                "ioReciprocal",
                "ioReciprocal",
                "1/Io",
                "--io-reciprocal",
                "1/Io",
                true,
                &CaseValues::ioReciprocal,
                {}}},
    FieldEntry{1, {RecordRole::FirstParameters, "ho", "ho", "Ho", "--ho", "Ho", true, &CaseValues::ho, {}}},
    FieldEntry{2,
               {RecordRole::FirstParameters,
                "distanceOffset",
                "distanceOffset",
                "offset (km)",
                "--distance-offset",
                "km added to DIS(KM) (default 0)",
                false,
                &CaseValues::distanceOffset,
                {}}},
    FieldEntry{0, {RecordRole::SecondParameters, "x1", "x1", "x1 (km)", "--x1", "x1, km", true, &CaseValues::x1, {}}},
    FieldEntry{1, {RecordRole::SecondParameters, "x2", "x2", "x2 (km)", "--x2", "x2, km", true, &CaseValues::x2, {}}},
    FieldEntry{2, {RecordRole::SecondParameters, "d1", "d1", "d1", "--d1", "d1", true, &CaseValues::d1, {}}},
    FieldEntry{3, {RecordRole::SecondParameters, "d2", "d2", "d2", "--d2", "d2", true, &CaseValues::d2, {}}},
    FieldEntry{
        4, {RecordRole::SecondParameters, "endFlag", "endFlag", "end flag", "", "", false, &CaseValues::endFlag, {}}},
    FieldEntry{
        0,
        {RecordRole::StationCount, "stationCount", "stations", "stations", "", "", false, &CaseValues::stations, {}}},
    FieldEntry{1,
               {RecordRole::StationCount,
                "firstBedElevation",
                "firstBedElevation",
                "BEL 1 (m)",
                "--first-bed-elevation",
                "bed elevation of station 1, m",
                true,
                &CaseValues::firstBedElevation,
                {}}},
    FieldEntry{0, {RecordRole::Station, "stationName", "name", "name", "", "", true, &StationValues::name, {}}},
    FieldEntry{
        1, {RecordRole::Station, "distance", "distance", "distance (km)", "", "", true, &StationValues::distance, {}}},
};

constexpr auto kFields = [] {
    std::array<DeckField, kEntries.size()> fields{};
    for (std::size_t k = 0; k < kEntries.size(); ++k) fields[k] = placed(kEntries[k].field, kEntries[k].index);
    return fields;
}();

// Whether member is one of Holder's.
template <typename Holder>
constexpr bool keptIn(const FieldMember& member) {
    // The lambda takes the class from the type of the member pointer alone, so the pointer's value
    // plays no part.
    return std::visit([]<typename Value, typename Owner>(Value Owner::*) { return std::is_same_v<Owner, Holder>; },
                      member);
}

// Each record's fields stand together, in the deck's order, one per data use of its
// read format, and each keeps its value in a member of its own record's values.
constexpr bool entriesFollowTheFormats() {
    // Here at runs through the whole table while index restarts with each record. If the first
    // parameters gained a fourth data use, index 3 would meet the row of x1, whose role is
    // SecondParameters, and the build would stop.
    std::size_t at = 0;
    for (const RecordRole role : {RecordRole::StreamName, RecordRole::FirstParameters, RecordRole::SecondParameters,
                                  RecordRole::StationCount, RecordRole::Station}) {
        for (int index = 0; index < dataUses(formatOf(role)); ++index, ++at) {
            // The bound is tested first, so a table that is too short gives false instead of a
            // read past its end.
            if (at >= kEntries.size() || kEntries[at].field.role != role || kEntries[at].index != index) return false;
            const FieldMember& member = kEntries[at].field.member;
            const bool owned = role == RecordRole::StreamName ? keptIn<DeckValues>(member)
                               : role == RecordRole::Station  ? keptIn<StationValues>(member)
                                                              : keptIn<CaseValues>(member);
            if (!owned) return false;
        }
    }
    // Rows left over after the last record also count as a mismatch.
    return at == kEntries.size();
}
static_assert(entriesFollowTheFormats());

// The role must have at least one field, as the search for its first one has no bound of its own.
// For SecondParameters, first stops at 4 and end at 9, which gives the five fields x1 to endFlag.
constexpr std::span<const DeckField> fieldsOfRole(RecordRole role) {
    std::size_t first = 0;
    while (kFields[first].role != role) ++first;
    std::size_t end = first;
    while (end < kFields.size() && kFields[end].role == role) ++end;
    return std::span<const DeckField>(kFields).subspan(first, end - first);
}

// The rows must keep the order of the RecordRole enumerators, because layoutOf uses the role's
// number as the index here.
const RecordLayout kLayouts[] = {
    {RecordRole::StreamName, kStreamNameRecord, "streamName", "stream name", fieldsOfRole(RecordRole::StreamName)},
    {RecordRole::FirstParameters, kFirstParameterRecord, "firstParameters", "first parameters",
     fieldsOfRole(RecordRole::FirstParameters)},
    {RecordRole::SecondParameters, kSecondParameterRecord, "secondParameters", "second parameters",
     fieldsOfRole(RecordRole::SecondParameters)},
    {RecordRole::StationCount, kStationCountRecord, "stationCount", "station count",
     fieldsOfRole(RecordRole::StationCount)},
    {RecordRole::Station, kStationRecord, "station", "station", fieldsOfRole(RecordRole::Station)},
};

// What a field's value is, for the page: "text", "real", "integer", or "stations" for
// the count that is the length of the stations.
std::string_view valueKind(const DeckField& field) {
    return std::visit(
        []<typename Value, typename Owner>(Value Owner::*) -> std::string_view {
            if constexpr (std::is_same_v<Value, std::string>) return "text";
            if constexpr (std::is_same_v<Value, double>) return "real";
            if constexpr (std::is_same_v<Value, std::int32_t>) return "integer";
            // What is left is the vector of stations: its field in the deck is a count, but its
            // value is held as the length of that vector.
            return "stations";
        },
        field.member);
}

}  // namespace

std::span<const DeckField> deckFields() {
    return kFields;
}

std::span<const DeckField> fieldsOf(RecordRole role) {
    return layoutOf(role).fields;
}

// The pointers lead into the static table, so they outlive the vector. The order comes from the
// list of roles below, then from the table within each role.
std::vector<const DeckField*> caseFields() {
    std::vector<const DeckField*> fields;
    for (const RecordRole role :
         {RecordRole::FirstParameters, RecordRole::SecondParameters, RecordRole::StationCount}) {
        for (const DeckField& field : fieldsOf(role)) fields.push_back(&field);
    }
    return fields;
}

const RecordLayout& layoutOf(RecordRole role) {
    return kLayouts[static_cast<std::size_t>(role)];
}

const RecordLayout* layoutOfFormat(RecordFormat format) {
    for (const RecordLayout& layout : kLayouts) {
        // Formats are told apart by the address of their items, not by their contents: a copy of a
        // deck format stored elsewhere finds no layout, and two formats with equal items stay
        // distinct.
        if (layout.format.data() == format.data()) return &layout;
    }
    return nullptr;
}

std::vector<EditItem> dataFields(RecordFormat format) {
    std::vector<EditItem> fields;
    for (const EditItem& item : format) {
        if (!item.isData()) continue;
        // Each copy keeps the item's own count, so the number of fields is the size of the vector,
        // not the sum of the counts. The positions match the index that placed uses.
        for (std::int32_t k = 0; k < item.count; ++k) fields.push_back(item);
    }
    return fields;
}

// Writes no terminating zero; the returned end is the only mark of the length. The longest text is
// a letter, 11 bytes, a point and 11 bytes, which is the 24 of kEditTextBytes, so a buffer of that
// size needs no further check.
char* writeEditText(char* first, const EditItem& field) {
    constexpr int kNumberBytes = 11;  // an int32, its sign included
    *first++ = field.kind == EditKind::CharField ? 'A' : field.kind == EditKind::IntField ? 'I' : 'F';
    first = std::to_chars(first, first + kNumberBytes, field.width).ptr;
    // Only reals carry decimals: F10.6 gets its point and 6, while A80 and I5 end after the width.
    if (field.kind == EditKind::RealField) {
        *first++ = '.';
        first = std::to_chars(first, first + kNumberBytes, field.decimals).ptr;
    }
    return first;
}

std::string editText(const EditItem& field) {
    char text[kEditTextBytes];
    return std::string(text, writeEditText(text, field));
}

// The objects follow the table's order. A field without an option still gets the key, with an
// empty string, so each object has the same members. The member pointer has no JSON form, and
// valueKind stands in for it.
std::string fieldsJson() {
    JsonWriter json;
    json.beginArray();
    for (const DeckField& field : deckFields()) {
        json.beginObject();
        json.key("role").string(layoutOf(field.role).jsonName);
        json.key("name").string(field.name);
        json.key("jsonName").string(field.jsonName);
        json.key("label").string(field.label);
        json.key("option").string(field.option);
        json.key("required").boolean(field.required);
        json.key("value").string(valueKind(field));
        json.key("edit").string(editText(field.edit));
        json.key("first").integer(field.first);
        json.key("last").integer(field.last);
        json.endObject();
    }
    json.endArray();
    return json.finish();
}

}  // namespace aki::deck

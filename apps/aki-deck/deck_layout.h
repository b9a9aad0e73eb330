// The deck's records as the program reads them, and the one table of their fields:
// for each field its record, its names (the program's variable, the JSON member, the
// command-line option, the label a user knows), where aki-deck keeps its value, and
// its edit item and columns taken from the program's own read formats, so that a
// change of a format or a field reaches every part of aki-deck and the page.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "recio/format.h"

namespace aki::deck {

enum class RecordRole : std::uint8_t { StreamName, FirstParameters, SecondParameters, StationCount, Station };

// A deck's values, apart from its columns: the stream name and the cases with their
// stations, as the program reads them (to-json) or as a deck is to be made of them
// (from-json, from-csv). Names are kept without the blanks that pad their fields.
struct StationValues {
    std::string name;
    double distance = 0;
};

struct CaseValues {
    double ioReciprocal = 0;
    double ho = 0;
    double distanceOffset = 0;
    double x1 = 0;
    double x2 = 0;
    double d1 = 0;
    double d2 = 0;
    std::int32_t endFlag = 0;
    double firstBedElevation = 0;
    std::vector<StationValues> stations;  // their count is the station count
};

struct DeckValues {
    std::string streamName;
    std::vector<CaseValues> cases;
};

// Where a field's value is kept: a member of the values its record belongs to (the
// deck for the stream name, the case for its parameters and count, the station for
// its own). The station count is the length of the case's stations.
using FieldMember =
    std::variant<std::string DeckValues::*, double CaseValues::*, std::int32_t CaseValues::*,
                 std::vector<StationValues> CaseValues::*, std::string StationValues::*, double StationValues::*>;

struct DeckField {
    RecordRole role;
    std::string_view name;        // the program's variable, as check names it: "ioReciprocal", "stationName"
    std::string_view jsonName;    // the member of to-json's document: "ioReciprocal", "name", "stations"
    std::string_view label;       // as the README and the report's heading call it: "1/Io", "BEL 1 (m)"
    std::string_view option;      // from-csv's option, "--io-reciprocal"; empty where there is none
    std::string_view optionHelp;  // the option's line in --help
    bool required;                // whether a JSON document and the command line must give it
    FieldMember member;
    EditItem edit;  // from the read format; columns from 1
    int first = 0;
    int last = 0;
};

// Every field of the deck, record by record in the deck's order, each record's in the
// order of its read statement's item list.
std::span<const DeckField> deckFields();

// The fields of one record kind.
std::span<const DeckField> fieldsOf(RecordRole role);

// The fields of a case (its parameter records and station count), in the deck's order.
std::vector<const DeckField*> caseFields();

// The field that keeps its value in member, as &CaseValues::endFlag.
template <typename Member>
const DeckField& fieldOf(Member member) {
    for (const DeckField& field : deckFields()) {
        if (const auto* held = std::get_if<Member>(&field.member); held != nullptr && *held == member) return field;
    }
    throw std::logic_error("a member that no deck field keeps");
}

struct RecordLayout {
    RecordRole role;
    RecordFormat format;
    std::string_view jsonName;  // "firstParameters"
    std::string_view title;     // "first parameters"
    std::span<const DeckField> fields;
};

const RecordLayout& layoutOf(RecordRole role);

// The layout whose read format this is, or nullptr for a format the deck does not use.
const RecordLayout* layoutOfFormat(RecordFormat format);

// The data fields of a format in the order the list items use them, each count of a
// repeated field spelt out: (4F10.6,I5) gives F10.6 four times, then I5. The deck's
// formats hold no groups.
std::vector<EditItem> dataFields(RecordFormat format);

// An edit item in its shorthand: "A80", "F10.6", "I5". writeEditText writes it at
// first and returns its end: at most kEditTextBytes characters.
std::string editText(const EditItem& field);
inline constexpr int kEditTextBytes = 24;
char* writeEditText(char* first, const EditItem& field);

// The table for the page: one JSON array of the fields, each with its role, name,
// jsonName, label, option, required, value ("text", "real", "integer", "stations"),
// edit, first and last.
std::string fieldsJson();

}  // namespace aki::deck

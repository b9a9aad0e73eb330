// The deck's records as the program reads them: the record kinds in their order, the
// names of their fields, and their fields' edit items taken from the program's own read
// formats, so that a change of a format reaches every part of aki-deck.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "recio/format.h"

namespace aki::deck {

enum class RecordRole : std::uint8_t { StreamName, FirstParameters, SecondParameters, StationCount, Station };

struct RecordLayout {
    RecordRole role;
    RecordFormat format;
    std::string_view jsonName;  // "firstParameters"
    std::string_view title;     // "first parameters"
    // The fields in the order of the read statement's item list, as the data model
    // names its variables.
    std::span<const std::string_view> fieldNames;
};

const RecordLayout& layoutOf(RecordRole role);

// The layout whose read format this is, or nullptr for a format the deck does not use.
const RecordLayout* layoutOfFormat(RecordFormat format);

// The data fields of a format in the order the list items use them, each count of a
// repeated field spelt out: (4F10.6,I5) gives F10.6 four times, then I5. The deck's
// formats hold no groups.
std::vector<EditItem> dataFields(RecordFormat format);

// An edit item in its shorthand: "A80", "F10.6", "I5".
std::string editText(const EditItem& field);

}  // namespace aki::deck

// A deck's values, apart from its columns: the stream name and the cases with their
// stations, as the program reads them (to-json) or as a deck is to be made of them
// (from-json, from-csv).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "apps/aki-deck/deck_run.h"

namespace aki::deck {

struct StationValues {
    std::string name;  // bytes, without the blanks that pad the field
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
    std::vector<StationValues> stations;
};

struct DeckValues {
    std::string streamName;  // bytes, without the blanks that pad the field
    std::vector<CaseValues> cases;
};

// Something in a user's file that no deck can be made of; the message is one line.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The values of a deck read to its end (readDeck with status 0). A negative station
// count reads no station, as 0 does.
DeckValues valuesOfReading(const DeckReading& reading);

// Whether both hold the same bytes and the same doubles, bit for bit.
bool sameValues(const DeckValues& a, const DeckValues& b);

// The values as the to-json document:
//   {"streamName": "...", "cases": [{"ioReciprocal": 400, ..., "stations": [{"name": "ST-1", "distance": 0}]}]}
std::string valuesJson(const DeckValues& values);

// The values of a to-json document. Every case needs ioReciprocal, ho, x1, x2, d1, d2
// and firstBedElevation; distanceOffset defaults to 0, stations to none, endFlag to 1
// for the last case and 0 before it. Unknown members are errors (a misspelt name would
// otherwise be a value silently left out). Throws InputError.
DeckValues valuesFromJson(std::string_view text);

}  // namespace aki::deck

// A deck's values (DeckValues, in deck_layout.h) as JSON and from a reading, and
// the value of each field of the table in them.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "apps/aki-deck/deck_run.h"
#include "apps/aki-deck/json_writer.h"

namespace aki::deck {

// The value of a field in the values of its record (a string, an integer or a real;
// the station count is the number of stations), and storing one there. A value of
// another kind than the field's, or none, stores nothing.
FieldValue valueOf(const DeckField& field, const DeckValues& deck);
FieldValue valueOf(const DeckField& field, const CaseValues& oneCase);
FieldValue valueOf(const DeckField& field, const StationValues& station);
void store(const DeckField& field, const FieldValue& value, DeckValues& deck);
void store(const DeckField& field, const FieldValue& value, CaseValues& oneCase);
void store(const DeckField& field, const FieldValue& value, StationValues& station);

// Something in a user's file that no deck can be made of; the message is one line.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The values of a deck read to its end (readDeck with status 0). A negative station
// count reads no station, as 0 does.
DeckValues valuesOfReading(const DeckReading& reading);

// to-json's document written as a reading's records come, the same bytes as valuesJson
// of the values of those records; finish() closes it.
class ValuesJsonWriter final : public RecordHandler {
public:
    explicit ValuesJsonWriter(std::ostream& out, NameText names = {}) : out_(out), json_(names) {}
    void record(const StreamedRecord& record) override;
    void finish();

private:
    void closeCase();

    std::ostream& out_;
    JsonWriter json_;
    CaseValues case_;  // the current case, without its stations
    bool caseOpen_ = false;
};

// Whether both hold the same bytes and the same doubles, bit for bit.
bool sameValues(const DeckValues& a, const DeckValues& b);

// The values as the to-json document:
//   {"streamName": "...", "cases": [{"ioReciprocal": 400, ..., "stations": [{"name": "ST-1", "distance": 0}]}]}
std::string valuesJson(const DeckValues& values, NameText names = {});

// from-json reads such a document: json_deck.h.

}  // namespace aki::deck

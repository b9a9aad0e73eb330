// aki-deck check: how the program reads a deck, record by record and field by field,
// what it accepts silently but is likely a mistake, and how the run will end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/aki-deck/deck_run.h"

namespace aki::deck {

struct CheckedField {
    std::string_view name;  // the data model's name: "ioReciprocal", "stationName", ...
    EditItem edit;
    int first = 0;  // columns from 1; last is first - 1 for a field that took no byte
    int last = 0;
    std::string text;  // the bytes the field took, a closing comma included
    FieldValue value;  // none for the field whose conversion stops the reading
};

struct CheckedRecord {
    int line = 0;
    RecordRole role = RecordRole::StreamName;
    int caseNumber = 0;
    int station = 0;
    std::vector<CheckedField> fields;
    // Whether the run gets to this record; false after an arithmetic stop, where the
    // listing goes on as the reads alone would.
    bool reached = true;
};

struct Warning {
    int line = 0;
    int first = 0;  // columns
    int last = 0;
    std::string kind;     // "noDecimalPoint", "textPastLastField", ...
    std::string message;  // one line
};

// ReadLimit: aki-deck stopped reading at a record longer than kRecordLimit, so it
// predicts nothing; aki would read on to the record's end, forever on a device that
// never ends.
enum class OutcomeKind : std::uint8_t { Normal, DeckError, EndOfFile, Arithmetic, Other, ReadLimit };

struct Outcome {
    OutcomeKind kind = OutcomeKind::Normal;
    int status = 0;  // aki's; -1 for ReadLimit
    // The second and third line of the message on standard error, joined by one LF;
    // empty for a normal end.
    std::string message;
    // A deck error: the failing field; the end of the file: where the deck ends and
    // the record that was due; an arithmetic stop: the record of the station or of the
    // case values (line 0 when there is none).
    int line = 0;
    int first = 0;
    int last = 0;
    std::string_view field;
    RecordRole role = RecordRole::StreamName;
    int caseNumber = 0;
    int station = 0;  // the station, for station records and arithmetic stops
    std::optional<CaseStep> step;
    int cases = 0;  // a normal end: the cases and stations computed
    int stations = 0;
};

struct CheckResult {
    std::vector<CheckedRecord> records;
    std::vector<Warning> warnings;  // by line and column
    Outcome outcome;
};

// Takes what check finds, in order: the records as they are read (when listed), the
// warnings by line and column, and the outcome last. Nothing is kept by the checker.
class CheckSink {
public:
    virtual void record(const CheckedRecord& record) = 0;
    virtual void warning(const Warning& warning) = 0;
    virtual void outcome(const Outcome& outcome) = 0;
    virtual ~CheckSink() = default;
};

// Checks the deck in one run of aki on it (and, after an arithmetic stop, the reads
// alone from there on). listRecords false: only the warnings and the outcome.
// kindName names what the deck is when it is not a regular file ("a FIFO").
void checkDeck(DeckSource& source, CheckSink& sink, bool listRecords, std::string_view kindName = {});

// The records a check lists: those the reads alone get to.
int countRecords(DeckSource& source);

// How the reads alone end, told as check tells it: for to-json, which writes only a
// deck read to its end.
Outcome readingOutcome(DeckSource& source);

// The whole check of a deck in memory.
CheckResult checkDeck(std::string_view bytes);

// "the first parameters of case 2", "station 3 of case 1", "the stream name record".
std::string recordName(RecordRole role, int caseNumber, int station);

// A value for the screen: 400, 0.0004, "ST-1" (quoted, without the blanks that pad it);
// for no value, "(stops the reading)".
std::string shownValue(const FieldValue& value);

// The names used in JSON and in the listing.
std::string_view outcomeKindName(OutcomeKind kind);  // "normal", "deckError", ...
std::string_view stepName(CaseStep step);            // "caseValues", "stationTerms", "reaches"

}  // namespace aki::deck

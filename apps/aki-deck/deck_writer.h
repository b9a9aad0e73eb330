// Decks made from values: the canonical layout (every field right-justified in its
// columns, the decimal point written wherever a text with one fits, CR LF line ends),
// each number in the fewest digits that the program's own field conversion reads back
// to the same double.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/aki-deck/deck_values.h"
#include "apps/aki-deck/text_bytes.h"
#include "recio/format.h"

namespace aki::deck {

struct FieldText {
    std::string text;    // without the blanks that right-justify it
    bool exact = false;  // whether text reads back to the value itself
    double reads = 0;    // what text reads back to
};

// The text of a real field of the given width: the fewest significant digits that
// read back to value, in fixed form where it fits, else with an exponent ("E", or a
// bare sign where even that is too wide). Only where no text with a point reads back,
// digits without one that the field's decimals scale (a deck read from such a field
// has no other). Without any such text, the text whose value is nearest, with exact
// false. value must be finite.
//   400.0 in F10.6   -> "400."          2.5  -> "2.5"
//   1e-7 in F10.6    -> "0.0000001"     1e20 -> "1.E20"
//   1.234567e-7      -> "1.234567-7"    -0.0 -> "0." (inexact: every zero reads as +0)
//   1.2345678e10     -> "12345678E9"    (12345678 * 10^(9 - 6): "1.2345678E10" is too wide)
FieldText realFieldText(double value, const EditItem& field);

// The deck of the values, checked by reading it back with the program's reads: it
// gives these values exactly. Throws InputError naming the value, its case and field
// when the deck cannot hold it: a number no text of its field's width reads back to
// (with the nearest that fits), a name longer than its columns or holding a line end,
// too many stations, an end flag 1 before the last case or none on it.
std::string deckText(const DeckValues& values);

// A value that no deck can hold, with the field it was given for and, for a station's
// field, the station (from 1; 0 for the other fields), so that a reader can say where
// in its own input the value stands.
class FieldValueError : public InputError {
public:
    FieldValueError(const std::string& message, const DeckField& field, std::size_t station)
        : InputError(message), field_(&field), station_(station) {}
    const DeckField& field() const { return *field_; }
    std::size_t station() const { return station_; }

private:
    const DeckField* field_;
    std::size_t station_;
};

// The integers that an integer field's columns hold: I5 holds -9999 to 99999, I2 -9
// to 99.
struct IntegerRange {
    std::int64_t least = 0;
    std::int64_t most = 0;
};
IntegerRange integerRange(const EditItem& field);

// Why an integer does not fit its field, the value as given, with the nearest that fits:
//   endFlag (I5), "123456" -> "endFlag (I5): 123456 does not fit its 5 columns; the nearest
//   value that fits is 99999"
std::string integerOutOfRange(const DeckField& field, std::string_view valueText, bool negative);

// A deck written as its values come: the stream name, then case after case. Cases are
// read back with the program's reads a few at a time before their bytes go on to the
// sink, so a deck of any length is written in the memory of a few cases. Errors are
// those of deckText, thrown by the call that is given the value: FieldValueError for a
// value of a field, InputError for the rest. Messages quote names as names shows them.
class DeckWriter {
public:
    using Sink = std::function<void(std::string_view bytes)>;

    explicit DeckWriter(Sink sink, NameText names = {});
    ~DeckWriter();
    DeckWriter(const DeckWriter&) = delete;
    DeckWriter& operator=(const DeckWriter&) = delete;

    // The stream name, once. It may follow cases (a JSON document may give it last):
    // their records are then kept in a temporary file until it comes, since it is the
    // deck's first record.
    void streamName(std::string_view name);

    // The next case of the deck; last tells whether it is the deck's last case.
    void addCase(const CaseValues& oneCase, bool last);

    // After the last case: the rest of the deck to the sink.
    void finish();

    std::size_t cases() const { return cases_; }

private:
    void checkAndPass();
    void pass(std::string_view bytes);
    void passHead();

    Sink sink_;
    NameText names_;
    std::string streamRecord_;
    bool haveStreamName_ = false;
    bool headPassed_ = false;
    std::size_t cases_ = 0;
    // Cases written but not yet read back: their records, their values as they must
    // read back, and where the end flag of the last of them stands in the records.
    std::string heldRecords_;
    std::vector<CaseValues> heldValues_;
    std::size_t lastEndFlagAt_ = 0;
    // The records of cases given before the stream name.
    std::FILE* early_ = nullptr;
};

}  // namespace aki::deck

// from-json: a to-json document read as it streams, case by case, so that a document
// of any size is read in the memory of one case. Every error and warning names the
// line and column of the text it is about.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "apps/aki-deck/byte_source.h"
#include "apps/aki-deck/deck_layout.h"
#include "apps/aki-deck/text_bytes.h"

namespace aki::deck {

// What no member of a deck's document can exceed, so that an endless or runaway input
// is an error at the first byte past the bound. A string's text is at most 6 bytes
// (\u0041) for each byte of the longest name, the 80 of a stream name; a number is
// never longer than the exact decimal text of any double (1077 bytes).
inline constexpr std::size_t kLongestJsonString = 6 * 80;
inline constexpr std::size_t kLongestJsonNumber = 2048;
inline constexpr std::size_t kLongestJsonBlanks = std::size_t{1} << 20;

// Where the document's values go, as they are complete: the stream name, then each
// case with its end flag (1 by default on the last, 0 before it). Either may throw
// FieldValueError for a value it cannot take; the reader adds where the value stands.
class JsonDeckSink {
public:
    virtual ~JsonDeckSink() = default;
    virtual void streamName(std::string_view name) = 0;
    virtual void oneCase(const CaseValues& oneCase, bool last) = 0;
    // Something taken but likely not meant: a message of one line.
    virtual void warning(const std::string& message) = 0;
};

// Reads a to-json document: {"streamName": "...", "cases": [{...}, ...]}. Every case
// needs ioReciprocal, ho, x1, x2, d1, d2 and firstBedElevation; distanceOffset defaults
// to 0, stations to none. Unknown and repeated members are errors (a misspelt name
// would otherwise be a value silently left out); so are an end flag beyond its columns
// (naming the nearest value that fits), more than 99 stations, a string or number past
// its bound above, and text in UTF-16 or UTF-32. A number too small for a double,
// taken as 0, is a warning. Names become bytes by names (NameText::bytes): with a code
// page, a character the page has no code for is an error. Throws InputError:
// "line 3, column 9: case 1, ho must be a number".
void readJsonDeck(ByteSource& input, JsonDeckSink& sink, const NameText& names = {});

// The values of a whole document in memory (tests, the page).
DeckValues valuesFromJson(std::string_view text, const NameText& names = {});

}  // namespace aki::deck

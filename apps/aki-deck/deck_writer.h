// Decks made from values: the canonical layout (every field right-justified in its
// columns, the decimal point written wherever a text with one fits, CR LF line ends),
// each number in the fewest digits that the program's own field conversion reads back
// to the same double.
#pragma once

#include <string>

#include "apps/aki-deck/deck_values.h"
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

}  // namespace aki::deck

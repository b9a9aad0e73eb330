// What aki-deck check prints: the listing for people, or one JSON document for
// programs (the records with their fields and values, the warnings, the outcome).
#pragma once

#include <string>
#include <string_view>

#include "apps/aki-deck/deck_check.h"

namespace aki::deck {

// The listing; deckName is how the deck is named in its first line.
std::string checkListing(const CheckResult& result, std::string_view deckName);

std::string checkJson(const CheckResult& result);

// One sentence for the outcome, as the listing ends:
//   "normal end after 1 case and 3 stations: aki exits with status 0"
//   "aki stops at line 3, columns 21-30 (d1 of case 1) with status 1:"
std::string outcomeSentence(const Outcome& outcome);

// The sentence and, indented beneath it, the two lines of aki's message, each line
// ended by a LF.
std::string outcomeText(const Outcome& outcome);

}  // namespace aki::deck

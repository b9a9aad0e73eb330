// Decks for aki-deck's tests, written line by line.
#pragma once

#include <initializer_list>
#include <string>

#include "tests/support/sample_files.h"

namespace aki::deck::testing {

using aki::testing::kSampleDeck;

// The sample's values in the canonical layout of from-json and from-csv.
inline const std::string kCanonicalSampleDeck =
    "SAMPLE CREEK\r\n"
    "      400.       2.5       10.\r\n"
    "       20.        0.       50.        5.    1\r\n"
    " 3              120.\r\n"
    "ST-1              0.\r\n"
    "ST-2             2.5\r\n"
    "ST-3              5.\r\n";

// The lines, each ended by LF.
inline std::string deckOf(std::initializer_list<std::string> lines) {
    std::string deck;
    for (const std::string& line : lines) deck += line + "\n";
    return deck;
}

// The sample deck with one piece of text replaced.
inline std::string sampleWith(const std::string& from, const std::string& to) {
    std::string deck = kSampleDeck;
    deck.replace(deck.find(from), from.size(), to);
    return deck;
}

}  // namespace aki::deck::testing

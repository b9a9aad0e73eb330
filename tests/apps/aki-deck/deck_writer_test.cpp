// Decks made from values: the text of each field, the canonical layout and the values
// no deck can hold.
#include "apps/aki-deck/deck_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "aki/deck.h"
#include "apps/aki-deck/deck_layout.h"
#include "decimal/read_number.h"
#include "port/charconv.h"
#include "tests/apps/aki-deck/deck_test_support.h"
#include "tests/support/bits.h"

namespace aki::deck {
namespace {

using aki::testing::bitsOf;

// The 6 decimals count for text without a point: its digits are divided by 10^6. The table below
// has 12345678E9 in 10 columns, which reads as 12345678 / 10^6 * 10^9 = 1.2345678e10.
EditItem realField(std::int32_t width) {
    EditItem field;
    field.kind = EditKind::RealField;
    field.width = width;
    field.decimals = 6;
    return field;
}

TEST(DeckWriter, RealFieldTexts) {
    struct Row {
        double value;
        std::int32_t width;
        const char* text;
        bool exact;
        // What the text gives when it is read back: the value itself in an exact row, the nearest
        // value that fits in the others.
        double reads;
    };
    const Row rows[] = {
        {400.0, 10, "400.", true, 400.0},
        {2.5, 10, "2.5", true, 2.5},
        {-2.5, 10, "-2.5", true, -2.5},
        {0.0004, 10, "0.0004", true, 0.0004},
        {1e-7, 10, "0.0000001", true, 1e-7},
        {123456.789, 10, "123456.789", true, 123456.789},
        // Too long for the fixed form with its leading zero, then without it, then with E.
        {1.234567e-7, 10, "1.234567-7", true, 1.234567e-7},
        {1e20, 10, "1.E20", true, 1e20},
        {1.0 / 3.0, 18, "0.3333333333333333", true, 1.0 / 3.0},
        {0.0, 10, "0.", true, 0.0},
        // Too wide with a point: the digits scaled by the field's decimals.
        {1.2345678e10, 10, "12345678E9", true, 1.2345678e10},
        // No text of the width reads back: the nearest that fits.
        {0.1 + 0.2, 10, "0.3", false, 0.3},
        {1234567.891, 10, "1234567.89", false, 1234567.89},
        {std::numeric_limits<double>::max(), 10, "179769E309", false, 1.79769e308},
        {-0.0, 10, "0.", false, 0.0},
    };
    for (const Row& row : rows) {
        const FieldText text = realFieldText(row.value, realField(row.width));
        EXPECT_EQ(text.text, row.text) << row.text;
        EXPECT_EQ(text.exact, row.exact) << row.text;
        // Bits are compared because -0.0 == 0.0 holds for doubles. The text "0." reads as +0.0, so
        // -0.0 has lost its sign and its row is not exact.
        EXPECT_EQ(bitsOf(text.reads), bitsOf(row.reads)) << row.text;
    }
}

// Random decimals of up to 12 digits, from 1e-9 to 1e9: each text reads back through
// the program's conversion and has no more digits than the value's shortest text.
TEST(DeckWriter, FewestDigitsThatReadBack) {
    // The seed is fixed, so each run tests the same values and a failure can be repeated.
    std::mt19937_64 random(1);
    for (int i = 0; i < 3000; ++i) {
        const int digits = static_cast<int>(random() % 12) + 1;
        // Taking off the number of digits keeps the size independent of it. With 3 digits and a
        // draw of 12 the exponent is 12 - 9 - 3 = 0, so the value lies below 10^3.
        const int exponent = static_cast<int>(random() % 19) - 9 - digits;
        std::uint64_t significand = 0;
        for (int k = 0; k < digits; ++k) significand = significand * 10 + random() % 10;
        // Digits that are all 0 leave nothing significant to count below, so that draw is passed
        // over and not replaced.
        if (significand == 0) continue;
        const double value =
            std::strtod((std::to_string(significand) + "e" + std::to_string(exponent)).c_str(), nullptr);
        // At 18 columns each of these values must have an exact text, unlike the 10-column rows
        // above.
        const FieldText text = realFieldText(value, realField(18));
        ASSERT_TRUE(text.exact) << value;
        // The 6 matches the decimals of realField, as the text was made for such a field.
        const RealResult read = parseReal(text.text, 6);
        ASSERT_EQ(read.error, NumberError::None) << text.text;
        ASSERT_EQ(bitsOf(read.value), bitsOf(value)) << text.text;
        std::size_t significant = 0;
        bool started = false;
        std::size_t lastNonzero = 0;
        // The digits of the exponent must not be counted, so the text is cut at E or at a bare
        // sign: 1.234567-7 becomes 1.234567. The search begins at index 1 to pass over a sign in
        // front of the number.
        for (char c : text.text.substr(0, text.text.find_first_of("E+-", 1))) {
            if (c < '0' || c > '9') continue;
            started = started || c != '0';
            if (started) ++significant;
            // Zeros at either end do not count as digits used. In "0.0004" counting starts at the
            // 4 and gives 1; in "400." three digits are seen, but the last that is not 0 is the
            // first, which also gives 1.
            if (c != '0') lastNonzero = significant;
        }
        ASSERT_LE(lastNonzero, std::to_string(shortestDecimal(value).digits).size()) << text.text;
        ASSERT_NE(text.text.find('.'), std::string::npos) << text.text;
    }
}

// A deck that can be written as it stands. The error rows below each spoil a fresh copy of it, and
// CanonicalLayout compares its text with a fixed one, so a value changed here changes what both
// tests expect. Its single case is also the last, hence end flag 1.
DeckValues sampleValues() {
    DeckValues values;
    values.streamName = "SAMPLE CREEK";
    CaseValues oneCase;
    oneCase.ioReciprocal = 400;
    oneCase.ho = 2.5;
    oneCase.distanceOffset = 10;
    oneCase.x1 = 20;
    oneCase.x2 = 0;
    oneCase.d1 = 50;
    oneCase.d2 = 5;
    oneCase.endFlag = 1;
    oneCase.firstBedElevation = 120;
    oneCase.stations = {{"ST-1", 0}, {"ST-2", 2.5}, {"ST-3", 5}};
    values.cases.push_back(oneCase);
    return values;
}

TEST(DeckWriter, CanonicalLayout) {
    EXPECT_EQ(deckText(sampleValues()), testing::kCanonicalSampleDeck);
}

TEST(DeckWriter, WhatNoDeckHolds) {
    struct Row {
        const char* label;
        // Lambdas without captures convert to this plain function pointer; each edits the deck it
        // is given.
        void (*spoil)(DeckValues&);
        const char* message;
    };
    const Row rows[] = {
        {"a name too long", [](DeckValues& v) { v.cases[0].stations[0].name = "ST-1234567X"; },
         "case 1, station 1, stationName \"ST-1234567X\" is 11 bytes, longer than its 10 columns"},
        {"a line end in the stream name", [](DeckValues& v) { v.streamName = "A\nB"; },
         "the stream name record, streamName \"A\\x0AB\": a name cannot hold a line end"},
        {"a value of 17 digits", [](DeckValues& v) { v.cases[0].d1 = 0.1 + 0.2; },
         "case 1, d1 (F10.6): 0.30000000000000004 has no text of 10 columns that aki reads back to it; the "
         "nearest that fits is 0.3 (0.3)"},
        {"no end flag on the last case", [](DeckValues& v) { v.cases[0].endFlag = 0; },
         "case 1, endFlag 0: the last case needs end flag 1, or aki reads on past the end of the deck"},
        {"an end flag 1 before the last case", [](DeckValues& v) { v.cases.push_back(v.cases[0]); },
         "case 1, endFlag 1: aki stops reading after this case, so the cases after it would never be read"},
        {"an end flag too wide",
         [](DeckValues& v) {
             // The copy at the end keeps flag 1, so the deck still ends properly and the width of
             // the first case's flag is the one thing wrong.
             v.cases.push_back(v.cases[0]);
             v.cases[0].endFlag = 123456;
         },
         "case 1, endFlag (I5): 123456 does not fit its 5 columns; the nearest value that fits is 99999"},
        {"a negative end flag too wide",
         [](DeckValues& v) {
             v.cases.push_back(v.cases[0]);
             // The minus sign takes one of the 5 columns, so the lowest flag is -9999 while the
             // highest is 99999.
             v.cases[0].endFlag = -10000;
         },
         "case 1, endFlag (I5): -10000 does not fit its 5 columns; the nearest value that fits is -9999"},
        {"a long name, in a short excerpt", [](DeckValues& v) { v.streamName = std::string(500, 'A'); },
         "the stream name record, streamName \"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\u2026\" (500 bytes) longer "
         "than "
         "its 80 columns"},
        {"100 stations", [](DeckValues& v) { v.cases[0].stations.resize(100); },
         "case 1 has 100 stations; a case holds at most 99"},
    };
    for (const Row& row : rows) {
        DeckValues values = sampleValues();
        row.spoil(values);
        try {
            deckText(values);
            // Reached when deckText accepts the deck. The failure is recorded and the other rows
            // still run.
            ADD_FAILURE() << row.label << ": no error";
        } catch (const InputError& error) {
            EXPECT_EQ(std::string(error.what()), row.message) << row.label;
        }
    }
}

TEST(DeckWriter, NinetyNineStationsAndBlanksAtTheEndOfNames) {
    DeckValues values = sampleValues();
    values.streamName = "SAMPLE CREEK   ";
    // The three stations already there stay and 96 copies of the new one follow, which reaches the
    // limit of 99 exactly.
    values.cases[0].stations.resize(99, {"X  ", 1.5});
    const DeckReading reading = readDeck(deckText(values));
    ASSERT_EQ(reading.ending.status, 0);
    const DeckValues read = valuesOfReading(reading);
    // Blanks at the end of a name do not survive the way through a deck, so what is read is
    // compared with the trimmed name.
    EXPECT_EQ(read.streamName, "SAMPLE CREEK");
    // The count is asserted first because the next line reads index 98, one of the added stations.
    ASSERT_EQ(read.cases[0].stations.size(), 99u);
    EXPECT_EQ(read.cases[0].stations[98].name, "X");
}

}  // namespace
}  // namespace aki::deck

// Reading the deck: records cut from the file, fields converted, the end of the file.
#include "aki/deck.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "aki/model.h"
#include "recio/termination.h"
#include "recio/units.h"
#include "tests/support/bits.h"
#include "tests/support/in_process.h"
#include "tests/support/sample_files.h"
#include "tests/support/source_file.h"
#include "tests/support/temp_dir.h"

namespace aki {
namespace {

using testing::kSampleDeck;

constexpr DeckReader kDeck;

using testing::bitsOf;
using testing::fromBits;

std::string nameText(const Name& name) {
    return std::string(name.data(), name.size());
}

std::string padded(const std::string& text) {
    return text + std::string(80 - text.size(), ' ');
}

struct Outcome {
    int status;  // -1 when every read succeeded
    std::string err;
};

// Writes bytes as AKI.DAT in a temporary directory, connects the deck unit to it and
// runs the reads.
template <typename Reads>
Outcome readDeck(const std::string& bytes, Reads&& reads) {
    testing::TempDir dir;
    dir.write("AKI.DAT", bytes);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    resetProcessState();
    Outcome outcome;
    {
        testing::CapturedOutput err;
        outcome.status = testing::endingStatus([&] {
            OpenOptions old;
            old.status = OpenStatus::Old;
            openUnit(DeckUnit, DeckFileName, old);
            reads();
        });
        outcome.err = err.text();
    }
    testing::endingStatus([] { exitProgram(0); });
    clearExitProcedures();
    std::filesystem::current_path(previous);
    return outcome;
}

const std::string kEndOfFile = "\r\nrun-time error F6501: READ(AKI.DAT)\r\n- end of file encountered\r\n";

struct SampleValues {
    Name streamName{};
    CaseInput input;
    StationTable stations;
};

// Reads one case of the sample's shape: the name, the parameters and three stations.
Outcome readSample(const std::string& deck, SampleValues& values) {
    return readDeck(deck, [&] {
        kDeck.readStreamName(values.streamName);
        kDeck.readFirstParameters(values.input);
        kDeck.readSecondParameters(values.input);
        kDeck.readStationCount(values.input);
        for (int k = 1; k <= values.input.stationCount && k <= 3; ++k) kDeck.readStation(values.stations, k);
    });
}

std::string withLineEnds(const std::string& deck, const std::string& lineEnd) {
    std::string out;
    for (char c : deck) {
        if (c == '\n') {
            out += lineEnd;
        } else {
            out += c;
        }
    }
    return out;
}

void expectSampleValues(const SampleValues& v, const std::string& label) {
    EXPECT_EQ(nameText(v.streamName), padded("SAMPLE CREEK")) << label;
    EXPECT_EQ(v.input.ioReciprocal, 400.0) << label;
    EXPECT_EQ(v.input.ho, 2.5) << label;
    EXPECT_EQ(v.input.distanceOffset, 10.0) << label;
    EXPECT_EQ(v.input.x1, 20.0) << label;
    EXPECT_EQ(v.input.x2, 0.0) << label;
    EXPECT_EQ(v.input.d1, 50.0) << label;
    EXPECT_EQ(v.input.d2, 5.0) << label;
    EXPECT_EQ(v.input.endFlag, 1) << label;
    EXPECT_EQ(v.input.stationCount, 3) << label;
    EXPECT_EQ(v.input.firstBedElevation, 120.0) << label;
    const char* names[] = {"ST-1", "ST-2", "ST-3"};
    const double distances[] = {0.0, 2.5, 5.0};
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(nameText(v.stations.stationName[k]), padded(names[k - 1])) << label;
        EXPECT_EQ(bitsOf(v.stations.distance[k]), bitsOf(distances[k - 1])) << label;
    }
}

TEST(DeckRead, LineEndsAndTheEndOfTheFile) {
    struct Case {
        const char* label;
        std::string deck;
    };
    std::string noFinalLineEnd = kSampleDeck;
    noFinalLineEnd.pop_back();
    const Case cases[] = {
        {"LF", kSampleDeck},
        {"CR LF", withLineEnds(kSampleDeck, "\r\n")},
        {"no line end after the last record", noFinalLineEnd},
        {"CR LF and no final line end", withLineEnds(noFinalLineEnd, "\r\n")},
        {"Ctrl-Z at the end", kSampleDeck + "\x1a"},
        {"Ctrl-Z and NUL run at the end", noFinalLineEnd + std::string("\x1a\0\x1a\x1a", 4)},
        {"a run longer than a block at the end", kSampleDeck + std::string(3000, '\x1a')},
    };
    for (const Case& c : cases) {
        SampleValues values;
        const Outcome outcome = readSample(c.deck, values);
        EXPECT_EQ(outcome.status, -1) << c.label << outcome.err;
        expectSampleValues(values, c.label);
    }
}

TEST(DeckRead, DecksThatEndTooEarly) {
    struct Case {
        const char* label;
        std::string deck;
        int recordsRead;  // before the end of the file stops the run
    };
    const Case cases[] = {
        {"empty", "", 0},
        {"only Ctrl-Z", "\x1a\x1a", 0},
        {"only NUL and Ctrl-Z, longer than a block", std::string(2000, '\0') + "\x1a", 0},
        // A lone CR does not end a record: the whole deck is the first record.
        {"CR line ends", withLineEnds(kSampleDeck, "\r"), 1},
        {"a station record missing", kSampleDeck.substr(0, kSampleDeck.rfind("ST-3")), 6},
    };
    for (const Case& c : cases) {
        int recordsRead = 0;
        SampleValues values;
        const Outcome outcome = readDeck(c.deck, [&] {
            kDeck.readStreamName(values.streamName);
            ++recordsRead;
            kDeck.readFirstParameters(values.input);
            ++recordsRead;
            kDeck.readSecondParameters(values.input);
            ++recordsRead;
            kDeck.readStationCount(values.input);
            ++recordsRead;
            for (int k = 1; k <= 3; ++k) {
                kDeck.readStation(values.stations, k);
                ++recordsRead;
            }
        });
        EXPECT_EQ(outcome.status, 1) << c.label;
        EXPECT_EQ(outcome.err, kEndOfFile) << c.label;
        EXPECT_EQ(recordsRead, c.recordsRead) << c.label;
        if (c.recordsRead == 1) {
            EXPECT_EQ(nameText(values.streamName), padded("SAMPLE CREEK")) << c.label;
        }
    }
}

TEST(DeckRead, RecordsAndFieldsAcrossBlockBoundaries) {
    // The stream-name record carries remarks past column 80, so that the next record's
    // first field straddles byte 1024 of the file.
    for (std::size_t remarks = 930; remarks <= 945; ++remarks) {
        std::string deck = kSampleDeck;
        deck.insert(deck.find('\n'), std::string(80 - 12, ' ') + std::string(remarks, 'r'));
        SampleValues values;
        const Outcome outcome = readSample(deck, values);
        EXPECT_EQ(outcome.status, -1) << remarks;
        expectSampleValues(values, "remarks " + std::to_string(remarks));
    }
    // Ctrl-Z and NUL bytes inside the file, here across a block boundary, are ordinary
    // characters of their record.
    std::string deck = kSampleDeck;
    deck.insert(deck.find('\n'), std::string(80 - 12, ' ') + std::string(900, '\x1a') + std::string(200, '\0'));
    SampleValues values;
    EXPECT_EQ(readSample(deck, values).status, -1);
    expectSampleValues(values, "padding inside the file");
}

TEST(DeckRead, SampleVariantsReadTheSameValues) {
    struct Case {
        const char* label;
        std::string from;
        std::string to;
    };
    const Case cases[] = {
        {"commas", "     400.0       2.5      10.0", "400.,2.5,10."},
        {"count in column 1", " 3             120.0", "3              120.0"},
        {"remarks past the layout", "      20.0       0.0      50.0       5.0    1",
         "      20.0       0.0      50.0       5.0    1  remark: not read, 9999"},
        {"end flag in column 41", "       5.0    1", "       5.01    "},
        {"exponents", "      20.0       0.0      50.0       5.0", "      2.E1       0.0     5.0+1    .5E+01"},
    };
    for (const Case& c : cases) {
        std::string deck = kSampleDeck;
        deck.replace(deck.find(c.from), c.from.size(), c.to);
        SampleValues values;
        EXPECT_EQ(readSample(deck, values).status, -1) << c.label;
        expectSampleValues(values, c.label);
    }
}

TEST(DeckRead, FieldRulesAsTheDeckShowsThem) {
    // Numbers without their points take the last six digits as decimals.
    {
        std::string deck = kSampleDeck;
        deck.replace(deck.find("     400.0       2.5      10.0"), 30, "       400       2.5        10");
        SampleValues values;
        EXPECT_EQ(readSample(deck, values).status, -1);
        EXPECT_EQ(bitsOf(values.input.ioReciprocal), bitsOf(0.0004));
        EXPECT_EQ(bitsOf(values.input.distanceOffset), bitsOf(0.00001));
    }
    // A count in column 3 belongs to the elevation field.
    {
        std::string deck = kSampleDeck;
        deck.replace(deck.find(" 3             120.0"), 20, "  3            120.0");
        SampleValues values;
        EXPECT_EQ(readSample(deck, values).status, -1);
        EXPECT_EQ(values.input.stationCount, 0);
        EXPECT_EQ(values.input.firstBedElevation, 3120.0);
    }
    // An empty line is a record with every field blank; a name keeps its leading
    // blanks, tabs and commas; a short line leaves its missing fields blank.
    {
        Name name{};
        CaseInput input;
        StationTable stations;
        input.ioReciprocal = input.ho = input.distanceOffset = 7.0;
        const Outcome outcome = readDeck("\n\n  A\tB,C   12.5\n1.5,2.5\n", [&] {
            kDeck.readStreamName(name);
            kDeck.readFirstParameters(input);
            kDeck.readStation(stations, 1);
            kDeck.readFirstParameters(input);
        });
        EXPECT_EQ(outcome.status, -1);
        EXPECT_EQ(nameText(name), padded(""));
        EXPECT_EQ(nameText(stations.stationName[1]), padded("  A\tB,C   "));
        EXPECT_EQ(stations.distance[1], 12.5);
        EXPECT_EQ(input.ioReciprocal, 1.5);
        EXPECT_EQ(input.ho, 2.5);
        EXPECT_EQ(bitsOf(input.distanceOffset), bitsOf(0.0));
    }
    // A name longer than ten characters runs into the distance field.
    {
        StationTable stations;
        Name name{};
        const Outcome outcome = readDeck("x\nSTATION-NO.1  2.5\n", [&] {
            kDeck.readStreamName(name);
            kDeck.readStation(stations, 1);
        });
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err, "\r\nrun-time error F6103: READ(AKI.DAT)\r\n- invalid REAL\r\n");
    }
}

TEST(DeckRead, BadFieldsStopTheRunWithTheirMessages) {
    struct Case {
        const char* label;
        std::string record;  // a second parameter record
        std::string err;
    };
    const std::string reals = "      20.0       0.0      50.0       5.0";
    const Case cases[] = {
        {"letter in the end flag", reals + "   1A", "F6101: READ(AKI.DAT)\r\n- invalid INTEGER"},
        {"radix out of range", reals + " 37#1", "F6303: READ(AKI.DAT)\r\n- illegal radix specifier"},
        {"two radix marks", reals + "2#1#1", "F6302: READ(AKI.DAT)\r\n- multiple radix specifiers"},
        {"second point before a digit", "      ..20",
         "F6102: READ(AKI.DAT)\r\n- REAL indefinite ( uninitialized or previous error )"},
        {"exponent without digits", "     2.0E+", "F6103: READ(AKI.DAT)\r\n- invalid REAL"},
        {"too large for a double", "    1.E400", "F6104: READ(AKI.DAT)\r\n- REAL math overflow"},
    };
    for (const Case& c : cases) {
        CaseInput input;
        const Outcome outcome = readDeck(c.record + "\n", [&] { kDeck.readSecondParameters(input); });
        EXPECT_EQ(outcome.status, 1) << c.label;
        EXPECT_EQ(outcome.err, "\r\nrun-time error " + c.err + "\r\n") << c.label;
    }
}

}  // namespace
}  // namespace aki

// The program's code run in process on a deck's bytes: what it reads, field by field,
// and how its run ends, with aki's own message and screen output.
#include "apps/aki-deck/deck_run.h"

#include <gtest/gtest.h>

#include "tests/apps/aki-deck/deck_test_support.h"
#include "tests/support/bits.h"
#include "tests/support/in_process.h"

namespace aki::deck {
namespace {

using aki::testing::bitsOf;
using aki::testing::kNormalStdout;
using testing::deckOf;
using testing::kSampleDeck;
using testing::sampleWith;

TEST(DeckRun, SampleRecordsFieldsAndValues) {
    const DeckReading run = runDeck(kSampleDeck);
    ASSERT_EQ(run.records.size(), 7u);
    // Offsets are in bytes from 0. The end is exclusive but counts the LF, so each record begins
    // where the one before it ended. Case 0 marks the stream name, which precedes the cases, and
    // station 0 marks a record that is not a station's.
    struct Row {
        RecordRole role;
        int caseNumber;
        int station;
        std::int64_t begin;
        std::int64_t end;
        std::size_t fields;
    };
    // The sample's lines are 12, 30, 45, 20, 20, 20 and 20 characters long.
    const Row rows[] = {
        {RecordRole::StreamName, 0, 0, 0, 13, 1},        {RecordRole::FirstParameters, 1, 0, 13, 44, 3},
        {RecordRole::SecondParameters, 1, 0, 44, 90, 5}, {RecordRole::StationCount, 1, 0, 90, 111, 2},
        {RecordRole::Station, 1, 1, 111, 132, 2},        {RecordRole::Station, 1, 2, 132, 153, 2},
        {RecordRole::Station, 1, 3, 153, 174, 2},
    };
    for (std::size_t r = 0; r < 7; ++r) {
        SCOPED_TRACE(r);
        const RecordReading& record = run.records[r];
        EXPECT_EQ(record.role, rows[r].role);
        EXPECT_EQ(record.caseNumber, rows[r].caseNumber);
        EXPECT_EQ(record.station, rows[r].station);
        EXPECT_EQ(record.begin, rows[r].begin);
        EXPECT_EQ(record.end, rows[r].end);
        EXPECT_EQ(record.fields.size(), rows[r].fields);
    }
    // A80 takes the 12 characters up to the line end and pads the variable.
    EXPECT_EQ(run.records[0].fields[0].first, 0);
    // The field ends at 12, before the LF, while its record ends at 13, after it.
    EXPECT_EQ(run.records[0].fields[0].end, 12);
    EXPECT_EQ(std::get<std::string>(run.records[0].fields[0].value), "SAMPLE CREEK");
    const FieldReading& endFlag = run.records[2].fields[4];
    EXPECT_EQ(endFlag.first, 44 + 40);
    EXPECT_EQ(endFlag.end, 44 + 45);
    EXPECT_EQ(std::get<std::int32_t>(endFlag.value), 1);
    // Comparing bit patterns asks for the exact double, with no tolerance, and would tell 0.0 from
    // -0.0.
    EXPECT_EQ(bitsOf(std::get<double>(run.records[1].fields[0].value)), bitsOf(400.0));
    EXPECT_EQ(bitsOf(std::get<double>(run.records[5].fields[1].value)), bitsOf(2.5));
    // A10 into the 80 characters of a name.
    EXPECT_EQ(std::get<std::string>(run.records[6].fields[0].value), "ST-3");

    EXPECT_EQ(run.ending.status, 0);
    EXPECT_EQ(run.ending.standardError, "");
    EXPECT_EQ(run.ending.standardOutput, kNormalStdout);
    // This is set when a calculation stopped the run, so a normal end must leave it empty.
    EXPECT_FALSE(run.arithmetic);
}

TEST(DeckRun, FieldsClosedByCommasAndCutByTheLineEnd) {
    const DeckReading run = runDeck(sampleWith("     400.0       2.5      10.0", "400.,2.5,10."));
    const std::vector<FieldReading>& fields = run.records[1].fields;
    ASSERT_EQ(fields.size(), 3u);
    // Each comma is taken with its field; the last field stops at the LF.
    EXPECT_EQ(fields[0].first, 13);
    // The line begins at 13. "400.," is five characters and ends at 18, "2.5," is four and ends at
    // 22, and "10." is three and ends at 25, where the LF stands.
    EXPECT_EQ(fields[0].end, 18);
    EXPECT_EQ(fields[1].end, 22);
    EXPECT_EQ(fields[2].end, 25);
    EXPECT_EQ(bitsOf(std::get<double>(fields[2].value)), bitsOf(10.0));
    EXPECT_EQ(run.ending.status, 0);
}

// Offsets hold across loads of the 1024-byte buffer, past a Ctrl-Z tail and at the
// line end supplied after a last line without one.
TEST(DeckRun, OffsetsAcrossBufferLoadsAndAtTheEnd) {
    // The first record becomes 12 + 1500 characters and an LF, 1513 in all, so it runs past the
    // first buffer load. The name still takes just 80 of them and the rest is skipped. The last
    // record moves by the same 1500, from 174 to 1674.
    const std::string remark(1500, 'r');
    const DeckReading longRecord = runDeck(sampleWith("SAMPLE CREEK", "SAMPLE CREEK" + remark));
    ASSERT_GE(longRecord.records.size(), 2u);
    EXPECT_EQ(longRecord.records[0].fields[0].end, 80);
    EXPECT_EQ(longRecord.records[0].end, 1513);
    EXPECT_EQ(longRecord.records[1].fields[1].first, 1513 + 10);
    EXPECT_EQ(longRecord.records[6].end, 1674);

    // With end flag 0 the program asks for a second case after the stations. That record is begun
    // at 174, just behind the sample's last LF, and must be listed though nothing can be read from
    // it.
    const std::string noEndFlag = sampleWith("    1\n", "    0\n");
    const DeckReading tail = runDeck(noEndFlag + "\x1A\x1A");
    EXPECT_EQ(tail.records.back().role, RecordRole::FirstParameters);
    EXPECT_EQ(tail.records.back().begin, 174);

    // The deck is now 173 bytes long. The supplied line end still counts as one position, so the
    // last station ends at 174 and the next record begins there, one past the real bytes.
    const DeckReading unended = runDeck(noEndFlag.substr(0, noEndFlag.size() - 1));
    EXPECT_EQ(unended.records[6].fields[1].end, 173);
    EXPECT_EQ(unended.records[6].end, 174);
    EXPECT_EQ(unended.records.back().begin, 174);
}

TEST(DeckRun, EndingsAreAkis) {
    // The record count includes the record in which the run stopped, so even an empty deck has
    // one: the stream name that was asked for and not found.
    struct Row {
        const char* label;
        std::string deck;
        int status;
        std::string message;  // after "\r\nrun-time error "
        std::size_t records;  // begun by the run
    };
    // The two arithmetic rows stop with 3 records because the case's values are calculated after
    // the second parameter record and before the station count is read. The missing station counts
    // as the seventh record after six complete ones.
    const Row rows[] = {
        {"an invalid real", sampleWith("      50.0", "      5X.0"), 1, "F6103: READ(AKI.DAT)\r\n- invalid REAL", 3},
        {"a letter in the count", sampleWith(" 3 ", " A "), 1, "F6101: READ(AKI.DAT)\r\n- invalid INTEGER", 4},
        {"a station missing", kSampleDeck.substr(0, kSampleDeck.find("ST-3")), 1,
         "F6501: READ(AKI.DAT)\r\n- end of file encountered", 7},
        {"an empty deck", "", 1, "F6501: READ(AKI.DAT)\r\n- end of file encountered", 1},
        {"1/Io zero", sampleWith("     400.0", "       0.0"), 131, "M6103: MATH\r\n- floating-point error: divide by 0",
         3},
        {"d1 zero", sampleWith("      50.0", "       0.0"), 1, "M6202: MATH\r\n- log10: SING error", 3},
    };
    for (const Row& row : rows) {
        const DeckReading run = runDeck(row.deck);
        EXPECT_EQ(run.ending.status, row.status) << row.label;
        EXPECT_EQ(run.ending.standardError, "\r\nrun-time error " + row.message + "\r\n") << row.label;
        EXPECT_EQ(run.ending.standardOutput, "") << row.label;
        EXPECT_EQ(run.records.size(), row.records) << row.label;
    }
}

TEST(DeckRun, TheFieldThatStopsTheRunHasNoValue) {
    const DeckReading run = runDeck(sampleWith("      50.0", "      5X.0"));
    const std::vector<FieldReading>& fields = run.records[2].fields;
    // Only x1, x2 and d1 are listed; the run ended in d1, so the two fields after it were not
    // begun.
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(bitsOf(std::get<double>(fields[1].value)), bitsOf(0.0));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(fields[2].value));
    // The columns of the failed field are known even without a value, which is what lets a message
    // point at it. The record itself has no end, shown as -1, because its line was not finished.
    EXPECT_EQ(fields[2].first, 44 + 20);
    EXPECT_EQ(fields[2].end, 44 + 30);
    EXPECT_EQ(run.records[2].end, -1);
}

TEST(DeckRun, WhereAnArithmeticErrorStops) {
    // Step, case and station together say where the calculation stopped. Station 0 means that it
    // stopped before any station was taken up.
    struct Row {
        const char* label;
        std::string deck;
        CaseStep step;
        int caseNumber;
        int station;
        const char* code;
    };
    // Most decks here use commas to close their fields early, so values such as 1.E307 need no
    // column counting. The first row gives case 1 a valid set with end flag 0 and no stations, so
    // the zero is met in case 2.
    const Row rows[] = {
        {"1/Io zero in the second case",
         deckOf({"X", "400.,2.5,0.", "20.,0.,50.,5.,0", " 0", "0.,2.5,0.", "20.,0.,50.,5.,1", " 0"}),
         CaseStep::CaseValues, 2, 0, "M6103"},
        {"x1 equal to x2: B is 0", sampleWith("      20.0       0.0", "      20.0      20.0"), CaseStep::StationTerms,
         1, 1, "M6103"},
        {"a power beyond the extended range at station 2",
         deckOf({"X", "400.,2.5,0.", "20.,0.,50.,5.,1", " 2 100.", "ST-1      0.", "ST-2      -1000000."}),
         CaseStep::StationTerms, 1, 2, "M6203"},
        {"an elevation change beyond the doubles in the reach to station 2",
         deckOf({"X", "400.,2.5,0.", "1.E307,0.,50.,5.,1", " 2 100.", "ST-1      0.", "ST-2      -5.E306"}),
         CaseStep::Reaches, 1, 2, "M6104"},
        // A case without stations still takes the first station's step, on what the
        // case before left in the table.
        {"a case without stations",
         deckOf({"X", "400.,2.5,0.", "1.E307,0.,50.,5.,0", " 1 100.", "ST-1      1.E308", "400.,2.5,1.E308",
                 "1.E307,0.,50.,5.,1", " 0 100."}),
         CaseStep::Reaches, 2, 1, "M6104"},
    };
    for (const Row& row : rows) {
        const DeckReading run = runDeck(row.deck);
        // The optional is dereferenced below, so a run that did not stop in a calculation must end
        // the test here.
        ASSERT_TRUE(run.arithmetic) << row.label;
        EXPECT_EQ(run.arithmetic->step, row.step) << row.label;
        EXPECT_EQ(run.arithmetic->caseNumber, row.caseNumber) << row.label;
        EXPECT_EQ(run.arithmetic->station, row.station) << row.label;
        // The code alone is looked for, since EndingsAreAkis compares complete messages.
        EXPECT_NE(run.ending.standardError.find(row.code), std::string::npos) << row.label;
    }
}

// The first case has a zero where runDeck divides, so runDeck stops after 3 records. readDeck
// makes the reads without the calculations and gets 8: the stream name, four records of case 1 and
// three of case 2. End flag 1 and a count of 0 then end the reads, so the last line is not begun.
TEST(DeckRun, TheReadsGoOnPastAnArithmeticStop) {
    const std::string deck = deckOf({"X", "0.,2.5,0.", "20.,0.,50.,5.,0", " 1 100.", "ST-1      0.", "400.,2.5,0.",
                                     "20.,0.,50.,5.,1", " 0 100.", "never read"});
    EXPECT_EQ(runDeck(deck).records.size(), 3u);
    const DeckReading reads = readDeck(deck);
    EXPECT_EQ(reads.ending.status, 0);
    EXPECT_EQ(reads.ending.standardError, "");
    ASSERT_EQ(reads.records.size(), 8u);
    EXPECT_EQ(reads.records.back().role, RecordRole::StationCount);
    EXPECT_EQ(reads.records.back().caseNumber, 2);
}

// Descriptors 1 and 2 are standard output and standard error. The calls cover a normal run, a run
// stopped by a bad field, and reads of an empty deck; whatever they write must go into the ending
// they return.
TEST(DeckRun, NothingReachesTheProcessStreams) {
    aki::testing::CapturedOutput out(1);
    aki::testing::CapturedOutput err(2);
    runDeck(kSampleDeck);
    runDeck(sampleWith("      50.0", "      5X.0"));
    readDeck("");
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(err.text(), "");
}

TEST(DeckRun, MessageCodes) {
    const std::optional<MessageCode> code =
        messageCodeOf("\r\nrun-time error F6103: READ(AKI.DAT)\r\n- invalid REAL\r\n");
    ASSERT_TRUE(code);
    EXPECT_EQ(code->letter, 'F');
    EXPECT_EQ(code->number, 6103);
    EXPECT_TRUE(isFieldError(*code));
    // An end of file has no field to blame. The letter counts as well as the number: F6103 is an
    // invalid real in a read, while M6103 is a division by zero.
    EXPECT_FALSE(isFieldError({'F', 6501}));
    EXPECT_FALSE(isFieldError({'M', 6103}));
    EXPECT_FALSE(messageCodeOf(""));
}

}  // namespace
}  // namespace aki::deck

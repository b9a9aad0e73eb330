// Whole runs of the built program on decks that exercise the case loop and every
// arithmetic stop: the report, standard output, standard error and the status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/process_harness.h"
#include "tests/support/sample_files.h"

namespace aki {
namespace {

using testing::kNormalStdout;
using testing::kSampleReport;
using testing::messageLines;

using testing::runProgram;
using testing::RunResult;
using testing::sourceFile;
using testing::TempDir;

// Builds card decks from a sample case with a few fields changed, runs the program on them in a
// temporary directory, and compares the status, standard error, standard output and report with
// what is expected. A test alters DeckCase values, deckOf lays them out in fixed columns under one
// name line, and expectRun does the run and the comparisons. Expected reports are put together
// from pieces of the known sample report, which this function splits at each CR LF; text after the
// last line end is dropped. Because those pieces are picked by position, the index arithmetic of
// the helpers depends on the layout of the sample report.
std::vector<std::string> recordsOf(const std::string& report) {
    std::vector<std::string> records;
    std::size_t start = 0;
    for (std::size_t end; (end = report.find("\r\n", start)) != std::string::npos; start = end + 2) {
        records.push_back(report.substr(start, end - start));
    }
    return records;
}

std::string joinRecords(const std::vector<std::string>& records) {
    std::string text;
    for (const std::string& record : records) text += record + "\r\n";
    return text;
}

// The pieces of the sample report: its 18 heading records, its three rows and the
// closing rule; a report of another case is put together from them.
const std::vector<std::string> kSampleRecords = recordsOf(kSampleReport);

// Record 12, counted from 0, is the line that prints B, Io and Ho. It is the one heading record
// replaced here, so a case that changes any of these three values has to pass its own line, while
// an empty argument keeps the sample's.
std::vector<std::string> heading(const std::string& parameterLine = "") {
    std::vector<std::string> records(kSampleRecords.begin(), kSampleRecords.begin() + 18);
    if (!parameterLine.empty()) records[12] = parameterLine;
    return records;
}
// k counts from 1. A blank record follows each row, hence the step of 2: rows 1, 2 and 3 are
// records 18, 20 and 22, and the closing rule comes after the last blank.
const std::string& sampleRow(int k) {
    return kSampleRecords[static_cast<std::size_t>(18 + 2 * (k - 1))];
}
const std::string& closingRule() {
    return kSampleRecords.back();
}

// With no rows the closing rule directly follows the heading. One row gives 18 + 2 + 1 = 21
// records.
std::string caseReport(const std::vector<std::string>& rows, const std::string& parameterLine = "") {
    std::vector<std::string> records = heading(parameterLine);
    for (const std::string& row : rows) {
        records.push_back(row);
        records.push_back("");
    }
    records.push_back(closingRule());
    return joinRecords(records);
}

// Text wider than the field is returned whole and would push the later fields out of their
// columns. The test on the width keeps the unsigned subtraction from wrapping round.
std::string rightJustified(const std::string& text, std::size_t width) {
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

// One case of a deck, each value as the text of its field.
struct DeckCase {
    // The defaults are the sample case: b = (20 - 0) / (log10 50 - log10 5) = 20 and io = 1/400 =
    // .0025. Values are kept as text so that a test can write forms such as -0.0 or 1.E-310
    // exactly.
    std::string ioReciprocal = "400.0", ho = "2.5", distanceOffset = "10.0";
    std::string x1 = "20.0", x2 = "0.0", d1 = "50.0", d2 = "5.0", endFlag = "1";
    std::string stationCount = "3", firstBedElevation = "120.0";
    std::vector<std::pair<std::string, std::string>> stations = {{"ST-1", "0.0"}, {"ST-2", "2.5"}, {"ST-3", "5.0"}};
};

std::string caseRecords(const DeckCase& c) {
    std::string text =
        rightJustified(c.ioReciprocal, 10) + rightJustified(c.ho, 10) + rightJustified(c.distanceOffset, 10) + "\n";
    text += rightJustified(c.x1, 10) + rightJustified(c.x2, 10) + rightJustified(c.d1, 10) + rightJustified(c.d2, 10) +
            rightJustified(c.endFlag, 5) + "\n";
    // The count field has two columns, which "-3" and "99" fill completely. The count is written
    // as given and is not taken from the stations list, so a test that changes one normally has to
    // change the other.
    text += rightJustified(c.stationCount, 2) + rightJustified(c.firstBedElevation, 18) + "\n";
    for (const auto& [name, distance] : c.stations) {
        // A name may have at most 10 characters, because 10 - name.size() is unsigned and would
        // wrap for a longer one. "ST-1" gets six blanks, and its distance then ends in column 20.
        text += name + std::string(10 - name.size(), ' ') + rightJustified(distance, 10) + "\n";
    }
    return text;
}

std::string deckOf(const std::vector<DeckCase>& cases) {
    std::string deck = "SAMPLE CREEK\n";
    for (const DeckCase& c : cases) deck += caseRecords(c);
    return deck;
}

// The report is what the file holds after the run, so a failing run may still expect the text that
// was written before the stop.
struct Expected {
    int status;
    std::string err;  // empty for a normal run
    std::string report;
};

RunResult runDeck(const std::string& deck, TempDir& dir) {
    dir.write("AKI.DAT", deck);
    return runProgram(dir);
}

void expectRun(const char* label, const std::string& deck, const Expected& expected) {
    TempDir dir;
    const RunResult run = runDeck(deck, dir);
    EXPECT_EQ(run.status, expected.status) << label;
    EXPECT_EQ(run.err, expected.err) << label;
    // The closing console text is expected only when no error is; a stopped run must leave
    // standard output empty.
    EXPECT_EQ(run.out, expected.err.empty() ? kNormalStdout : "") << label;
    EXPECT_EQ(dir.read("AKI.OUT"), expected.report) << label;
}

DeckCase sample() {
    return DeckCase{};
}

TEST(RunCases, TheCaseLoop) {
    DeckCase noStations = sample();
    noStations.stationCount = "0";
    // The list is emptied along with the count, since a leftover station record would be read as
    // the start of another case if the end flag were not 1.
    noStations.stations.clear();
    DeckCase negativeCount = noStations;
    negativeCount.stationCount = "-3";
    DeckCase oneStation = sample();
    oneStation.stationCount = "1";
    oneStation.stations.resize(1);
    DeckCase goesOn = sample();
    goesOn.endFlag = "0";
    DeckCase goesOnTwo = sample();
    goesOnTwo.endFlag = "2";
    DeckCase goesOnMinus = sample();
    // Only flag 1 ends the run. The loop case below chains 0, 2 and -1 and closes with a
    // one-station case, which also shows that no rows of the earlier three-station cases are
    // carried over.
    goesOnMinus.endFlag = "-1";

    // 99 stations at distance 0: every row after the first averages two equal slopes
    // over a reach of length 0.
    DeckCase manyStations = sample();
    manyStations.stationCount = "99";
    manyStations.stations.assign(99, {"ST-1", "0.0"});
    std::vector<std::string> manyRows{sampleRow(1)};
    const std::string repeatedRow =
        "     ST-1      10.000   .0670674   .0459293   .1129967   .1129967       .0      .000     120.000";
    // 98 rows follow the first, making 99. The average equals the total slope, .0670674 + .0459293
    // = .1129967, and a reach of length 0 changes the elevation by .000, so it stays at 120.000.
    manyRows.insert(manyRows.end(), 98, repeatedRow);

    struct Case {
        const char* label;
        std::vector<DeckCase> cases;
        Expected expected;
    };
    const Case cases[] = {
        {"the sample", {sample()}, {0, "", kSampleReport}},
        {"no stations", {noStations}, {0, "", caseReport({})}},
        {"a negative count", {negativeCount}, {0, "", caseReport({})}},
        {"one station", {oneStation}, {0, "", caseReport({sampleRow(1)})}},
        {"99 stations", {manyStations}, {0, "", caseReport(manyRows)}},
        {"end flags 0, 2 and -1 go on; a second case with fewer stations",
         {goesOn, goesOnTwo, goesOnMinus, oneStation},
         {0, "", kSampleReport + kSampleReport + kSampleReport + caseReport({sampleRow(1)})}},
        {"no case with end flag 1",
         {goesOn},
         {1, messageLines("run-time error F6501: READ(AKI.DAT)", "- end of file encountered"), kSampleReport}},
    };
    for (const Case& c : cases) expectRun(c.label, deckOf(c.cases), c.expected);
}

TEST(RunCases, RecordsAfterTheLastCaseAreNeverRead) {
    expectRun("garbage after the last case", deckOf({sample()}) + "not a number\n\x01\x02\xff\n",
              {0, "", kSampleReport});
}

TEST(RunCases, AnEmptyLineBetweenCasesStopsTheSecondCase) {
    DeckCase first = sample();
    // The flag has to let the run go on, or the empty line would never be read. It is then taken
    // as the first record of the second case, where the blank reciprocal counts as zero and 1/0
    // stops the run.
    first.endFlag = "0";
    expectRun("empty line", deckOf({first}) + "\n" + caseRecords(sample()),
              {131, messageLines("run-time error M6103: MATH", "- floating-point error: divide by 0"), kSampleReport});
}

// One station at the distance given, with b = 1 exactly (x1 - x2 = 1 over
// log10 10 - log10 1), io = 1 and ho = 0.
void unitB(DeckCase& c, const std::string& distance) {
    // At distance x the power of ten is (x1 - x) / (0.7 b), which is -x / 0.7 with these values. A
    // distance of 217 therefore gives 10^-310, and one of -300 gives about 10^428.
    c.x1 = "0.0";
    c.x2 = "-1.0";
    c.d1 = "10.0";
    c.d2 = "1.0";
    c.ioReciprocal = "1.0";
    c.ho = "0.0";
    c.stationCount = "1";
    c.stations = {{"ST-1", distance}};
}

TEST(RunCases, ArithmeticStops) {
    const std::string divideByZero = messageLines("run-time error M6103: MATH", "- floating-point error: divide by 0");
    const std::string invalid = messageLines("run-time error M6101: MATH", "- floating-point error: invalid");
    const std::string overflow = messageLines("run-time error M6104: MATH", "- floating-point error: overflow");
    const std::string sing = messageLines("run-time error M6202: MATH", "- log10: SING error");
    const std::string domain = messageLines("run-time error M6201: MATH", "- log10: DOMAIN error");
    const std::string powerOverflow = messageLines("run-time error M6203: MATH", "- ** : OVERFLOW error");

    struct Case {
        const char* label;
        DeckCase deck;
        Expected expected;
    };
    auto with = [](auto change) {
        DeckCase c = sample();
        change(c);
        return c;
    };
    // The statuses differ by kind: 129 for invalid, 131 for divide by 0, 132 for overflow, and 1
    // for log10 and power errors. The report is empty throughout because these stops come before
    // the heading is written. Of the unitB rows, -300 gives about 10^428, past a double's 10^308
    // but within the extended 10^4932, so it fails only when stored as a double; -4000 gives about
    // 10^5714 and fails in the power itself.
    const Case cases[] = {
        {"io: reciprocal zero", with([](DeckCase& c) { c.ioReciprocal = "0.0"; }), {131, divideByZero, ""}},
        {"io: negative zero", with([](DeckCase& c) { c.ioReciprocal = "-0.0"; }), {131, divideByZero, ""}},
        {"io before the logarithms",
         with([](DeckCase& c) {
             // Both values are bad on purpose: the divide by 0 is reported rather than the log10
             // error, which fixes the order of evaluation.
             c.ioReciprocal = "0.0";
             c.d1 = "0.0";
         }),
         {131, divideByZero, ""}},
        {"io overflows at its assignment", with([](DeckCase& c) { c.ioReciprocal = "1.E-310"; }), {132, overflow, ""}},
        {"log10 of d1 zero", with([](DeckCase& c) { c.d1 = "0.0"; }), {1, sing, ""}},
        {"log10 of d1 negative", with([](DeckCase& c) { c.d1 = "-50.0"; }), {1, domain, ""}},
        {"log10 of d2 zero", with([](DeckCase& c) { c.d2 = "0.0"; }), {1, sing, ""}},
        {"d1 examined before d2",
         with([](DeckCase& c) {
             c.d1 = "0.0";
             c.d2 = "-5.0";
         }),
         {1, sing, ""}},
        {"d1 equal to d2", with([](DeckCase& c) { c.d2 = "50.0"; }), {131, divideByZero, ""}},
        {"d1 equal to d2 and x1 equal to x2",
         with([](DeckCase& c) {
             // Equal depths make the divisor of b zero. With x1 = x2 as well the division is 0/0,
             // reported as invalid, where 20/0 is a divide by 0.
             c.d2 = "50.0";
             c.x2 = "20.0";
         }),
         {129, invalid, ""}},
        {"b zero with a station", with([](DeckCase& c) { c.x2 = "20.0"; }), {131, divideByZero, ""}},
        {"b zero with a station at x1",
         with([](DeckCase& c) {
             // Here b = 0 / 1 = 0, which does no harm until a station divides by it. At distance
             // 20 the dividend x1 - x is also zero, so the result is invalid instead of a divide
             // by 0.
             c.x2 = "20.0";
             c.stations[0].second = "20.0";
         }),
         {129, invalid, ""}},
        {"i1 beyond a double, within the extended range",
         with([&](DeckCase& c) { unitB(c, "-300.0"); }),
         {132, overflow, ""}},
        {"the power beyond the extended range",
         with([&](DeckCase& c) { unitB(c, "-4000.0"); }),
         {1, powerOverflow, ""}},
        {"the exponent far beyond the extended range",
         with([&](DeckCase& c) { unitB(c, "-30000.0"); }),
         {1, powerOverflow, ""}},
    };
    for (const Case& c : cases) expectRun(c.label, deckOf({c.deck}), c.expected);
}

TEST(RunCases, FailuresLeaveWhatWasWrittenBefore) {
    DeckCase first = sample();
    first.endFlag = "0";
    DeckCase failing = sample();
    failing.d1 = "0.0";
    expectRun("a failure in the second case keeps the whole first case", deckOf({first, failing}),
              {1, messageLines("run-time error M6202: MATH", "- log10: SING error"), kSampleReport});

    // An elevation change beyond a double: the heading and the column header are out,
    // no row and no closing rule.
    DeckCase reach = sample();
    // io becomes 1E306, which a double still holds, and the station at x1 makes the power 10^0 =
    // 1, so the slope fits too. Multiplied by a length of 1000 it passes the limit of about
    // 1.8E308, and this happens only after the heading is out.
    reach.ioReciprocal = "1.E-306";
    reach.ho = "0.0";
    reach.x1 = "1000.0";
    reach.d1 = "10.0";
    reach.d2 = "1.0";
    reach.stationCount = "1";
    reach.stations = {{"ST-1", "1000.0"}};
    // Io is too large for its ten columns and prints as asterisks, while b = (1000 - 0) / (1 - 0)
    // = 1000.
    const std::string parameterLine = "               B  =   1000.000      Io = **********      Ho =     .00000";
    expectRun("overflow in the reach values", deckOf({reach}),
              {132, messageLines("run-time error M6104: MATH", "- floating-point error: overflow"),
               joinRecords(heading(parameterLine))});
}

TEST(RunCases, BZeroWithoutStationsIsPrinted) {
    DeckCase c = sample();
    // x1 = x2 makes b zero. Only the station calculation divides by b, so without stations the
    // zero is simply printed.
    c.x2 = "20.0";
    c.stationCount = "0";
    c.stations.clear();
    expectRun("b zero and no station", deckOf({c}),
              {0, "", caseReport({}, "               B  =       .000      Io =     .00250      Ho =    2.50000")});
}

TEST(RunCases, PowersThatUnderflowRunOnSilently) {
    // 10^-5714 is zero, 10^-310 a subnormal double: both are printed as zeros.
    for (const char* distance : {"4000.0", "217.0"}) {
        DeckCase c = sample();
        unitB(c, distance);
        c.distanceOffset = "0.0";
        TempDir dir;
        const RunResult run = runDeck(deckOf({c}), dir);
        EXPECT_EQ(run.status, 0) << distance;
        EXPECT_EQ(run.err, "") << distance;
        const std::vector<std::string> records = recordsOf(*dir.read("AKI.OUT"));
        // This must hold before records[18] is read, so it is an ASSERT and ends the test on
        // failure: 18 heading records, one row, its blank record and the closing rule.
        ASSERT_EQ(records.size(), 21u) << distance;
        // DIS(KM) overflows its six columns; the slope columns are zero.
        EXPECT_EQ(records[18].substr(15, 50), "******   .0000000   .0000000   .0000000   .0000000") << distance;
    }
}

}  // namespace
}  // namespace aki

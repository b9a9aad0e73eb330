// aki-deck check in process: the records with lines and columns, the warnings, the
// predicted outcome, and the JSON document other programs read.
#include "apps/aki-deck/deck_check.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "apps/aki-deck/check_report.h"
#include "tests/apps/aki-deck/deck_test_support.h"

namespace aki::deck {
namespace {

using testing::deckOf;
using testing::kSampleDeck;
using testing::sampleWith;

// The seven records are the stream name, the two parameter records, the station count and three
// stations, one per line of the sample. Lines are counted from 1, so the record at index r stands
// on line r + 1.
TEST(DeckCheck, SampleRecords) {
    const CheckResult result = checkDeck(kSampleDeck);
    ASSERT_EQ(result.records.size(), 7u);
    for (int r = 0; r < 7; ++r) EXPECT_EQ(result.records[static_cast<std::size_t>(r)].line, r + 1);
    const CheckedRecord& second = result.records[2];
    EXPECT_EQ(second.role, RecordRole::SecondParameters);
    ASSERT_EQ(second.fields.size(), 5u);
    struct Row {
        const char* name;
        int first;
        int last;
        const char* text;
    };
    // Columns count from 1 and both ends are included, so x2 in 11 to 20 is ten characters wide
    // and the end flag in 41 to 45 is five. The text keeps its leading blanks: it is the field as
    // it stands in the deck, not the value read from it.
    const Row rows[] = {{"x1", 1, 10, "      20.0"},
                        {"x2", 11, 20, "       0.0"},
                        {"d1", 21, 30, "      50.0"},
                        {"d2", 31, 40, "       5.0"},
                        {"endFlag", 41, 45, "    1"}};
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(second.fields[k].name, rows[k].name);
        EXPECT_EQ(second.fields[k].first, rows[k].first);
        EXPECT_EQ(second.fields[k].last, rows[k].last);
        EXPECT_EQ(second.fields[k].text, rows[k].text);
    }
    EXPECT_EQ(result.records[6].station, 3);
    EXPECT_TRUE(result.warnings.empty());
    EXPECT_EQ(result.outcome.kind, OutcomeKind::Normal);
    EXPECT_EQ(result.outcome.cases, 1);
    EXPECT_EQ(result.outcome.stations, 3);
    EXPECT_EQ(result.outcome.message, "");
}

TEST(DeckCheck, Warnings) {
    // One warning as the deck's user would look it up: the line and the first and last column, all
    // counted from 1 and both columns included.
    struct Expected {
        const char* kind;
        int line;
        int first;
        int last;
    };
    // The warnings stand in the order in which checkDeck must report them. An empty list means
    // that the deck must give no warning at all, which guards against false alarms.
    struct Row {
        const char* label;
        std::string deck;
        std::vector<Expected> warnings;
    };
    const Row rows[] = {
        {"a real without its point", sampleWith("     400.0", "       400"), {{"noDecimalPoint", 2, 1, 10}}},
        {"zeros without a point are still zero", sampleWith("       0.0", "         0"), {}},
        {"a remark past the last field",
         sampleWith("      10.0\n", "      10.0  km\n"),
         {{"textPastLastField", 2, 31, 34}}},
        // The count is 0 and the 3 joins the elevation; with no stations the case, the
        // last one, is complete and the stations are never read.
        {"the count one column right",
         sampleWith(" 3             120.0", "  3            120.0"),
         {{"blanksInNumber", 4, 3, 20}, {"afterLastCase", 5, 1, 20}}},
        {"a tab in a name", sampleWith("ST-2      ", "ST-2\t     "), {{"tab", 6, 5, 5}}},
        {"a stream name past column 80",
         sampleWith("SAMPLE CREEK", "SAMPLE CREEK" + std::string(70, ' ') + "X"),
         {{"streamNamePastColumn80", 1, 81, 83}}},
        {"distances that do not increase",
         sampleWith("ST-3             5.0", "ST-3             2.5"),
         {{"distanceNotIncreasing", 7, 11, 20}}},
        {"records after the last case", kSampleDeck + "ST-4             7.5\n", {{"afterLastCase", 8, 1, 20}}},
        {"blank lines after the last case are no records", kSampleDeck + "\n  \n", {}},
        {"CR-only line ends", "SAMPLE\r     400.0\r      20.0\r 0\r\n", {{"crOnlyLineEnds", 1, 7, 7}}},
        {"one CR before the line end",
         sampleWith("      10.0\n", "      10.0\rx\n"),
         {{"loneCarriageReturn", 2, 31, 31}}},
        {"an empty line read as a record",
         sampleWith("ST-3             5.0\n", "\n"),
         {{"emptyRecord", 7, 1, 1}, {"distanceNotIncreasing", 7, 1, 1}}},
        {"an error after an arithmetic stop",
         sampleWith("      50.0       5.0    1", "       0.0       5.0    0") + "     400.0       2.5      1X.0\n",
         {{"laterStop", 8, 21, 30}}},
    };
    for (const Row& row : rows) {
        const CheckResult result = checkDeck(row.deck);
        // The sizes must agree before the loop below indexes both lists by the same k. Being an
        // ASSERT, a mismatch ends the whole test, so the rows after it are not tried.
        ASSERT_EQ(result.warnings.size(), row.warnings.size()) << row.label;
        for (std::size_t k = 0; k < row.warnings.size(); ++k) {
            const Warning& warning = result.warnings[k];
            EXPECT_EQ(warning.kind, row.warnings[k].kind) << row.label;
            EXPECT_EQ(warning.line, row.warnings[k].line) << row.label;
            EXPECT_EQ(warning.first, row.warnings[k].first) << row.label;
            EXPECT_EQ(warning.last, row.warnings[k].last) << row.label;
        }
    }
}

// Names in a double-byte page, or UTF-8 when named: where the name's columns cut a
// character. Without a code page, and with a single-byte one, there is nothing to warn of.
TEST(DeckCheck, CharactersCutByTheNamesColumns) {
    using codepages::CodePage;
    // The text from is replaced by to at its first occurrence in the sample. The kinds are the
    // full expected list in order, while first and last describe just the first of them and stay 0
    // where no warning is expected.
    struct Row {
        const char* label;
        std::optional<CodePage> page;
        std::string from, to;  // of the sample deck
        std::vector<std::string> kinds;
        int first = 0, last = 0;  // of the first warning
    };
    // The escapes are written so that the bytes fall in exact columns. Nine characters before a
    // two-byte character put it in columns 10 and 11, across the end of the ten-column name. Eight
    // before a three-byte one put it in 9 to 11. After 79 X it takes 80 and 81, across the end of
    // the stream name. In the row where the record ends at column 10 nothing is left for the
    // distance, which reads as 0 and so does not increase.
    const Row rows[] = {
        {"あ in columns 9 and 10", CodePage::cp932, "ST-2       ", "ST-2\x20\x20\x20\x20\x82\xA0 ", {}},
        {"あ in columns 10 and 11",
         CodePage::cp932,
         "ST-2             2.5",
         "ST-2     \x82\xA0       2.5",
         {"splitCharacter"},
         10,
         11},
        {"a lead byte at the record's end",
         CodePage::cp932,
         "ST-3             5.0",
         "ST-3     \x82",
         {"characterCutByRecordEnd", "distanceNotIncreasing"},
         10,
         10},
        {"a lead byte before a blank",
         CodePage::cp932,
         "ST-2             2.5",
         "ST-2     \x82       2.5",
         {"unfinishedCharacter"},
         10,
         10},
        // 0x82 would begin a character, but here it ends the one begun in column 9.
        {"a trail byte in column 10 is not a lead byte",
         CodePage::cp932,
         "ST-2             2.5",
         "ST-2    \x83\x82       2.5",
         {}},
        {"cp936", CodePage::cp936, "ST-2             2.5", "ST-2     \xD6\xD0       2.5", {"splitCharacter"}, 10, 11},
        {"the stream name's column 80",
         CodePage::cp949,
         "SAMPLE CREEK",
         std::string(79, 'X') + "\xC7\xD1",
         {"splitCharacter", "streamNamePastColumn80"},
         80,
         81},
        {"a UTF-8 あ in columns 9 to 11",
         CodePage::utf8,
         "ST-2             2.5",
         "ST-2    \xE3\x81\x82      2.5",
         {"splitCharacter"},
         9,
         11},
        {"no code page", std::nullopt, "ST-2             2.5", "ST-2     \x82\xA0       2.5", {}},
        {"a single-byte page", CodePage::cp437, "ST-2             2.5", "ST-2     \x82\xA0       2.5", {}},
    };
    for (const Row& row : rows) {
        const CheckResult result = checkDeck(sampleWith(row.from, row.to), row.page);
        // Only the kinds are copied, so the erase below leaves result.warnings as checkDeck
        // returned it.
        std::vector<std::string> kinds;
        for (const Warning& warning : result.warnings) kinds.push_back(warning.kind);
        // The shifted distance may not read; only the names' warnings are looked at here.
        std::erase(kinds, "blanksInNumber");
        EXPECT_EQ(kinds, row.kinds) << row.label;
        // The columns are taken from the unfiltered list, so this comparison needs the name's
        // warning to come before any blanksInNumber of the distance. If the list is empty although
        // kinds were expected, the comparison above has already failed and there is nothing to
        // index.
        if (!row.kinds.empty() && !result.warnings.empty()) {
            EXPECT_EQ(result.warnings[0].first, row.first) << row.label;
            EXPECT_EQ(result.warnings[0].last, row.last) << row.label;
        }
    }
    // The lead byte is in column 10 and its second byte in column 11, the first of the distance
    // field. The message must name the code page and the column and say where the rest of the
    // character ends up.
    const CheckResult split =
        checkDeck(sampleWith("ST-2             2.5", "ST-2     \x82\xA0       2.5"), CodePage::cp932);
    ASSERT_FALSE(split.warnings.empty());
    EXPECT_EQ(split.warnings[0].message,
              "a two-byte character of cp932 begins in column 10, the name's last: the rest of it falls in the "
              "distance field, where aki reads it as part of the number");
}

// Both reals lack a point, so their digits are scaled by six decimals: 400 becomes 400 / 1000000 =
// 0.0004. In "1 5" the blank is dropped first, giving 15 / 1000000 = 0.000015. That field earns
// two warnings, the missing point before the blank, which makes three in all. The quoted text
// leaves out the field's leading blanks.
TEST(DeckCheck, WarningMessagesShowWhatTheProgramTakes) {
    const CheckResult result = checkDeck(sampleWith("     400.0       2.5", "       400       1 5"));
    ASSERT_EQ(result.warnings.size(), 3u);
    EXPECT_EQ(result.warnings[0].message,
              "a real field without a decimal point takes its last 6 digits as decimals: \"400\" reads as 0.0004");
    EXPECT_EQ(result.warnings[1].message,
              "a real field without a decimal point takes its last 6 digits as decimals: \"1 5\" reads as 0.000015");
    EXPECT_EQ(result.warnings[2].message, "blanks inside a number are ignored: \"1 5\" reads as 0.000015");
}

TEST(DeckCheck, Outcomes) {
    // The expected message has plain LF between its two lines and no line ends around it, unlike
    // the CR LF text that the run itself writes to standard error. A zero or empty position means
    // that the row has none, or that the loop does not compare it.
    struct Row {
        const char* label;
        std::string deck;
        OutcomeKind kind;
        int status;
        const char* message;
        int line;
        int first;
        int last;
        const char* field;
        int caseNumber;
        int station;
    };
    const Row rows[] = {
        {"an invalid real in d1", sampleWith("      50.0", "      5X.0"), OutcomeKind::DeckError, 1,
         "run-time error F6103: READ(AKI.DAT)\n- invalid REAL", 3, 21, 30, "d1", 1, 0},
        {"a radix in the end flag", sampleWith("    1\n", " 40#1\n"), OutcomeKind::DeckError, 1,
         "run-time error F6303: READ(AKI.DAT)\n- illegal radix specifier", 3, 41, 45, "endFlag", 1, 0},
        {"a name running into its distance", sampleWith("ST-2             2.5", "ST-2 MOUTHS      2.5"),
         OutcomeKind::DeckError, 1, "run-time error F6103: READ(AKI.DAT)\n- invalid REAL", 6, 11, 20, "distance", 1, 2},
        {"a distance closed by a comma", sampleWith("ST-2             2.5", "ST-2      2..5,"), OutcomeKind::DeckError,
         1, "run-time error F6103: READ(AKI.DAT)\n- invalid REAL", 6, 11, 15, "distance", 1, 2},
        {"the deck cut short", kSampleDeck.substr(0, kSampleDeck.find("ST-3")), OutcomeKind::EndOfFile, 1,
         "run-time error F6501: READ(AKI.DAT)\n- end of file encountered", 7, 1, 0, "", 1, 3},
        {"the last line without its line end", kSampleDeck.substr(0, kSampleDeck.size() - 1), OutcomeKind::Normal, 0,
         "", 0, 0, 0, "", 0, 0},
        {"no end flag", sampleWith("    1\n", "    0\n"), OutcomeKind::EndOfFile, 1,
         "run-time error F6501: READ(AKI.DAT)\n- end of file encountered", 8, 1, 0, "", 2, 0},
        {"d1 negative", sampleWith("      50.0", "     -50.0"), OutcomeKind::Arithmetic, 1,
         "run-time error M6201: MATH\n- log10: DOMAIN error", 3, 0, 0, "", 1, 0},
        {"x1 equal to x2", sampleWith("       0.0      50.0", "      20.0      50.0"), OutcomeKind::Arithmetic, 131,
         "run-time error M6103: MATH\n- floating-point error: divide by 0", 5, 0, 0, "", 1, 1},
    };
    for (const Row& row : rows) {
        const Outcome outcome = checkDeck(row.deck).outcome;
        EXPECT_EQ(outcome.kind, row.kind) << row.label;
        EXPECT_EQ(outcome.status, row.status) << row.label;
        EXPECT_EQ(outcome.message, row.message) << row.label;
        // A normal end has no place in the deck to compare.
        if (row.kind == OutcomeKind::Normal) continue;
        EXPECT_EQ(outcome.line, row.line) << row.label;
        EXPECT_EQ(outcome.caseNumber, row.caseNumber) << row.label;
        EXPECT_EQ(outcome.station, row.station) << row.label;
        // An arithmetic stop is placed by line, case and station. It comes from a calculation on
        // values already read, so no single field or column range is checked for it.
        if (row.kind == OutcomeKind::Arithmetic) continue;
        EXPECT_EQ(outcome.first, row.first) << row.label;
        EXPECT_EQ(outcome.last, row.last) << row.label;
        EXPECT_EQ(outcome.field, row.field) << row.label;
    }
}

TEST(DeckCheck, JsonDocument) {
    using Json = nlohmann::json;
    // The text is parsed back and compared as values, so this test does not depend on key order or
    // spacing in the document.
    const Json sample = Json::parse(checkJson(checkDeck(kSampleDeck)));
    ASSERT_EQ(sample["records"].size(), 7u);
    const Json& station = sample["records"][5];
    EXPECT_EQ(station["line"], 6);
    EXPECT_EQ(station["role"], "station");
    EXPECT_EQ(station["case"], 1);
    EXPECT_EQ(station["station"], 2);
    // Text and value differ on purpose: the text keeps all ten columns with their trailing blanks,
    // the value is the name without them.
    EXPECT_EQ(station["fields"][0], Json::parse(R"({"name": "stationName", "edit": "A10", "first": 1, "last": 10,
                                                    "text": "ST-2      ", "value": "ST-2"})"));
    EXPECT_EQ(station["fields"][1]["value"], 2.5);
    EXPECT_EQ(sample["warnings"], Json::array());
    EXPECT_EQ(sample["outcome"]["status"], 0);
    EXPECT_EQ(sample["outcome"]["message"], "");
    EXPECT_EQ(sample["outcome"]["kind"], "normal");
    EXPECT_EQ(sample["outcome"]["cases"], 1);
    EXPECT_EQ(sample["outcome"]["stations"], 3);

    const Json stop = Json::parse(checkJson(checkDeck(sampleWith("ST-2             2.5", "ST-2             2.X"))));
    const Json& outcome = stop["outcome"];
    EXPECT_EQ(outcome["status"], 1);
    EXPECT_EQ(outcome["message"], "run-time error F6103: READ(AKI.DAT)\n- invalid REAL");
    EXPECT_EQ(outcome["kind"], "deckError");
    EXPECT_EQ(outcome["line"], 6);
    EXPECT_EQ(outcome["first"], 11);
    EXPECT_EQ(outcome["last"], 20);
    EXPECT_EQ(outcome["field"], "distance");
    EXPECT_EQ(outcome["case"], 1);
    EXPECT_EQ(outcome["station"], 2);
    // The field that stopped the run stays in its record with a null value, so a reader can still
    // find its text and columns.
    EXPECT_EQ(stop["records"][5]["fields"][1]["value"], nullptr);

    const Json arithmetic = Json::parse(checkJson(checkDeck(sampleWith("     400.0", "       0.0"))));
    EXPECT_EQ(arithmetic["outcome"]["kind"], "arithmetic");
    EXPECT_EQ(arithmetic["outcome"]["step"], "caseValues");
    EXPECT_EQ(arithmetic["outcome"]["case"], 1);
    EXPECT_EQ(arithmetic["outcome"]["status"], 131);
    EXPECT_EQ(arithmetic["records"][3]["reached"], false);
}

}  // namespace
}  // namespace aki::deck

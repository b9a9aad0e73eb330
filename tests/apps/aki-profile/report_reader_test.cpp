/*
 * Checks the report reader from single number fields up to whole files. parseReportField is tested
 * alone first; then parseReport runs on fixtures, and expectRow and expectSampleReport compare the
 * stations it finds with the texts printed in the report. The later tests split the sample into
 * records, edit, drop or cut some, join them again and parse the result. They rely on the sample's
 * layout: 18 heading records, then a row and an empty record for each station, then the closing
 * rule. Record numbers are 1-based while vector indexes are 0-based, so record 19 is sample[18].
 */
#include "apps/aki-profile/report_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/apps/aki-profile/profile_test_support.h"

namespace aki {
namespace {

using testing::bits;
using testing::fixture;
using testing::joinRecords;
using testing::splitRecords;

// A field is accepted only if it is right-justified and has exactly the decimals of its format, or
// if it is one of the fillers printed in place of a number. The plain text adds the zero that the
// report drops: -.500 becomes -0.500, and 0. becomes 0.0.
TEST(ReportField, ReadsWhatTheFieldConversionWrites) {
    struct Row {
        std::string_view field;
        int decimals;
        bool ok;
        FieldState state;
        double value;
        std::string_view text;
        std::string_view plain;
    };
    // Fillers are accepted with their own state, a value of 0.0 and an empty plain text, so state
    // has to be looked at before value. Asterisks must fill the whole field, and periods must pad
    // the 1# forms to the full width: "1#INF." passes, "1#INF. " does not.
    const Row rows[] = {
        {"   .0670674", 7, true, FieldState::Value, 0.0670674, ".0670674", "0.0670674"},
        {"   2500.0", 1, true, FieldState::Value, 2500.0, "2500.0", "2500.0"},
        {"       .0", 1, true, FieldState::Value, 0.0, ".0", "0.0"},
        {" -.500", 3, true, FieldState::Value, -0.5, "-.500", "-0.500"},
        {"   -12.250", 3, true, FieldState::Value, -12.25, "-12.250", "-12.250"},
        {"99.999", 3, true, FieldState::Value, 99.999, "99.999", "99.999"},
        {"99999999.999", 3, true, FieldState::Value, 99999999.999, "99999999.999", "99999999.999"},
        {"  0.", 0, true, FieldState::Value, 0.0, "0.", "0.0"},
        {"******", 3, true, FieldState::TooWide, 0.0, "******", ""},
        {"***********", 7, true, FieldState::TooWide, 0.0, "***********", ""},
        {"1#INF.", 3, true, FieldState::NotFinite, 0.0, "1#INF.", ""},
        {"1#NAN.....", 5, true, FieldState::NotFinite, 0.0, "1#NAN.....", ""},
        {"1#IND", 1, true, FieldState::NotFinite, 0.0, "1#IND", ""},
        {"1#IN", 1, true, FieldState::NotFinite, 0.0, "1#IN", ""},  // cut to a width of 4
        // Not fields that aki writes.
        {"  12.50", 3, false, {}, 0, {}, {}},    // decimals other than the format's
        {"  12.5000", 3, false, {}, 0, {}, {}},  // too many decimals
        {"    12", 3, false, {}, 0, {}, {}},     // no point
        {"      ", 3, false, {}, 0, {}, {}},     // blank
        {"", 3, false, {}, 0, {}, {}},
        {" 1 .000", 3, false, {}, 0, {}, {}},
        {" +1.000", 3, false, {}, 0, {}, {}},
        {" --.500", 3, false, {}, 0, {}, {}},
        {"  1e3.0", 1, false, {}, 0, {}, {}},
        {"  -.", 0, false, {}, 0, {}, {}},
        {"1.000 ", 3, false, {}, 0, {}, {}},  // left-justified
        {"**.***", 3, false, {}, 0, {}, {}},
        {"1#INF. ", 3, false, {}, 0, {}, {}},  // periods do not fill the width
        {" 1#INF", 3, false, {}, 0, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.field));
        ReportField field;
        ASSERT_EQ(parseReportField(row.field, row.decimals, field), row.ok);
        // Rejected rows check the result alone; their remaining members are placeholders.
        if (!row.ok) continue;
        EXPECT_EQ(field.state, row.state);
        EXPECT_EQ(bits(field.value), bits(row.value));
        EXPECT_EQ(field.text, row.text);
        EXPECT_EQ(plainNumberText(field), row.plain);
    }
}

// The texts of one station row, as printed in the report.
struct RowTexts {
    std::string_view name;
    std::string_view fields[8];
};

// Compares printed texts, not values; the callers check chosen values by their bits. The checks
// are non-fatal, so one run lists each column that differs.
void expectRow(const StationRow& row, const RowTexts& expected) {
    SCOPED_TRACE(std::string(expected.name));
    EXPECT_EQ(row.stationName, expected.name);
    // The order must match RowTexts::fields and kStationFields, since one index k serves all
    // three. Swapping two pointers here would compare the wrong columns or name the wrong one in a
    // message.
    const ReportField* fields[] = {&row.printedDistance, &row.i1,           &row.i2,
                                   &row.slope,           &row.averageSlope, &row.reachLength,
                                   &row.elevationChange, &row.bedElevation};
    for (std::size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(fields[k]->text, expected.fields[k]) << "column " << kStationFields[k].title;
    }
}

constexpr RowTexts kSampleRows[] = {
    {"ST-1", {"10.000", ".0670674", ".0459293", ".1129967", ".0564983", ".0", ".000", "120.000"}},
    {"ST-2", {"12.500", ".0444570", ".0519590", ".0964160", ".1047063", "2500.0", "261.766", "381.766"}},
    {"ST-3", {"15.000", ".0294692", ".0587804", ".0882496", ".0923328", "2500.0", "230.832", "612.598"}},
};

// Returns void because the ASSERT macros need it. A failed ASSERT leaves only this helper, and the
// calling test goes on.
void expectSampleReport(const ParsedReport& report) {
    ASSERT_TRUE(report.ok()) << "line " << report.errorLine << ": " << report.error;
    ASSERT_EQ(report.cases.size(), 1u);
    const ReportCase& only = report.cases[0];
    EXPECT_EQ(only.streamName, "SAMPLE CREEK");
    EXPECT_EQ(bits(only.b.value), bits(20.0));
    EXPECT_EQ(bits(only.io.value), bits(0.0025));
    EXPECT_EQ(bits(only.ho.value), bits(2.5));
    EXPECT_EQ(only.io.text, ".00250");
    EXPECT_TRUE(only.complete);
    EXPECT_EQ(only.firstLine, 1);
    ASSERT_EQ(only.stations.size(), std::size(kSampleRows));
    for (std::size_t k = 0; k < std::size(kSampleRows); ++k) {
        expectRow(only.stations[k], kSampleRows[k]);
        // An empty record follows each row, so the three stations stand on records 19, 21 and 23.
        EXPECT_EQ(only.stations[k].line, 19 + 2 * static_cast<int>(k));
    }
    EXPECT_EQ(bits(only.stations[2].bedElevation.value), bits(612.598));
    EXPECT_EQ(bits(only.stations[1].averageSlope.value), bits(0.1047063));
}

TEST(ParseReport, SampleReport) {
    expectSampleReport(parseReport(fixture("sample.OUT")));
}

// The report that aki itself writes for the sample deck, where the tree holds it.
TEST(ParseReport, ProgramsSampleReport) {
    const std::string path = std::string(AKI_EXAMPLES_DIR) + "/sample/AKI.OUT";
    // The report may be absent from a tree, which counts as a skip and not as a failure.
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not there";
    expectSampleReport(parseReport(testing::readBytes(path)));
}

TEST(ParseReport, ManyCases) {
    const ParsedReport report = parseReport(fixture("multi.OUT"));
    ASSERT_TRUE(report.ok()) << "line " << report.errorLine << ": " << report.error;
    ASSERT_EQ(report.cases.size(), 4u);
    const std::size_t stationCounts[] = {4, 0, 3, 3};
    // A case takes 18 heading records, two per station and one closing rule. With 4 stations the
    // first takes 27, so the second starts at 28; without stations that one takes 19, and the
    // third starts at 47. Its 3 stations make 25 records, which puts the fourth at 72. Changing
    // the stations in the fixture moves these numbers.
    const int firstLines[] = {1, 28, 47, 72};
    for (std::size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE("case " + std::to_string(k + 1));
        EXPECT_EQ(report.cases[k].stations.size(), stationCounts[k]);
        EXPECT_EQ(report.cases[k].streamName, "KAWA RIVER, UPPER REACH");
        EXPECT_EQ(report.cases[k].firstLine, firstLines[k]);
        EXPECT_TRUE(report.cases[k].complete);
    }
    // A name of all ten columns runs straight into the distance field.
    expectRow(report.cases[0].stations[2],
              {"K-2 BRIDGE", {"2.250", ".0432000", ".0314000", ".0746000", ".0766000", "1250.0", "95.750", "226.100"}});
    // Decreasing distances: negative reach lengths and elevation changes.
    expectRow(report.cases[2].stations[1],
              {"D-6", {"6.000", ".0024000", ".0559000", ".0583000", ".0648000", "-2000.0", "-129.600", "170.400"}});
    // Going from 6.000 km down to 4.500 km gives -1500.0 m.
    EXPECT_EQ(bits(report.cases[2].stations[2].reachLength.value), bits(-1500.0));
    // Fields that fill their columns, and fields of asterisks.
    const ReportCase& wide = report.cases[3];
    expectRow(wide.stations[0],
              {"W-1", {"98.000", ".0670674", ".0459293", ".1129967", ".0564983", ".0", ".000", "99999000.000"}});
    expectRow(wide.stations[1],
              {"W-2", {"******", ".0444570", ".0519590", ".0964160", ".1047063", "2500.0", "261.766", "************"}});
    expectRow(wide.stations[2], {"W-3",
                                 {"99.500", ".0294692", "***********", "***********", "***********", "2500.0",
                                  "230.832", "99999500.000"}});
    // The text alone would not show that the asterisks were recognized as a number too wide for
    // its field, so the state is checked as well.
    EXPECT_EQ(wide.stations[1].printedDistance.state, FieldState::TooWide);
    EXPECT_EQ(wide.stations[1].bedElevation.state, FieldState::TooWide);
    EXPECT_FALSE(wide.stations[2].slope.hasValue());
    EXPECT_EQ(bits(wide.stations[2].bedElevation.value), bits(99999500.0));
}

// Line ends of LF alone, records whose trailing blanks were removed and a last record
// without a line end read like the report as aki writes it.
TEST(ParseReport, EditedLineEnds) {
    const std::vector<std::string> records = splitRecords(fixture("sample.OUT"));
    std::vector<std::string> trimmed = records;
    // For a record of blanks only, find_last_not_of returns npos; adding 1 wraps to 0, and the
    // record becomes empty as intended.
    for (std::string& record : trimmed) record.erase(record.find_last_not_of(' ') + 1);
    std::string withoutLastEnd = joinRecords(records);
    // Drops the final "\r\n" that joinRecords puts after the last record.
    withoutLastEnd.resize(withoutLastEnd.size() - 2);
    const std::string variants[] = {joinRecords(records, "\n"), joinRecords(trimmed), joinRecords(trimmed, "\n"),
                                    withoutLastEnd};
    for (const std::string& bytes : variants) expectSampleReport(parseReport(bytes));
}

// A run that stops in the reach values leaves the heading and no closing rule; a run
// stopped later would leave rows. Both read as an incomplete last case.
TEST(ParseReport, ReportEndingInsideTheTable) {
    const std::vector<std::string> records = splitRecords(fixture("sample.OUT"));
    struct Row {
        std::size_t recordsKept;
        std::size_t stations;
    };
    // Keeping 18 records leaves just the heading. 20 ends after the empty record of the first row,
    // 21 directly after the second row and 22 after its empty record. A row thus counts even when
    // its empty record is missing at the end of the file; in the middle of a table that is an
    // error, as the next test shows.
    for (const Row row : {Row{18, 0}, Row{20, 1}, Row{21, 2}, Row{22, 2}}) {
        SCOPED_TRACE(row.recordsKept);
        const ParsedReport report =
            parseReport(joinRecords(std::vector<std::string>(records.begin(), records.begin() + row.recordsKept)));
        ASSERT_TRUE(report.ok()) << report.error;
        ASSERT_EQ(report.cases.size(), 1u);
        EXPECT_FALSE(report.cases[0].complete);
        EXPECT_EQ(report.cases[0].stations.size(), row.stations);
    }
}

TEST(ParseReport, BytesThatAreNotAReport) {
    const std::vector<std::string> sample = splitRecords(fixture("sample.OUT"));
    // Takes a 1-based record number, as error messages count them, and edits a copy so that the
    // rows below don't affect each other.
    const auto edited = [&](std::size_t line, std::string record) {
        std::vector<std::string> records = sample;
        records[line - 1] = std::move(record);
        return joinRecords(records);
    };
    const auto cut = [&](std::size_t keep) {
        return joinRecords(std::vector<std::string>(sample.begin(), sample.begin() + keep));
    };
    std::vector<std::string> withoutEmptyAfterRow = sample;
    // Index 19 is record 20, the empty one after the first row. The second row moves up into its
    // place, so the error is expected at 20.
    withoutEmptyAfterRow.erase(withoutEmptyAfterRow.begin() + 19);
    std::string shiftedRow = " " + sample[18];
    // Dropping the last character offsets the added blank, so the row keeps its 96 columns and
    // gets past the width check. The error then has to come from the DIS(KM) field, whose text has
    // moved by one column. The two rows moved without this step have 97 and 95 columns and fail on
    // width.
    shiftedRow.pop_back();
    struct Row {
        std::string_view what;
        std::string bytes;
        int line;
        std::string_view message;
    };
    const Row rows[] = {
        {"empty file", "", 0, "the file is empty"},
        {"text", "hello, world\r\n", 1, "expected the record \"1\" that starts a report"},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), 1, "starts a report"},
        {"an empty first record", "\r\n" + fixture("sample.OUT"), 1, "starts a report"},
        {"another title", edited(5, std::string(25, ' ') + "AVERAGE BED-SLOPE CALCULATION"), 5, "the title"},
        {"another method", edited(6, std::string(37, ' ') + "BY MANNING EQUATION"), 6, "the method"},
        {"a short rule", edited(15, std::string(4, ' ') + std::string(93, '=')), 15, "a rule of 94 '='"},
        {"no stream name label", edited(10, std::string(25, ' ') + "RIVER NAME ;SAMPLE CREEK"), 10,
         "\"STREAM NAME ;\""},
        {"a stream name beyond column 118", edited(10, sample[9] + "X"), 10, "\"STREAM NAME ;\""},
        {"B with two decimals", edited(13, "               B  =      20.00      Io =     .00250      Ho =    2.50000"),
         13, "columns 21 to 30 (B) of the parameter line"},
        {"Ho not a number", edited(13, "               B  =     20.000      Io =     .00250      Ho =    2.5000x"), 13,
         "columns 63 to 72 (Ho)"},
        {"a parameter line one column short",
         edited(13, "              B  =     20.000      Io =     .00250      Ho =    2.50000"), 13,
         "the parameter line"},
        {"a row moved one column right", edited(19, " " + sample[18]), 19, "a station row of 96 columns"},
        {"a row moved one column left", edited(19, sample[18].substr(1)), 19, "a station row of 96 columns"},
        {"a row whose fields moved", edited(19, shiftedRow), 19, "columns 16 to 21 (DIS(KM)) of the station row"},
        {"a letter in BEL", edited(21, sample[20].substr(0, 95) + "x"), 21, "columns 85 to 96 (BEL(EL.M))"},
        {"no empty record after a row", joinRecords(withoutEmptyAfterRow), 20,
         "expected an empty record after the station row"},
        {"text after the closing rule", fixture("sample.OUT") + "END\r\n", 26, "of a next case"},
        {"a report cut in its heading", cut(9), 10, "ends inside the heading of case 1"},
        {"a report cut after its record 1", cut(1), 2, "ends inside the heading of case 1"},
        {"a report cut inside its record 5", cut(4) + sample[4].substr(0, 30), 5,
         "ends in the middle of this record, in the heading of case 1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.what));
        const ParsedReport report = parseReport(row.bytes);
        // Fatal, since a report that parsed has no error line or message to compare.
        ASSERT_FALSE(report.ok());
        EXPECT_EQ(report.errorLine, row.line);
        EXPECT_NE(report.error.find(row.message), std::string::npos) << report.error;
        // Cases are read one by one: those before the record that fits nowhere are whole.
        for (const ReportCase& before : report.cases) EXPECT_LT(before.firstLine + 18, row.line);
    }
}

}  // namespace
}  // namespace aki

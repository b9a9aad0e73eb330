/*
 * Checks the CSV table made from a parsed report, the escaping of single texts for XML and CSV,
 * and the quoting of names in messages. The table tests pass fixture bytes through parseReport,
 * pick one case with caseOf and compare the whole output of formatProfileCsv, so a change in
 * header, decimals or line ends shows up. The other two tests run tables of input and expected
 * bytes and need no fixture.
 */
#include "apps/aki-profile/csv_writer.h"

#include <gtest/gtest.h>

#include "apps/aki-profile/text_escape.h"
#include "apps/tool_output/clean_text.h"
#include "tests/apps/aki-profile/profile_test_support.h"

namespace aki {
namespace {

using testing::fixture;

// The index counts from 0. A failed parse or an index past the end yields an empty static case, so
// the caller gets a valid reference and the test fails on its comparison instead of reading out of
// bounds. Otherwise the reference points into the report, which has to outlive it.
const ReportCase& caseOf(const ParsedReport& report, std::size_t index) {
    EXPECT_TRUE(report.ok()) << report.error;
    static const ReportCase none;
    return index < report.cases.size() ? report.cases[index] : none;
}

// The report prints .0670674 and the table 0.0670674, with the zero before the point added. The
// second row can be checked by hand: 2500.0 * 0.1047063 = 261.766, and 120.000 + 261.766 =
// 381.766.
TEST(ProfileCsv, SampleTable) {
    const ParsedReport report = parseReport(fixture("sample.OUT"));
    EXPECT_EQ(formatProfileCsv(caseOf(report, 0)),
              "ST.NO.,DIS(KM),I1,I2,I,AVE,DX(M),CEL(M),BEL(EL.M)\r\n"
              "ST-1,10.000,0.0670674,0.0459293,0.1129967,0.0564983,0.0,0.000,120.000\r\n"
              "ST-2,12.500,0.0444570,0.0519590,0.0964160,0.1047063,2500.0,261.766,381.766\r\n"
              "ST-3,15.000,0.0294692,0.0587804,0.0882496,0.0923328,2500.0,230.832,612.598\r\n");
}

// A case without stations still gives the header line. Negative numbers such as -2000.0 stay bare,
// unlike the text -12.5 in the escape test below, which gets an apostrophe. Fields of asterisks
// become empty but keep their commas, so the W-2 row ends in one.
TEST(ProfileCsv, CasesWithoutStationsWithGapsAndNegativeValues) {
    const ParsedReport report = parseReport(fixture("multi.OUT"));
    EXPECT_EQ(formatProfileCsv(caseOf(report, 1)), "ST.NO.,DIS(KM),I1,I2,I,AVE,DX(M),CEL(M),BEL(EL.M)\r\n");
    EXPECT_EQ(formatProfileCsv(caseOf(report, 2)),
              "ST.NO.,DIS(KM),I1,I2,I,AVE,DX(M),CEL(M),BEL(EL.M)\r\n"
              "D-8,8.000,0.0012000,0.0701000,0.0713000,0.0356500,0.0,0.000,300.000\r\n"
              "D-6,6.000,0.0024000,0.0559000,0.0583000,0.0648000,-2000.0,-129.600,170.400\r\n"
              "D-4.5,4.500,0.0039000,0.0476000,0.0515000,0.0549000,-1500.0,-82.350,88.050\r\n");
    EXPECT_EQ(formatProfileCsv(caseOf(report, 3)),
              "ST.NO.,DIS(KM),I1,I2,I,AVE,DX(M),CEL(M),BEL(EL.M)\r\n"
              "W-1,98.000,0.0670674,0.0459293,0.1129967,0.0564983,0.0,0.000,99999000.000\r\n"
              "W-2,,0.0444570,0.0519590,0.0964160,0.1047063,2500.0,261.766,\r\n"
              "W-3,99.500,0.0294692,,,,2500.0,230.832,99999500.000\r\n");
}

TEST(TextEscape, XmlAndCsvTexts) {
    struct Row {
        std::string_view bytes;
        std::string_view xml;
        std::string_view csv;
    };
    // Malformed UTF-8 gives one U+FFFD per byte (three for the surrogate), while the well-formed
    // but forbidden U+FFFF gives one for the whole character. The formula check has to see the
    // original first byte: a leading tab is written as a space and still gets the apostrophe. The
    // text with a NUL needs its explicit length of 7, or it would end after the A.
    const Row rows[] = {
        {"ST-1", "ST-1", "ST-1"},
        {"", "", ""},
        {"A<B>&C", "A&lt;B&gt;&amp;C", "A<B>&C"},
        {"say \"x\"", "say &quot;x&quot;", "\"say \"\"x\"\"\""},
        {"it's", "it&apos;s", "it's"},
        {"K-2, left", "K-2, left", "\"K-2, left\""},
        {"  KAWA", "  KAWA", "\"  KAWA\""},
        {"caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9"},  // UTF-8 is kept
        {"\xE6\xB2\xB3\xE5\xB7\x9D", "\xE6\xB2\xB3\xE5\xB7\x9D", "\xE6\xB2\xB3\xE5\xB7\x9D"},
        {"\xF0\x9F\x8C\x8A", "\xF0\x9F\x8C\x8A", "\xF0\x9F\x8C\x8A"},          // four bytes
        {"caf\xE9", "caf\xEF\xBF\xBD", "caf\xEF\xBF\xBD"},                     // Latin-1 byte
        {"\xC3", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},                              // cut sequence
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
        {"\xEF\xBF\xBF", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},      // U+FFFF
        {"A\tB", "A B", "A B"},
        // Texts a spreadsheet would take as formulas show as text.
        {"=1+1", "=1+1", "\"'=1+1\""},
        {"+cmd|", "+cmd|", "\"'+cmd|\""},
        {"@SUM(A1)", "@SUM(A1)", "\"'@SUM(A1)\""},
        {"-12.5", "-12.5", "\"'-12.5\""},
        {"=\"x\",1", "=&quot;x&quot;,1", "\"'=\"\"x\"\",1\""},
        {"\tX", " X", "\"' X\""},
        {"\rX", "\xEF\xBF\xBDX", "\"'\xEF\xBF\xBDX\""},
        {std::string_view("A\0B\x1B\r\n\x7F", 7),
         "A\xEF\xBF\xBD"
         "B\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
         "A\xEF\xBF\xBD"
         "B\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.bytes));
        std::string xml, csv;
        appendXmlText(xml, row.bytes);
        appendCsvField(csv, row.bytes);
        EXPECT_EQ(xml, row.xml);
        EXPECT_EQ(csv, row.csv);
    }
}

// Names in messages: quoted, clean, and past 40 bytes cut to both ends (between
// characters) with the length.
TEST(QuotedName, ShortCleanExcerpts) {
    struct Row {
        std::string_view name;
        std::string_view quoted;
    };
    // A name of exactly 40 bytes stays whole. The 44-byte path keeps its first 18 and last 18
    // bytes around the three dots. In the 47-byte name the river character takes bytes 18 to 20,
    // so the head shrinks to 17 bytes.
    const Row rows[] = {
        {"AKI.OUT", "'AKI.OUT'"},
        {"", "''"},
        {"two\nlines", "'two\xEF\xBF\xBDlines'"},
        {"runs/2024/may/upper-reach/kawa/profile-1.svg", "'runs/2024/may/uppe...kawa/profile-1.svg' (44 bytes)"},
        {std::string_view("0123456789012345678901234567890123456789"), "'0123456789012345678901234567890123456789'"},
        // A three-byte character across the cut at byte 18 is left out whole.
        {"0123456789abcdef0\xE6\xB2\xB3xxxxxxxxxxxxxxxxxxxxxxxxxxx",
         "'0123456789abcdef0...xxxxxxxxxxxxxxxxxx' (47 bytes)"},
    };
    for (const Row& row : rows) EXPECT_EQ(tool::quotedName(row.name), row.quoted) << row.name;
}

}  // namespace
}  // namespace aki

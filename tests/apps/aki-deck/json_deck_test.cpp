// from-json's reader: the values of a document, its defaults, and each error with the
// place it names.
#include "apps/aki-deck/json_deck.h"

#include <gtest/gtest.h>

#include <optional>

#include "apps/aki-deck/deck_values.h"
#include "apps/aki-deck/deck_writer.h"

namespace aki::deck {
namespace {

// The members of a case without its braces, so that tests can add more behind them. The members
// with defaults are left out. In documentWith this text fills columns 32 to 123, so a member added
// after ", " starts at column 126; a change of its length moves the columns expected in Errors and
// in NamesInACodePage.
const std::string kGoodCase =
    R"("ioReciprocal": 400, "ho": 2.5, "x1": 20, "x2": 0, "d1": 50, "d2": 5, "firstBedElevation": 1)";

// The added members must bring their own leading comma, as in , "endFlag": 1.5, or be empty.
std::string documentWith(const std::string& members) {
    return R"({"streamName": "R", "cases": [{)" + kGoodCase + members + "}]}";
}

// Turns the outcome into one string for the tables. A document that is accepted gives "(no
// error)", which equals no expected message, so the row fails with a readable difference.
// Exceptions of other types pass through and fail the test.
std::string errorOf(const std::string& json) {
    try {
        valuesFromJson(json);
    } catch (const InputError& error) {
        return error.what();
    }
    return "(no error)";
}

TEST(JsonDeck, BackToTheSameValues) {
    DeckValues values;
    // One name mixes a lone byte E9, which is not UTF-8, with the UTF-8 pair C3 A9. Both must come
    // back as the same bytes.
    values.streamName = "KAWA \xE9t\xC3\xA9";
    CaseValues oneCase;
    // The numbers need full precision or lie at the ends of the range of a double: 17 digits here,
    // then 1e-300, the largest negative value and, as a distance, the smallest subnormal, 5e-324.
    // Any rounding in the JSON text would show.
    oneCase.ioReciprocal = 0.1 + 0.2;
    oneCase.x1 = 1e-300;
    oneCase.d1 = -1.7976931348623157e308;
    oneCase.endFlag = 1;
    oneCase.stations = {{"\x80\tA", 5e-324}};
    values.cases = {oneCase, oneCase};
    // The cases now differ, so a reader that mixed them up would fail. The last one keeps end flag
    // 1.
    values.cases[0].endFlag = -9999;
    EXPECT_TRUE(sameValues(valuesFromJson(valuesJson(values)), values));
}

TEST(JsonDeck, Defaults) {
    // The order of members is free here: streamName comes after cases, stations before the numbers
    // and distance before name.
    const DeckValues values = valuesFromJson(R"({"cases": [
        {"ioReciprocal": 400, "ho": 2.5, "x1": 20, "x2": 0, "d1": 50, "d2": 5, "firstBedElevation": 120},
        {"stations": [{"distance": 1, "name": "A"}],
         "ioReciprocal": 400, "ho": 2.5, "x1": 20, "x2": 0, "d1": 50, "d2": 5, "firstBedElevation": 120}],
        "streamName": "R"})");
    EXPECT_EQ(values.streamName, "R");
    ASSERT_EQ(values.cases.size(), 2u);
    // A missing end flag depends on the place of the case: 0 while another case follows, 1 for the
    // last.
    EXPECT_EQ(values.cases[0].endFlag, 0);
    EXPECT_EQ(values.cases[1].endFlag, 1);
    EXPECT_EQ(values.cases[0].distanceOffset, 0);
    EXPECT_TRUE(values.cases[0].stations.empty());
    EXPECT_EQ(values.cases[1].stations[0].name, "A");
}

TEST(JsonDeck, Errors) {
    std::string hundredStations;
    // Each station takes 25 bytes and its comma 1. The first starts at column 139 of the document,
    // so the hundredth starts at 139 + 99 * 26 = 2713, the column in the expected message.
    for (int k = 0; k < 100; ++k) hundredStations += std::string(k == 0 ? "" : ",") + R"({"name":"A","distance":1})";
    // Well past the bound of 480 bytes. The messages say 481 and not 600, which shows that reading
    // stops at the first byte too many.
    const std::string longText(600, 'A');
    struct Row {
        std::string json;
        std::string message;
    };
    const Row rows[] = {
        {"[1]", "line 1, column 1: the document must be an object with streamName and cases"},
        {R"({"streamName": "R", "cases": []})",
         "line 1, column 31: the document needs cases: an array of at least one case"},
        {R"({"cases": [{)" + kGoodCase + "}]}", "line 1, column 107: the document has no streamName"},
        {R"({"streamName": 7, "cases": [{}]})", "line 1, column 16: streamName must be a string"},
        {R"({"streamName": "R", "case": []})", "line 1, column 21: the document: unknown member \"case\""},
        {documentWith(R"(, "Ho": 2.5)"), "line 1, column 126: case 1: unknown member \"Ho\""},
        {R"({"streamName": "R", "cases": [{"ioReciprocal": 400}]})", "line 1, column 51: case 1 has no ho"},
        {documentWith(R"(, "distanceOffset": "10")"), "line 1, column 144: case 1, distanceOffset must be a number"},
        {documentWith(R"(, "endFlag": 1.5)"), "line 1, column 137: case 1, endFlag must be a whole number"},
        {documentWith(R"(, "stations": [{"name": "A"}])"),
         "line 1, column 151: case 1, station 1 needs a name and a distance"},
        {documentWith(R"(, "stations": [{"name": "A", "distance": 1, "elevation": 3}])"),
         "line 1, column 168: case 1, station 1: unknown member \"elevation\""},
        {documentWith(R"(, "stations": {})"), "line 1, column 138: case 1, stations must be an array"},
        // Repeated members: the last would win silently.
        {documentWith(R"(, "ho": 3)"),
         "line 1, column 126: case 1: member \"ho\" given twice (first at line 1, column 53)"},
        {R"({"streamName": "R", "streamName": "S", "cases": []})",
         "line 1, column 21: the document: member \"streamName\" given twice (first at line 1, column 2)"},
        // Integers beyond the field's columns, or beyond 64 bits, with the nearest that fits.
        {documentWith(R"(, "endFlag": 18446744073709551615)"),
         "line 1, column 137: case 1, endFlag (I5): 18446744073709551615 does not fit its 5 columns; the nearest value "
         "that fits is 99999"},
        {documentWith(R"(, "endFlag": -9223372036854775808)"),
         "line 1, column 137: case 1, endFlag (I5): -9223372036854775808 does not fit its 5 columns; the nearest value "
         "that fits is -9999"},
        {documentWith(R"(, "endFlag": 100000)"),
         "line 1, column 137: case 1, endFlag (I5): 100000 does not fit its 5 columns; the nearest value that fits is "
         "99999"},
        {documentWith(R"(, "stations": [)" + hundredStations + "]}"),
         "line 1, column 2713: case 1, station 100: a case holds at most 99 stations"},
        // Runaway texts end at the first byte past their bound, quoted in a short excerpt.
        {R"({"streamName": ")" + longText + "\"}",
         "line 1, column 16: a string longer than 480 bytes, \"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\u2026\" (481 "
         "bytes): no text in a deck is so long (a stream name holds 80 bytes, a station's name 10)"},
        {documentWith(R"(, ")" + longText + "\": 1"),
         "line 1, column 126: a string longer than 480 bytes, \"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\u2026\" (481 "
         "bytes): no text in a deck is so long (a stream name holds 80 bytes, a station's name 10)"},
        {documentWith(R"(, "distanceOffset": 1)" + std::string(3000, '0')),
         "line 1, column 144: a number longer than 2048 bytes, \"1000000000000000000000000000000000000000\u2026\" "
         "(2049 "
         "bytes): no number in a deck is so long"},
        {documentWith(R"(, "distanceOffset": 1e400)"),
         "line 1, column 144: the number \"1e400\" is beyond the range of a double"},
        // Line and column in a document of many lines; JSON cut short.
        {"{\n  \"streamName\": \"R\",\n  \"cases\": [\n    {\"ioReciprocal\": true}]}",
         "line 4, column 22: case 1, ioReciprocal must be a number"},
        {"{\"streamName\": ",
         "line 1, column 15: not JSON: syntax error while parsing value - unexpected end of input; expected '[', '{', "
         "or "
         "a literal"},
        {R"({"streamName": "R", "cases": [x)" + longText + "]}",
         "line 1, column 31: not JSON: syntax error while parsing value - invalid literal; last read: "
         "\"\"cases\": [x\""},
        // Text in another encoding than UTF-8.
        {"\xFF\xFE{\0", "line 1, column 1: a UTF-16 or UTF-32 byte order mark: save the file as UTF-8"},
        {std::string("{\0\"\0", 4),
         "line 1, column 2: a NUL byte, which JSON text never holds: UTF-16 or UTF-32 text? Save the file as UTF-8"},
    };
    // The label is cut to 200 bytes because some of the documents run to thousands.
    for (const Row& row : rows) EXPECT_EQ(errorOf(row.json), row.message) << row.json.substr(0, 200);
}

// With a code page, names are written in it: the characters it holds become their
// codes, the private-use characters of bytes their bytes, and any other character is
// an error at the name's place. Without one, text stays UTF-8.
TEST(JsonDeck, NamesInACodePage) {
    using codepages::CodePage;
    struct Row {
        // No page means that names stay UTF-8, except for the private-use characters, which become
        // their bytes.
        std::optional<CodePage> page;
        std::string streamName;  // JSON string text
        std::string stationName;
        // One field serves both outcomes: a message never looks like two names joined by a bar, so
        // a row cannot pass by the wrong path.
        std::string result;  // the names' bytes, stream then station, or the message
    };
    const Row rows[] = {
        {std::nullopt, "R", "M\\u00DCHLE \\uEF9A", "R|M\xC3\x9CHLE \x9A"},
        {CodePage::cp850, "R", "M\\u00DCHLE \\uEF9A", "R|M\x9AHLE \x9A"},
        {CodePage::cp850, "R", "M\xC3\x9CHLE", "R|M\x9AHLE"},
        {CodePage::cp932, "\\u5DDD", "\\u5DDD\\u3042", "\x90\xEC|\x90\xEC\x82\xA0"},
        {CodePage::utf8, "R", "\\u5DDD", "R|\xE5\xB7\x9D"},
        {CodePage::cp850, "R", "A\\u20AC",
         "line 1, column 148: case 1, station 1, name \"A\xE2\x82\xAC\": character 2, U+20AC \"\xE2\x82\xAC\", has no "
         "code in cp850"},
        {CodePage::cp1251, "R", "\xE5\xB7\x9D",
         "line 1, column 148: case 1, station 1, name \"\xE5\xB7\x9D\": character 1, U+5DDD \"\xE5\xB7\x9D\", has no "
         "code in cp1251"},
        {CodePage::cp1252, "R\\u0416", "A",
         "line 1, column 16: streamName \"R\xD0\x96\": character 2, U+0416 \"\xD0\x96\", has no code in cp1252"},
    };
    for (const Row& row : rows) {
        const std::string json = R"({"streamName": ")" + row.streamName + R"(", "cases": [{)" + kGoodCase +
                                 R"(, "stations": [{"name": ")" + row.stationName + R"(", "distance": 1}]}]})";
        std::string result;
        try {
            const DeckValues values = valuesFromJson(json, NameText(row.page));
            // Both names are checked because each is converted on its own; the bar shows where the
            // first one ends.
            result = values.streamName + "|" + values.cases[0].stations[0].name;
        } catch (const InputError& error) {
            result = error.what();
        }
        EXPECT_EQ(result, row.result) << row.stationName;
    }
}

// A number too small for a double is taken as 0, with a warning; a zero written with
// an exponent is no such number.
TEST(JsonDeck, UnderflowIsAWarning) {
    // Takes what the reader reports while it runs, since valuesFromJson gives back values and no
    // warnings. It keeps x1 of the latest case and the messages in their order.
    struct Warnings final : JsonDeckSink {
        void streamName(std::string_view) override {}
        void oneCase(const CaseValues& oneCase, bool) override { x1 = oneCase.x1; }
        void warning(const std::string& message) override { messages.push_back(message); }
        // Starts at a value no row holds, so that a case that is not delivered cannot pass for an
        // x1 of 0.
        double x1 = -1;
        std::vector<std::string> messages;
    };
    // The first element spells out its type because the bare braces after it give the compiler
    // none to deduce. The three numbers are one too small for a double, a zero with the same
    // exponent, and the smallest double above 0, which needs no warning.
    for (const auto& [x1, expected] : {std::pair<std::string, std::vector<std::string>>{
                                           "1e-400",
                                           {"line 1, column 70: case 1, x1: \"1e-400\" is too small for a double and "
                                            "is taken as 0"}},
                                       {"0.0e-400", {}},
                                       {"5e-324", {}}}) {
        Warnings sink;
        // The value of x1 starts at column 70, the place that the warning names.
        const std::string json = R"({"streamName": "R", "cases": [{"ioReciprocal": 400, "ho": 2.5, "x1": )" + x1 +
                                 R"(, "x2": 0, "d1": 50, "d2": 5, "firstBedElevation": 1}]})";
        ByteSource input(json);
        readJsonDeck(input, sink);
        EXPECT_EQ(sink.messages, expected) << x1;
        // Two of the numbers must arrive as 0 and 5e-324 must not, so the two sides are compared
        // as truth values.
        EXPECT_EQ(sink.x1 == 0, x1 != "5e-324") << x1;
    }
}

}  // namespace
}  // namespace aki::deck

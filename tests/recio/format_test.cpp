// Format control through a record side that only records what it is asked to do.
#include "recio/format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aki/deck.h"
#include "aki/report.h"
#include "recio/statements.h"
#include "recio/termination.h"
#include "recio/walk.h"
#include "tests/support/in_process.h"

namespace aki {
namespace {

// A record side that keeps no record: each call from transferList is appended to calls as one line
// of text, so a test can compare the whole sequence, order included, with a list of strings.
class RecordingSide {
public:
    void putLiteral(std::string_view text) { calls.push_back("lit " + std::string(text)); }
    void skipColumns(std::int32_t count) { calls.push_back("skip " + std::to_string(count)); }
    void transferField(const IoItem& item, const EditItem& field) {
        const char* kind = field.kind == EditKind::CharField ? "A" : field.kind == EditKind::IntField ? "I" : "F";
        std::string call = "field " + std::string(kind) + std::to_string(field.width);
        if (field.kind == EditKind::RealField) call += "." + std::to_string(field.decimals);
        // The item's number is the distance of its variable from the start of values, so it means
        // something only for items built on this side's own array. A test that passes other
        // storage must not compare it.
        call += " #" + std::to_string(static_cast<double*>(item.variable) - values);
        calls.push_back(call);
    }
    void endRecord() { calls.push_back("end"); }

    // The elements serve as addresses that identify items, and their contents are not looked at
    // here. A list longer than 32 items would need a larger array.
    double values[32]{};
    std::vector<std::string> calls;
};

// Real items numbered 0 to count - 1, so a call shows which item it transferred.
std::vector<IoItem> realItems(RecordingSide& side, int count) {
    std::vector<IoItem> items;
    for (int i = 0; i < count; ++i) items.push_back(IoItem::real(side.values[i]));
    return items;
}

// The items point into side, so side has to outlive the transfer. A new side for each call makes
// the numbering start at 0 and keeps calls free of earlier walks.
std::vector<std::string> walk(RecordFormat format, int items, StatementKind direction = StatementKind::Write) {
    RecordingSide side;
    const std::vector<IoItem> list = realItems(side, items);
    transferList(direction, format, list, side);
    return side.calls;
}

std::vector<std::string> repeated(const std::string& call, int times) {
    return std::vector<std::string>(times, call);
}

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// One pass over kStationRow up to its last data item, without the record ends that follow. The
// list from realItems holds reals only, so a real item goes through A10 here and is expected to
// pass without a type error.
const std::vector<std::string> kStationRowCalls = {
    "skip 5",         "field A10 #0",   "field F6.3 #1", "field F11.7 #2", "field F11.7 #3",
    "field F11.7 #4", "field F11.7 #5", "field F9.1 #6", "field F10.3 #7", "field F12.3 #8"};

// With an empty list there is no data item to stop at, so the walk runs to the end of the format.
// The last "end" is the one that closes the statement.
TEST(FormatControl, FormatWithoutDataItemCarriesOutEveryItem) {
    EXPECT_EQ(walk(kTitleBlock, 0),
              joined({{"lit 1", "end", "end", "end", "skip 24"},
                      repeated("lit @", 48),
                      {"end", "skip 25", "lit AVERAGE BED-SLOPE AND BED-ELEVATION CALCULATION", "end"}}));
}

// After the last list item the walk goes on through literals, skips and new records until it meets
// a data item or the end of the format, and then the record is ended. When items remain at the end
// of the format, the record is ended and the walk reverts.
TEST(FormatControl, CountsGroupsAndTheFinishingWalk) {
    struct Case {
        const char* name;
        RecordFormat format;
        int items;
        std::vector<std::string> calls;
    };
    const std::vector<std::string> row = kStationRowCalls;
    // The second pass takes items 9 to 17, so each field call is the first row's with 9 added:
    // "field F10.3 #7" becomes "field F10.3 #16".
    std::vector<std::string> secondRow;
    for (const std::string& call : row) {
        std::string shifted = call;
        const auto hash = shifted.find('#');
        // A call such as "skip 5" has no item number and stays as it is. Without this check npos +
        // 1 wraps to 0 and stoi throws on the text.
        if (hash != std::string::npos)
            shifted = shifted.substr(0, hash + 1) + std::to_string(std::stoi(shifted.substr(hash + 1)) + 9);
        secondRow.push_back(shifted);
    }
    // In the case with the counted outer group, the first pass takes item 0 and then two rounds of
    // the group, items 1 to 4. Reversion ends the record and skips F1.0; the group starts again
    // with its full count, takes items 5 and 6, and the finishing walk stops at the F2.0 of the
    // second round.
    const Case cases[] = {
        {"a count serves consecutive items",
         compiledFormat<"(3F10.6)">,
         3,
         {"field F10.6 #0", "field F10.6 #1", "field F10.6 #2", "end"}},
        {"uses left: the finishing walk does nothing",
         compiledFormat<"(4F11.7,'X')">,
         2,
         {"field F11.7 #0", "field F11.7 #1", "end"}},
        {"the finishing walk stops at the next data item",
         compiledFormat<"(F5.1,'a',F5.1,'b')">,
         1,
         {"field F5.1 #0", "lit a", "end"}},
        {"a trailing new record gives an empty record", kStationRow, 9, joined({row, {"end", "end"}})},
        {"reversion to the first item",
         compiledFormat<"(F5.1)">,
         3,
         {"field F5.1 #0", "end", "field F5.1 #1", "end", "field F5.1 #2", "end"}},
        {"reversion to the last outer group", kStationRow, 18,
         joined({row, {"end", "end"}, secondRow, {"end", "end"}})},
        {"reversion resumes at the outer group, which counts again",
         compiledFormat<"(F1.0,2(F2.0,F3.0))">,
         7,
         {"field F1.0 #0", "field F2.0 #1", "field F3.0 #2", "field F2.0 #3", "field F3.0 #4", "end", "field F2.0 #5",
          "field F3.0 #6", "end"}},
        {"a trailing skip is passed to the side", compiledFormat<"(F5.1,3X)">, 1, {"field F5.1 #0", "skip 3", "end"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(walk(c.format, c.items), c.calls) << c.name;
    }
}

TEST(FormatControl, StreamNameBlockGivesTwoEmptyRecordsAroundTheName) {
    RecordingSide side;
    // Left without contents, since the side uses only the address of an item.
    char name[80];
    const IoItem item = IoItem::character(name, 80);
    transferList(StatementKind::Write, kStreamNameBlock, IoList(&item, 1), side);
    const std::vector<std::string> expected = {"end",          "end", "skip 25", "lit STREAM NAME ;",
                                               "field A80 #0", "end", "end",     "end"};
    // The item is a character variable, so its index is not meaningful; compare the rest.
    ASSERT_EQ(side.calls.size(), expected.size());
    // The size assertion before this ends the test on a mismatch, so both vectors can be indexed
    // together. Nine characters are just "field A80", which cuts off the item number.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i].rfind("field", 0) == 0) {
            EXPECT_EQ(side.calls[i].substr(0, 9), "field A80");
        } else {
            EXPECT_EQ(side.calls[i], expected[i]);
        }
    }
}

// A repeated literal reaches the side as 94 separate calls, not as one joined text.
TEST(FormatControl, GroupCountRepeatsItsBody) {
    EXPECT_EQ(walk(kClosingRule, 0), joined({{"skip 4"}, repeated("lit =", 94), {"end"}}));
}

// The last compiled item holds the index where a reverting walk resumes: the opening of the last
// group at the outer level, 0 if there is no group, NoReversion if there is no data item. An
// opening and a closing each take one index, so in the format with (I2) and 2(F3.1) the second
// group opens at 4. A nested group does not count, hence 1 for the format before it.
TEST(FormatControl, ReversionIndexIsDerivedFromTheItems) {
    static_assert(kTitleBlock.back().reversionIndex == NoReversion);
    static_assert(kStationRow.back().reversionIndex == 0);
    static_assert(compiledFormat<"(F5.1)">.back().reversionIndex == 0);
    static_assert(compiledFormat<"(A1,2(I2,3(F3.1)),I1)">.back().reversionIndex == 1);
    static_assert(compiledFormat<"(A1,(I2),2(F3.1),I1)">.back().reversionIndex == 4);
    static_assert(kColumnHeader.size() == 31);
    EXPECT_EQ(kStationRow.size(), 11u);
}

// Taking the literal as an array reference lets N be deduced, terminating NUL included, for
// FormatText.
template <std::size_t N>
void expectRefused(const char (&text)[N]) {
    // Evaluated at run time here; in a constant such a format does not compile.
    EXPECT_ANY_THROW(format_detail::itemCount(FormatText<N>(text))) << text;
}

TEST(FormatControl, MalformedFormatsAreRefused) {
    expectRefused("(F5)");
    expectRefused("(F5.1,'a)");
    expectRefused("(Q)");
    expectRefused("(F5.1");
    expectRefused("(F5.1))");
    expectRefused("(0X)");
    expectRefused("(3/)");
    // Deeper than the group stack holds.
    expectRefused("((((((F5.1))))))");
    // Five pairs are still accepted. The outermost pair gives no item, the four inside give an
    // opening and a closing each, and F5.1 and the end item bring the count to 10.
    EXPECT_EQ(format_detail::itemCount(FormatText("(((((F5.1)))))")), 10);
    // Well formed, but reverting would loop without ever reaching a data item.
    expectRefused("(F5.1,2('x'))");
}

struct TypeCase {
    const char* name;
    RecordFormat format;
    IoType type;
    StatementKind direction;
    const char* message;
};

TEST(FormatControl, TypeMismatchesAndLiteralsOnInputEndTheRun) {
    const TypeCase cases[] = {
        {"character through F", compiledFormat<"(F5.1)">, IoType::Character, StatementKind::Write,
         "\r\nrun-time error F6205: WRITE()\r\n- A edit descriptor expected for CHARACTER\r\n"},
        {"integer through F", compiledFormat<"(F5.1)">, IoType::Integer32, StatementKind::Read,
         "\r\nrun-time error F6207: READ()\r\n- I edit descriptor expected for INTEGER\r\n"},
        {"real through I, write", compiledFormat<"(I5)">, IoType::Real64, StatementKind::Write,
         "\r\nrun-time error F6206: WRITE()\r\n- E, F, D or G edit descriptor expected for REAL\r\n"},
        {"real through I, read", compiledFormat<"(I5)">, IoType::Real64, StatementKind::Read,
         "\r\nrun-time error F6206: READ()\r\n- E, F, D, or G edit descriptor expected for REAL\r\n"},
        {"a list item meets a format without data items", compiledFormat<"('x',2X)">, IoType::Real64,
         StatementKind::Write,
         "\r\nrun-time error F6206: WRITE()\r\n- E, F, D or G edit descriptor expected for REAL\r\n"},
        {"a literal on input", compiledFormat<"('x',F5.1)">, IoType::Real64, StatementKind::Read,
         "\r\nrun-time error F6509: READ()\r\n- H or apostrophe edit descriptor illegal on input\r\n"},
    };
    for (const TypeCase& c : cases) {
        clearExitProcedures();
        ioContext() = IoContext{};
        // transferList is called directly, without a statement to set up the context, so the test
        // sets it. The kind decides whether the message says READ() or WRITE().
        ioContext().kind = c.direction;
        RecordingSide side;
        double storage = 0;
        // Every case points at the same double, whatever type it claims; the check has to stop the
        // run before a field is transferred.
        const IoItem item{c.type, &storage, 8};
        testing::CapturedOutput err;
        const int status = testing::endingStatus([&] { transferList(c.direction, c.format, IoList(&item, 1), side); });
        EXPECT_EQ(status, 1) << c.name;
        EXPECT_EQ(err.text(), c.message) << c.name;
        // Nothing of the item is transferred once the check fails.
        for (const std::string& call : side.calls) EXPECT_EQ(call.rfind("field", 0), std::string::npos) << c.name;
    }
    // The control items before End are carried out before the mismatch stops the run.
    RecordingSide side;
    double storage = 0;
    const IoItem item = IoItem::real(storage);
    testing::CapturedOutput err;
    // The format has no data item for the waiting real, so the run ends there instead of
    // reverting. Status and message are covered by the table; only the calls made before that
    // point matter here, and no "end" is among them.
    testing::endingStatus(
        [&] { transferList(StatementKind::Write, compiledFormat<"('x',2X)">, IoList(&item, 1), side); });
    EXPECT_EQ(side.calls, (std::vector<std::string>{"lit x", "skip 2"}));
}

}  // namespace
}  // namespace aki

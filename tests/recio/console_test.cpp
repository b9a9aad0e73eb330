// The console: the first character of each record is carriage control, and no line
// end follows a record until the next record, the stop or the close.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recio/format.h"
#include "recio/messages.h"
#include "recio/statements.h"
#include "recio/termination.h"
#include "recio/units.h"
#include "tests/support/in_process.h"

namespace aki {
namespace {

// Writes each text as one console record through (A), then closes the units, and
// returns what reached standard output.
std::string consoleBytes(const std::vector<std::string>& records) {
    testing::CapturedOutput out(1);
    resetProcessState();
    for (const std::string& record : records) {
        std::string text = record;
        const IoItem item = IoItem::character(text.data(), static_cast<std::int32_t>(text.size()));
        executeWrite(DefaultUnit, compiledFormat<"(A)">, IoList(&item, 1));
    }
    closeAllUnits();
    clearExitProcedures();
    return out.text();
}

TEST(Console, CarriageControlWithAndWithoutAnOpenLine) {
    struct Case {
        std::vector<std::string> records;
        std::string bytes;
    };
    const std::string newPage = "\r\n\f\b \r";
    const Case cases[] = {
        {{" abc"}, "abc\r\n"},
        {{" abc", " def"}, "abc\r\ndef\r\n"},
        {{"0abc"}, "\r\nabc\r\n"},
        {{" abc", "0def"}, "abc\r\n\r\ndef\r\n"},
        {{"1abc"}, newPage + "abc\r\n"},
        {{" abc", "1def"}, "abc" + newPage + "def\r\n"},
        {{"+abc"}, "\rabc\r\n"},
        {{" abc", "+def"}, "abc\rdef\r\n"},
        {{"xabc"}, "abc\r\n"},
        {{" abc", "xdef"}, "abc\r\ndef\r\n"},
        // An empty record is a lone blank: line control only.
        {{""}, "\r\n"},
        {{" abc", ""}, "abc\r\n\r\n"},
        // The closing line of a normal run: nine blanks and the message, line left open.
        {{"          ==== TERMINATE CALCULATION RUNNING PROCESS ===="},
         "         ==== TERMINATE CALCULATION RUNNING PROCESS ====\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(consoleBytes(c.records), c.bytes) << c.records.front();
}

TEST(Console, LongRecordIsDeliveredInPiecesWithOneCarriageControl) {
    // Longer than the 132-byte console buffer; a control character inside the record
    // past the first block is ordinary text.
    const std::string tail = "1" + std::string(150, 'b');
    const std::string record = "0" + std::string(131, 'a') + tail;
    EXPECT_EQ(consoleBytes({record}), "\r\n" + std::string(131, 'a') + tail + "\r\n");
    // Exactly one buffer long, then a second record.
    const std::string full = " " + std::string(131, 'c');
    EXPECT_EQ(consoleBytes({full, " d"}), std::string(131, 'c') + "\r\nd\r\n");
}

}  // namespace
}  // namespace aki

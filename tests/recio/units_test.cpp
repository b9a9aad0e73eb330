// Units and connections inside one process: the ending of the run becomes an
// exception, so the unit table can be looked at afterwards.
#include "recio/units.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "aki/report.h"
#include "recio/format.h"
#include "recio/messages.h"
#include "recio/statements.h"
#include "recio/termination.h"
#include "tests/support/in_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unit_table_fixture.h"

namespace aki {
namespace {

// Counts connections and open descriptors around opens and closes that fail, to show that the
// ending of a run releases what it held. The tests let endingStatus turn an ending into a return
// value, -1 meaning that the call came back normally, and read the message from a captured
// standard error. openDescriptors also sees the descriptor of its own directory walk, so its
// result serves for differences between two calls, not as a total.
int openDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

bool noUnitConnected() {
    for (int slot = 1; slot < UnitSlots; ++slot) {
        if (connectionInSlot(slot) != nullptr) return false;
    }
    return true;
}

using UnitsTest = testing::UnitTableTest;

TEST_F(UnitsTest, ErrorWhileClosingRunsTheExitProceduresAgainAndClosesEverything) {
    dir_.write("AKI.DAT", "deck\n");
    // Opening /dev/full works, but a write to it fails with no space left, which gives a unit
    // whose trouble comes at its close.
    std::filesystem::create_symlink("/dev/full", dir_ / "AKI.OUT");
    const int before = openDescriptors();
    testing::endingStatus([] {
        OpenOptions old;
        old.status = OpenStatus::Old;
        openUnit(5, "AKI.DAT", old);
        openUnit(6, "AKI.OUT", OpenOptions{});
        executeWrite(6, kClosingRule);
    });
    // Both units are still connected: the rule is waiting in the buffer, so the device has not
    // refused anything yet.
    EXPECT_EQ(openDescriptors(), before + 2);

    {
        // The capture holds descriptors of its own; the block ends it before they are counted
        // again.
        testing::CapturedOutput err;
        // The run asks to end with 0, but the failing close turns the status into 1.
        const int status = testing::endingStatus([] { exitProgram(0); });
        EXPECT_EQ(status, 1);
        EXPECT_EQ(err.text(), "\r\nrun-time error F6422: CLOSE(AKI.OUT)\r\n- no space left on device\r\n");
    }
    EXPECT_TRUE(noUnitConnected());
    EXPECT_EQ(openDescriptors(), before);
}

TEST_F(UnitsTest, FailedOpensKeepNoConnectionAndNoDescriptor) {
    const int before = openDescriptors();
    for (int unit = 1; unit <= 20; ++unit) {
        const std::string name = "F" + std::to_string(unit);
        dir_.write(name, "");
        ASSERT_EQ(testing::endingStatus([&] { openUnit(unit, name, OpenOptions{}); }), -1);
    }
    EXPECT_EQ(openDescriptors(), before + 20);

    dir_.write("F21", "");
    {
        testing::CapturedOutput err;
        // The blanks around the name are gone in the message, which says OPEN(F21).
        EXPECT_EQ(testing::endingStatus([] { openUnit(21, "  F21  ", OpenOptions{}); }), 1);
        EXPECT_EQ(err.text(), "\r\nrun-time error F6418: OPEN(F21)\r\n- too many units connected\r\n");
    }
    // The ending closed every unit, and the refused open left nothing behind.
    EXPECT_TRUE(noUnitConnected());
    EXPECT_EQ(openDescriptors(), before);
}

TEST_F(UnitsTest, OpenRefusals) {
    struct Case {
        const char* name;
        int unit;
        std::string file;
        OpenStatus status;
        std::string err;
    };
    dir_.write("THERE", "");
    const std::string longName(90, 'N');
    // The files are set up so that one reason applies to a case: unit 40000 asks for THERE as an
    // old file, which exists, and so the number is what gets refused.
    const Case cases[] = {
        {"missing old file", 5, "NOWHERE", OpenStatus::Old,
         "\r\nrun-time error F6416: OPEN(NOWHERE)\r\n- file not found\r\n"},
        {"new file that exists", 7, "THERE", OpenStatus::New,
         "\r\nrun-time error F6415: OPEN(THERE)\r\n- file already exists\r\n"},
        {"unit out of range", 40000, "THERE", OpenStatus::Old,
         "\r\nrun-time error F6314: OPEN(THERE)\r\n- illegal unit number\r\n"},
        {"a name is cut to 81 characters", 5, longName, OpenStatus::Old,
         "\r\nrun-time error F6416: OPEN(" + longName.substr(0, 81) + ")\r\n- file not found\r\n"},
        {"a directory that does not exist", 5, "NO/SUCH", OpenStatus::Unknown,
         "\r\nrun-time error F6416: OPEN(NO/SUCH)\r\n- file not found\r\n"},
    };
    for (const Case& c : cases) {
        // The case before has ended its run, so the next one needs a fresh state.
        resetProcessState();
        OpenOptions options;
        options.status = c.status;
        testing::CapturedOutput err;
        EXPECT_EQ(testing::endingStatus([&] { openUnit(c.unit, c.file, options); }), 1) << c.name;
        EXPECT_EQ(err.text(), c.err) << c.name;
        EXPECT_TRUE(noUnitConnected()) << c.name;
    }
}

TEST_F(UnitsTest, SameFileUnderAnotherUnitIsRefused) {
    dir_.write("THERE", "");
    ASSERT_EQ(testing::endingStatus([] { openUnit(5, "THERE", OpenOptions{}); }), -1);
    // The same unit and name again only updates the connection.
    ASSERT_EQ(testing::endingStatus([] { openUnit(5, " THERE", OpenOptions{}); }), -1);
    testing::CapturedOutput err;
    // THERE is still connected to unit 5, as neither open above ended the run, so the changed unit
    // number alone brings the refusal.
    EXPECT_EQ(testing::endingStatus([] { openUnit(6, "THERE", OpenOptions{}); }), 1);
    EXPECT_EQ(err.text(), "\r\nrun-time error F6413: OPEN(THERE)\r\n- file already connected to a different unit\r\n");
}

}  // namespace
}  // namespace aki

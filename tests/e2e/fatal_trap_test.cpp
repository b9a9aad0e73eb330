#include <gtest/gtest.h>

#include "tests/support/process_harness.h"

namespace aki {
namespace {

TEST(FatalTrap, IntegerDivideByZeroEndsTheRunWithR6003) {
    if (!AKI_INTEGER_DIVISION_TRAPS) {
        GTEST_SKIP() << "the target processor does not trap an integer division by zero (aarch64 gives a "
                        "quotient of 0), so R6003 cannot arise there";
    }
    testing::TempDir dir;
    const testing::RunResult run = testing::runProgram(dir, {}, AKI_FATAL_TRAP_BINARY);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.err, "\r\nrun-time error R6003\r\n- integer divide by 0\r\n");
    EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace aki

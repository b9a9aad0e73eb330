// Runs each test in a temporary directory with the run-time state as at start-up (a
// fresh unit table among it); at the end the exit procedures close whatever the test
// left connected.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "aki/in_process.h"
#include "recio/messages.h"
#include "recio/termination.h"
#include "recio/units.h"
#include "tests/support/in_process.h"
#include "tests/support/temp_dir.h"

namespace aki::testing {

class UnitTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        resetProcessState();
    }
    void TearDown() override {
        closeUnits();
        clearExitProcedures();
        std::filesystem::current_path(previous_);
    }
    // The end of the run, without ending the process: every unit is closed.
    static void closeUnits() {
        endingStatus([] { exitProgram(0); });
    }

    TempDir dir_;
    std::filesystem::path previous_;
};

}  // namespace aki::testing

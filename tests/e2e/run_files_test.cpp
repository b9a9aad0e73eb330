// The program's files and standard streams, end to end: the built binary runs in a
// temporary directory of its own for every case.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/process_harness.h"
#include "tests/support/sample_files.h"

namespace aki {
namespace {

using testing::kNormalStdout;
using testing::kSampleDeck;
using testing::kSampleReport;
using testing::messageLines;

using testing::RunOptions;
using testing::runProgram;
using testing::RunResult;
using testing::sourceFile;
using testing::TempDir;

// A case without stations writes a report shorter than one block, so all of it is
// written when the report is closed at the end.
const std::string kNoStationDeck =
    "SHORT\n"
    "     400.0       2.5      10.0\n"
    "      20.0       0.0      50.0       5.0    1\n"
    " 0             120.0\n";

TEST(RunFiles, SampleDeckGivesTheSampleReport) {
    TempDir dir;
    dir.write("AKI.DAT", kSampleDeck);
    const RunResult run = runProgram(dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, kNormalStdout);
    // Longer than one block: the first 1024 bytes go out when the buffer fills, the
    // rest at the close, and nothing follows the last line end.
    ASSERT_GT(kSampleReport.size(), 1024u);
    EXPECT_EQ(dir.read("AKI.OUT"), kSampleReport);
    EXPECT_EQ(dir.read("AKI.DAT"), kSampleDeck);
}

TEST(RunFiles, MissingDeckStopsBeforeTheReportIsTouched) {
    for (const bool reportExists : {false, true}) {
        TempDir dir;
        if (reportExists) dir.write("AKI.OUT", "an old report\r\n");
        const RunResult run = runProgram(dir);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "\r\nrun-time error F6416: OPEN(AKI.DAT)\r\n- file not found\r\n");
        EXPECT_EQ(run.out, "");
        if (reportExists) {
            EXPECT_EQ(dir.read("AKI.OUT"), "an old report\r\n");
        } else {
            EXPECT_FALSE(dir.exists("AKI.OUT"));
        }
    }
}

TEST(RunFiles, ReportIsCreatedEmptyAtOnceAndAnOldOneKeptUntilTheFirstWrite) {
    // The deck ends before the first case is read, so nothing is written.
    for (const bool reportExists : {false, true}) {
        TempDir dir;
        dir.write("AKI.DAT", "ONLY A NAME\n");
        if (reportExists) dir.write("AKI.OUT", "an old report\r\n");
        const RunResult run = runProgram(dir);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, messageLines("run-time error F6501: READ(AKI.DAT)", "- end of file encountered"));
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(dir.read("AKI.OUT"), reportExists ? "an old report\r\n" : "");
    }
}

TEST(RunFiles, LongerOldReportIsCutAtTheFirstWrite) {
    TempDir dir;
    dir.write("AKI.DAT", kSampleDeck);
    dir.write("AKI.OUT", std::string(5000, 'x'));
    const RunResult run = runProgram(dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.read("AKI.OUT"), kSampleReport);
}

// File modes do not stop root, and CI runs as root: these cases run the program as an
// unprivileged user so that the modes are obeyed.
TEST(RunFiles, FilesThatCannotBeOpenedOrWritten) {
    struct Case {
        const char* name;
        mode_t deckMode;
        bool readOnlyReport;
        mode_t dirMode;
        std::string err;
    };
    const Case cases[] = {
        {"deck refused in every mode", 0000, false, 0777,
         messageLines("run-time error F6414: OPEN(AKI.DAT)", "- access not allowed")},
        {"report cannot be created", 0644, false, 0555,
         messageLines("run-time error F6414: OPEN(AKI.OUT)", "- access not allowed")},
        {"report opened read-only fails at the first write", 0644, true, 0777,
         messageLines("run-time error F6421: WRITE(AKI.OUT)", "- file read-only or locked against writing")},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("AKI.DAT", kSampleDeck, c.deckMode);
        if (c.readOnlyReport) dir.write("AKI.OUT", "keep me\r\n", 0444);
        ::chmod(dir.path().c_str(), c.dirMode);
        RunOptions options;
        options.unprivileged = true;
        const RunResult run = runProgram(dir, options);
        ::chmod(dir.path().c_str(), 0777);
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.err, c.err) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
        if (c.readOnlyReport) {
            EXPECT_EQ(dir.read("AKI.OUT"), "keep me\r\n") << c.name;
        } else {
            EXPECT_FALSE(dir.exists("AKI.OUT")) << c.name;
        }
    }
}

TEST(RunFiles, ReadOnlyDeckIsReadNormally) {
    TempDir dir;
    dir.write("AKI.DAT", kSampleDeck, 0444);
    RunOptions options;
    options.unprivileged = true;
    const RunResult run = runProgram(dir, options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.read("AKI.OUT"), kSampleReport);
}

TEST(RunFiles, FullDeviceForTheReport) {
    // A block written while the report is being written: statement WRITE.
    {
        TempDir dir;
        dir.write("AKI.DAT", kSampleDeck);
        std::filesystem::create_symlink("/dev/full", dir / "AKI.OUT");
        const RunResult run = runProgram(dir);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, messageLines("run-time error F6422: WRITE(AKI.OUT)", "- no space left on device"));
        EXPECT_EQ(run.out, "");
    }
    // The last block, written while the units are closed after a normal stop: the
    // error is reported as a close, the status becomes 1, and the exit procedures run
    // again and still end the pending console line.
    {
        TempDir dir;
        dir.write("AKI.DAT", kNoStationDeck);
        std::filesystem::create_symlink("/dev/full", dir / "AKI.OUT");
        const RunResult run = runProgram(dir);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, messageLines("run-time error F6422: CLOSE(AKI.OUT)", "- no space left on device"));
        EXPECT_EQ(run.out, kNormalStdout);
    }
}

TEST(RunFiles, StandardOutputOnAFullDevice) {
    TempDir dir;
    dir.write("AKI.DAT", kSampleDeck);
    RunOptions options;
    options.stdoutToDevFull = true;
    const RunResult run = runProgram(dir, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, messageLines("run-time error F6422: WRITE(CON)", "- no space left on device"));
    // The report was complete before the closing line failed, and is closed whole.
    EXPECT_EQ(dir.read("AKI.OUT"), kSampleReport);
}

TEST(RunFiles, ClosedStandardOutputNeverReachesTheFiles) {
    // A closed standard output must not let the deck take its handle and receive the
    // closing line.
    TempDir dir;
    dir.write("AKI.DAT", kSampleDeck);
    RunOptions options;
    options.stdoutClosed = true;
    const RunResult run = runProgram(dir, options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(dir.read("AKI.DAT"), kSampleDeck);
    EXPECT_EQ(dir.read("AKI.OUT"), kSampleReport);
}

TEST(RunFiles, ArgumentsAreIgnored) {
    TempDir dir;
    dir.write("AKI.DAT", kSampleDeck);
    RunOptions options;
    options.arguments = {"OTHER.DAT", "--help", "-o", "x"};
    const RunResult run = runProgram(dir, options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, kNormalStdout);
    EXPECT_EQ(dir.read("AKI.OUT"), kSampleReport);
    EXPECT_FALSE(dir.exists("x"));
}

}  // namespace
}  // namespace aki

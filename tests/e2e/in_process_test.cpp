// Runs of the program inside the test's process, one after another, against runs of the
// built program: every run must give the bytes a fresh process gives, whatever the runs
// before it left behind (an I/O error, an arithmetic error, values in the run's storage).
#include "aki/in_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/process_harness.h"
#include "tests/support/sample_files.h"

namespace aki {
namespace {

using testing::kSampleDeck;
using testing::runProgram;
using testing::RunResult;
using testing::TempDir;

// A station at 1E308 km that the sample's equations carry without overflow: B is 1E308
// too, so both exponents are 0.
const std::string kFarStation =
    "FAR REACH\n"
    "     400.0       2.5       0.0\n"
    "    1.E308       0.0      50.0       5.0    1\n"
    " 1             120.0\n"
    "FAR          1.E308\n";

// No stations and an offset of 1E308: the first-station step adds the offset to the
// distance entry 1 holds, 0 in a fresh run. After kFarStation without the storage
// zeroed, that sum overflows.
const std::string kNoStationsFarOffset =
    "EMPTY\n"
    "     400.0       2.5    1.E308\n"
    "      20.0       0.0      50.0       5.0    1\n"
    " 0             120.0\n";

// The sample's case with end flag 0, then the end of the deck: F6501 after one case.
std::string endsTooEarly() {
    std::string deck = kSampleDeck;
    deck.replace(deck.find("    1\n"), 6, "    0\n");
    return deck;
}

// d1 = d2: the division in B by log10 d1 - log10 d2 = 0, M6103.
std::string dividesByZero() {
    std::string deck = kSampleDeck;
    deck.replace(deck.find("       5.0    1"), 15, "      50.0    1");
    return deck;
}

struct ProcessRun {
    RunResult run;
    std::string report;
};

ProcessRun inAProcess(const std::string& deck) {
    TempDir dir;
    dir.write("AKI.DAT", deck);
    ProcessRun result{runProgram(dir), {}};
    result.report = dir.read("AKI.OUT").value_or("(no AKI.OUT)");
    return result;
}

void expectSameRun(const InProcessResult& inProcess, const std::string& report, const ProcessRun& expected) {
    EXPECT_EQ(inProcess.status, expected.run.status);
    EXPECT_EQ(inProcess.standardOutput, expected.run.out);
    EXPECT_EQ(inProcess.standardError, expected.run.err);
    EXPECT_EQ(report, expected.report);
}

TEST(InProcess, RunsInARowGiveWhatFreshProcessesGive) {
    const struct {
        const char* label;
        std::string deck;
        RunEnd end;
    } decks[] = {
        {"far station", kFarStation, RunEnd::Stopped},
        {"no stations, far offset", kNoStationsFarOffset, RunEnd::Stopped},
        {"end of file", endsTooEarly(), RunEnd::IoError},
        {"division by zero", dividesByZero(), RunEnd::ArithmeticError},
        {"the sample", kSampleDeck, RunEnd::Stopped},
        {"not a number", "NAME\n     400.0       x.5      10.0\n", RunEnd::IoError},
        {"the sample again", kSampleDeck, RunEnd::Stopped},
    };
    // Each deck in memory, then as the program's own files, in turn: the runs in memory
    // follow runs on files and the other way round.
    for (const auto& deck : decks) {
        SCOPED_TRACE(deck.label);
        const ProcessRun expected = inAProcess(deck.deck);

        const InProcessResult inMemory = runInProcess({.deckBytes = deck.deck});
        expectSameRun(inMemory, inMemory.report, expected);
        EXPECT_EQ(inMemory.end, deck.end);

        TempDir dir;
        dir.write("AKI.DAT", deck.deck);
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        const InProcessResult onFiles = runInProcess({.files = RunFiles::CurrentDirectory});
        std::filesystem::current_path(previous);
        expectSameRun(onFiles, dir.read("AKI.OUT").value_or("(no AKI.OUT)"), expected);
        EXPECT_EQ(onFiles.end, deck.end);
        EXPECT_TRUE(onFiles.report.empty());
    }
}

// The order of the steps told, and the last one told where an arithmetic error stops
// the run.
TEST(InProcess, StepsAreToldBeforeTheyRun) {
    class Steps final : public CaseStepObserver {
    public:
        void stepBegins(CaseStep step, std::int32_t station) override { told.emplace_back(step, station); }
        std::vector<std::pair<CaseStep, std::int32_t>> told;
    };
    using enum CaseStep;
    Steps sample;
    EXPECT_EQ(runInProcess({.deckBytes = kSampleDeck, .stepObserver = &sample}).status, 0);
    const std::vector<std::pair<CaseStep, std::int32_t>> sampleSteps = {
        {CaseValues, 0}, {StationTerms, 1}, {StationTerms, 2}, {StationTerms, 3},
        {Reaches, 1},    {Reaches, 2},      {Reaches, 3},
    };
    EXPECT_EQ(sample.told, sampleSteps);

    // B is 1E308, so both stations' exponents are small; the reach from 0 to 1E308 km
    // overflows in its elevation change.
    const std::string overflows =
        "OVERFLOW\n"
        "     400.0       2.5       0.0\n"
        "    1.E308       0.0      50.0       5.0    1\n"
        " 2             120.0\n"
        "ST-1             0.0\n"
        "ST-2          1.E308\n";
    Steps stopped;
    const InProcessResult run = runInProcess({.deckBytes = overflows, .stepObserver = &stopped});
    EXPECT_EQ(run.end, RunEnd::ArithmeticError);
    EXPECT_EQ(run.status, 132) << run.standardError;
    const std::vector<std::pair<CaseStep, std::int32_t>> stoppedSteps = {
        {CaseValues, 0}, {StationTerms, 1}, {StationTerms, 2}, {Reaches, 1}, {Reaches, 2},
    };
    EXPECT_EQ(stopped.told, stoppedSteps);
}

// Each case is told once its rows are written, with the values printed; a case that
// stops the run before its rows is not told.
TEST(InProcess, CasesAreToldWhenWritten) {
    class Cases final : public CaseObserver {
    public:
        void caseWritten(const Name& streamName, const CaseInput& input, double io, double b,
                         const StationTable& stations) override {
            told.push_back({std::string(streamName.data(), 12), input.stationCount, io, b, stations.bedElevation[3]});
        }
        struct Told {
            std::string streamName;
            std::int32_t stationCount;
            double io, b, lastBedElevation;
        };
        std::vector<Told> told;
    };
    // The sample twice, the second case with d1 = d2 (a division by zero in B).
    std::string deck = kSampleDeck;
    deck.replace(deck.find("    1\n"), 6, "    0\n");
    deck += dividesByZero().substr(dividesByZero().find('\n') + 1);
    Cases cases;
    const InProcessResult run = runInProcess({.deckBytes = deck, .caseObserver = &cases});
    EXPECT_EQ(run.status, 131);
    ASSERT_EQ(cases.told.size(), 1u);
    EXPECT_EQ(cases.told[0].streamName, "SAMPLE CREEK");
    EXPECT_EQ(cases.told[0].stationCount, 3);
    EXPECT_EQ(cases.told[0].io, 1.0 / 400.0);
    EXPECT_NEAR(cases.told[0].b, 20.0, 1e-14);
    EXPECT_NEAR(cases.told[0].lastBedElevation, 612.5979088328, 1e-9);
}

// A deck read from a path is read as AKI.DAT: a missing one gives the program's own
// message, which names AKI.DAT, and the report is never begun.
TEST(InProcess, DeckFromAPath) {
    TempDir dir;
    dir.write("sample.dat", kSampleDeck);
    const std::string present = (dir.path() / "sample.dat").string();
    const InProcessResult run = runInProcess({.deckPath = present.c_str()});
    EXPECT_EQ(run.status, 0) << run.standardError;
    EXPECT_EQ(run.report, testing::kSampleReport);

    const std::string absent = (dir.path() / "absent.dat").string();
    const InProcessResult missing = runInProcess({.deckPath = absent.c_str()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.standardError, testing::messageLines("run-time error F6416: OPEN(AKI.DAT)", "- file not found"));
    EXPECT_EQ(missing.report, "");
}

// A report written to a path is AKI.OUT as the program leaves it: a run that stops
// before its first record leaves the file on disk as it was and says it never began
// the report; a run that stops after its heading has emptied and written it.
TEST(InProcess, ReportToAPathSaysWhetherItWasBegun) {
    // The end flag 0: the case is written whole, then the deck ends where the next begins.
    std::string noEndFlag = kSampleDeck;
    noEndFlag[noEndFlag.find("    1\n") + 4] = '0';
    const struct {
        const char* name;
        std::string deck;
        int status;
        bool written;
    } cases[] = {
        {"whole", kSampleDeck, 0, true},
        {"end in the first case", kSampleDeck.substr(0, kSampleDeck.find('\n', 20) + 1), 1, false},
        {"end after a whole case", noEndFlag, 1, true},
        {"no deck", "", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (!c.deck.empty()) dir.write("deck.dat", c.deck);
        dir.write("AKI.OUT", "on file\r\n");
        const std::string deck = (dir.path() / "deck.dat").string();
        const std::string report = (dir.path() / "AKI.OUT").string();
        const InProcessResult run = runInProcess({.deckPath = deck.c_str(), .reportPath = report.c_str()});
        EXPECT_EQ(run.status, c.status) << run.standardError;
        EXPECT_EQ(run.reportWritten, c.written);
        EXPECT_EQ(dir.read("AKI.OUT"), c.written ? testing::kSampleReport : "on file\r\n");
    }
}

// A deck read through a source, in the reads-only mode: the reads stop with the case
// whose end flag is 1, so the blocks after it are never asked for.
TEST(InProcess, ReadsOnlyStopsAtTheLastCase) {
    class Source final : public Storage {
    public:
        explicit Source(std::string bytes) : bytes_(std::move(bytes)) {}
        std::size_t readAt(void* buffer, std::size_t count, std::int64_t offset) override {
            furthest = std::max(furthest, offset + static_cast<std::int64_t>(count));
            if (offset >= static_cast<std::int64_t>(bytes_.size())) return 0;
            const std::size_t taken = std::min(count, bytes_.size() - static_cast<std::size_t>(offset));
            std::memcpy(buffer, bytes_.data() + offset, taken);
            return taken;
        }
        void cut(std::int64_t) override {}
        void append(const void*, std::size_t) override {}
        std::int64_t furthest = 0;

    private:
        std::string bytes_;
    };
    Source source(kSampleDeck + std::string(1 << 20, 'x'));
    const InProcessResult run = runInProcess({.deckSource = &source, .scope = RunScope::ReadsOnly});
    EXPECT_EQ(run.status, 0) << run.standardError;
    EXPECT_EQ(run.end, RunEnd::Stopped);
    EXPECT_EQ(run.standardOutput, "");  // no closing line, no stop message
    EXPECT_EQ(run.report, "");
    EXPECT_EQ(source.furthest, 1024);
}

// The run's ending removes the program's traps; a handler that was in place before
// (a fuzzer's, a sanitizer's) is in place again after it.
TEST(InProcess, TheHandlerInPlaceIsPutBack) {
    struct sigaction before {};
    ::sigaction(SIGFPE, nullptr, &before);
    struct sigaction mine {};
    mine.sa_handler = [](int) {};
    sigemptyset(&mine.sa_mask);
    ::sigaction(SIGFPE, &mine, nullptr);

    const InProcessResult run = runInProcess({.deckBytes = dividesByZero()});
    struct sigaction after {};
    ::sigaction(SIGFPE, nullptr, &after);
    ::sigaction(SIGFPE, &before, nullptr);
    EXPECT_EQ(run.status, 131);
    EXPECT_EQ(after.sa_handler, mine.sa_handler);
}

}  // namespace
}  // namespace aki

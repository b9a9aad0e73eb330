// Replays the fuzz corpus and every input that ever failed through the same in-process
// logic as the fuzz targets: each file as a conversion input and as a deck. A conversion
// must pass its checks; a run must end through the exit procedures with one of the
// program's statuses and leave well-formed output. Under the sanitizer build this also
// catches undefined behaviour and stray memory accesses on those inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fuzz/harness.h"
#include "tests/support/in_process.h"
#include "tests/support/temp_dir.h"

namespace aki {
namespace {

const std::filesystem::path kFuzzDir = std::filesystem::path(AKI_SOURCE_DIR) / "tests" / "fuzz";

struct ReplayFile {
    std::filesystem::path path;
    std::string name;  // the test's name: the path below tests/fuzz, letters, digits and '_' only

    // What a failure shows of the parameter.
    friend void PrintTo(const ReplayFile& file, std::ostream* out) { *out << file.path.string(); }
};

std::vector<ReplayFile> replayFiles() {
    std::vector<ReplayFile> files;
    for (const char* folder : {"corpus", "regressions"}) {
        std::error_code missing;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(kFuzzDir / folder, missing)) {
            if (!entry.is_regular_file() || entry.path().filename().string().rfind("README", 0) == 0) continue;
            std::string name = std::filesystem::relative(entry.path(), kFuzzDir).string();
            for (char& c : name) {
                if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
            }
            files.push_back({entry.path(), name});
        }
    }
    std::sort(files.begin(), files.end(), [](const ReplayFile& a, const ReplayFile& b) { return a.name < b.name; });
    return files;
}

TEST(FuzzCorpus, HoldsSeedsForBothTargets) {
    std::size_t conversions = 0, runs = 0;
    for (const ReplayFile& file : replayFiles()) {
        const std::string folder = file.path.parent_path().filename().string();
        conversions += folder == "conversions";
        runs += folder == "run";
    }
    EXPECT_GT(conversions, 0u);
    EXPECT_GT(runs, 0u);
}

class FuzzReplay : public ::testing::TestWithParam<ReplayFile> {};

TEST_P(FuzzReplay, ConversionsKeepTheirInvariants) {
    const std::string bytes = testing::readWholeFile(GetParam().path);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    EXPECT_EQ(fuzz::checkConversions(data, bytes.size()), "");
}

TEST_P(FuzzReplay, RunEndsCleanly) {
    const std::string bytes = testing::readWholeFile(GetParam().path);
    const fuzz::RunDirectory directory;
    const fuzz::RunOutcome outcome =
        fuzz::runDeck(directory, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    const std::string& errText = outcome.standardError;
    const std::string& outText = outcome.standardOutput;

    EXPECT_EQ(fuzz::checkRunEnding(outcome), "");
    if (outcome.status == 0) {
        EXPECT_EQ(errText, "");
        const std::string stop = "\r\nStop - Program terminated.\r\n\r\n";
        EXPECT_TRUE(outText.size() >= stop.size() &&
                    outText.compare(outText.size() - stop.size(), stop.size(), stop) == 0)
            << outText;
    } else {
        // Three lines: an empty one, the error line, the explanation.
        EXPECT_EQ(errText.rfind("\r\nrun-time error ", 0), 0u) << errText;
        EXPECT_EQ(std::count(errText.begin(), errText.end(), '\n'), 3) << errText;
        EXPECT_EQ(outText.find("Stop - Program terminated."), std::string::npos) << outText;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, FuzzReplay, ::testing::ValuesIn(replayFiles()),
                         [](const ::testing::TestParamInfo<ReplayFile>& info) { return info.param.name; });

}  // namespace
}  // namespace aki

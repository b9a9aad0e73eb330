// Runs every deck of an archive as aki would, in worker processes that run deck after
// deck (worker.h), and compares each new report with the one on file beside its deck.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "apps/codepages/codepages.h"

namespace aki::batch {

struct RunOptions {
    std::vector<std::filesystem::path> paths;  // decks and folders searched for AKI.DAT
    std::filesystem::path outDirectory = "aki-batch-out";
    std::filesystem::path workerProgram;  // started with kWorkerArgument: aki-batch itself
    int jobs = 1;
    double timeoutSeconds = 60;
    std::filesystem::path jsonFile;  // empty: none
    std::filesystem::path csvFile;
    std::filesystem::path resumeFile;
    codepages::CodePage page = codepages::CodePage::utf8;
    bool progress = false;  // a progress bar on standard output, a terminal
};

inline constexpr int kStatusAllSame = 0;
inline constexpr int kStatusSomeDiffer = 1;
inline constexpr int kStatusUsage = 2;
inline constexpr int kStatusInterrupted = 130;

// Runs the batch; the summary goes to out, messages that end it early to err (after
// "aki-batch: "). Returns the exit status.
int runBatch(const RunOptions& options, std::ostream& out, std::ostream& err);

}  // namespace aki::batch

// The batch's workers: processes of aki-batch's own that each run deck after deck in
// themselves, as aki would run it in the deck's folder, so that no deck waits for a
// process to start. The batch sends a worker one request at a time on its standard
// input and reads one answer line on its standard output; a worker that crashes or
// hangs ends with the deck it was running, and only that deck.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace aki::batch {

// The names of one run's files in its output folder.
inline constexpr const char* kReportName = "AKI.OUT";
inline constexpr const char* kScreenName = "stdout.txt";
inline constexpr const char* kMessageName = "stderr.txt";

// The argument that makes aki-batch a worker.
inline constexpr std::string_view kWorkerArgument = "--worker";

// Called with each deck's path before it runs, for a stand-in worker of the tests.
using BeforeDeck = void (*)(const std::string& deckPath);

// Serves requests until standard input ends: the deck read from its path, the report
// written as AKI.OUT in the output folder, the screen output and the message beside it.
// Returns the worker's exit status.
int runWorker(BeforeDeck beforeDeck = nullptr);

// One request: the deck's path and its output folder, both UTF-8 and absolute.
std::string workerRequest(std::string_view deck, std::string_view outFolder);

struct WorkerAnswer {
    bool ran = false;  // false: the deck could not be run, and message says why
    int status = 0;    // the run's exit status
    bool reportWritten = false;
    std::string message;  // the first two lines of the run's standard error as one
};

// The answer as its line says it, without the line end; none for a malformed line.
std::optional<WorkerAnswer> parseWorkerAnswer(std::string_view line);

}  // namespace aki::batch

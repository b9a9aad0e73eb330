#include "apps/aki-batch/worker.h"

#include <charconv>
#include <filesystem>
#include <system_error>

#include "aki/in_process.h"
#include "apps/tool_output/clean_text.h"
#include "apps/tool_output/output_file.h"
#include "os/os.h"

namespace aki::batch {
namespace fs = std::filesystem;
namespace {

// An answer is one line: "R STATUS WRITTEN MESSAGE" for a run, "F MESSAGE" for a deck
// that could not be run. Messages are clean text, so they hold no line end.
std::string answerLine(const WorkerAnswer& answer) {
    std::string line =
        answer.ran ? "R " + std::to_string(answer.status) + (answer.reportWritten ? " 1 " : " 0 ") : std::string("F ");
    for (const char c : answer.message) line += c == '\n' || c == '\r' ? ' ' : c;
    return line + '\n';
}

bool writeWhole(const fs::path& file, std::string_view bytes, std::string& error) {
    tool::OutputFile output;
    if (!output.open(file) || !output.write(bytes) || !output.commit()) {
        error = output.error();
        return false;
    }
    return true;
}

// The first two lines of a run's standard error as one line:
//   "\r\nrun-time error F6501: READ(AKI.DAT)\r\n- end of file encountered\r\n"
//   -> "run-time error F6501: READ(AKI.DAT) - end of file encountered"
std::string messageLine(std::string_view standardError) {
    std::string line;
    std::size_t lines = 0;
    while (!standardError.empty() && lines < 2) {
        const std::size_t end = standardError.find('\n');
        std::string_view piece = standardError.substr(0, end);
        standardError.remove_prefix(end == std::string_view::npos ? standardError.size() : end + 1);
        if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
        if (piece.empty()) continue;
        if (!line.empty()) line += ' ';
        tool::appendCleanText(line, piece);
        ++lines;
    }
    return line;
}

WorkerAnswer runOne(const std::string& deck, const std::string& outFolder) {
    WorkerAnswer answer;
    const fs::path folder = tool::pathOfSystemName(outFolder);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        answer.message = "cannot make the folder " + tool::quotedName(outFolder) + ": " + ec.message();
        return answer;
    }
    // aki finds no report of its own in the folder, as in a folder that holds only its deck.
    for (const char* name : {kReportName, kScreenName, kMessageName}) fs::remove(folder / name, ec);
    const std::string report = tool::systemName(folder / kReportName);
    const InProcessResult run = runInProcess({.deckPath = deck.c_str(), .reportPath = report.c_str()});
    if (run.end == RunEnd::Returned) {
        answer.message = "the run came back without ending";
        return answer;
    }
    if (!writeWhole(folder / kScreenName, run.standardOutput, answer.message) ||
        !writeWhole(folder / kMessageName, run.standardError, answer.message)) {
        return answer;
    }
    answer.ran = true;
    answer.status = run.status;
    answer.reportWritten = run.reportWritten;
    answer.message = messageLine(run.standardError);
    return answer;
}

// The requests from standard input, one at a time, read in blocks.
class Requests {
public:
    bool next(std::string& deck, std::string& outFolder) { return field(deck) && field(outFolder); }

private:
    bool field(std::string& text) {
        for (;;) {
            const std::size_t end = pending_.find('\0', start_);
            if (end != std::string::npos) {
                text.assign(pending_, start_, end - start_);
                start_ = end + 1;
                return true;
            }
            pending_.erase(0, start_);
            start_ = 0;
            char block[4096];
            const os::TransferResult got = os::readSome(os::standardInput(), block, sizeof block);
            if (got.count == 0) return false;
            pending_.append(block, got.count);
        }
    }

    std::string pending_;
    std::size_t start_ = 0;
};

}  // namespace

int runWorker(BeforeDeck beforeDeck) {
    Requests requests;
    std::string deck;
    std::string outFolder;
    while (requests.next(deck, outFolder)) {
        if (beforeDeck != nullptr) beforeDeck(deck);
        const std::string line = answerLine(runOne(deck, outFolder));
        const os::TransferResult put = os::writeAll(os::standardOutput(), line.data(), line.size());
        if (put.failure != os::Failure::None) return 1;
    }
    return 0;
}

std::string workerRequest(std::string_view deck, std::string_view outFolder) {
    std::string request;
    request.reserve(deck.size() + outFolder.size() + 2);
    request.append(deck).append(1, '\0').append(outFolder).append(1, '\0');
    return request;
}

std::optional<WorkerAnswer> parseWorkerAnswer(std::string_view line) {
    WorkerAnswer answer;
    if (line.starts_with("F ")) {
        answer.message = line.substr(2);
        return answer;
    }
    if (!line.starts_with("R ")) return std::nullopt;
    line.remove_prefix(2);
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), answer.status);
    if (error != std::errc()) return std::nullopt;
    line.remove_prefix(static_cast<std::size_t>(end - line.data()));
    if (line.size() < 3 || line[0] != ' ' || (line[1] != '0' && line[1] != '1') || line[2] != ' ') return std::nullopt;
    answer.ran = true;
    answer.reportWritten = line[1] == '1';
    answer.message = line.substr(3);
    return answer;
}

}  // namespace aki::batch

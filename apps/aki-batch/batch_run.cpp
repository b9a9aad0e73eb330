#include "apps/aki-batch/batch_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iomanip>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "apps/aki-batch/report_compare.h"
#include "apps/aki-batch/summary.h"
#include "apps/aki-batch/worker.h"
#include "apps/tool_output/clean_text.h"
#include "apps/tool_output/output_file.h"
#include "os/os.h"

namespace aki::batch {
namespace fs = std::filesystem;
namespace {

using Clock = std::chrono::steady_clock;

// The deck's name in its folder as aki opens it.
constexpr const char* kDeckName = "AKI.DAT";
// How often the waits look again for an interrupt and for the workers' end.
constexpr int kInterruptWaitMilliseconds = 20;
// The longest a thread waits for its worker's answer before it looks again.
constexpr long long kLongestWaitMilliseconds = 100;
// How long a worker told to stop may take before it is killed.
constexpr int kWorkerStopMilliseconds = 5000;

// Whether a file name is name in any letter case ("aki.dat", "Aki.Dat").
bool namedInAnyCase(const fs::path& file, std::string_view name) {
    const std::string fileName = file.filename().string();
    if (fileName.size() != name.size()) return false;
    for (std::size_t k = 0; k < name.size(); ++k) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(fileName[k]) != lower(name[k])) return false;
    }
    return true;
}

struct DeckFound {
    fs::path deck;
    fs::path relativeFolder;  // of the deck's folder under its PATH; "." for a deck given itself
};

// The decks under the PATHs, one at a time: folders are walked as the walk goes, never
// listed whole. The output folder is passed over, so that a batch run on "." does not
// take its own links for decks.
class DeckWalker {
public:
    DeckWalker(const std::vector<fs::path>& paths, const fs::path& outDirectory)
        : paths_(paths), outDirectory_(outDirectory) {}

    bool next(DeckFound& found) {
        for (;;) {
            if (walking_) {
                std::error_code ec;
                while (*walking_ != fs::recursive_directory_iterator()) {
                    const fs::directory_entry entry = **walking_;
                    const bool directory = entry.is_directory(ec);
                    if (directory && fs::equivalent(entry.path(), outDirectory_, ec)) {
                        walking_->disable_recursion_pending();
                    }
                    const bool isDeck = !directory && namedInAnyCase(entry.path(), kDeckName);
                    walking_->increment(ec);
                    if (ec) {
                        walking_.reset();
                        break;
                    }
                    if (isDeck) {
                        found.deck = entry.path();
                        found.relativeFolder = entry.path().parent_path().lexically_relative(root_);
                        return true;
                    }
                }
                walking_.reset();
            }
            if (index_ >= paths_.size()) return false;
            root_ = paths_[index_++];
            std::error_code ec;
            if (fs::is_directory(root_, ec)) {
                walking_.emplace(root_, fs::directory_options::skip_permission_denied, ec);
                if (ec) walking_.reset();
                continue;
            }
            found.deck = root_;
            found.relativeFolder = ".";
            return true;
        }
    }

private:
    const std::vector<fs::path>& paths_;
    fs::path outDirectory_;
    std::size_t index_ = 0;
    fs::path root_;
    std::optional<fs::recursive_directory_iterator> walking_;
};

std::string shownPath(const fs::path& path) {
    std::string text;
    tool::appendCleanText(text, path.string());
    return text;
}

// The report on file beside the deck: AKI.OUT in any letter case.
std::optional<fs::path> archivedReport(const fs::path& deckFolder) {
    std::error_code ec;
    for (fs::directory_iterator it(deckFolder.empty() ? fs::path(".") : deckFolder, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (namedInAnyCase(it->path(), kReportName) && it->is_regular_file(ec)) return it->path();
    }
    return std::nullopt;
}

std::string differenceText(const DeckRow& row) {
    std::string text;
    if (row.differenceCase) {
        text = "case " + std::to_string(*row.differenceCase);
        if (row.differenceStation == "heading") {
            text += ", heading";
        } else if (!row.differenceStation.empty()) {
            text += ", station " + row.differenceStation;
        }
        text += ", ";
    }
    return text + row.differenceColumn + ": '" + row.differenceArchived + "' -> '" + row.differenceNew + "'";
}

// The line of the summary for a deck that stops or whose report differs.
std::string notableLine(const DeckRow& row) {
    std::string line = row.path + ": " + row.status;
    if (row.exitStatus && *row.exitStatus != 0) line += " (status " + std::to_string(*row.exitStatus) + ")";
    if (!row.message.empty()) line += ": " + row.message;
    if (row.differs()) {
        line += "; report differs";
        if (row.fieldsDiffering > 0) {
            line += " in " + std::to_string(row.fieldsDiffering) + (row.fieldsDiffering == 1 ? " field" : " fields");
        }
        if (row.hasDifference) line += ", first " + differenceText(row);
    }
    return line;
}

struct Counts {
    long long decks = 0, ok = 0, stopped = 0, crashed = 0, timeout = 0, failed = 0;
    long long same = 0, differs = 0, none = 0;

    void add(const DeckRow& row) {
        ++decks;
        if (row.status == "ok")
            ++ok;
        else if (row.status == "stopped")
            ++stopped;
        else if (row.status == "crashed")
            ++crashed;
        else if (row.status == "timeout")
            ++timeout;
        else
            ++failed;
        if (row.report == "same")
            ++same;
        else if (row.report == "differs")
            ++differs;
        else
            ++none;
    }
    std::string line() const {
        std::ostringstream text;
        text << decks << (decks == 1 ? " deck: " : " decks: ") << ok << " ok, " << stopped << " stopped, " << crashed
             << " crashed, " << timeout << " timeout, " << failed << " failed; reports: " << same << " same, "
             << differs << " differ, " << none << " none";
        return text.str();
    }
};

// An output summary file, written as rows come and put in place whole at the end.
class SummaryFile {
public:
    bool open(const fs::path& path, bool json, std::string& error) {
        if (path.empty()) return true;
        if (!file_.open(path)) {
            error = file_.error();
            return false;
        }
        buffer_ = std::make_unique<tool::OutputFileBuffer>(file_);
        stream_ = std::make_unique<std::ostream>(buffer_.get());
        if (json) {
            json_ = std::make_unique<JsonSummaryWriter>(*stream_);
            json_->begin();
        } else {
            csv_ = std::make_unique<CsvSummaryWriter>(*stream_);
            csv_->begin();
        }
        return true;
    }
    void row(const DeckRow& row) {
        if (json_) json_->row(row);
        if (csv_) csv_->row(row);
    }
    bool commit(std::string& error) {
        if (!stream_) return true;
        if (json_) json_->end();
        stream_->flush();
        if (!*stream_ || !file_.commit()) {
            error = file_.error().empty() ? "cannot write the summary" : file_.error();
            return false;
        }
        return true;
    }

private:
    tool::OutputFile file_;
    std::unique_ptr<tool::OutputFileBuffer> buffer_;
    std::unique_ptr<std::ostream> stream_;
    std::unique_ptr<JsonSummaryWriter> json_;
    std::unique_ptr<CsvSummaryWriter> csv_;
};

// How one deck's run came out, as its worker answered or ended.
struct Outcome {
    std::optional<WorkerAnswer> answer;  // none: the worker ended, or was killed, first
    bool timedOut = false;
    os::ChildEnd end;  // without an answer: how the worker ended
};

// The workers running, so that an interrupt can kill them all: a worker is in it from
// its start until its end has been taken and before its handle is given back.
class RunningChildren {
public:
    void add(os::Child child) {
        const std::lock_guard lock(mutex_);
        children_.push_back(child);
    }
    void remove(os::Child child) {
        const std::lock_guard lock(mutex_);
        children_.erase(std::find(children_.begin(), children_.end(), child));
    }
    void killAll() {
        const std::lock_guard lock(mutex_);
        for (const os::Child child : children_) os::killChild(child);
    }

private:
    std::mutex mutex_;
    std::vector<os::Child> children_;
};

class Batch {
public:
    Batch(const RunOptions& options, std::ostream& out, std::ostream& err) : options_(options), out_(out), err_(err) {}

    int run() {
        std::error_code ec;
        for (const fs::path& path : options_.paths) {
            if (!fs::exists(path, ec)) return usage(tool::quotedName(path.string()) + ": no such file or folder");
            if (fs::is_directory(path, ec)) {
                fs::directory_iterator probe(path, ec);
                if (ec) return usage(tool::quotedName(path.string()) + ": cannot be read: " + ec.message());
            } else if (!std::ifstream(path, std::ios::binary)) {
                return usage(tool::quotedName(path.string()) + ": cannot be read");
            }
            for (const fs::path* output : {&options_.jsonFile, &options_.csvFile}) {
                if (!output->empty() && tool::sameFile(*output, path)) {
                    return usage(tool::outputIsInputMessage(*output, path));
                }
            }
        }
        if (!options_.resumeFile.empty()) {
            for (const fs::path* output : {&options_.jsonFile, &options_.csvFile}) {
                if (!output->empty() && tool::sameFile(*output, options_.resumeFile)) {
                    return usage(tool::outputIsInputMessage(*output, options_.resumeFile));
                }
            }
        }
        if (!options_.jsonFile.empty() && !options_.csvFile.empty() &&
            (options_.jsonFile == options_.csvFile || tool::sameFile(options_.jsonFile, options_.csvFile))) {
            return usage("--json and --csv name one file");
        }
        fs::create_directories(options_.outDirectory, ec);
        if (ec || !fs::is_directory(options_.outDirectory, ec)) {
            return usage("cannot make the output folder " + tool::quotedName(options_.outDirectory.string()));
        }
        absoluteOut_ = fs::absolute(options_.outDirectory, ec);
        if (!fs::is_regular_file(options_.workerProgram, ec)) {
            return usage("cannot find the program " + tool::quotedName(options_.workerProgram.string()));
        }
        if (!loadResumed()) return kStatusUsage;
        std::string error;
        if (!json_.open(options_.jsonFile, true, error) || !csv_.open(options_.csvFile, false, error)) {
            return usage(error);
        }
        if (!copyResumed()) return kStatusUsage;
        if (options_.progress) total_ = countDecks();

        os::catchInterrupts();
        started_ = Clock::now();
        const bool interrupted = schedule();
        if (options_.progress) out_ << "\r\033[K";
        if (interrupted) {
            out_ << "interrupted: the decks still running were ended; the summary holds the decks done\n";
        }
        out_ << counts_.line() << "\n";
        if (!json_.commit(error) || !csv_.commit(error)) {
            err_ << "aki-batch: " << error << "\n";
            return kStatusUsage;
        }
        if (interrupted) return kStatusInterrupted;
        return counts_.decks == counts_.ok && counts_.differs == 0 ? kStatusAllSame : kStatusSomeDiffer;
    }

private:
    int usage(const std::string& message) {
        err_ << "aki-batch: " << message << "\n";
        return kStatusUsage;
    }

    // The decks of an earlier summary are kept by the hash of their path: eight bytes a
    // deck, where their rows are copied, not held.
    bool loadResumed() {
        if (options_.resumeFile.empty()) return true;
        std::ifstream in(options_.resumeFile, std::ios::binary);
        if (!in) {
            usage(tool::quotedName(options_.resumeFile.string()) + ": cannot be read");
            return false;
        }
        SummaryReader reader(in);
        DeckRow row;
        while (reader.next(row)) resumed_.insert(std::hash<std::string>{}(row.path));
        if (!reader.error().empty()) {
            usage(tool::quotedName(options_.resumeFile.string()) + ": " + reader.error());
            return false;
        }
        return true;
    }

    bool copyResumed() {
        if (options_.resumeFile.empty()) return true;
        std::ifstream in(options_.resumeFile, std::ios::binary);
        SummaryReader reader(in);
        DeckRow row;
        while (reader.next(row)) record(row);
        return true;
    }

    long long countDecks() const {
        DeckWalker walker(options_.paths, absoluteOut_);
        DeckFound found;
        long long count = 0;
        while (walker.next(found)) {
            if (!resumed_.contains(std::hash<std::string>{}(shownPath(found.deck)))) ++count;
        }
        return count;
    }

    // jobs threads each keep a worker, send it the next deck, wait for its answer and
    // finish the deck; this thread waits for an interrupt and draws the progress. A
    // deck's row is recorded as it finishes, so rows come in the order the decks end.
    bool schedule() {
        DeckWalker walker(options_.paths, absoluteOut_);
        std::mutex walking;
        std::atomic<int> working{options_.jobs};
        const auto work = [&] {
            Worker worker;
            for (;;) {
                DeckFound found;
                {
                    const std::lock_guard lock(walking);
                    if (interrupted_ || !walker.next(found)) break;
                }
                if (resumed_.contains(std::hash<std::string>{}(shownPath(found.deck)))) continue;
                runDeck(worker, std::move(found));
            }
            stopWorker(worker);
            --working;
        };
        std::vector<std::thread> threads;
        threads.reserve(static_cast<std::size_t>(options_.jobs));
        for (int k = 0; k < options_.jobs; ++k) threads.emplace_back(work);
        Clock::time_point drawn = Clock::now();
        while (working > 0) {
            if (os::waitForInterrupt(kInterruptWaitMilliseconds) && !interrupted_) {
                interrupted_ = true;
                running_.killAll();
            }
            if (Clock::now() - drawn >= std::chrono::milliseconds(200)) {
                drawn = Clock::now();
                const std::lock_guard lock(recording_);
                drawProgress();
            }
        }
        for (std::thread& thread : threads) thread.join();
        return interrupted_;
    }

    // A worker process and its pipes, kept by one thread from deck to deck.
    struct Worker {
        os::ChildStart process;
        std::string answer;  // bytes read after the last whole answer
        bool running() const { return process.child.id != -1; }
    };

    os::Failure startWorker(Worker& worker) {
        const std::string program = tool::systemName(options_.workerProgram);
        std::error_code ec;
        const fs::path here = fs::current_path(ec);
        // The worker is given absolute paths alone, so any folder of its own will do.
        const std::string folder = tool::systemName(ec ? absoluteOut_ : here);
        const std::string argument(kWorkerArgument);
        const char* arguments[] = {program.c_str(), argument.c_str(), nullptr};
        worker.process = os::startChild({program.c_str(), arguments, folder.c_str()});
        worker.answer.clear();
        if (worker.process.failure == os::Failure::None) running_.add(worker.process.child);
        return worker.process.failure;
    }

    // Takes the worker's end, which has come or comes at once after a kill, and gives its
    // handles back.
    os::ChildEnd endWorker(Worker& worker) {
        os::ChildEnd end;
        while (!os::waitForChild(worker.process.child, kInterruptWaitMilliseconds, end)) {
            if (interrupted_) os::killChild(worker.process.child);
        }
        running_.remove(worker.process.child);
        os::releaseChild(worker.process.child);
        for (const os::Handle pipe : {worker.process.toChild, worker.process.fromChild}) {
            if (pipe.isOpen()) os::close(pipe);
        }
        worker.process = os::ChildStart{};
        return end;
    }

    // The worker's input ends, so it ends; one that does not in time is killed.
    void stopWorker(Worker& worker) {
        if (!worker.running()) return;
        os::close(worker.process.toChild);
        worker.process.toChild = os::Handle();
        os::ChildEnd end;
        if (!os::waitForChild(worker.process.child, kWorkerStopMilliseconds, end)) os::killChild(worker.process.child);
        endWorker(worker);
    }

    // One deck from its request to its row, on a worker thread.
    void runDeck(Worker& worker, DeckFound found) {
        if (!worker.running()) {
            const os::Failure failure = startWorker(worker);
            if (failure != os::Failure::None) {
                failed(found, "cannot start " + tool::quotedName(tool::systemName(options_.workerProgram)) + ": " +
                                  std::string(tool::failureText(failure)));
                return;
            }
        }
        std::error_code ec;
        // Absolute, as are the deck's path and the worker's own folder.
        const fs::path outFolder = (absoluteOut_ / found.relativeFolder).lexically_normal();
        const std::string request =
            workerRequest(tool::systemName(fs::absolute(found.deck, ec)), tool::systemName(outFolder));
        const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                              std::chrono::duration<double>(options_.timeoutSeconds));
        Outcome outcome;
        // A worker that ended since its last answer cannot take the request: its end is
        // then read below, as that of one that ended on this deck.
        os::writeAll(worker.process.toChild, request.data(), request.size());
        char block[1024];
        for (;;) {
            const std::size_t lineEnd = worker.answer.find('\n');
            if (lineEnd != std::string::npos) {
                outcome.answer = parseWorkerAnswer(std::string_view(worker.answer).substr(0, lineEnd));
                worker.answer.erase(0, lineEnd + 1);
                if (!outcome.answer) {
                    os::killChild(worker.process.child);
                    outcome.end = endWorker(worker);
                }
                break;
            }
            // Never long, so that an interrupt that came as this worker started, and
            // missed it, is seen soon: an answer that comes ends the wait at once.
            const long long left = outcome.timedOut || interrupted_
                                       ? kInterruptWaitMilliseconds
                                       : std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            const long got = os::readFromChild(worker.process.fromChild, block, sizeof block,
                                               static_cast<int>(std::clamp(left, 0LL, kLongestWaitMilliseconds)));
            if (got > 0) {
                worker.answer.append(block, static_cast<std::size_t>(got));
            } else if (got == 0) {
                outcome.end = endWorker(worker);
                break;
            } else if (interrupted_) {
                // A worker started just as the interrupt came may have missed killAll.
                os::killChild(worker.process.child);
            } else if (!outcome.timedOut && Clock::now() >= deadline) {
                outcome.timedOut = true;
                os::killChild(worker.process.child);
            }
        }
        if (!interrupted_) finish(found, outFolder, outcome);
    }

    void failed(const DeckFound& found, const std::string& message) {
        DeckRow row;
        row.path = shownPath(found.deck);
        row.status = "failed";
        row.message = message;
        row.report = "none";
        record(row);
    }

    void finish(const DeckFound& found, const fs::path& outFolder, const Outcome& outcome) {
        DeckRow row;
        row.path = shownPath(found.deck);
        std::error_code ec;
        // Without an answer, whatever the run wrote before its end is compared.
        bool reportWritten = fs::exists(outFolder / kReportName, ec);
        if (outcome.timedOut) {
            row.status = "timeout";
            std::ostringstream text;
            text << "no end after " << options_.timeoutSeconds << " s";
            row.message = text.str();
        } else if (!outcome.answer) {
            row.status = "crashed";
            row.message = outcome.end.abnormal ? "ended by " + os::abnormalEndText(outcome.end.code)
                                               : "the worker ended with status " + std::to_string(outcome.end.code);
        } else if (!outcome.answer->ran) {
            failed(found, outcome.answer->message);
            return;
        } else {
            row.exitStatus = outcome.answer->status;
            row.status = outcome.answer->status == 0 ? "ok" : "stopped";
            row.message = outcome.answer->message;
            // A run that never began its report would have left the one on file as it was.
            reportWritten = outcome.answer->reportWritten;
        }
        compare(found, outFolder, reportWritten, row);
        record(row);
    }

    void compare(const DeckFound& found, const fs::path& outFolder, bool written, DeckRow& row) const {
        const fs::path newReport = outFolder / kReportName;
        const std::optional<fs::path> archived = archivedReport(found.deck.parent_path());
        if (!archived) {
            row.report = "none";
            if (written) {
                const Comparison counted = countReport(newReport);
                row.cases = counted.newCases;
                row.stations = counted.newStations;
            }
            return;
        }
        if (!written) {
            // aki would have left the report on file as it was: the same as before when
            // that is empty too, else one that this run did not write.
            std::error_code sizeError;
            if (fs::file_size(*archived, sizeError) == 0 && !sizeError) {
                row.report = "same";
                return;
            }
            row.report = "differs";
            row.hasDifference = true;
            row.differenceColumn = "report";
            row.differenceArchived = "present";
            row.differenceNew = "not written";
            return;
        }
        row.report = "differs";
        row.hasDifference = true;
        const Comparison comparison = compareReports(*archived, newReport, options_.page, nullptr);
        row.cases = comparison.newCases;
        row.stations = comparison.newStations;
        if (comparison.identical) {
            row.report = "same";
            row.hasDifference = false;
            return;
        }
        if (!comparison.notAReport.empty()) {
            row.differenceColumn = "report";
            const bool oldIsNot = comparison.oldIsNotAReport;
            row.differenceArchived = oldIsNot ? comparison.notAReport : "a report";
            row.differenceNew = oldIsNot ? "a report" : comparison.notAReport;
            return;
        }
        row.fieldsDiffering = comparison.fieldsDiffering;
        if (comparison.first) {
            const Difference& first = *comparison.first;
            if (first.kind != Difference::Kind::Bytes) row.differenceCase = first.caseNumber;
            row.differenceStation = first.stationText();
            row.differenceColumn = first.column;
            row.differenceArchived = first.oldText;
            row.differenceNew = first.newText;
        }
    }

    // From any thread: the counts, the summaries and standard output are one at a time.
    void record(const DeckRow& row) {
        const std::lock_guard lock(recording_);
        counts_.add(row);
        ++done_;
        json_.row(row);
        csv_.row(row);
        if (row.stopped() || row.differs()) {
            if (options_.progress) out_ << "\r\033[K";
            out_ << notableLine(row) << "\n";
        }
    }

    void drawProgress() {
        if (!options_.progress) return;
        const long long doneNow = done_;
        const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
        const long long ranHere = doneNow - static_cast<long long>(resumedCount());
        const double rate = seconds > 0 ? static_cast<double>(ranHere) / seconds : 0.0;
        const long long total = total_ + static_cast<long long>(resumedCount());
        constexpr int kBarWidth = 30;
        const int filled = total > 0 ? static_cast<int>(kBarWidth * std::min(doneNow, total) / total) : 0;
        std::ostringstream bar;
        bar << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
            << std::string(static_cast<std::size_t>(kBarWidth - filled), '.') << "] " << doneNow << "/" << total
            << " decks  " << std::fixed << std::setprecision(1) << rate << "/s";
        if (rate > 0 && total > doneNow) {
            const long long left = static_cast<long long>(static_cast<double>(total - doneNow) / rate);
            bar << "  " << left / 60 << ":" << std::setw(2) << std::setfill('0') << left % 60 << " left";
        }
        out_ << bar.str() << "\033[K" << std::flush;
    }

    std::size_t resumedCount() const { return resumed_.size(); }

    const RunOptions& options_;
    std::ostream& out_;
    std::ostream& err_;
    fs::path absoluteOut_;
    std::unordered_set<std::size_t> resumed_;
    SummaryFile json_;
    SummaryFile csv_;
    Counts counts_;
    long long done_ = 0;
    long long total_ = 0;
    Clock::time_point started_;
    std::mutex recording_;
    RunningChildren running_;
    std::atomic<bool> interrupted_{false};
};

}  // namespace

int runBatch(const RunOptions& options, std::ostream& out, std::ostream& err) {
    Batch batch(options, out, err);
    return batch.run();
}

}  // namespace aki::batch

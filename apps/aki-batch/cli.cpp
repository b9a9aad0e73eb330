#include "apps/aki-batch/cli.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "apps/aki-batch/batch_run.h"
#include "apps/aki-batch/report_compare.h"
#include "apps/aki-batch/worker.h"
#include "apps/tool_cli/help_format.h"
#include "apps/tool_output/clean_text.h"
#include "apps/tool_output/output_file.h"
#include "apps/version.h"
#include "os/os.h"

namespace aki::batch {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kDescription =
    "Run whole archives of decks through aki and compare the new reports with the\n"
    "reports on file, or compare two reports field by field.";

constexpr int kStatusIdentical = 0;
constexpr int kStatusDifferent = 1;

std::optional<codepages::CodePage> pageNamed(const std::string& name, std::ostream& err) {
    const std::optional<codepages::CodePage> page = codepages::codePageNamed(name);
    if (!page) {
        err << "aki-batch: " << tool::quotedName(name) << " is no code page known here ("
            << codepages::knownCodePageNames() << ")\n";
    }
    return page;
}

json differenceJson(const Difference& difference) {
    static constexpr const char* kKinds[] = {"field",       "missing case", "extra case",
                                             "missing row", "extra row",    "bytes"};
    json object = json::object();
    object["kind"] = kKinds[static_cast<int>(difference.kind)];
    object["case"] = difference.kind == Difference::Kind::Bytes ? json(nullptr) : json(difference.caseNumber);
    const std::string station = difference.stationText();
    object["station"] = station.empty() ? json(nullptr) : json(station);
    object["column"] = difference.column;
    object["old"] = difference.oldText;
    object["new"] = difference.newText;
    if (difference.kind == Difference::Kind::Bytes) object["record"] = difference.line;
    return object;
}

std::string dumped(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

int runDiff(const std::string& oldPath, const std::string& newPath, bool asJson, codepages::CodePage page,
            std::ostream& out, std::ostream& err) {
    for (const std::string& path : {oldPath, newPath}) {
        std::error_code ec;
        if (fs::is_directory(path, ec)) {
            err << "aki-batch: " << tool::quotedName(path) << ": is a folder, not a report\n";
            return kStatusUsage;
        }
        if (!fs::exists(path, ec)) {
            err << "aki-batch: " << tool::quotedName(path) << ": no such file\n";
            return kStatusUsage;
        }
    }
    bool first = true;
    if (asJson) out << "{\"differences\": [";
    const Comparison comparison = compareReports(oldPath, newPath, page, [&](const Difference& difference) {
        if (asJson) {
            out << (first ? "\n" : ",\n") << dumped(differenceJson(difference));
        } else {
            out << difference.describe() << "\n";
        }
        first = false;
    });
    const int status = !comparison.notAReport.empty() ? kStatusUsage
                       : comparison.identical         ? kStatusIdentical
                                                      : kStatusDifferent;
    std::string notAReport;
    if (!comparison.notAReport.empty()) {
        notAReport = tool::quotedName(comparison.oldIsNotAReport ? oldPath : newPath) +
                     " is not a report: " + comparison.notAReport;
    }
    if (asJson) {
        out << (first ? "" : "\n") << "],\n\"identical\": " << (comparison.identical ? "true" : "false")
            << ",\n\"fields_differing\": " << comparison.fieldsDiffering
            << ",\n\"error\": " << (notAReport.empty() ? "null" : dumped(json(notAReport))) << "}\n";
    }
    if (!notAReport.empty()) err << "aki-batch: " << notAReport << "\n";
    return status;
}

// This program's own file, started again as each worker.
fs::path thisProgram() {
    const std::string self = os::executablePath();
    if (self.empty()) return "aki-batch";
    return tool::pathOfSystemName(self);
}

}  // namespace

int runAkiBatch(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    if (arguments.size() == 1 && arguments[0] == kWorkerArgument) return runWorker();
    CLI::App app{kDescription, "aki-batch"};
    app.formatter(tool::helpFormatter());
    app.set_version_flag("--version", "aki-batch " + std::string(kVersion));
    app.require_subcommand(1);
    // Options are the "--" ones on every system: on Windows a PATH may begin with "/"
    // (a folder of the current drive), which CLI11 would otherwise take for an option.
    app.allow_windows_style_options(false);
    app.footer(
        "Exit status: diff: 0 identical, 1 different, 2 not a report; run: 0 every deck ended\n"
        "normally with its report the same, 1 a deck stopped or a report differs, 2 a wrong\n"
        "command line or an unreadable PATH, 130 interrupted. See aki-batch(1).");

    std::string encoding = "utf-8";
    CLI::App* diff = app.add_subcommand("diff", "Every differing field of two reports, by case, station and column");
    std::string oldPath;
    std::string newPath;
    bool diffJson = false;
    diff->add_option("OLD", oldPath, "The report on file")->required();
    diff->add_option("NEW", newPath, "The new report")->required();
    diff->add_flag("--json", diffJson, "The differences as JSON on standard output");
    diff->add_option("--encoding", encoding, "The code page of the names (default utf-8)");

    CLI::App* run = app.add_subcommand("run", "Run every deck under PATH and compare with the reports on file");
    RunOptions options;
    std::vector<std::string> paths;
    std::string outDirectory = "aki-batch-out";
    std::string jsonFile;
    std::string csvFile;
    std::string resumeFile;
    std::string workerProgram;
    int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    double timeout = 60;
    run->add_option("PATH", paths, "Decks, and folders searched for AKI.DAT in any letter case")->required();
    run->add_option("--jobs,-j", jobs, "Decks run at once (default: the number of cores)")->check(CLI::Range(1, 4096));
    run->add_option("--out", outDirectory, "Folder of the new reports (default aki-batch-out)");
    run->add_option("--json", jsonFile, "A summary, one row per deck, as JSON");
    run->add_option("--csv", csvFile, "A summary, one row per deck, as CSV");
    run->add_option("--timeout", timeout, "Seconds a deck may run (default 60)")->check(CLI::PositiveNumber);
    run->add_option("--resume", resumeFile, "Skip the decks of this earlier summary and copy their rows");
    run->add_option("--encoding", encoding, "The code page of the names (default utf-8)");
    // For tests: a stand-in worker, one that hangs or crashes on the decks it is told to.
    run->add_option("--worker-program", workerProgram, "The worker started (default: aki-batch itself)")->group("");

    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return 0;
    } catch (const CLI::CallForVersion& version) {
        out << version.what() << '\n';
        return 0;
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) {
            out << app.help();
            return 0;
        }
        err << "aki-batch: " << error.what() << "\nRun with --help for more information.\n";
        return kStatusUsage;
    }
    const std::optional<codepages::CodePage> page = pageNamed(encoding, err);
    if (!page) return kStatusUsage;
    if (diff->parsed()) return runDiff(oldPath, newPath, diffJson, *page, out, err);

    options.paths.assign(paths.begin(), paths.end());
    options.outDirectory = outDirectory;
    options.workerProgram = workerProgram.empty() ? thisProgram() : fs::absolute(workerProgram);
    options.jobs = jobs;
    options.timeoutSeconds = timeout;
    options.jsonFile = jsonFile;
    options.csvFile = csvFile;
    options.resumeFile = resumeFile;
    options.page = *page;
    options.progress = os::isTerminal(os::standardOutput());
    return runBatch(options, out, err);
}

}  // namespace aki::batch

#include "apps/aki-profile/cli.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <ostream>
#include <system_error>
#include <vector>

#include "apps/aki-profile/csv_writer.h"
#include "apps/aki-profile/report_reader.h"
#include "apps/aki-profile/svg_writer.h"
#include "apps/aki-profile/text_escape.h"
#include "apps/tool_cli/help_format.h"
#include "apps/tool_output/clean_text.h"
#include "apps/tool_output/output_file.h"
#include "apps/version.h"

namespace aki {
namespace {

constexpr std::string_view kProgramName = "aki-profile";

constexpr const char* kDescription =
    "Draw the longitudinal profile of every case of an aki report: the bed elevation "
    "BEL against the distance DIS, with the slopes I and AVE in a panel beneath, as "
    "one SVG picture per case.";

constexpr const char* kFooter =
    "Each file written is named on standard output. A field of asterisks in the "
    "report (a value too wide for its column) is a gap in the picture, never a number.\n"
    "\n"
    "A report that ends early (a run that stopped, a disk that was full) is drawn "
    "as far as it goes, with a warning. Each file replaces the old one only when "
    "whole; a CSV cell that would be a formula starts with an apostrophe.\n"
    "\n"
    "Exit status: 0 when every file is written; 1 when the report cannot be read, is "
    "not a report of aki, or a file cannot be written; 2 for a wrong command line or "
    "an output that is the report itself.";

// The command line, its options bound to options.
std::unique_ptr<CLI::App> commandLine(ProfileOptions& options, std::string& encodingName) {
    auto app = std::make_unique<CLI::App>(kDescription, std::string(kProgramName));
    app->formatter(tool::helpFormatter());
    // Options are the "-" and "--" ones on every system, so a path such as /dev/null
    // is a path on Windows too.
    app->allow_windows_style_options(false);
    app->footer(kFooter);
    app->set_version_flag("--version", std::string(kProgramName) + " " + std::string(kVersion));
    app->add_option("REPORT", options.reportPath, "the report aki wrote (default AKI.OUT)");
    app->add_option("-o,--output", options.outputPath,
                    "write to FILE; for a report of several cases, case N goes to FILE with \"-N\" "
                    "before its extension (p.svg: p-1.svg, p-2.svg, ...). Without this option the "
                    "files are named after the report, in the current directory: AKI-1.svg, "
                    "AKI-2.svg, ... (AKI-1.csv, ... with --csv)")
        ->type_name("FILE");
    app->add_flag("--csv", options.csv,
                  "write the station table as CSV instead of SVG: a header of the report's column "
                  "titles, then one row per station; a field the report shows as asterisks is an "
                  "empty cell");
    app->add_option("--encoding", encodingName,
                    "the code page the names were typed in: utf-8 (the default; a byte that is not "
                    "UTF-8 is drawn as U+FFFD), latin-1, cp437, cp850, cp852, cp866, cp1250, cp1251, "
                    "cp1252, cp932 (Shift_JIS), cp936, cp949, cp950")
        ->type_name("NAME");
    return app;
}

// Names go into messages as short, quoted clean text, so that a message stays one line
// whatever bytes a name holds.
std::string shown(std::string_view name) {
    return tool::quotedName(name);
}

void errorLine(std::ostream& err, std::string_view text) {
    err << kProgramName << ": " << text << '\n';
}

// Opens the report; false with a message when it is missing or no file to read.
bool openReport(const std::string& path, std::ifstream& file, std::ostream& err) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (status.type() == std::filesystem::file_type::not_found) {
        errorLine(err, shown(path) + ": no such file");
        return false;
    }
    if (status.type() == std::filesystem::file_type::directory) {
        errorLine(err, shown(path) + ": is a directory, not a report");
        return false;
    }
    file.open(path, std::ios::binary);
    if (!file) {
        errorLine(err, shown(path) + ": cannot be opened: " + std::strerror(errno));
        return false;
    }
    return true;
}

// The output that would be the report itself, found before anything is written: the
// name given, or in the outputs' folder a name of theirs with "-N" (default names always
// have "-N"). Empty when there is none.
std::filesystem::path outputThatIsTheReport(const ProfileOptions& options) {
    namespace fs = std::filesystem;
    const fs::path report(options.reportPath);
    if (!options.outputPath.empty() && tool::sameFile(options.outputPath, report)) return options.outputPath;
    const fs::path first = outputPathFor(options, 1, 2);
    std::error_code ec;
    const fs::path folder = first.parent_path().empty() ? fs::path(".") : first.parent_path();
    const fs::path reportFolder = report.parent_path().empty() ? fs::path(".") : report.parent_path();
    if (!fs::equivalent(folder, reportFolder, ec) || ec) return {};
    const std::string stem = first.stem().string();
    const std::string prefix = stem.substr(0, stem.size() - 1);  // "p-" of "p-1"
    const std::string name = report.stem().string();
    if (report.extension() != first.extension() || !name.starts_with(prefix) || name.size() == prefix.size() ||
        name.find_first_not_of("0123456789", prefix.size()) != std::string::npos) {
        return {};
    }
    return first.parent_path() / report.filename();
}

// Writes the cases' files one by one as the report is read. With -o and no "-N" yet
// known, case 1 is held back as a whole temporary file until the report shows whether
// a second case follows: its name is FILE for a report of one case, FILE-1 otherwise.
class CaseFiles {
public:
    CaseFiles(const ProfileOptions& options, std::ostream& out, std::ostream& err)
        : options_(options), out_(out), err_(err) {}

    // 0 when the case's file is written (or held back), else the exit status.
    int write(const ReportCase& reportCase, int caseNumber) {
        if (caseNumber == 2 && held_.isOpen()) {
            const int status = commitHeld(2);
            if (status != 0) return status;
        }
        const std::string content =
            options_.csv ? formatProfileCsv(reportCase) : formatProfileSvg(reportCase, caseNumber);
        const bool holdBack = caseNumber == 1 && !options_.outputPath.empty();
        const std::filesystem::path path = outputPathFor(options_, caseNumber, holdBack ? 1 : caseNumber);
        if (tool::sameFile(path, options_.reportPath)) return refuse(path);
        tool::OutputFile& file = holdBack ? held_ : current_;
        if (!file.open(path) || !file.write(content)) return failed(file);
        if (holdBack) return 0;
        if (!file.commit()) return failed(file);
        return named(path);
    }

    // At the end of the report: the case held back takes its name.
    int finish(int casesStarted) { return held_.isOpen() ? commitHeld(casesStarted) : 0; }

private:
    int commitHeld(int caseCount) {
        const std::filesystem::path path = outputPathFor(options_, 1, caseCount);
        if (tool::sameFile(path, options_.reportPath)) return refuse(path);
        if (!held_.commitAs(path)) return failed(held_);
        return named(path);
    }

    int named(const std::filesystem::path& path) {
        std::string line;
        tool::appendCleanText(line, path.string());
        out_ << line << '\n';
        // Checked at once, so that a failing standard output stops the run.
        return out_.flush() ? 0 : 1;
    }

    int failed(const tool::OutputFile& file) {
        errorLine(err_, file.error());
        return 1;
    }

    int refuse(const std::filesystem::path& path) {
        errorLine(err_, tool::outputIsInputMessage(path, options_.reportPath));
        return 2;
    }

    const ProfileOptions& options_;
    std::ostream& out_;
    std::ostream& err_;
    tool::OutputFile held_;
    tool::OutputFile current_;
};

}  // namespace

std::string helpText() {
    ProfileOptions options;
    std::string encodingName;
    return commandLine(options, encodingName)->help();
}

ParsedArguments parseArguments(std::span<const std::string_view> arguments) {
    ParsedArguments parsed;
    std::string encodingName;
    const std::unique_ptr<CLI::App> app = commandLine(parsed.options, encodingName);
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    const auto fail = [&](std::string_view message) {
        // A message stays one line whatever bytes an argument in it holds.
        tool::appendCleanText(parsed.error, message);
        parsed.error += "; try 'aki-profile --help'";
        return parsed;
    };
    try {
        app->parse(reversed);
    } catch (const CLI::CallForHelp&) {
        parsed.options.help = true;
        return parsed;
    } catch (const CLI::CallForVersion&) {
        parsed.options.version = true;
        return parsed;
    } catch (const CLI::ParseError& error) {
        return fail(error.what());
    }
    if (app->count("--output") > 0 && parsed.options.outputPath.empty()) return fail("the output file name is empty");
    if (app->count("--encoding") > 0) {
        parsed.options.encoding = codepages::codePageNamed(encodingName);
        if (!parsed.options.encoding) {
            return fail("--encoding: unknown code page " + shown(encodingName) +
                        "; the known ones: " + codepages::knownCodePageNames());
        }
    }
    if (parsed.options.reportPath.empty()) return fail("the report's file name is empty");
    return parsed;
}

std::string versionText() {
    return std::string(kProgramName) + " " + std::string(kVersion) + "\n";
}

std::filesystem::path outputPathFor(const ProfileOptions& options, int caseNumber, int caseCount) {
    const std::string suffix = "-" + std::to_string(caseNumber);
    if (options.outputPath.empty()) {
        std::string stem = std::filesystem::path(options.reportPath).stem().string();
        if (stem.empty()) stem = "profile";
        return std::filesystem::path(stem + suffix + (options.csv ? ".csv" : ".svg"));
    }
    std::filesystem::path given(options.outputPath);
    if (caseCount == 1) return given;
    return given.parent_path() / (given.stem().string() + suffix + given.extension().string());
}

int runProfile(const ProfileOptions& options, std::ostream& out, std::ostream& err) {
    if (const std::filesystem::path same = outputThatIsTheReport(options); !same.empty()) {
        errorLine(err, tool::outputIsInputMessage(same, options.reportPath));
        return 2;
    }
    std::ifstream file;
    if (!openReport(options.reportPath, file, err)) return 1;
    ReportReader reader(file);
    CaseFiles files(options, out, err);
    ReportCase reportCase;
    int caseNumber = 0;
    while (reader.nextCase(reportCase)) {
        ++caseNumber;
        if (options.encoding) decodeNames(reportCase, *options.encoding);
        const int status = files.write(reportCase, caseNumber);
        if (status != 0) return status;
        if (!reportCase.complete && reader.ending().kind == ReportEnding::Kind::Whole) {
            errorLine(err, "warning: " + shown(options.reportPath) + ": case " + std::to_string(caseNumber) +
                               " has no closing rule; the run that wrote the report stopped inside it");
        }
    }
    const int status = files.finish(reader.casesStarted());
    if (status != 0) return status;
    const ReportEnding& ending = reader.ending();
    switch (ending.kind) {
        case ReportEnding::Kind::Whole:
            return 0;
        case ReportEnding::Kind::Cut:
            errorLine(err, "warning: " + shown(options.reportPath) + ": the report is cut short at line " +
                               std::to_string(ending.line) + ", " + ending.message + "; " +
                               (reportCase.complete ? "the cases before it are drawn"
                                                    : "the case is drawn up to its last whole row"));
            return 0;
        case ReportEnding::Kind::ReadFailed:
            errorLine(err, shown(options.reportPath) + ": cannot be read at line " + std::to_string(ending.line) +
                               ": " + std::strerror(errno));
            return 1;
        case ReportEnding::Kind::NotAReport:
            break;
    }
    std::string message = shown(options.reportPath) + ": not a report of aki: ";
    if (ending.line > 0) message += "line " + std::to_string(ending.line) + ": ";
    errorLine(err, message + ending.message);
    return 1;
}

}  // namespace aki

#include "apps/aki-profile/cli.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <ostream>
#include <system_error>

#include "apps/aki-profile/csv_writer.h"
#include "apps/aki-profile/report_reader.h"
#include "apps/aki-profile/svg_writer.h"
#include "apps/aki-profile/text_escape.h"

namespace aki {
namespace {

constexpr std::string_view kProgramName = "aki-profile";

// A report holds at most a few hundred bytes per station; anything this large is
// something else, and reading it whole would only waste memory.
constexpr std::uintmax_t kMaxReportBytes = 256u << 20;

constexpr std::string_view kUsage =
    "Usage: aki-profile [OPTION]... [REPORT]\n"
    "Draw the longitudinal profile of every case of an aki report: the bed elevation\n"
    "BEL against the distance DIS, with the slopes I and AVE in a panel beneath, as\n"
    "one SVG picture per case. REPORT is the report aki wrote, AKI.OUT when not given.\n"
    "\n"
    "Options:\n"
    "  -o, --output=FILE  write to FILE; for a report of several cases, case N goes\n"
    "                     to FILE with \"-N\" before its extension (p.svg: p-1.svg,\n"
    "                     p-2.svg, ...). Without this option the files are named\n"
    "                     after the report, in the current directory: AKI-1.svg,\n"
    "                     AKI-2.svg, ... (AKI-1.csv, ... with --csv)\n"
    "      --csv          write the station table as CSV instead of SVG: a header of\n"
    "                     the report's column titles, then one row per station; a\n"
    "                     field the report shows as asterisks is an empty cell\n"
    "  -h, --help         show this help and exit\n"
    "\n"
    "Each file written is named on standard output. A field of asterisks in the\n"
    "report (a value too wide for its column) is a gap in the picture, never a number.\n"
    "\n"
    "Exit status: 0 when every file is written; 1 when the report cannot be read, is\n"
    "not a report of aki, or a file cannot be written; 2 for a wrong command line.\n";

// Names from the command line and the file system go into messages as clean text,
// so a message stays one line whatever bytes a name holds.
std::string shown(std::string_view name) {
    std::string out;
    appendCleanText(out, name);
    return out;
}

void errorLine(std::ostream& err, std::string_view text) {
    err << kProgramName << ": " << text << '\n';
}

bool readWholeFile(const std::string& path, std::string& bytes, std::ostream& err) {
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
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        errorLine(err, shown(path) + ": cannot be opened: " + std::strerror(errno));
        return false;
    }
    std::string content;
    char block[1 << 16];
    while (file.read(block, sizeof block) || file.gcount() > 0) {
        content.append(block, static_cast<std::size_t>(file.gcount()));
        if (content.size() > kMaxReportBytes) {
            errorLine(err, shown(path) + ": not a report of aki: the file is far too large for one");
            return false;
        }
    }
    if (file.bad()) {
        errorLine(err, shown(path) + ": cannot be read: " + std::strerror(errno));
        return false;
    }
    bytes = std::move(content);
    return true;
}

bool writeWholeFile(const std::filesystem::path& path, const std::string& bytes, std::ostream& err) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file) file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (file) file.close();
    if (!file) {
        const int reason = errno;
        errorLine(err, "cannot write " + shown(path.string()) +
                           (reason != 0 ? ": " + std::string(std::strerror(reason)) : ""));
        return false;
    }
    return true;
}

}  // namespace

std::string_view usageText() {
    return kUsage;
}

ParsedArguments parseArguments(std::span<const std::string_view> arguments) {
    ParsedArguments parsed;
    bool reportGiven = false;
    bool optionsEnded = false;
    const auto fail = [&](std::string message) {
        parsed.error = std::move(message) + "; try 'aki-profile --help'";
        return parsed;
    };
    for (std::size_t k = 0; k < arguments.size(); ++k) {
        const std::string_view argument = arguments[k];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (argument == "-h" || argument == "--help")) {
            parsed.options.help = true;
        } else if (!optionsEnded && argument == "--csv") {
            parsed.options.csv = true;
        } else if (!optionsEnded && (argument == "-o" || argument == "--output")) {
            if (k + 1 == arguments.size()) return fail("option '" + std::string(argument) + "' needs a file name");
            parsed.options.outputPath = std::string(arguments[++k]);
            if (parsed.options.outputPath.empty()) return fail("the output file name is empty");
        } else if (!optionsEnded && (argument.starts_with("--output=") || argument.starts_with("-o"))) {
            const std::size_t nameStart = argument.starts_with("--") ? std::string_view("--output=").size() : 2;
            parsed.options.outputPath = std::string(argument.substr(nameStart));
            if (parsed.options.outputPath.empty()) return fail("the output file name is empty");
        } else if (!optionsEnded && argument.size() > 1 && argument.front() == '-') {
            return fail("unknown option '" + shown(argument) + "'");
        } else if (reportGiven) {
            return fail("more than one report named ('" + shown(parsed.options.reportPath) + "' and '" +
                        shown(argument) + "')");
        } else {
            parsed.options.reportPath = std::string(argument);
            reportGiven = true;
        }
    }
    if (parsed.options.reportPath.empty()) return fail("the report's file name is empty");
    return parsed;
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
    std::string bytes;
    if (!readWholeFile(options.reportPath, bytes, err)) return 1;
    const ParsedReport report = parseReport(bytes);
    if (!report.ok()) {
        std::string message = shown(options.reportPath) + ": not a report of aki: ";
        if (report.errorLine > 0) message += "line " + std::to_string(report.errorLine) + ": ";
        errorLine(err, message + report.error);
        return 1;
    }
    const int caseCount = static_cast<int>(report.cases.size());
    for (int k = 0; k < caseCount; ++k) {
        const ReportCase& reportCase = report.cases[static_cast<std::size_t>(k)];
        if (!reportCase.complete) {
            errorLine(err, "warning: " + shown(options.reportPath) + ": case " + std::to_string(k + 1) +
                               " has no closing rule; the run that wrote the report stopped inside it");
        }
        const std::filesystem::path path = outputPathFor(options, k + 1, caseCount);
        const std::string content = options.csv ? formatProfileCsv(reportCase) : formatProfileSvg(reportCase, k + 1);
        if (!writeWholeFile(path, content, err)) return 1;
        out << shown(path.string()) << '\n';
    }
    return 0;
}

}  // namespace aki

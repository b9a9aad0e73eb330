// The command line of aki-profile: options, output names and the run itself.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "apps/codepages/codepages.h"

namespace aki {

inline constexpr std::string_view kDefaultReportPath = "AKI.OUT";

struct ProfileOptions {
    std::string reportPath = std::string(kDefaultReportPath);
    std::string outputPath;  // empty: named after the report (AKI-1.svg, AKI-2.svg, ...)
    bool csv = false;
    std::optional<codepages::CodePage> encoding;  // of the names; none: UTF-8, other bytes as U+FFFD
    bool help = false;                            // --help: show helpText() and exit
    bool version = false;                         // --version: show versionText() and exit
};

struct ParsedArguments {
    ProfileOptions options;
    std::string error;  // one line, without the program name; empty when the line is good
};

// The arguments after the program name.
//   {"--csv", "-o", "t.csv", "RUN.OUT"} -> csv, outputPath "t.csv", reportPath "RUN.OUT"
ParsedArguments parseArguments(std::span<const std::string_view> arguments);

// The file that case caseNumber (from 1) of caseCount goes to. Without an output name:
// the report's name without folder and extension, "-N" and ".svg" or ".csv", in the
// current directory. With one: that name for a report of one case, else "-N" put
// before its extension.
//   AKI.OUT, case 1 of 1             -> AKI-1.svg
//   -o out/p.svg, case 2 of 3        -> out/p-2.svg
//   -o p.svg, case 1 of 1            -> p.svg
std::filesystem::path outputPathFor(const ProfileOptions& options, int caseNumber, int caseCount);

// Reads the report case by case and writes each case's file as it is read; names
// each file written on out, errors and warnings as single lines on err. Returns the
// exit status: 0 when every file is written (a report that ends early too), 1 when
// the report cannot be read, is not a report, or a file (out too) cannot be written,
// 2 when an output would be the report itself.
int runProfile(const ProfileOptions& options, std::ostream& out, std::ostream& err);

// The text of --help and of --version.
std::string helpText();
std::string versionText();

}  // namespace aki

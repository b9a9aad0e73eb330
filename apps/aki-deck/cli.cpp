#include "apps/aki-deck/cli.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "apps/aki-deck/check_report.h"
#include "apps/aki-deck/deck_check.h"
#include "apps/aki-deck/deck_run.h"
#include "apps/aki-deck/deck_values.h"
#include "apps/aki-deck/deck_writer.h"
#include "apps/aki-deck/number_text.h"
#include "apps/aki-deck/station_csv.h"
#include "apps/aki-deck/text_bytes.h"
#include "apps/tool_output/output_file.h"

namespace aki::deck {
namespace {

constexpr int kStatusStop = 1;
constexpr int kStatusUsage = 2;

constexpr const char* kDescription =
    "Show how aki reads a deck (AKI.DAT) and how its run will end, and make decks\n"
    "from JSON or from a CSV station table.\n"
    "Exit status: 0 done (check: aki ends normally); 1 check: aki stops, the others:\n"
    "the input holds what no deck can; 2 a wrong command line, or a file that\n"
    "cannot be read or written.";

// A failure that ends the command with its status; the message follows "aki-deck: ".
struct CommandFailure {
    int status;
    std::string message;
};

std::string readInput(const std::string& path, std::istream& in) {
    std::ostringstream bytes;
    if (path == "-") {
        bytes << in.rdbuf();
        return bytes.str();
    }
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        throw CommandFailure{kStatusUsage, shownText(path) + ": is a directory"};
    std::ifstream file(path, std::ios::binary);
    if (!file) throw CommandFailure{kStatusUsage, shownText(path) + ": cannot be read: " + std::strerror(errno)};
    bytes << file.rdbuf();
    if (file.bad()) throw CommandFailure{kStatusUsage, shownText(path) + ": cannot be read: " + std::strerror(errno)};
    return bytes.str();
}

// Standard output is checked when the program ends; a file replaces the old one only
// when it is whole.
void writeOutput(const std::string& path, const std::string& bytes, std::ostream& out) {
    if (path.empty() || path == "-") {
        out << bytes;
        return;
    }
    tool::OutputFile file;
    if (!file.open(path) || !file.write(bytes) || !file.commit()) throw CommandFailure{kStatusUsage, file.error()};
}

// Before anything is read or written: an output is never the file it is made from.
void refuseOutputOverInput(const std::string& outputPath, const std::string& inputPath) {
    if (outputPath.empty() || outputPath == "-" || inputPath == "-") return;
    if (tool::sameFile(outputPath, inputPath)) {
        throw CommandFailure{kStatusUsage, tool::outputIsInputMessage(outputPath, inputPath)};
    }
}

struct Options {
    std::string deckPath = "AKI.DAT";
    std::string inputPath;
    std::string outputPath;
    bool json = false;
    // from-csv: the text of each field's option, by its place in deckFields().
    std::vector<std::string> fieldOptions = std::vector<std::string>(deckFields().size());
    std::string separator = ",";
};

double numberOption(const std::string& name, const std::string& text) {
    const std::optional<double> value = parseNumberText(text);
    if (!value) throw CommandFailure{kStatusUsage, name + ": \"" + shownText(text) + "\" is not a number"};
    return *value;
}

int check(const Options& options, std::istream& in, std::ostream& out) {
    const std::string deck = readInput(options.deckPath, in);
    const CheckResult result = checkDeck(deck);
    out << (options.json ? checkJson(result) : checkListing(result, options.deckPath));
    return result.outcome.status == 0 ? 0 : kStatusStop;
}

int toJson(const Options& options, std::istream& in, std::ostream& out) {
    const std::string deck = readInput(options.deckPath, in);
    const DeckReading reading = readDeck(deck);
    if (reading.ending.status != 0) {
        std::string text = outcomeText(outcomeOf(deck, reading));
        text.pop_back();  // the line end that the failure's line gets
        throw CommandFailure{kStatusStop, shownText(options.deckPath) + " is not read to its end: " + text};
    }
    writeOutput(options.outputPath, valuesJson(valuesOfReading(reading)), out);
    return 0;
}

int fromJson(const Options& options, std::istream& in, std::ostream& out) {
    const std::string text = readInput(options.inputPath, in);
    std::string deck;
    try {
        deck = deckText(valuesFromJson(text));
    } catch (const InputError& error) {
        throw CommandFailure{kStatusStop, shownText(options.inputPath) + ": " + error.what()};
    }
    writeOutput(options.outputPath, deck, out);
    return 0;
}

int fromCsv(const Options& options, std::istream& in, std::ostream& out) {
    if (options.separator.size() != 1) throw CommandFailure{kStatusUsage, "--separator takes one character"};
    DeckValues values;
    CaseValues oneCase;
    for (std::size_t k = 0; k < deckFields().size(); ++k) {
        const DeckField& field = deckFields()[k];
        const std::string& given = options.fieldOptions[k];
        if (field.option.empty()) continue;
        if (field.role == RecordRole::StreamName) {
            store(field, given, values);
        } else {
            store(field, numberOption(std::string(field.option), given), oneCase);
        }
    }
    oneCase.endFlag = 1;
    const std::string text = readInput(options.inputPath, in);
    std::string deck;
    try {
        oneCase.stations = stationsFromCsv(text, options.separator[0]);
        values.cases.push_back(std::move(oneCase));
        deck = deckText(values);
    } catch (const InputError& error) {
        throw CommandFailure{kStatusStop, shownText(options.inputPath) + ": " + error.what()};
    }
    writeOutput(options.outputPath, deck, out);
    return 0;
}

}  // namespace

int runAkiDeck(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out, std::ostream& err) {
    Options options;
    CLI::App app(kDescription, "aki-deck");
    app.set_version_flag("--version", "aki-deck " AKI_VERSION);
    app.require_subcommand(1);

    CLI::App* checkCommand = app.add_subcommand(
        "check",
        "List every record of the deck with its fields, columns, text and the value aki takes; warn of "
        "what aki accepts silently but is likely a mistake; predict how the run ends.");
    checkCommand->add_option("DECK", options.deckPath, "the deck (default AKI.DAT; - for standard input)");
    checkCommand->add_flag("--json", options.json, "one JSON document: records, fields, values, warnings, outcome");

    CLI::App* toJsonCommand =
        app.add_subcommand("to-json", "Write the deck's values as JSON, each number in its shortest exact text.");
    toJsonCommand->add_option("DECK", options.deckPath, "the deck (default AKI.DAT; - for standard input)");
    toJsonCommand->add_option("-o,--output", options.outputPath, "write to FILE instead of standard output");

    CLI::App* fromJsonCommand = app.add_subcommand(
        "from-json", "Make a deck in the canonical layout that aki reads to exactly the values of a to-json file.");
    fromJsonCommand->add_option("FILE", options.inputPath, "the JSON file (- for standard input)")->required();
    fromJsonCommand->add_option("-o,--output", options.outputPath, "write the deck to DECK instead of standard output")
        ->option_text("DECK");

    CLI::App* fromCsvCommand = app.add_subcommand(
        "from-csv",
        "Make a deck of one case from a CSV station table (columns name and distance) and the case's "
        "parameters.");
    fromCsvCommand->add_option("CSV", options.inputPath, "the station table (- for standard input)")->required();
    fromCsvCommand->add_option("-o,--output", options.outputPath, "write the deck to DECK instead of standard output")
        ->option_text("DECK");
    for (std::size_t k = 0; k < deckFields().size(); ++k) {
        const DeckField& field = deckFields()[k];
        if (field.option.empty()) continue;
        if (!field.required) options.fieldOptions[k] = "0";
        CLI::Option* option = fromCsvCommand->add_option(std::string(field.option), options.fieldOptions[k],
                                                         std::string(field.optionHelp));
        option->required(field.required);
    }
    fromCsvCommand->add_option("--separator", options.separator, "the CSV's field separator (default ,)");

    // For the page: the table of the deck's fields, so that it names them as aki-deck
    // does. Not in --help.
    CLI::App* fieldsCommand = app.add_subcommand("fields", "the table of the deck's fields as JSON");
    fieldsCommand->group("");

    std::vector<const char*> argv{"aki-deck"};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::Success& success) {
        return app.exit(success, out, err);  // --help, --version
    } catch (const CLI::ParseError& error) {
        err << "aki-deck: " << error.what() << "; try 'aki-deck --help'\n";
        return kStatusUsage;
    }
    try {
        if (*fieldsCommand) {
            out << fieldsJson();
            return 0;
        }
        refuseOutputOverInput(options.outputPath,
                              *fromJsonCommand || *fromCsvCommand ? options.inputPath : options.deckPath);
        if (*checkCommand) return check(options, in, out);
        if (*toJsonCommand) return toJson(options, in, out);
        if (*fromJsonCommand) return fromJson(options, in, out);
        return fromCsv(options, in, out);
    } catch (const CommandFailure& failure) {
        err << "aki-deck: " << failure.message << '\n';
        return failure.status;
    }
}

}  // namespace aki::deck

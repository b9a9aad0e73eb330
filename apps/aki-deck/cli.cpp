#include "apps/aki-deck/cli.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "apps/aki-deck/byte_source.h"
#include "apps/aki-deck/check_report.h"
#include "apps/aki-deck/deck_check.h"
#include "apps/aki-deck/deck_run.h"
#include "apps/aki-deck/deck_source.h"
#include "apps/aki-deck/deck_values.h"
#include "apps/aki-deck/deck_writer.h"
#include "apps/aki-deck/json_deck.h"
#include "apps/aki-deck/number_text.h"
#include "apps/aki-deck/station_csv.h"
#include "apps/aki-deck/text_bytes.h"
#include "apps/tool_cli/help_format.h"
#include "apps/tool_output/held_output.h"
#include "apps/tool_output/output_file.h"
#include "apps/version.h"

namespace aki::deck {
namespace {

constexpr int kStatusStop = 1;
constexpr int kStatusUsage = 2;

constexpr const char* kDescription =
    "Show how aki reads a deck (AKI.DAT) and how its run will end, and make decks\n"
    "from JSON or from a CSV station table.";

constexpr const char* kExitStatus =
    "Exit status: 0 done (check: aki ends normally); 1 check: aki stops, the others: "
    "the input holds what no deck can; 2 a wrong command line, or a file that cannot "
    "be read or written.";

// A failure that ends the command with its status; the message follows "aki-deck: ".
struct CommandFailure {
    int status;
    std::string message;
};

// Before anything is read or written: an output is never the file it is made from.
void refuseOutputOverInput(const std::string& outputPath, const std::string& inputPath) {
    if (outputPath.empty() || outputPath == "-" || inputPath == "-") return;
    if (tool::sameFile(outputPath, inputPath)) {
        throw CommandFailure{kStatusUsage, tool::outputIsInputMessage(outputPath, inputPath)};
    }
}

// A failed write of standard output ends the command at once; the message, with its
// reason, comes when standard output is closed at the program's end.
void checkWritten(std::ostream& out) {
    out.flush();
    if (!out) throw CommandFailure{kStatusUsage, {}};
}

// Writes through write(stream) to the output as it is made: standard output, or a
// temporary file beside the target that replaces it only when whole.
template <typename Write>
void writeStreamed(const std::string& path, std::ostream& out, Write write) {
    if (path.empty() || path == "-") {
        write(out);
        checkWritten(out);
        return;
    }
    tool::OutputFile file;
    if (!file.open(path)) throw CommandFailure{kStatusUsage, file.error()};
    tool::OutputFileBuffer buffer(file);
    std::ostream stream(&buffer);
    write(stream);
    stream.flush();
    if (!stream || !file.commit()) throw CommandFailure{kStatusUsage, file.error()};
}

struct Options {
    std::string deckPath = "AKI.DAT";
    std::string inputPath;
    std::string outputPath;
    bool json = false;
    bool brief = false;
    // from-csv: the text of each field's option, by its place in deckFields().
    std::vector<std::string> fieldOptions = std::vector<std::string>(deckFields().size());
    std::string separator = ",";
    std::string encoding;  // the code page of the names; empty: UTF-8, other bytes kept as they are
    NameText names;        // of encoding
};

constexpr const char* kEncodingHelp =
    "the code page the names were typed in: utf-8 (the default), latin-1, cp437, cp850, cp852, cp866, "
    "cp1250, cp1251, cp1252, cp932 (Shift_JIS), cp936, cp949, cp950";

constexpr const char* kWriteEncodingHelp =
    "the code page to write the names in, as check and to-json read them: utf-8 (the default: the text's "
    "bytes as they are), latin-1, cp437, cp850, cp852, cp866, cp1250, cp1251, cp1252, cp932 (Shift_JIS), "
    "cp936, cp949, cp950";

// The names' code page of --encoding; a name that is none is a wrong command line.
NameText namesOf(const std::string& encoding) {
    if (encoding.empty()) return {};
    const std::optional<codepages::CodePage> page = codepages::codePageNamed(encoding);
    if (!page) {
        throw CommandFailure{kStatusUsage, "--encoding: unknown code page " + quotedExcerpt(encoding) +
                                               "; the known ones: " + codepages::knownCodePageNames()};
    }
    return NameText(page);
}

double numberOption(const std::string& name, const std::string& text) {
    const std::optional<double> value = parseNumberText(text);
    if (!value) throw CommandFailure{kStatusUsage, name + ": \"" + shownText(text) + "\" is not a number"};
    return *value;
}

// The deck as check and to-json read it: standard input as a stream, a path where it
// lies. kindName is set for what is not a regular file.
std::unique_ptr<DeckSource> openDeck(const std::string& path, std::istream& in, std::string& kindName) {
    if (path == "-") return std::make_unique<StreamSource>(in);
    try {
        auto source = std::make_unique<PathSource>(path);
        kindName = source->kindName();
        return source;
    } catch (const std::runtime_error& error) {
        throw CommandFailure{kStatusUsage, shownText(path) + ": " + error.what()};
    }
}

// aki-deck stops reading at a record that passes the limit: it cannot tell how aki ends.
CommandFailure readLimitFailure(const std::string& deckPath, const Outcome& outcome) {
    return CommandFailure{kStatusUsage, shownText(deckPath) + ": line " + std::to_string(outcome.line) +
                                            " is longer than " + std::to_string(kRecordLimit) +
                                            " bytes, aki-deck's limit for a record: it stopped reading there "
                                            "(aki would read on to the record's end, forever if it has none)"};
}

// Passes everything on and keeps the outcome.
class OutcomeTap final : public CheckSink {
public:
    explicit OutcomeTap(CheckSink& next) : next_(next) {}
    void record(const CheckedRecord& record) override { next_.record(record); }
    void warning(const Warning& warning) override { next_.warning(warning); }
    void outcome(const Outcome& outcome) override {
        outcome_ = outcome;
        next_.outcome(outcome);
    }
    const Outcome& outcome() const { return outcome_; }

private:
    CheckSink& next_;
    Outcome outcome_;
};

int check(const Options& options, std::istream& in, std::ostream& out) {
    std::string kindName;
    const std::unique_ptr<DeckSource> source = openDeck(options.deckPath, in, kindName);
    std::unique_ptr<CheckSink> writer;
    if (options.json) {
        writer = std::make_unique<JsonCheckWriter>(out, !options.brief, options.names);
    } else {
        // The listing's first line counts the records: the reads alone run first.
        const std::optional<int> records = options.brief ? std::nullopt : std::optional(countRecords(*source));
        writer = std::make_unique<ListingWriter>(out, options.deckPath, records, options.names);
    }
    OutcomeTap tap(*writer);
    checkDeck(*source, tap, !options.brief, kindName, options.names.page());
    checkWritten(out);
    if (tap.outcome().kind == OutcomeKind::ReadLimit) throw readLimitFailure(options.deckPath, tap.outcome());
    return tap.outcome().status == 0 ? 0 : kStatusStop;
}

// Bytes held back in an unnamed temporary file until they may be written: a stream
// over it, then copyTo. A failed write leaves the stream bad.
class Spool final : public tool::HeldOutputBuffer {
public:
    Spool() : file_(std::tmpfile()) {
        if (file_ == nullptr) throw std::runtime_error("no temporary file for the output");
    }
    ~Spool() override { std::fclose(file_); }
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;

    // Everything written, to out.
    void copyTo(std::ostream& out) {
        if (!drain() || std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0)
            throw std::runtime_error("the output's temporary file cannot be read");
        char chunk[1 << 16];
        for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file_)) > 0;)
            out.write(chunk, static_cast<std::streamsize>(got));
        if (std::ferror(file_) != 0) throw std::runtime_error("the output's temporary file cannot be read");
    }

protected:
    bool deliver(std::string_view bytes) override {
        return std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
    }

private:
    std::FILE* file_;
};

class NoRecords final : public RecordHandler {
public:
    void record(const StreamedRecord&) override {}
};

int toJson(const Options& options, std::istream& in, std::ostream& out) {
    std::string kindName;
    const std::unique_ptr<DeckSource> source = openDeck(options.deckPath, in, kindName);
    // The document is kept only for a deck read to its end. A file that is replaced
    // gets it as it is made, in the temporary file beside it, which is abandoned
    // otherwise; standard output and what is written in place (a device, a pipe) get
    // it from a spool once the reads have ended.
    const bool toFile = !options.outputPath.empty() && options.outputPath != "-";
    std::error_code ec;
    const std::filesystem::file_status target =
        toFile ? std::filesystem::status(options.outputPath, ec) : std::filesystem::file_status();
    const bool replaced = toFile && (!std::filesystem::exists(target) || std::filesystem::is_regular_file(target));
    tool::OutputFile file;
    // A target that cannot be opened is told after the deck's own failure, if any.
    const bool openFailed = replaced && !file.open(options.outputPath);
    std::optional<tool::OutputFileBuffer> direct;
    std::optional<Spool> spool;
    if (replaced && !openFailed) {
        direct.emplace(file);
    } else if (!openFailed) {
        spool.emplace();
    }
    std::ostream stream(direct ? static_cast<std::streambuf*>(&*direct) : spool ? &*spool : nullptr);
    ValuesJsonWriter writer(stream, options.names);
    NoRecords none;
    const Outcome outcome = readingOutcome(*source, openFailed ? static_cast<RecordHandler&>(none) : writer);
    if (outcome.kind == OutcomeKind::ReadLimit) throw readLimitFailure(options.deckPath, outcome);
    if (outcome.status != 0) {
        std::string text = outcomeText(outcome);
        text.pop_back();  // the line end that the failure's line gets
        throw CommandFailure{kStatusStop, shownText(options.deckPath) + " is not read to its end: " + text};
    }
    if (openFailed) throw CommandFailure{kStatusUsage, file.error()};
    writer.finish();
    stream.flush();
    if (direct) {
        if (!stream || !file.commit()) throw CommandFailure{kStatusUsage, file.error()};
        return 0;
    }
    if (!stream) throw std::runtime_error("the output's temporary file cannot be written");
    writeStreamed(options.outputPath, out, [&](std::ostream& output) { spool->copyTo(output); });
    return 0;
}

// A made deck's way out: standard output as the deck comes, or the file of -o, which
// takes the target's place only when the whole deck is written. The file is opened at
// the first bytes, so that an input found wrong before them leaves no trace; one found
// wrong later leaves the target as it was. On standard output a deck that fails late
// is cut short there, and the status tells.
class DeckOutput {
public:
    DeckOutput(const std::string& path, std::ostream& out) : path_(path == "-" ? "" : path), out_(out) {}

    void write(std::string_view bytes) {
        if (path_.empty()) {
            out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            // The failure's message comes when standard output is closed.
            if (!out_) throw CommandFailure{kStatusUsage, ""};
            return;
        }
        if (!file_.isOpen() && !file_.open(path_)) throw CommandFailure{kStatusUsage, file_.error()};
        if (!file_.write(bytes)) throw CommandFailure{kStatusUsage, file_.error()};
    }

    void commit() {
        if (path_.empty()) return;
        if (!file_.isOpen()) write({});
        if (!file_.commit()) throw CommandFailure{kStatusUsage, file_.error()};
    }

private:
    std::string path_;
    std::ostream& out_;
    tool::OutputFile file_;
};

// An input read as it streams: a file, or standard input for "-".
class StreamedInput {
public:
    StreamedInput(const std::string& path, std::istream& in) : path_(path) {
        if (path == "-") {
            source_.emplace(in);
            return;
        }
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec))
            throw CommandFailure{kStatusUsage, shownText(path) + ": is a directory"};
        file_.open(path, std::ios::binary);
        if (!file_) throw CommandFailure{kStatusUsage, shownText(path) + ": cannot be read: " + std::strerror(errno)};
        source_.emplace(file_);
    }

    ByteSource& source() { return *source_; }

    // After the input is read: whether it was read to its end.
    void mustBeWhole() const {
        if (source_->failed()) throw CommandFailure{kStatusUsage, shownText(path_) + ": cannot be read"};
    }

private:
    std::string path_;
    std::ifstream file_;
    std::optional<ByteSource> source_;
};

// from-json's cases straight on to the deck's records.
class DeckFromJson final : public JsonDeckSink {
public:
    DeckFromJson(DeckWriter& writer, std::ostream& err, std::string inputName)
        : writer_(writer), err_(err), inputName_(std::move(inputName)) {}
    void streamName(std::string_view name) override { writer_.streamName(name); }
    void oneCase(const CaseValues& oneCase, bool last) override { writer_.addCase(oneCase, last); }
    void warning(const std::string& message) override {
        err_ << "aki-deck: " << inputName_ << ": warning: " << message << '\n';
    }

private:
    DeckWriter& writer_;
    std::ostream& err_;
    std::string inputName_;
};

int fromJson(const Options& options, std::istream& in, std::ostream& out, std::ostream& err) {
    StreamedInput input(options.inputPath, in);
    DeckOutput output(options.outputPath, out);
    DeckWriter writer([&output](std::string_view bytes) { output.write(bytes); }, options.names);
    const std::string inputName = shownText(options.inputPath);
    DeckFromJson sink(writer, err, inputName);
    try {
        readJsonDeck(input.source(), sink, options.names);
        input.mustBeWhole();
        writer.finish();
    } catch (const InputError& error) {
        input.mustBeWhole();
        throw CommandFailure{kStatusStop, inputName + ": " + error.what()};
    }
    output.commit();
    return 0;
}

int fromCsv(const Options& options, std::istream& in, std::ostream& out) {
    if (options.separator.size() != 1) throw CommandFailure{kStatusUsage, "--separator takes one character"};
    std::string streamName;
    CaseValues oneCase;
    for (std::size_t k = 0; k < deckFields().size(); ++k) {
        const DeckField& field = deckFields()[k];
        const std::string& given = options.fieldOptions[k];
        if (field.option.empty()) continue;
        if (field.role == RecordRole::StreamName) {
            std::string problem;
            const std::optional<std::string> bytes =
                options.names.page() ? options.names.bytes(given, problem) : std::optional(given);
            if (!bytes) {
                throw CommandFailure{kStatusStop,
                                     std::string(field.option) + " " + quotedExcerpt(given) + ": " + problem};
            }
            streamName = *bytes;
        } else {
            store(field, numberOption(std::string(field.option), given), oneCase);
        }
    }
    oneCase.endFlag = 1;
    StreamedInput input(options.inputPath, in);
    const std::string inputName = shownText(options.inputPath);
    DeckOutput output(options.outputPath, out);
    DeckWriter writer([&output](std::string_view bytes) { output.write(bytes); }, options.names);
    CsvStations table;
    try {
        table = readStationCsv(input.source(), options.separator[0], options.names);
        input.mustBeWhole();
    } catch (const InputError& error) {
        input.mustBeWhole();
        throw CommandFailure{kStatusStop, inputName + ": " + error.what()};
    }
    oneCase.stations = std::move(table.stations);
    try {
        writer.streamName(streamName);
        writer.addCase(oneCase, true);
        writer.finish();
    } catch (const FieldValueError& error) {
        // A station's value is the CSV's; the others are the options'.
        const bool ofStation = error.field().role == RecordRole::Station;
        const std::string place =
            ofStation
                ? inputName + ": " + csvPlace(table, error.station(), error.field().edit.kind != EditKind::CharField)
                : std::string(error.field().option.empty() ? "the options" : error.field().option);
        throw CommandFailure{kStatusStop, place + ": " + error.what()};
    } catch (const InputError& error) {
        throw CommandFailure{kStatusStop, inputName + ": " + error.what()};
    }
    output.commit();
    return 0;
}

}  // namespace

int runAkiDeck(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out, std::ostream& err) {
    Options options;
    CLI::App app(kDescription, "aki-deck");
    app.formatter(tool::helpFormatter());
    // Options are the "-" and "--" ones on every system, so a path such as /dev/zero
    // is a path on Windows too.
    app.allow_windows_style_options(false);
    app.footer(kExitStatus);
    app.set_version_flag("--version", "aki-deck " + std::string(kVersion));
    app.require_subcommand(1);

    CLI::App* checkCommand = app.add_subcommand(
        "check",
        "List every record of the deck with its fields, columns, text and the value aki takes; warn of "
        "what aki accepts silently but is likely a mistake; predict how the run ends.");
    checkCommand->add_option("DECK", options.deckPath, "the deck (default AKI.DAT; - for standard input)");
    checkCommand->add_flag("--json", options.json, "one JSON document: records, fields, values, warnings, outcome");
    checkCommand->add_flag("--brief", options.brief,
                           "only the warnings and the predicted outcome, no record listing (for large decks)");
    checkCommand->add_option("--encoding", options.encoding, kEncodingHelp)->option_text("NAME");

    CLI::App* toJsonCommand =
        app.add_subcommand("to-json", "Write the deck's values as JSON, each number in its shortest exact text.");
    toJsonCommand->add_option("DECK", options.deckPath, "the deck (default AKI.DAT; - for standard input)");
    toJsonCommand->add_option("-o,--output", options.outputPath, "write to FILE instead of standard output")
        ->option_text("FILE");
    toJsonCommand->add_option("--encoding", options.encoding, kEncodingHelp)->option_text("NAME");

    CLI::App* fromJsonCommand = app.add_subcommand(
        "from-json", "Make a deck in the canonical layout that aki reads to exactly the values of a to-json file.");
    fromJsonCommand->add_option("FILE", options.inputPath, "the JSON file (- for standard input)")->required();
    fromJsonCommand->add_option("-o,--output", options.outputPath, "write the deck to DECK instead of standard output")
        ->option_text("DECK");
    fromJsonCommand->add_option("--encoding", options.encoding, kWriteEncodingHelp)->option_text("NAME");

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
        option->option_text(field.role == RecordRole::StreamName ? "NAME" : "NUMBER");
    }
    fromCsvCommand->add_option("--separator", options.separator, "the CSV's field separator (default ,)")
        ->option_text("CHAR");
    fromCsvCommand->add_option("--encoding", options.encoding, kWriteEncodingHelp)->option_text("NAME");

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
        options.names = namesOf(options.encoding);
        refuseOutputOverInput(options.outputPath,
                              *fromJsonCommand || *fromCsvCommand ? options.inputPath : options.deckPath);
        if (*checkCommand) return check(options, in, out);
        if (*toJsonCommand) return toJson(options, in, out);
        if (*fromJsonCommand) return fromJson(options, in, out, err);
        return fromCsv(options, in, out);
    } catch (const CommandFailure& failure) {
        // An empty message: standard output failed, which its close reports.
        if (!failure.message.empty()) err << "aki-deck: " << failure.message << '\n';
        return failure.status;
    } catch (const std::bad_alloc&) {
        err << "aki-deck: out of memory\n";
        return kStatusUsage;
    } catch (const std::runtime_error& error) {
        err << "aki-deck: " << error.what() << '\n';
        return kStatusUsage;
    }
}

}  // namespace aki::deck

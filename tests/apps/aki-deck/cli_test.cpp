// The built aki-deck, each run in a temporary directory of its own: the listing and
// the prediction of check beside aki's own run, the files of to-json, from-json and
// from-csv, and the command line's errors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "apps/version.h"
#include "tests/apps/aki-deck/deck_test_support.h"
#include "tests/support/full_disk.h"
#include "tests/support/process_harness.h"
#include "tests/support/sample_files.h"

namespace aki::deck {
namespace {

using aki::testing::kNormalStdout;
using aki::testing::kSampleReport;
using aki::testing::RunResult;
using aki::testing::TempDir;
using testing::kSampleDeck;
using testing::sampleWith;

RunResult akiDeck(const TempDir& dir, std::vector<std::string> arguments) {
    aki::testing::RunOptions options;
    options.arguments = std::move(arguments);
    return aki::testing::runProgram(dir, options, AKI_DECK_BINARY);
}

RunResult aki(const TempDir& dir) {
    return aki::testing::runProgram(dir);
}

TEST(AkiDeckCommand, CheckListsTheSampleAndPredictsANormalEnd) {
    TempDir dir;
    dir.write("AKI.DAT", kSampleDeck);
    const RunResult run = akiDeck(dir, {"check"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::string station = R"(  1-10    A10    stationName        "ST-%      "             -> "ST-%"
  11-20   F10.6  distance           "       #"             -> @
)";
    std::string stations;
    for (const auto& [k, text, value] : {std::tuple{"1", "0.0", "0"}, {"2", "2.5", "2.5"}, {"3", "5.0", "5"}}) {
        std::string lines = station;
        for (std::size_t at; (at = lines.find('%')) != std::string::npos;) lines.replace(at, 1, k);
        lines.replace(lines.find('#'), 1, text);
        lines.replace(lines.find('@'), 1, value);
        stations += "\nline " + std::to_string(std::stoi(k) + 4) + ": station " + k + " of case 1\n" + lines;
    }
    EXPECT_EQ(run.out,
              R"(AKI.DAT: 7 records (each field: its columns, edit, name, text in the deck -> the value aki takes)

line 1: stream name
  1-12    A80    streamName         "SAMPLE CREEK"           -> "SAMPLE CREEK"

line 2: first parameters of case 1
  1-10    F10.6  ioReciprocal       "     400.0"             -> 400
  11-20   F10.6  ho                 "       2.5"             -> 2.5
  21-30   F10.6  distanceOffset     "      10.0"             -> 10

line 3: second parameters of case 1
  1-10    F10.6  x1                 "      20.0"             -> 20
  11-20   F10.6  x2                 "       0.0"             -> 0
  21-30   F10.6  d1                 "      50.0"             -> 50
  31-40   F10.6  d2                 "       5.0"             -> 5
  41-45   I5     endFlag            "    1"                  -> 1

line 4: station count of case 1
  1-2     I2     stationCount       " 3"                     -> 3
  3-20    F18.6  firstBedElevation  "             120.0"     -> 120
)" + stations + R"(
outcome: normal end after 1 case and 3 stations: aki exits with status 0
)");
}

// Each input error: check names its line, columns and field and gives aki's message,
// which aki then prints on the same deck.
TEST(AkiDeckCommand, CheckPredictsEachInputError) {
    struct Row {
        std::string deck;
        std::string outcome;  // the outcome's sentence and the message
    };
    const Row rows[] = {
        {sampleWith(" 3 ", " A "),
         "aki stops at line 4, columns 1-2 (stationCount in the station count of case 1) with status 1:\n"
         "  run-time error F6101: READ(AKI.DAT)\n  - invalid INTEGER\n"},
        {sampleWith("     400.0", "     ..400"),
         "aki stops at line 2, columns 1-10 (ioReciprocal in the first parameters of case 1) with status 1:\n"
         "  run-time error F6102: READ(AKI.DAT)\n  - REAL indefinite ( uninitialized or previous error )\n"},
        {sampleWith("ST-2             2.5", "ST-2 MOUTHS      2.5"),
         "aki stops at line 6, columns 11-20 (distance in station 2 of case 1) with status 1:\n"
         "  run-time error F6103: READ(AKI.DAT)\n  - invalid REAL\n"},
        {sampleWith("       2.5", "    1.E309"),
         "aki stops at line 2, columns 11-20 (ho in the first parameters of case 1) with status 1:\n"
         "  run-time error F6104: READ(AKI.DAT)\n  - REAL math overflow\n"},
        {sampleWith("5.0    1", "5.02#1#1"),
         "aki stops at line 3, columns 41-45 (endFlag in the second parameters of case 1) with status 1:\n"
         "  run-time error F6302: READ(AKI.DAT)\n  - multiple radix specifiers\n"},
        {sampleWith("5.0    1", "5.0 40#1"),
         "aki stops at line 3, columns 41-45 (endFlag in the second parameters of case 1) with status 1:\n"
         "  run-time error F6303: READ(AKI.DAT)\n  - illegal radix specifier\n"},
        {kSampleDeck.substr(0, kSampleDeck.find("ST-3")),
         "the deck ends at line 7 before station 3 of case 1: aki stops with status 1:\n"
         "  run-time error F6501: READ(AKI.DAT)\n  - end of file encountered\n"},
    };
    for (const Row& row : rows) {
        TempDir dir;
        dir.write("AKI.DAT", row.deck);
        const RunResult checked = akiDeck(dir, {"check"});
        EXPECT_EQ(checked.status, 1) << row.outcome;
        EXPECT_EQ(checked.err, "") << row.outcome;
        const std::size_t outcome = checked.out.rfind("\noutcome: ");
        ASSERT_NE(outcome, std::string::npos) << checked.out;
        EXPECT_EQ(checked.out.substr(outcome + 10), row.outcome);

        const RunResult run = aki(dir);
        const std::size_t messageStart = row.outcome.find("\n  ") + 3;
        std::string message = row.outcome.substr(messageStart);
        message.replace(message.find("\n  "), 3, "\r\n");
        EXPECT_EQ(run.err, "\r\n" + message.substr(0, message.size() - 1) + "\r\n");
        EXPECT_EQ(run.status, 1);
    }
}

TEST(AkiDeckCommand, CheckJsonOfADeckElsewhereNamesAkiDat) {
    TempDir dir;
    std::filesystem::create_directory(dir / "runs");
    dir.write("runs/may.dat", sampleWith("      50.0", "       0.0"));
    const RunResult run = akiDeck(dir, {"check", "--json", "runs/may.dat"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find(R"("message": "run-time error M6202: MATH\n- log10: SING error")"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(R"("status": 1)"), std::string::npos);

    dir.write("runs/bad.dat", sampleWith("      50.0", "      5X.0"));
    const RunResult bad = akiDeck(dir, {"check", "--json", "runs/bad.dat"});
    EXPECT_NE(bad.out.find(R"("message": "run-time error F6103: READ(AKI.DAT)\n- invalid REAL")"), std::string::npos)
        << bad.out;
}

TEST(AkiDeckCommand, JsonRoundTripGivesTheSameReport) {
    TempDir first;
    first.write("AKI.DAT", kSampleDeck);
    const RunResult toJson = akiDeck(first, {"to-json", "-o", "sample.json"});
    ASSERT_EQ(toJson.status, 0) << toJson.err;
    EXPECT_EQ(toJson.out, "");

    TempDir second;
    second.write("sample.json", *first.read("sample.json"));
    const RunResult fromJson = akiDeck(second, {"from-json", "sample.json", "-o", "AKI.DAT"});
    ASSERT_EQ(fromJson.status, 0) << fromJson.err;
    EXPECT_EQ(second.read("AKI.DAT")->substr(0, 34), "SAMPLE CREEK\r\n      400.       2.5");
    const RunResult run = aki(second);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, kNormalStdout);
    EXPECT_EQ(second.read("AKI.OUT"), kSampleReport);
}

TEST(AkiDeckCommand, FromCsvMakesTheSampleDeck) {
    TempDir dir;
    dir.write("stations.csv", "name,distance\nST-1,0.0\nST-2,2.5\nST-3,5.0\n");
    const RunResult made = akiDeck(dir, {"from-csv",
                                         "stations.csv",
                                         "--stream-name",
                                         "SAMPLE CREEK",
                                         "--io-reciprocal",
                                         "400",
                                         "--ho",
                                         "2.5",
                                         "--distance-offset",
                                         "10",
                                         "--x1",
                                         "20",
                                         "--x2",
                                         "0",
                                         "--d1",
                                         "50",
                                         "--d2",
                                         "5",
                                         "--first-bed-elevation",
                                         "120",
                                         "-o",
                                         "AKI.DAT"});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(dir.read("AKI.DAT"), testing::kCanonicalSampleDeck);
    const RunResult run = aki(dir);
    EXPECT_EQ(dir.read("AKI.OUT"), kSampleReport);
}

TEST(AkiDeckCommand, Failures) {
    struct Row {
        std::vector<std::string> arguments;
        int status;
        std::string err;  // the start of standard error
    };
    const Row rows[] = {
        {{}, 2, "aki-deck: A subcommand is required"},
        {{"check", "--color"}, 2, "aki-deck: "},
        {{"check", "none.dat"}, 2, "aki-deck: none.dat: cannot be read: No such file or directory\n"},
        {{"to-json", "bad.dat"},
         1,
         "aki-deck: bad.dat is not read to its end: aki stops at line 3, columns 21-30 (d1 in the second parameters "
         "of case 1) with status 1:\n  run-time error F6103: READ(AKI.DAT)\n  - invalid REAL\n"},
        {{"to-json", "-o", "missing/AKI.json"},
         2,
         "aki-deck: cannot write 'missing/AKI.json': no such file or folder\n"},
        {{"from-json", "bad.json"}, 1, "aki-deck: bad.json: line 1, column 49: case 1 has no ho\n"},
        {{"from-json", "bad.json", "-o", "missing/AKI.DAT"},
         1,
         "aki-deck: bad.json: line 1, column 49: case 1 has no ho\n"},
        {{"from-csv", "long.csv", "--stream-name", "R", "--io-reciprocal", "1", "--ho", "1", "--x1", "1", "--x2", "0",
          "--d1", "2", "--d2", "1", "--first-bed-elevation", "0"},
         1,
         "aki-deck: long.csv: row 2, column 1: case 1, station 1, stationName \"ST-1234567X\" is 11 bytes, longer than "
         "its 10 columns\n"},
        {{"from-csv", "empty.csv", "--stream-name", "R", "--io-reciprocal", "1", "--ho", "1", "--x1", "1", "--x2", "0",
          "--d1", "2", "--d2", "1", "--first-bed-elevation", "0"},
         1,
         "aki-deck: empty.csv: the CSV is empty: a deck needs a table of stations\n"},
        {{"from-csv", "s.csv", "--stream-name", std::string(90, 'R'), "--io-reciprocal", "1", "--ho", "1", "--x1", "1",
          "--x2", "0", "--d1", "2", "--d2", "1", "--first-bed-elevation", "0"},
         1,
         "aki-deck: --stream-name: the stream name record, streamName "
         "\"RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR\u2026\" "
         "(90 bytes) longer than its 80 columns\n"},
        {{"from-csv", "s.csv", "--stream-name", "R", "--io-reciprocal", "1,5", "--ho", "1", "--x1", "1", "--x2", "0",
          "--d1", "2", "--d2", "1", "--first-bed-elevation", "0"},
         2,
         "aki-deck: --io-reciprocal: \"1,5\" is not a number\n"},
        {{"from-csv", "s.csv"}, 2, "aki-deck: --stream-name is required"},
    };
    for (const Row& row : rows) {
        TempDir dir;
        dir.write("AKI.DAT", kSampleDeck);
        dir.write("bad.dat", sampleWith("      50.0", "      5X.0"));
        dir.write("bad.json", R"({"streamName": "R", "cases": [{"ioReciprocal": 1}]})");
        dir.write("s.csv", "A,1\n");
        dir.write("long.csv", "name,distance\nST-1234567X,1.5\n");
        dir.write("empty.csv", "");
        const RunResult run = akiDeck(dir, row.arguments);
        const std::string label = row.arguments.empty() ? "(none)" : row.arguments[0] + " " + row.arguments.back();
        EXPECT_EQ(run.status, row.status) << label;
        EXPECT_EQ(run.err.substr(0, row.err.size()), row.err) << label;
        EXPECT_EQ(run.out, "") << label;
    }
}

// A deck that stops only at its end (end flag 0): its values are written as they are
// read, and nothing of them may stay, neither a new file nor a temporary one, nor
// bytes on standard output.
TEST(AkiDeckCommand, ToJsonOfADeckThatStopsAtItsEndLeavesNothing) {
    for (const std::string target : {"old.json", "new.json", "-"}) {
        TempDir dir;
        dir.write("late.dat", sampleWith("5.0    1", "5.0    0"));
        dir.write("old.json", "old\n");
        const RunResult run = akiDeck(dir, {"to-json", "late.dat", "-o", target});
        EXPECT_EQ(run.status, 1) << target;
        EXPECT_EQ(run.err.substr(0, 46), "aki-deck: late.dat is not read to its end: the") << target;
        EXPECT_EQ(run.out, "") << target;
        EXPECT_EQ(dir.read("old.json"), "old\n") << target;
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"late.dat", "old.json"})) << target;
    }
}

// A JSON of the sample's case many times over, the last one given an x1 no field holds.
std::string manyCasesJson(int cases, const std::string& lastX1) {
    std::string json = "{\"streamName\": \"SAMPLE CREEK\", \"cases\": [\n";
    for (int n = 1; n <= cases; ++n) {
        json += R"({"ioReciprocal": 400, "ho": 2.5, "distanceOffset": 10, "x1": )" + (n == cases ? lastX1 : "20") +
                R"(, "x2": 0, "d1": 50, "d2": 5, "firstBedElevation": 120, "stations": [)";
        for (int k = 1; k <= 99; ++k) json += std::string(k == 1 ? "" : ", ") + R"({"name": "ST", "distance": 2.5})";
        json += n == cases ? "]}\n" : "]},\n";
    }
    return json + "]}\n";
}

std::vector<std::string> filesIn(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// An error found after much of the deck is written (past the first block of records):
// a file named by -o keeps its old bytes and no temporary file stays; on standard
// output the deck is cut short and the status says so.
TEST(AkiDeckCommand, FromJsonLateErrorLeavesTheTargetUntouched) {
    TempDir dir;
    dir.write("many.json", manyCasesJson(60, "0.1234567890123"));
    dir.write("AKI.DAT", "the old deck\r\n");
    const std::string message =
        "aki-deck: many.json: line 61, column 62: case 60, x1 (F10.6): 0.1234567890123 has no text of 10 columns that "
        "aki reads back to it; the nearest that fits is .123456789 (0.123456789)\n";
    const RunResult toFile = akiDeck(dir, {"from-json", "many.json", "-o", "AKI.DAT"});
    EXPECT_EQ(toFile.status, 1);
    EXPECT_EQ(toFile.err, message);
    EXPECT_EQ(dir.read("AKI.DAT"), "the old deck\r\n");
    EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"AKI.DAT", "many.json"}));
    const RunResult toOutput = akiDeck(dir, {"from-json", "many.json"});
    EXPECT_EQ(toOutput.status, 1);
    EXPECT_EQ(toOutput.err, message);
    EXPECT_EQ(toOutput.out.substr(0, 14), "SAMPLE CREEK\r\n");

    // The same document with a value that fits: the whole deck, which aki runs.
    dir.write("many.json", manyCasesJson(60, "20"));
    const RunResult made = akiDeck(dir, {"from-json", "many.json", "-o", "AKI.DAT"});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.err, "");
    EXPECT_EQ(dir.read("AKI.DAT")->size(), 14 + 60 * (32 + 47 + 22 + 99 * 22));
    EXPECT_EQ(aki(dir).status, 0);
}

// Members in any order give the deck of to-json's order; a number too small for a
// double is a warning, and the deck is made with 0.
TEST(AkiDeckCommand, FromJsonMembersInAnyOrderAndUnderflow) {
    TempDir dir;
    dir.write("late.json",
              R"({"cases": [{"stations": [{"distance": 0, "name": "ST-1"}, {"name": "ST-2", "distance": 2.5},
        {"name": "ST-3", "distance": 5}], "firstBedElevation": 120, "x2": 1e-400, "ioReciprocal": 400, "ho": 2.5,
        "distanceOffset": 10, "x1": 20, "d1": 50, "d2": 5}], "streamName": "SAMPLE CREEK"})");
    const RunResult run = akiDeck(dir, {"from-json", "late.json", "-o", "AKI.DAT"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(
        run.err,
        "aki-deck: late.json: warning: line 2, column 75: case 1, x2: \"1e-400\" is too small for a double and is "
        "taken as 0\n");
    EXPECT_EQ(dir.read("AKI.DAT"), testing::kCanonicalSampleDeck);
}

// Feeds a FIFO with the prefix, then the piece over and over until the reader has gone
// or the bound is passed (a reader that never stops fails the test, not the suite).
class EndlessWriter {
public:
    EndlessWriter(const TempDir& dir, std::string prefix, std::string piece)
        : path_(dir / "endless"), prefix_(std::move(prefix)), piece_(std::move(piece)) {
        if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
        writer_ = std::thread([this] { run(); });
    }
    ~EndlessWriter() {
        // For a writer still waiting for a reader to open the FIFO: a reader that comes
        // and goes lets its open return, and its first write then fails.
        const int unblock = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
        if (unblock >= 0) ::close(unblock);
        writer_.join();
    }
    std::uint64_t written() const { return written_; }

private:
    void run() {
        const int fd = ::open(path_.c_str(), O_WRONLY);
        if (fd < 0) return;
        std::string block = prefix_;
        while (block.size() < (1 << 16)) block += piece_;
        while (written_ < kMostBytes) {
            const ssize_t put = ::write(fd, block.data(), block.size());
            if (put <= 0) break;
            written_ += static_cast<std::uint64_t>(put);
            if (written_ == static_cast<std::uint64_t>(put)) {
                block.clear();
                while (block.size() < (1 << 16)) block += piece_;
            }
        }
        ::close(fd);
    }

    static constexpr std::uint64_t kMostBytes = std::uint64_t{256} << 20;
    std::filesystem::path path_;
    std::string prefix_;
    std::string piece_;
    std::atomic<std::uint64_t> written_{0};
    std::thread writer_;
};

// Inputs without end, from a device or a writer that never stops: an error at the
// bound, with exit status 1, never memory without end.
TEST(AkiDeckCommand, EndlessInputsStopAtTheirBound) {
    // The writer learns that the reader has gone by EPIPE instead of a signal.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> csvOptions = {
        "--stream-name", "R", "--io-reciprocal",       "1", "--ho", "1", "--x1", "1", "--x2", "0", "--d1", "2",
        "--d2",          "1", "--first-bed-elevation", "0"};
    struct Row {
        std::string command;
        std::string prefix;
        std::string piece;  // empty: /dev/zero
        std::string err;
    };
    const Row rows[] = {
        {"from-json", "", "",
         "aki-deck: /dev/zero: line 1, column 1: a NUL byte, which JSON text never holds: UTF-16 or UTF-32 text? Save "
         "the file as UTF-8\n"},
        {"from-csv", "", "",
         "aki-deck: /dev/zero: row 1, column 1: a NUL byte among the first 4: UTF-16 or UTF-32 text? Save the file as "
         "UTF-8\n"},
        {"from-json", "{\"streamName\": \"", "A",
         "aki-deck: endless: line 1, column 16: a string longer than 480 bytes, "
         "\"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\u2026\" (481 bytes): no text in a deck is so long (a stream name "
         "holds 80 bytes, a station's name 10)\n"},
        {"from-json", "{\"streamName\": \"R\", \"cases\": [{\"ho\": 1", "0",
         "aki-deck: endless: line 1, column 38: a number longer than 2048 bytes, "
         "\"1000000000000000000000000000000000000000\u2026\" (2049 bytes): no number in a deck is so long\n"},
        {"from-json", "{", "\n",
         "aki-deck: endless: line 1048577, column 1: more than 1048576 blanks and line ends in a row: no deck's "
         "document holds so many\n"},
        {"from-csv", "", "y\n",
         "aki-deck: endless: row 1: a header row must name the columns \"name\" and \"distance\"\n"},
        {"from-csv", "", "A,1\n", "aki-deck: endless: row 100: station 100: a case holds at most 99 stations\n"},
        {"from-csv", "", "A",
         "aki-deck: endless: row 1 is longer than 65536 bytes: a row of a station table is a name and a number\n"},
    };
    for (const Row& row : rows) {
        TempDir dir;
        std::vector<std::string> arguments = {row.command, row.piece.empty() ? "/dev/zero" : "endless", "-o",
                                              "AKI.DAT"};
        if (row.command == "from-csv") arguments.insert(arguments.end(), csvOptions.begin(), csvOptions.end());
        std::optional<EndlessWriter> writer;
        if (!row.piece.empty()) writer.emplace(dir, row.prefix, row.piece);
        const RunResult run = akiDeck(dir, arguments);
        EXPECT_EQ(run.status, 1) << row.err;
        EXPECT_EQ(run.err, row.err);
        EXPECT_FALSE(dir.read("AKI.DAT").has_value()) << row.err;
        writer.reset();
    }
    std::signal(SIGPIPE, previous);
}

RunResult akiDeckTo(const TempDir& dir, std::vector<std::string> arguments, bool stdoutToDevFull) {
    aki::testing::RunOptions options;
    options.arguments = std::move(arguments);
    options.stdoutToDevFull = stdoutToDevFull;
    return aki::testing::runProgram(dir, options, AKI_DECK_BINARY);
}

// An output that is the input, by any spelling or through a link, is refused before
// anything is read or written.
TEST(AkiDeckCommand, OutputThatIsTheInputIsRefused) {
    TempDir dir;
    dir.write("AKI.DAT", kSampleDeck);
    ASSERT_EQ(akiDeck(dir, {"to-json", "-o", "s.json"}).status, 0);
    const std::string json = *dir.read("s.json");
    std::filesystem::create_symlink("AKI.DAT", dir / "link.dat");
    const std::string refused = "aki-deck: the output ";
    struct Row {
        std::vector<std::string> arguments;
        std::string err;
    };
    const Row rows[] = {
        {{"to-json", "AKI.DAT", "-o", "AKI.DAT"},
         refused + "'AKI.DAT' is the input 'AKI.DAT' itself: nothing is written\n"},
        {{"to-json", "./AKI.DAT", "-o", "AKI.DAT"},
         refused + "'AKI.DAT' is the input './AKI.DAT' itself: nothing is written\n"},
        {{"to-json", "-o", "link.dat"}, refused + "'link.dat' is the input 'AKI.DAT' itself: nothing is written\n"},
        {{"from-json", "s.json", "-o", "./s.json"},
         refused + "'./s.json' is the input 's.json' itself: nothing is written\n"},
    };
    for (const Row& row : rows) {
        const RunResult run = akiDeck(dir, row.arguments);
        EXPECT_EQ(run.status, 2) << row.err;
        EXPECT_EQ(run.err, row.err);
        EXPECT_EQ(dir.read("AKI.DAT"), kSampleDeck);
        EXPECT_EQ(dir.read("s.json"), json);
    }
}

// Standard output on a full device, and a file name that leads to one: a message and
// the status of a file that cannot be written.
TEST(AkiDeckCommand, FullDeviceIsAFailureWithAMessage) {
    TempDir dir;
    dir.write("AKI.DAT", kSampleDeck);
    ASSERT_EQ(akiDeck(dir, {"to-json", "-o", "s.json"}).status, 0);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"from-json", "s.json"}, {"check", "--json"}, {"check"}, {"to-json"}}) {
        const RunResult run = akiDeckTo(dir, arguments, true);
        EXPECT_EQ(run.status, 2) << arguments[0];
        EXPECT_EQ(run.err, "aki-deck: cannot write standard output: no space left on device\n") << arguments[0];
    }
    std::filesystem::create_symlink("/dev/full", dir / "full.dat");
    const RunResult toFile = akiDeck(dir, {"from-json", "s.json", "-o", "full.dat"});
    EXPECT_EQ(toFile.status, 2);
    // Under Wine the link leads to no device: the file that replaces it cannot be
    // renamed over it, a failure of another reason.
    if (std::string_view(AKI_EMULATOR).find("wine-run") == std::string_view::npos) {
        EXPECT_EQ(toFile.err, "aki-deck: cannot write 'full.dat': no space left on device\n");
    } else {
        EXPECT_EQ(toFile.err, "aki-deck: cannot write 'full.dat': permission denied\n");
    }
}

// On a full file system the new deck cannot be written: the old one stays as it was.
TEST(AkiDeckCommand, FullDiskLeavesTheOldDeck) {
    TempDir dir;
    dir.write("AKI.DAT", kSampleDeck);
    ASSERT_EQ(akiDeck(dir, {"to-json", "-o", "s.json"}).status, 0);
    aki::testing::FullDisk disk(dir / "disk");
    if (!disk.mounted()) GTEST_SKIP() << "no small file system to fill: mount: " << disk.reason();
    dir.write("disk/AKI.DAT", "the old deck\r\n");
    disk.fill();
    const RunResult run = akiDeck(dir, {"from-json", "s.json", "-o", "disk/AKI.DAT"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "aki-deck: cannot write 'disk/AKI.DAT': no space left on device\n");
    EXPECT_EQ(dir.read("disk/AKI.DAT"), "the old deck\r\n");
}

// What is not a regular file: check tells aki's own stop (a FIFO or a directory fails
// at aki's first read), and stops reading a device that never ends at the record limit
// instead of reading it forever.
TEST(AkiDeckCommand, CheckOfWhatIsNotARegularFile) {
    // Windows has no FIFO or socket, and Wine blocks at opening one.
    if (std::string_view(AKI_EMULATOR).find("wine-run") != std::string_view::npos) {
        GTEST_SKIP() << "FIFOs and sockets are not files of Windows";
    }
    struct Row {
        const char* label;
        std::string make;  // a shell command run in the directory
        std::vector<std::string> arguments;
        int status;
        std::string outcome;  // part of standard output
        std::string err;
    };
    const std::string f6500 = "  run-time error F6500: READ(AKI.DAT)\n  - file not open for reading or file locked\n";
    const Row rows[] = {
        {"a FIFO", "mkfifo AKI.DAT", {"check"}, 1, "the deck is a FIFO, not a file: aki's first read of it fails", ""},
        {"a FIFO, its stop", "mkfifo AKI.DAT", {"check"}, 1, "outcome: aki stops with status 1:\n" + f6500, ""},
        {"a directory", "mkdir AKI.DAT", {"check", "--brief"}, 1, "outcome: aki stops with status 1:\n" + f6500, ""},
        {"/dev/null", "", {"check", "/dev/null"}, 1, "- end of file encountered", ""},
        {"/dev/zero",
         "",
         {"check", "/dev/zero"},
         2,
         "outcome: aki-deck stops reading at line 1 (the stream name record)",
         "aki-deck: /dev/zero: line 1 is longer than 65536 bytes, aki-deck's limit for a record: it stopped reading "
         "there (aki would read on to the record's end, forever if it has none)\n"},
        {"/dev/zero as JSON",
         "",
         {"check", "--json", "/dev/zero"},
         2,
         "\"kind\": \"readLimit\"",
         "aki-deck: /dev/zero: line 1"},
        {"/dev/zero to JSON", "", {"to-json", "/dev/zero"}, 2, "", "aki-deck: /dev/zero: line 1 is longer than 65536"},
    };
    for (const Row& row : rows) {
        TempDir dir;
        if (!row.make.empty()) {
            ASSERT_EQ(std::system(("cd '" + dir.path().string() + "' && " + row.make).c_str()), 0) << row.label;
        }
        const RunResult run = akiDeck(dir, row.arguments);
        EXPECT_EQ(run.status, row.status) << row.label;
        EXPECT_NE(run.out.find(row.outcome), std::string::npos) << row.label << "\n" << run.out;
        EXPECT_EQ(run.err.substr(0, row.err.size()), row.err) << row.label;
        if (row.make == "mkfifo AKI.DAT") {
            const RunResult program = aki(dir);
            EXPECT_EQ(program.status, 1);
            EXPECT_EQ(program.err,
                      "\r\nrun-time error F6500: READ(AKI.DAT)\r\n- file not open for reading or file locked\r\n");
        }
    }
}

// A single line of 100 MB: check stops reading at the limit and says so; no message
// quotes more than an excerpt of it.
TEST(AkiDeckCommand, CheckOfAHundredMegabyteLine) {
    TempDir dir;
    {
        std::ofstream deck(dir / "AKI.DAT", std::ios::binary);
        const std::string block(1 << 20, 'X');
        deck << "ST-1";
        for (int k = 0; k < 100; ++k) deck << block;
    }
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"check"}, {"check", "--json"}, {"check", "--brief"}, {"to-json"}}) {
        const RunResult run = akiDeck(dir, arguments);
        EXPECT_EQ(run.status, 2) << arguments.back();
        EXPECT_EQ(run.err.substr(0, 51), "aki-deck: AKI.DAT: line 1 is longer than 65536 byte") << arguments.back();
        EXPECT_LT(run.out.size(), 4096u) << arguments.back();
    }
}

TEST(AkiDeckCommand, MessagesQuoteAnExcerpt) {
    TempDir dir;
    dir.write("AKI.DAT", sampleWith("      10.0\n", "      10.0 " + std::string(1000, 'R') + "\n"));
    const RunResult run = akiDeck(dir, {"check", "--brief"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("is never read: \"" + std::string(40, 'R') + "\u2026\" (1000 bytes) (a remark"),
              std::string::npos)
        << run.out;
}

// --brief: the warnings and the outcome as the listing ends, and no record; --json
// --brief: the document without its records.
TEST(AkiDeckCommand, CheckBrief) {
    TempDir dir;
    std::string deck = sampleWith("     400.0", "       400");
    deck.replace(deck.find("ST-2"), 20, "ST-2 MOUTHS      2.5");
    dir.write("AKI.DAT", deck);
    const RunResult brief = akiDeck(dir, {"check", "--brief"});
    EXPECT_EQ(brief.status, 1);
    EXPECT_EQ(brief.out,
              "AKI.DAT: warnings and outcome only (--brief)\n"
              "\n1 warning:\n"
              "  line 2, columns 1-10: a real field without a decimal point takes its last 6 digits as decimals: "
              "\"400\" reads as 0.0004\n"
              "\noutcome: aki stops at line 6, columns 11-20 (distance in station 2 of case 1) with status 1:\n"
              "  run-time error F6103: READ(AKI.DAT)\n  - invalid REAL\n");
    const RunResult full = akiDeck(dir, {"check"});
    EXPECT_EQ(full.out.substr(full.out.find("\n1 warning:")), brief.out.substr(brief.out.find("\n1 warning:")));

    const RunResult json = akiDeck(dir, {"check", "--json", "--brief"});
    EXPECT_EQ(json.status, 1);
    const std::string whole = akiDeck(dir, {"check", "--json"}).out;
    EXPECT_EQ(json.out.find("\"records\""), std::string::npos);
    EXPECT_EQ(json.out.substr(json.out.find("\"warnings\"")), whole.substr(whole.find("\"warnings\"")));
}

TEST(AkiDeckCommand, HelpAndVersion) {
    TempDir dir;
    const RunResult help = akiDeck(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* command : {"check", "to-json", "from-json", "from-csv"}) {
        EXPECT_NE(help.out.find(command), std::string::npos) << command;
    }
    // Every help: usage first, no line past 80 columns, each value named as it is used.
    const std::vector<std::vector<std::string>> helps = {
        {"--help"}, {"check", "--help"}, {"to-json", "--help"}, {"from-json", "--help"}, {"from-csv", "--help"}};
    for (const std::vector<std::string>& arguments : helps) {
        SCOPED_TRACE(arguments[0]);
        const RunResult shown = akiDeck(dir, arguments);
        EXPECT_EQ(shown.status, 0);
        EXPECT_TRUE(shown.out.starts_with("Usage: aki-deck")) << shown.out;
        std::size_t lineStart = 0;
        while (lineStart < shown.out.size()) {
            const std::size_t lineEnd = shown.out.find('\n', lineStart);
            const std::string line = shown.out.substr(lineStart, lineEnd - lineStart);
            EXPECT_LE(line.size(), 80u) << line;
            EXPECT_EQ(line.find("TEXT"), std::string::npos) << line;
            lineStart = lineEnd == std::string::npos ? shown.out.size() : lineEnd + 1;
        }
    }
    EXPECT_NE(akiDeck(dir, {"to-json", "--help"}).out.find("-o,--output FILE"), std::string::npos);
    EXPECT_NE(akiDeck(dir, {"check", "--help"}).out.find("--json"), std::string::npos);
    const RunResult version = akiDeck(dir, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "aki-deck " + std::string(kVersion) + "\n");
}

}  // namespace
}  // namespace aki::deck

/*
 * Checks the command line of aki-profile at two levels. Calls within the test process cover the
 * parsing of arguments and the names of output files. The other tests run the built program,
 * through a shell or through testing::runProgram, and compare its exit status, both output streams
 * and the files it leaves. Those runs work in a fresh directory, so a listing of it also shows
 * anything left over. Status 0 means that files were written or a text was asked for, 1 that a
 * report or an output failed, and 2 that the command line was refused.
 */
#include "apps/aki-profile/cli.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/aki-profile/csv_writer.h"
#include "apps/aki-profile/report_reader.h"
#include "apps/version.h"
#include "tests/apps/aki-profile/profile_test_support.h"
#include "tests/apps/aki-profile/xml_check.h"
#include "tests/support/emulator.h"
#include "tests/support/full_disk.h"
#include "tests/support/process_harness.h"

namespace aki {
namespace {

namespace fs = std::filesystem;
using testing::emulatorPrefix;
using testing::fixture;
using testing::fixturePath;
using testing::readBytes;

TEST(ProfileArguments, Options) {
    struct Row {
        // What follows the program's name on the command line; the name itself is not among them.
        std::vector<std::string_view> arguments;
        std::string_view report;
        std::string_view output;
        bool csv;
        bool help;
        // Has a default so that only the row for --version needs to give it.
        bool version = false;
    };
    // The report stays AKI.OUT until an argument names another, even when help is asked for. An
    // option's value may be joined to it, as in -ot.svg. After "--" a name may begin with a dash,
    // so -odd.OUT is a report there and not an output called dd.OUT.
    const Row rows[] = {
        {{}, "AKI.OUT", "", false, false},
        {{"RUN.OUT"}, "RUN.OUT", "", false, false},
        {{"--csv", "-o", "t.csv", "RUN.OUT"}, "RUN.OUT", "t.csv", true, false},
        {{"-ot.svg"}, "AKI.OUT", "t.svg", false, false},
        {{"--output=a/b.svg", "x"}, "x", "a/b.svg", false, false},
        {{"--output", "b.svg"}, "AKI.OUT", "b.svg", false, false},
        {{"-h"}, "AKI.OUT", "", false, true},
        {{"x", "--help"}, "x", "", false, true},
        {{"--version"}, "AKI.OUT", "", false, false, true},
        {{"--", "-odd.OUT"}, "-odd.OUT", "", false, false},
        {{"-"}, "-", "", false, false},
    };
    for (const Row& row : rows) {
        const ParsedArguments parsed = parseArguments(row.arguments);
        // The row without arguments needs a text of its own, because arguments[0] would read past
        // the end of an empty vector.
        SCOPED_TRACE(row.arguments.empty() ? std::string("(none)") : std::string(row.arguments[0]));
        EXPECT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.options.reportPath, row.report);
        EXPECT_EQ(parsed.options.outputPath, row.output);
        EXPECT_EQ(parsed.options.csv, row.csv);
        EXPECT_EQ(parsed.options.help, row.help);
        EXPECT_EQ(parsed.options.version, row.version);
    }
}

// An option that lacks its value is reported by its long name even when it was typed as -o, and an
// empty value after "=" counts as a missing one. A line end within an argument appears as the
// replacement character U+FFFD.
TEST(ProfileArguments, WrongCommandLines) {
    struct Row {
        std::vector<std::string_view> arguments;
        std::string_view message;
    };
    const Row rows[] = {
        {{"--svg"}, "The following argument was not expected: --svg"},
        {{"-x", "AKI.OUT"}, "The following argument was not expected: -x"},
        {{"-o"}, "--output: 1 required FILE missing"},
        {{"--output"}, "--output: 1 required FILE missing"},
        {{"--output="}, "--output: 1 required FILE missing"},
        {{"A.OUT", "B.OUT"}, "The following argument was not expected: B.OUT"},
        {{""}, "the report's file name is empty"},
        {{"--encoding"}, "--encoding: 1 required NAME missing"},
        // An argument with a line end in it still makes a message of one line.
        {{"--c\nsv"}, "The following argument was not expected: --c\xEF\xBF\xBDsv"},
    };
    for (const Row& row : rows) {
        const ParsedArguments parsed = parseArguments(row.arguments);
        // Each message ends with the same hint, so the rows hold the part that differs.
        EXPECT_EQ(parsed.error, std::string(row.message) + "; try 'aki-profile --help'");
    }
}

// Without -o the name comes from the report's file name without its folder and extension, and has
// the case number even for a single case: runs/may/RIVER.OUT gives RIVER-2.svg in the current
// folder. A name given with -o is used as it is for one case and numbered before its extension for
// several, as in out/p-2.svg. No extension is added to it, so "table" becomes table-10 even with
// --csv.
TEST(ProfileArguments, OutputNames) {
    struct Row {
        std::string_view report;
        std::string_view output;
        bool csv;
        int caseNumber, caseCount;
        std::string_view path;
    };
    const Row rows[] = {
        {"AKI.OUT", "", false, 1, 1, "AKI-1.svg"},
        {"AKI.OUT", "", true, 3, 4, "AKI-3.csv"},
        {"runs/may/RIVER.OUT", "", false, 2, 2, "RIVER-2.svg"},
        {"report", "", false, 1, 1, "report-1.svg"},
        {"AKI.OUT", "p.svg", false, 1, 1, "p.svg"},
        {"AKI.OUT", "out/p.svg", false, 2, 3, "out/p-2.svg"},
        {"AKI.OUT", "table", true, 10, 12, "table-10"},
    };
    for (const Row& row : rows) {
        // The options are filled in directly, so this test does not depend on the parser.
        ProfileOptions options;
        options.reportPath = row.report;
        options.outputPath = row.output;
        options.csv = row.csv;
        EXPECT_EQ(outputPathFor(options, row.caseNumber, row.caseCount).string(), row.path);
    }
}

struct ProgramRun {
    // The exit status, or -1 when the command did not end by exiting, for instance after a signal.
    int status;
    std::string out;
    std::string err;
};

// Runs the built program in a fresh directory of its own.
class ProfileProgram : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name and the process id keep tests that run at the same time out of each
        // other's directory.
        directory_ =
            fs::temp_directory_path() / ("aki-profile-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        // An earlier process with the same id may have left a directory of this name, and its
        // files would spoil the listings.
        fs::remove_all(directory_);
        fs::create_directories(directory_);
    }
    // GoogleTest calls this after a failed assertion too, so a failing test also takes its
    // directory with it.
    void TearDown() override { fs::remove_all(directory_); }

    void copyFixture(std::string_view name, std::string_view as) { fs::copy_file(fixturePath(name), directory_ / as); }

    void writeFile(std::string_view name, const std::string& bytes) {
        // The stream is a temporary and closes at the end of the statement, so the bytes are in
        // the file before the program is started. A file of the same name is replaced.
        std::ofstream(directory_ / name, std::ios::binary) << bytes;
    }

    // The arguments are pasted into a shell command, so the caller must quote them: a b is two
    // arguments and 'a b' is one. The cd makes relative names refer to the test's directory, and
    // input from /dev/null keeps the program from waiting for a terminal.
    ProgramRun run(const std::string& arguments) {
        const std::string command = "cd '" + directory_.string() + "' && " + emulatorPrefix() +
                                    "'" AKI_PROFILE_BINARY "' " + arguments + " >stdout.txt 2>stderr.txt </dev/null";
        const int raw = std::system(command.c_str());
        // std::system gives a wait status, not the exit code, which is why it is taken apart with
        // the wait macros.
        ProgramRun result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readBytes((directory_ / "stdout.txt").string()),
                          readBytes((directory_ / "stderr.txt").string())};
        // The two captured streams are removed once they are read, so that files() lists what the
        // test and the program made and nothing of this helper.
        fs::remove(directory_ / "stdout.txt");
        fs::remove(directory_ / "stderr.txt");
        return result;
    }

    std::string file(std::string_view name) const { return readBytes((directory_ / name).string()); }
    bool exists(std::string_view name) const { return fs::exists(directory_ / name); }

    // A directory is listed in no fixed order, so the names are sorted by their bytes. AKI-1.svg
    // comes before AKI.OUT because "-" has a lower code than ".".
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(directory_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path directory_;
};

TEST_F(ProfileProgram, DrawsAKIOUTByDefault) {
    copyFixture("sample.OUT", "AKI.OUT");
    const ProgramRun result = run("");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "AKI-1.svg\n");
    EXPECT_EQ(result.err, "");
    // The whole directory is compared, so a temporary file left behind would fail the test as
    // well.
    EXPECT_EQ(files(), (std::vector<std::string>{"AKI-1.svg", "AKI.OUT"}));
    const testing::XmlDocument svg = testing::readXml(file("AKI-1.svg"));
    EXPECT_EQ(svg.error, "");
    EXPECT_EQ(svg.root.withClass("bel-point").size(), 3u);
}

TEST_F(ProfileProgram, OneFilePerCase) {
    // The report is named by its fixture path while the program runs in another directory, so
    // fixturePath has to give a path that works from there. The quotes keep the blank in the
    // output's name within one argument.
    const ProgramRun svg = run("-o 'kawa profile.svg' '" + fixturePath("multi.OUT") + "'");
    EXPECT_EQ(svg.status, 0);
    EXPECT_EQ(svg.out, "kawa profile-1.svg\nkawa profile-2.svg\nkawa profile-3.svg\nkawa profile-4.svg\n");
    EXPECT_EQ(svg.err, "");
    for (int k = 1; k <= 4; ++k) {
        const std::string name = "kawa profile-" + std::to_string(k) + ".svg";
        EXPECT_EQ(testing::readXml(file(name)).error, "") << name;
    }
    // Without -o the names come from multi.OUT, and the files land in the working directory and
    // not beside the fixture.
    const ProgramRun csv = run("--csv '" + fixturePath("multi.OUT") + "'");
    EXPECT_EQ(csv.status, 0);
    EXPECT_EQ(csv.out, "multi-1.csv\nmulti-2.csv\nmulti-3.csv\nmulti-4.csv\n");
    const ParsedReport report = parseReport(fixture("multi.OUT"));
    // Asserted because the comparison below reads the fourth case, index 3.
    ASSERT_TRUE(report.ok());
    // The same report is parsed and formatted in this process, and the program's file must equal
    // that text byte for byte.
    EXPECT_EQ(file("multi-4.csv"), formatProfileCsv(report.cases[3]));
}

TEST_F(ProfileProgram, CsvOfOneCaseToTheNamedFile) {
    copyFixture("sample.OUT", "AKI.OUT");
    const ProgramRun result = run("--csv --output=table.csv");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "table.csv\n");
    // Only the start is compared: the header with its CR LF and the name of the first station. The
    // test above compares a whole CSV.
    EXPECT_TRUE(file("table.csv").starts_with("ST.NO.,DIS(KM),I1,I2,I,AVE,DX(M),CEL(M),BEL(EL.M)\r\nST-1,"));
}

TEST_F(ProfileProgram, Help) {
    const ProgramRun result = run("--help");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, helpText());
    EXPECT_TRUE(result.out.starts_with("Usage: aki-profile [OPTIONS] [REPORT]\n")) << result.out;
    for (std::string_view option : {"-o,--output FILE", "--csv", "--help", "--version", "AKI.OUT", "AKI-1.svg"}) {
        EXPECT_NE(result.out.find(option), std::string::npos) << option;
    }
    std::size_t lineStart = 0;
    while (lineStart < result.out.size()) {
        const std::size_t lineEnd = result.out.find('\n', lineStart);
        // Each line may hold 80 bytes, its line end not counted. The walk needs a line end after
        // the last line too.
        EXPECT_LE(lineEnd - lineStart, 80u) << result.out.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
    }
    // Asking for help must not write a file, nor need a report, as there is none in the directory.
    EXPECT_EQ(files(), std::vector<std::string>{});
}

TEST_F(ProfileProgram, Version) {
    const ProgramRun result = run("--version");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "aki-profile " + std::string(kVersion) + "\n");
    EXPECT_EQ(result.err, "");
}

TEST_F(ProfileProgram, ErrorsAreOneLine) {
    // These are inputs that exist but are no report: plain text, an empty file, a deck under the
    // name AKI.DAT, and a folder. No AKI.OUT is made, so the row without arguments meets a missing
    // default report.
    writeFile("notes.txt", "river notes\r\nnothing here\r\n");
    writeFile("empty.OUT", "");
    writeFile("AKI.DAT", "SAMPLE CREEK\n     400.0       2.5      10.0\n");
    fs::create_directory(directory_ / "folder");
    struct Row {
        std::string arguments;
        int status;
        std::string err;
    };
    // Status 1 is for a report or an output that fails, 2 for a command line that is wrong. In the
    // last row the shell's printf makes a name with a real line end, and the double quotes keep it
    // a single argument.
    const Row rows[] = {
        {"", 1, "aki-profile: 'AKI.OUT': no such file\n"},
        {"missing.OUT", 1, "aki-profile: 'missing.OUT': no such file\n"},
        {"folder", 1, "aki-profile: 'folder': is a directory, not a report\n"},
        {"notes.txt", 1,
         "aki-profile: 'notes.txt': not a report of aki: line 1: expected the record \"1\" that starts a report\n"},
        {"AKI.DAT", 1,
         "aki-profile: 'AKI.DAT': not a report of aki: line 1: expected the record \"1\" that starts a report\n"},
        {"empty.OUT", 1, "aki-profile: 'empty.OUT': not a report of aki: the file is empty\n"},
        {"--svg", 2, "aki-profile: The following argument was not expected: --svg; try 'aki-profile --help'\n"},
        {"-o", 2, "aki-profile: --output: 1 required FILE missing; try 'aki-profile --help'\n"},
        {"a b", 2, "aki-profile: The following argument was not expected: b; try 'aki-profile --help'\n"},
        {"'" + fixturePath("sample.OUT") + "' -o no-such-folder/p.svg", 1,
         "aki-profile: cannot write 'no-such-folder/p.svg': no such file or folder\n"},
        // A name with a line end in it still makes one line.
        {"\"$(printf 'two\\nlines.OUT')\"", 1, "aki-profile: 'two\xEF\xBF\xBDlines.OUT': no such file\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments);
        const ProgramRun result = run(row.arguments);
        EXPECT_EQ(result.status, row.status);
        EXPECT_EQ(result.err, row.err);
        // Standard output lists the files that were written, so it must stay empty after an error.
        EXPECT_EQ(result.out, "");
    }
}

// A run that stopped inside a case left its heading and no closing rule.
TEST_F(ProfileProgram, ReportOfAStoppedRun) {
    const std::vector<std::string> records = testing::splitRecords(fixture("sample.OUT"));
    writeFile("AKI.OUT", testing::joinRecords(std::vector<std::string>(records.begin(), records.begin() + 18)));
    const ProgramRun result = run("");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "AKI-1.svg\n");
    EXPECT_EQ(result.err,
              "aki-profile: warning: 'AKI.OUT': case 1 has no closing rule; the run that wrote the report stopped "
              "inside it\n");
    EXPECT_EQ(testing::readXml(file("AKI-1.svg")).error, "");
}

// aki writes its report in blocks, so a run stopped by a full disk leaves a file that
// ends inside a record: the cases before the cut are drawn, and the cut case up to its
// last whole row when its heading is whole. A record that fits nowhere with more
// records after it is damage, not a cut: the cases before it are drawn and it is an
// error.
TEST_F(ProfileProgram, ReportCutShortDrawsItsWholeCases) {
    const std::vector<std::string> records = testing::splitRecords(fixture("multi.OUT"));
    const auto recordsBefore = [&](std::size_t line) {
        return testing::joinRecords(std::vector<std::string>(records.begin(), records.begin() + line - 1));
    };
    const auto cutInside = [&](std::size_t line) {
        // Adds the first half of the line and no line end, the way a file looks when writing
        // stopped in the middle of a record.
        return recordsBefore(line) + records[line - 1].substr(0, records[line - 1].size() / 2);
    };
    std::vector<std::string> damaged = records;
    damaged[66] = "     D-6 (moved)";
    const std::string threeCases = "cut-1.svg\ncut-2.svg\ncut-3.svg\n";
    const std::string warning = "aki-profile: warning: 'cut.OUT': the report is cut short at line ";
    struct Row {
        std::string what;
        std::string bytes;
        int status;
        std::string out;
        std::string err;
        std::size_t lastCasePoints;
    };
    const Row rows[] = {
        {"in a station row", cutInside(67), 0, threeCases,
         warning + "67, in the station table of case 3; the case is drawn up to its last whole row\n", 1},
        {"in the closing rule", cutInside(71), 0, threeCases,
         warning + "71, in the station table of case 3; the case is drawn up to its last whole row\n", 3},
        {"in a parameter line", cutInside(84), 0, threeCases,
         warning + "84, in the heading of case 4; the cases before it are drawn\n", 3},
        {"between two heading records", recordsBefore(81), 0, threeCases,
         warning + "81, in the heading of case 4; the cases before it are drawn\n", 3},
        {"damage with records after it", testing::joinRecords(damaged), 1, "cut-1.svg\ncut-2.svg\n",
         "aki-profile: 'cut.OUT': not a report of aki: line 67: expected a station row of 96 columns or the "
         "closing rule of case 3\n",
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        writeFile("cut.OUT", row.bytes);
        const ProgramRun result = run("cut.OUT");
        EXPECT_EQ(result.status, row.status);
        EXPECT_EQ(result.out, row.out);
        EXPECT_EQ(result.err, row.err);
        // Case 4 must not be drawn in any row, since each report ends or breaks before its heading
        // is whole.
        EXPECT_FALSE(exists("cut-4.svg"));
        if (row.status == 0) {
            const testing::XmlDocument svg = testing::readXml(file("cut-3.svg"));
            EXPECT_EQ(svg.error, "");
            EXPECT_EQ(svg.root.withClass("bel-point").size(), row.lastCasePoints);
        }
        // The drawings are removed before the next row, which could otherwise pass with a file
        // from this one. The loop runs over a list made beforehand, so removing files does not
        // disturb it.
        for (const std::string& name : files()) {
            if (name != "cut.OUT") fs::remove(directory_ / name);
        }
    }
}

// An output that is the report itself, by any spelling or through a link, is refused
// before anything is written.
TEST_F(ProfileProgram, OutputThatIsTheReportIsRefused) {
    copyFixture("sample.OUT", "same.OUT");
    // A report of several cases under a name that its own output would take: with -o p.svg, case 2
    // goes to p-2.svg.
    copyFixture("multi.OUT", "p-2.svg");
    // The link's target is relative, so it leads to same.OUT in the link's own directory.
    fs::create_symlink("same.OUT", directory_ / "link.svg");
    // The folder must exist for the path sub/../same.OUT to lead anywhere.
    fs::create_directory(directory_ / "sub");
    const std::string otherSpelling = "sub/../same.OUT";
    const std::string refused = "aki-profile: the output ";
    struct Row {
        std::string arguments;
        std::string err;
    };
    const Row rows[] = {
        {"-o same.OUT same.OUT", refused + "'same.OUT' is the input 'same.OUT' itself: nothing is written\n"},
        {"-o ./same.OUT same.OUT", refused + "'./same.OUT' is the input 'same.OUT' itself: nothing is written\n"},
        {"-o same.OUT " + otherSpelling,
         refused + "'same.OUT' is the input '" + otherSpelling + "' itself: nothing is written\n"},
        {"-o link.svg same.OUT", refused + "'link.svg' is the input 'same.OUT' itself: nothing is written\n"},
        // Case 2 of a report of several would go to p-2.svg.
        {"-o p.svg p-2.svg", refused + "'p-2.svg' is the input 'p-2.svg' itself: nothing is written\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments);
        const ProgramRun result = run(row.arguments);
        // The refusal counts as a wrong command line and not as a failed output.
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, row.err);
        EXPECT_EQ(result.out, "");
        // The listing has no p-1.svg, so the names of all the cases are checked before the first
        // one is written.
        EXPECT_EQ(files(), (std::vector<std::string>{"link.svg", "p-2.svg", "same.OUT", "sub"}));
        // The report's bytes are compared as well, because the listing would look the same if a
        // drawing had replaced them.
        EXPECT_EQ(file("same.OUT"), fixture("sample.OUT"));
        EXPECT_EQ(file("p-2.svg"), fixture("multi.OUT"));
    }
}

// Runs the program on the files of dir through the shared harness, for tests that need what the
// fixture above does not offer: standard output on a full device, or a run without root's rights.
// The arguments go as a list, so they need no shell quoting.
testing::RunResult profileRun(const testing::TempDir& dir, std::vector<std::string> arguments,
                              bool stdoutToDevFull = false, bool unprivileged = false) {
    testing::RunOptions options;
    options.arguments = std::move(arguments);
    options.stdoutToDevFull = stdoutToDevFull;
    options.unprivileged = unprivileged;
    return testing::runProgram(dir, options, AKI_PROFILE_BINARY);
}

// A device that takes no byte: standard output on it, and a file name that leads to it.
TEST(ProfileOutput, FullDeviceIsAFailureWithAMessage) {
    testing::TempDir dir;
    dir.write("AKI.OUT", fixture("sample.OUT"));
    const testing::RunResult toStandardOutput = profileRun(dir, {}, true);
    // The program prints the names of its files, so a standard output that takes no byte makes the
    // run fail even though the report is good.
    EXPECT_EQ(toStandardOutput.status, 1);
    EXPECT_EQ(toStandardOutput.err, "aki-profile: cannot write standard output: no space left on device\n");

    fs::create_symlink("/dev/full", dir / "full.svg");
    const testing::RunResult toFile = profileRun(dir, {"-o", "full.svg"});
    EXPECT_EQ(toFile.status, 1);
    EXPECT_EQ(toFile.err, "aki-profile: cannot write 'full.svg': no space left on device\n");
    EXPECT_EQ(toFile.out, "");
    // The link must still be there: the program may write through it but not put a file in its
    // place.
    EXPECT_EQ(fs::read_symlink(dir / "full.svg"), "/dev/full");
}

// On a full file system the new picture cannot be written: the old one stays as it was
// and no temporary file is left.
TEST(ProfileOutput, FullDiskLeavesTheOldFile) {
    testing::TempDir dir;
    dir.write("AKI.OUT", fixture("sample.OUT"));
    // Declared after dir and therefore destroyed before it, so the small file system is dealt with
    // before the directory that holds it.
    testing::FullDisk disk(dir / "disk");
    // Mounting can be refused on the machine that runs the tests. The test is then skipped with
    // the reason and not failed.
    if (!disk.mounted()) GTEST_SKIP() << "no small file system to fill: mount: " << disk.reason();
    // Written after the mount, so that it lies on the small file system, and before fill(), while
    // there is still room for it.
    dir.write("disk/p.svg", "the old picture\n");
    disk.fill();
    const testing::RunResult result = profileRun(dir, {"-o", "disk/p.svg"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "aki-profile: cannot write 'disk/p.svg': no space left on device\n");
    EXPECT_EQ(dir.read("disk/p.svg"), "the old picture\n");
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir / "disk")) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    // The file "filler" is what takes up the space. Any further name would be a temporary file
    // left by the program.
    EXPECT_EQ(names, (std::vector<std::string>{"filler", "p.svg"}));
}

// A folder the user may not write to. The run is unprivileged because root writes in
// any folder whatever its modes.
TEST(ProfileOutput, UnwritableFolderLeavesTheOldFile) {
    testing::TempDir dir;
    dir.write("AKI.OUT", fixture("sample.OUT"));
    fs::create_directory(dir / "ro");
    dir.write("ro/p.svg", "the old picture\n");
    // Mode 0555 lets everyone list and enter the folder and nobody but root add or replace files
    // in it. It is set after the old picture is written, which needs the folder writable.
    testing::setMode(dir / "ro", 0555);
    // The two flags are stdoutToDevFull and unprivileged, so only the second is on here.
    const testing::RunResult result = profileRun(dir, {"-o", "ro/p.svg"}, false, true);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "aki-profile: cannot write 'ro/p.svg': permission denied\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(dir.read("ro/p.svg"), "the old picture\n");
}

}  // namespace
}  // namespace aki

// Decks the program cannot read, end to end: every one stops the run with its
// message before anything is written, and the report is left empty.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/process_harness.h"
#include "tests/support/sample_files.h"

namespace aki {
namespace {

using testing::kSampleDeck;

using testing::runProgram;
using testing::RunResult;
using testing::TempDir;

// Makes faulty decks by swapping one piece of the sample deck, or puts a directory where a file
// belongs, and checks the exact message, status 1 and, for the faulty decks, that nothing was
// printed or reported. The text to replace must occur in the sample, since a failed find makes
// std::string::replace throw; only its first occurrence is changed. The replacements have the same
// length as what they replace, so the other fields stay in their columns and the changed field
// alone causes the error.
std::string replaced(const std::string& from, const std::string& to) {
    std::string deck = kSampleDeck;
    deck.replace(deck.find(from), from.size(), to);
    return deck;
}

TEST(RunDeckErrors, FieldsThatDoNotConvert) {
    struct Case {
        const char* label;
        std::string deck;
        std::string error;  // the message number and its text
    };
    // The end flag has five columns, so "2#1#1" fills it exactly. "40#1" asks for radix 40, above
    // the limit of 36. 1.E309 is well formed but exceeds the largest double, about 1.8E308, and
    // unlike an overflow in the calculation, which ends with status 132, it is a read error with
    // status 1. Cutting the deck at ST-3 leaves a count of 3 with only two station records.
    const Case cases[] = {
        {"a letter in the station count", replaced(" 3             120.0", " A             120.0"),
         "F6101: READ(AKI.DAT)\r\n- invalid INTEGER"},
        {"a point in the end flag", replaced("5.0    1", "5.0   1."), "F6101: READ(AKI.DAT)\r\n- invalid INTEGER"},
        {"a radix outside 2 to 36", replaced("5.0    1", "5.0 40#1"),
         "F6303: READ(AKI.DAT)\r\n- illegal radix specifier"},
        {"two radix marks", replaced("5.0    1", "5.02#1#1"), "F6302: READ(AKI.DAT)\r\n- multiple radix specifiers"},
        {"a second point before any digit", replaced("     400.0", "     ..400"),
         "F6102: READ(AKI.DAT)\r\n- REAL indefinite ( uninitialized or previous error )"},
        {"a second point after a digit", replaced("     400.0", "    4.00.0"),
         "F6103: READ(AKI.DAT)\r\n- invalid REAL"},
        {"a letter in a distance", replaced("ST-2             2.5", "ST-2             2.X"),
         "F6103: READ(AKI.DAT)\r\n- invalid REAL"},
        {"an exponent without digits", replaced("     400.0", "      4.E+"), "F6103: READ(AKI.DAT)\r\n- invalid REAL"},
        {"a number too large for a double", replaced("     400.0", "    1.E309"),
         "F6104: READ(AKI.DAT)\r\n- REAL math overflow"},
        {"a station record missing", kSampleDeck.substr(0, kSampleDeck.find("ST-3")),
         "F6501: READ(AKI.DAT)\r\n- end of file encountered"},
        {"an empty deck", "", "F6501: READ(AKI.DAT)\r\n- end of file encountered"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("AKI.DAT", c.deck);
        const RunResult run = runProgram(dir);
        EXPECT_EQ(run.status, 1) << c.label;
        // The whole stream is compared, including the empty line before the message, so any extra
        // output fails the case.
        EXPECT_EQ(run.err, "\r\nrun-time error " + c.error + "\r\n") << c.label;
        EXPECT_EQ(run.out, "") << c.label;
        // Every case reads all its records before it writes anything.
        EXPECT_EQ(dir.read("AKI.OUT"), "") << c.label;
    }
}

TEST(RunDeckErrors, DirectoriesInPlaceOfTheFiles) {
    {
        // A directory opens read-only, and reading it fails.
        TempDir dir;
        std::filesystem::create_directory(dir / "AKI.DAT");
        const RunResult run = runProgram(dir);
        EXPECT_EQ(run.status, 1);
        // The message names READ, not OPEN: the open succeeds and the failure appears at the first
        // record.
        EXPECT_EQ(run.err, "\r\nrun-time error F6500: READ(AKI.DAT)\r\n- file not open for reading or file locked\r\n");
    }
    {
        // A report directory opens read-only too, and cannot be written.
        TempDir dir;
        // The deck has to be valid, because the report is not written until a case has been read;
        // a bad deck would stop the run before the write being tested.
        dir.write("AKI.DAT", kSampleDeck);
        std::filesystem::create_directory(dir / "AKI.OUT");
        const RunResult run = runProgram(dir);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err,
                  "\r\nrun-time error F6421: WRITE(AKI.OUT)\r\n- file read-only or locked against writing\r\n");
        // The failed run must leave the directory in place, neither removed nor replaced by a
        // file.
        EXPECT_TRUE(std::filesystem::is_directory(dir / "AKI.OUT"));
    }
}

}  // namespace
}  // namespace aki

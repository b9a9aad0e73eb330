// A unit connected to a storage the caller supplies reads and writes the same bytes
// as one connected to a file: the same values and errors from a deck, the same report.
#include "recio/storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "recio/format.h"
#include "recio/planned_read.h"
#include "recio/statements.h"
#include "recio/termination.h"
#include "recio/units.h"
#include "tests/support/bits.h"
#include "tests/support/in_process.h"
#include "tests/support/unit_table_fixture.h"

namespace aki {
namespace {

constexpr int kUnit = 8;
constexpr auto& kNameAndValue = compiledFormat<"(A10,F10.6)">;
constexpr auto& kHeading = compiledFormat<"('1',///,24X,48('@'),/,A10)">;

// Bytes handed out a few at a time, as a source that streams gives them; it tells
// every cut, write and close it is asked for.
class StreamedBytes final : public Storage {
public:
    explicit StreamedBytes(std::string bytes) : bytes(std::move(bytes)) {}
    std::size_t readAt(void* buffer, std::size_t count, std::int64_t offset) override {
        const auto from = static_cast<std::size_t>(offset);
        if (from >= bytes.size()) return 0;
        const std::size_t taken = std::min({count, bytes.size() - from, std::size_t{7}});
        std::memcpy(buffer, bytes.data() + from, taken);
        return taken;
    }
    void cut(std::int64_t length) override {
        calls.push_back("cut " + std::to_string(length));
        bytes.resize(static_cast<std::size_t>(length));
    }
    void append(const void* more, std::size_t count) override {
        calls.push_back("append " + std::to_string(count));
        bytes.append(static_cast<const char*>(more), count);
    }
    void close() override { calls.push_back("close"); }

    std::string bytes;
    std::vector<std::string> calls;
};

struct Reading {
    std::vector<std::string> names;
    std::vector<std::uint64_t> values;
    int status = -1;
    std::string err;
};

using StorageTest = testing::UnitTableTest;

// Every record of the deck read, planned and along the walk in turn, up to the end of
// the deck; the unit on the file "DECK" or, named so, on the storage.
Reading readAll(Storage* storage) {
    Reading reading;
    testing::CapturedOutput err;
    reading.status = testing::endingStatus([&] {
        OpenOptions options;
        options.status = OpenStatus::Old;
        options.storage = storage;
        openUnit(kUnit, "DECK", options);
        for (bool planned = false;; planned = !planned) {
            std::array<char, 10> name{};
            double value = -1;
            if (planned) {
                executePlannedRead<kNameAndValue>(kUnit, std::span<char>(name), value);
            } else {
                executeRead(kUnit, kNameAndValue, {IoItem::character(name.data(), 10), IoItem::real(value)});
            }
            reading.names.emplace_back(name.data(), name.size());
            reading.values.push_back(testing::bitsOf(value));
        }
    });
    reading.err = err.text();
    return reading;
}

TEST_F(StorageTest, DeckReadFromACallerStorageAsFromTheFile) {
    // Records over several blocks, CR LF and LF line ends, a comma, a last record
    // without a line end and Ctrl-Z padding after it.
    std::string deck;
    for (int k = 0; k < 120; ++k) deck += "STATION" + std::to_string(k % 10) + "  " + std::to_string(k) + ".25\r\n";
    deck += "SHORT\nA,B       1.5,\n   LAST      -7";
    deck += std::string(1500, '\x1a');
    dir_.write("DECK", deck);

    const Reading fromFile = readAll(nullptr);
    closeUnits();
    // Gone, so that only the storage can give the bytes.
    std::filesystem::remove(dir_ / "DECK");
    clearExitProcedures();
    initializeUnits();
    StreamedBytes bytes(deck);
    const Reading fromStorage = readAll(&bytes);

    EXPECT_EQ(fromStorage.names, fromFile.names);
    EXPECT_EQ(fromStorage.values, fromFile.values);
    ASSERT_EQ(fromFile.names.size(), 123u);  // the next read finds the end
    EXPECT_EQ(fromFile.names[121], "A,B       ");
    EXPECT_EQ(fromFile.values[121], testing::bitsOf(1.5));
    EXPECT_EQ(fromFile.names[122], "   LAST   ");
    EXPECT_EQ(fromStorage.status, 1);
    EXPECT_EQ(fromStorage.err, "\r\nrun-time error F6501: READ(DECK)\r\n- end of file encountered\r\n");
    EXPECT_EQ(fromStorage.err, fromFile.err);
    // Reading neither cuts nor writes; the error's ending closes the unit.
    EXPECT_EQ(bytes.calls, std::vector<std::string>{"close"});
}

// The heading and a few hundred records, enough for several blocks, then the end of
// the run.
void writeReport(Storage* storage) {
    testing::endingStatus([&] {
        OpenOptions options;
        options.storage = storage;
        openUnit(kUnit, "REPORT", options);
        char name[10];
        std::memcpy(name, "REACH 1   ", 10);
        executeWrite(kUnit, kHeading, {IoItem::character(name, 10)});
        for (int k = 0; k < 300; ++k) {
            double value = k / 7.0;
            executeWrite(kUnit, kNameAndValue, {IoItem::character(name, 10), IoItem::real(value)});
        }
        exitProgram(0);
    });
}

TEST_F(StorageTest, ReportWrittenToACallerStorageAsToTheFile) {
    dir_.write("REPORT", std::string(9000, 'o'));  // old contents, cut at the first write
    writeReport(nullptr);
    const std::string file = *dir_.read("REPORT");

    clearExitProcedures();
    initializeUnits();
    StreamedBytes kept(std::string(9000, 'o'));
    writeReport(&kept);

    EXPECT_EQ(kept.bytes, file);
    EXPECT_EQ(file.substr(0, 10), "1\r\n\r\n\r\n   ");
    // Cut once at 0 before anything is written, then whole blocks and the last one at
    // the close.
    ASSERT_GE(kept.calls.size(), 3u);
    EXPECT_EQ(kept.calls.front(), "cut 0");
    EXPECT_EQ(kept.calls.back(), "close");
    const std::size_t blocks = file.size() / FileBufferSize;
    EXPECT_EQ(kept.calls.size(), blocks + 3);
    for (std::size_t i = 1; i <= blocks; ++i) EXPECT_EQ(kept.calls[i], "append 1024") << i;
    EXPECT_EQ(kept.calls[blocks + 1], "append " + std::to_string(file.size() % FileBufferSize));
}

}  // namespace
}  // namespace aki

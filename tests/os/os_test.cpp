// The layer over the operating system, on the system it was built for (Linux, or
// Windows under Wine): the same calls on the same file states give the same results.
#include "os/os.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace aki {
namespace {

// Runs the os calls on relative names inside a temporary directory and compares their results and
// the bytes left in the files with fixed expectations. SetUp makes the directory current, so "F"
// in an os call and in dir_.read is the same file. The helpers readAt and write check the transfer
// themselves, which leaves the tests to compare bytes. A test that opens a handle must close it,
// since the fixture keeps none.
class OsTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
    }
    // Runs before the members are destroyed, so the process has left the directory when dir_ goes;
    // Windows refuses to remove a current directory.
    void TearDown() override { std::filesystem::current_path(previous_); }

    static std::string readAt(os::Handle handle, std::int64_t offset, std::size_t count) {
        std::string bytes(count, '\0');
        const os::TransferResult got = os::readAt(handle, bytes.data(), count, offset);
        EXPECT_EQ(got.failure, os::Failure::None);
        // Cut to the bytes transferred, so a short read shows as a shorter string and not as
        // trailing zeros.
        bytes.resize(got.count);
        return bytes;
    }
    static void write(os::Handle handle, const std::string& bytes) {
        const os::TransferResult put = os::writeAll(handle, bytes.data(), bytes.size());
        EXPECT_EQ(put.failure, os::Failure::None);
        EXPECT_EQ(put.count, bytes.size());
    }

    testing::TempDir dir_;
    std::filesystem::path previous_;
};

TEST_F(OsTest, ReadsAtAnOffsetLeaveTheWritePositionAlone) {
    const os::OpenResult file = os::createNew("F");
    ASSERT_EQ(file.failure, os::Failure::None);
    write(file.handle, "abcdef");
    EXPECT_EQ(readAt(file.handle, 1, 3), "bcd");
    // Must land at offset 6. Had the read moved the position to 4, "gh" would overwrite "ef".
    write(file.handle, "gh");
    // At the end and past it: no bytes and no failure.
    EXPECT_EQ(readAt(file.handle, 8, 4), "");
    EXPECT_EQ(readAt(file.handle, 100, 4), "");
    EXPECT_EQ(readAt(file.handle, 6, 10), "gh");
    // The cut positions the handle at the new end.
    EXPECT_EQ(os::truncateAt(file.handle, 3), os::Failure::None);
    // Had the position stayed at 8, five zero bytes would separate "abc" from "Z".
    write(file.handle, "Z");
    os::close(file.handle);
    EXPECT_EQ(dir_.read("F"), "abcZ");
}

TEST_F(OsTest, OpenFailures) {
    dir_.write("THERE", "x");
    std::filesystem::create_directory(dir_ / "FOLDER");
    struct Case {
        const char* name;
        os::OpenResult result;
        os::Failure expected;
    };
    // The opens run while the array is built, before the first check.
    const Case cases[] = {
        {"missing file", os::openExisting("NOWHERE", os::OpenMode::ReadOnly), os::Failure::NotFound},
        {"missing directory", os::openExisting("NO/SUCH", os::OpenMode::ReadWrite), os::Failure::NotFound},
        {"new file that exists", os::createNew("THERE"), os::Failure::Exists},
        {"new file in a missing directory", os::createNew("NO/SUCH"), os::Failure::NotFound},
        {"directory for reading and writing", os::openExisting("FOLDER", os::OpenMode::ReadWrite),
         os::Failure::Invalid},
        {"directory for writing", os::openExisting("FOLDER", os::OpenMode::WriteOnly), os::Failure::Invalid},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result.failure, c.expected) << c.name;
        // A failed open must also leave the handle closed, so there is nothing to release here.
        EXPECT_FALSE(c.result.handle.isOpen()) << c.name;
    }
    EXPECT_TRUE(os::exists("THERE"));
    EXPECT_TRUE(os::exists("FOLDER"));
    EXPECT_FALSE(os::exists("NOWHERE"));
}

// The move that a whole new file takes over an old one, and the removal of a file.
TEST_F(OsTest, ReplaceAndRemove) {
    dir_.write("OLD", "old bytes");
    dir_.write("NEW", "new");
    EXPECT_EQ(os::replaceFile("NEW", "OLD"), os::Failure::None);
    EXPECT_EQ(dir_.read("OLD"), "new");
    EXPECT_FALSE(dir_.exists("NEW"));
    // The first move consumed NEW; a missing source must leave OLD as it was.
    EXPECT_EQ(os::replaceFile("NEW", "OLD"), os::Failure::NotFound);
    EXPECT_EQ(dir_.read("OLD"), "new");
    EXPECT_EQ(os::removeFile("OLD"), os::Failure::None);
    EXPECT_FALSE(dir_.exists("OLD"));
    EXPECT_EQ(os::removeFile("OLD"), os::Failure::NotFound);

    const os::OpenResult file = os::createNew("F");
    ASSERT_EQ(file.failure, os::Failure::None);
    write(file.handle, "abc");
    EXPECT_EQ(os::closeChecked(file.handle), os::Failure::None);
    EXPECT_EQ(dir_.read("F"), "abc");
}

TEST_F(OsTest, DirectoryOpensForReadingAndItsReadsFail) {
    std::filesystem::create_directory(dir_ / "FOLDER");
    // Unlike the two writing modes in OpenFailures, this open succeeds, so a caller learns of the
    // directory only when it reads.
    const os::OpenResult folder = os::openExisting("FOLDER", os::OpenMode::ReadOnly);
    ASSERT_EQ(folder.failure, os::Failure::None);
    char buffer[16];
    EXPECT_NE(os::readAt(folder.handle, buffer, sizeof buffer, 0).failure, os::Failure::None);
    os::close(folder.handle);
}

}  // namespace
}  // namespace aki

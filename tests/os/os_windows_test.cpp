// What only the Windows layer meets: missing and stale standard handles, a file held
// by another handle. Runs under Wine in the cross build.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "os/os.h"
#include "tests/support/temp_dir.h"

namespace aki {
namespace {

// Puts a standard handle back as it was when the test ends.
class SavedStandardHandle {
public:
    // Captures the handle at construction, so the object must exist before the test changes the
    // stream.
    explicit SavedStandardHandle(DWORD stream) : stream_(stream), saved_(GetStdHandle(stream)) {}
    // Also runs when a failed ASSERT returns early. It restores the slot and closes nothing.
    ~SavedStandardHandle() { SetStdHandle(stream_, saved_); }

private:
    DWORD stream_;
    HANDLE saved_;
};

// The layer's handle value is the native handle as an integer, so it can go straight to Windows
// calls.
HANDLE nativeOf(os::Handle handle) {
    return reinterpret_cast<HANDLE>(handle.value());
}

TEST(OsWindows, MissingOrStaleStandardHandlesGetTheNullDevice) {
    const testing::TempDir dir;
    const std::string name = (dir / "F").string();
    const SavedStandardHandle in(STD_INPUT_HANDLE), out(STD_OUTPUT_HANDLE), err(STD_ERROR_HANDLE);

    // A handle value that was closed: the next file opened may get the same value.
    const HANDLE stale = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(stale, INVALID_HANDLE_VALUE);
    CloseHandle(stale);
    // The three streams cover three bad states: null, the invalid marker and a closed handle.
    SetStdHandle(STD_INPUT_HANDLE, nullptr);
    SetStdHandle(STD_OUTPUT_HANDLE, INVALID_HANDLE_VALUE);
    SetStdHandle(STD_ERROR_HANDLE, stale);

    // Must come before the next open: that file could receive the stale value, and standard error
    // would then write into it.
    os::ensureStandardHandles();
    for (const os::Handle handle : {os::standardInput(), os::standardOutput(), os::standardError()}) {
        // A console is a character device too, so the isTerminal check is what tells the null
        // device from it.
        EXPECT_EQ(GetFileType(nativeOf(handle)), static_cast<DWORD>(FILE_TYPE_CHAR));
        EXPECT_FALSE(os::isTerminal(handle));
    }
    const os::OpenResult file = os::openExisting(name.c_str(), os::OpenMode::ReadWrite);
    ASSERT_EQ(file.failure, os::Failure::None);
    EXPECT_EQ(os::writeAll(os::standardError(), "lost\r\n", 6).failure, os::Failure::None);
    EXPECT_EQ(os::writeAll(os::standardOutput(), "lost\r\n", 6).failure, os::Failure::None);
    os::close(file.handle);
    // The writes reported success, yet none of their bytes reached the file.
    EXPECT_EQ(dir.read("F"), "");
}

TEST(OsWindows, FileHeldByAnotherHandle) {
    const testing::TempDir dir;
    dir.write("HELD", "held\r\n");
    const std::string held = (dir / "HELD").string();
    struct Case {
        const char* name;
        // The share mode of the first handle, which limits the access later opens may ask for:
        // FILE_SHARE_READ admits a reader but refuses any open that includes writing.
        DWORD holderSharing;
        os::Failure readWrite, readOnly, writeOnly;
    };
    constexpr os::Failure kDenied = os::Failure::AccessDenied;
    constexpr os::Failure kOpened = os::Failure::None;
    const Case cases[] = {
        {"held without sharing", 0, kDenied, kDenied, kDenied},
        {"shared for reading only", FILE_SHARE_READ, kDenied, kOpened, kDenied},
    };
    for (const Case& c : cases) {
        const HANDLE holder =
            CreateFileA(held.c_str(), GENERIC_READ, c.holderSharing, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE) << c.name;
        const os::OpenResult readWrite = os::openExisting(held.c_str(), os::OpenMode::ReadWrite);
        const os::OpenResult readOnly = os::openExisting(held.c_str(), os::OpenMode::ReadOnly);
        const os::OpenResult writeOnly = os::openExisting(held.c_str(), os::OpenMode::WriteOnly);
        EXPECT_EQ(readWrite.failure, c.readWrite) << c.name;
        EXPECT_EQ(readOnly.failure, c.readOnly) << c.name;
        EXPECT_EQ(writeOnly.failure, c.writeOnly) << c.name;
        // Existence must be reported even in the first row, where no open succeeds.
        EXPECT_TRUE(os::exists(held.c_str())) << c.name;
        for (const os::OpenResult& opened : {readWrite, readOnly, writeOnly}) {
            // Goes by the handle and not by the expected result, so an unexpected success is
            // closed too.
            if (opened.handle.isOpen()) os::close(opened.handle);
        }
        // Needed before the next row: a holder without sharing would make the next CreateFileA
        // fail.
        CloseHandle(holder);
    }
}

}  // namespace
}  // namespace aki

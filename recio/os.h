// The thin layer over the operating system. Nothing else in the program calls POSIX
// directly, so every failure the record I/O can meet is one of the values below.
#pragma once

#include <cstddef>
#include <cstdint>

namespace aki::os {

// Why an operation failed, in the terms the run-time messages distinguish.
enum class Failure : std::uint8_t {
    None,
    NotFound,      // no such file or directory
    TooManyOpen,   // the process or the system has no descriptor left
    AccessDenied,  // permissions, a read-only file system, a lock
    Exists,        // exclusive creation found the file already there
    Invalid,       // the request does not suit the object (a device, a directory)
    NoSpace,       // the device or the quota is full
    Other,
};

enum class OpenMode : std::uint8_t { ReadWrite, ReadOnly, WriteOnly };

inline constexpr int StandardInput = 0;
inline constexpr int StandardOutput = 1;
inline constexpr int StandardError = 2;

struct OpenResult {
    int handle;  // -1 on failure
    Failure failure;
};

struct TransferResult {
    std::size_t count;  // bytes moved before any failure
    Failure failure;
};

// Gives every closed standard handle (0, 1, 2) the null device, so that no file the
// program opens can take a standard handle's number and receive the screen's output.
void ensureStandardHandles();

// Opens an existing file; never creates one. Handles are close-on-exec.
OpenResult openExisting(const char* name, OpenMode mode);
bool exists(const char* name);
// Creates a new, empty, writable file and opens it read-write; fails with Exists if
// the name is already taken.
OpenResult createNew(const char* name);
// Reads up to count bytes at offset; a count of 0 without failure is the end of the file.
TransferResult readAt(int handle, void* buffer, std::size_t count, std::int64_t offset);
// Writes all count bytes at the handle's position, continuing after short writes.
TransferResult writeAll(int handle, const void* bytes, std::size_t count);
// Cuts the file to length and positions the handle there.
Failure truncateAt(int handle, std::int64_t length);
void close(int handle);
bool isTerminal(int handle);

// Ends the process with the low 8 bits of status. Tests and the fuzz harness may
// install a hook that is called instead (it must not return: it throws, or the
// process exits anyway).
using TerminateHook = void (*)(int status);
void setTerminateHook(TerminateHook hook);
[[noreturn]] void terminate(int status);

// Called for an integer division trap, if one ever occurs.
using IntegerDivideHandler = void (*)();
void installIntegerDivideTrap(IntegerDivideHandler handler);
void removeTraps();

}  // namespace aki::os

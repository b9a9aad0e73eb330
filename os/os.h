// The thin layer over the operating system. Nothing else in the program calls the
// system directly, so every failure the record I/O can meet is one of the values
// below, and each platform is one file behind this header (os_posix.cpp, ...).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace aki::os {

// Why an operation failed, in the terms the run-time messages distinguish.
enum class Failure : std::uint8_t {
    None,
    NotFound,      // no such file or directory
    TooManyOpen,   // the process or the system has no handle left
    AccessDenied,  // permissions, a read-only file system, a lock
    Exists,        // exclusive creation found the file already there
    Invalid,       // the request does not suit the object (a device, a directory)
    NoSpace,       // the device or the quota is full
    Other,
};

enum class OpenMode : std::uint8_t { ReadWrite, ReadOnly, WriteOnly };

// An open file or standard stream as the operating system names it. Opaque above this
// layer: only the platform file knows what its value means.
class Handle {
public:
    constexpr Handle() = default;
    constexpr explicit Handle(std::intptr_t value) : value_(value) {}
    constexpr bool isOpen() const { return value_ != kNone; }
    constexpr std::intptr_t value() const { return value_; }
    friend constexpr bool operator==(Handle, Handle) = default;

private:
    static constexpr std::intptr_t kNone = -1;
    std::intptr_t value_ = kNone;
};

struct OpenResult {
    Handle handle;  // not open on failure
    Failure failure;
};

struct TransferResult {
    std::size_t count;  // bytes moved before any failure
    Failure failure;
};

Handle standardInput();
Handle standardOutput();
Handle standardError();

// Makes the C library's standard output and error streams carry bytes unchanged, for
// programs that write through them: Windows' run-time would write every "\n" as "\r\n".
void useBinaryStandardStreams();

// Gives every closed or missing standard handle the null device, so that no file the
// program opens can take a standard handle's place and receive the screen's output.
void ensureStandardHandles();

// Opens an existing file; never creates one. Handles are not inherited by children.
OpenResult openExisting(const char* name, OpenMode mode);
bool exists(const char* name);
// Creates a new, empty, writable file and opens it read-write; fails with Exists if
// the name is already taken.
OpenResult createNew(const char* name);
// Reads up to count bytes at offset without moving any file position the writes use;
// a count of 0 without failure is the end of the file.
TransferResult readAt(Handle handle, void* buffer, std::size_t count, std::int64_t offset);
// Writes all count bytes at the handle's position, continuing after short writes.
TransferResult writeAll(Handle handle, const void* bytes, std::size_t count);
// Cuts the file to length and positions the handle there.
Failure truncateAt(Handle handle, std::int64_t length);
void close(Handle handle);
// Closes the handle and says whether all that was written through it is in the file:
// some file systems report a failed write only when the file is closed.
Failure closeChecked(Handle handle);
// Puts the file named from in the place of the file named to, in one step, replacing a
// file there: a reader of to sees the old file or the new one, never a part of either.
// Both names are in the same folder.
Failure replaceFile(const char* from, const char* to);
Failure removeFile(const char* name);
bool isTerminal(Handle handle);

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

// The arithmetic trap handlers in place when made (a fuzzer's, a sanitizer's, the
// program's), put back when it goes: a run of the program inside the process ends by
// removing the traps, and must not take the host's with them.
class SavedTraps {
public:
    SavedTraps();
    ~SavedTraps();
    SavedTraps(const SavedTraps&) = delete;
    SavedTraps& operator=(const SavedTraps&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Child processes, for a tool that runs decks in processes of their own so that a
// crash or a hang ends only the process it happens in (process_posix.cpp,
// process_windows.cpp). Several threads may start, wait for, talk to and kill their own
// children at once.
struct ChildLaunch {
    const char* program;           // a path, not searched for
    const char* const* arguments;  // null-terminated, arguments[0] the name it runs by
    const char* workingDirectory;
    // The child's standard input and output are pipes to this process, its ends of
    // them in ChildStart; its standard error is the null device.
};

// A started child, held by its id and a handle that stays valid until releaseChild,
// so that killing it can never reach another process given the same id meanwhile.
struct Child {
    std::intptr_t id = -1;
    std::intptr_t handle = -1;
    friend bool operator==(Child, Child) = default;
};

struct ChildStart {
    Child child;  // id -1 on failure
    Failure failure;
    Handle toChild;    // written to, the child reads it as standard input
    Handle fromChild;  // what the child writes to standard output
};

struct ChildEnd {
    bool abnormal = false;  // ended by a signal or an exception (a crash or a kill), not by its own exit
    int code = 0;           // the exit status, or the signal's or the exception's number
};

// From now on an interrupt (Ctrl-C, a termination request) no longer ends this process:
// it is an event that waitForInterrupt reports. Call before the first startChild and
// before any other thread is made, so that every thread holds interrupts back alike.
void catchInterrupts();
// Waits up to milliseconds for an interrupt; true once one has come.
bool waitForInterrupt(int milliseconds);
// Starts the program in a process group of its own, so that killChild ends all it
// started, and so that a Ctrl-C at the console reaches this process alone.
ChildStart startChild(const ChildLaunch& launch);
// Waits up to milliseconds for the child to end; true, with how it ended, once it has.
// Call once more after a kill. Only one thread waits for a given child.
bool waitForChild(Child child, int milliseconds, ChildEnd& end);
// Kills the child and its process group at once; its end still comes through
// waitForChild. Harmless on a child that has ended but is not yet released.
void killChild(Child child);
// Gives back what the child was held by, after waitForChild has said it ended.
void releaseChild(Child child);
// Waits up to milliseconds for bytes from a child's pipe and reads what has come, up to
// count: the number read, 0 once the child's end is closed (it has ended), -1 when
// nothing came in time.
long readFromChild(Handle pipe, void* buffer, std::size_t count, int milliseconds);
// Reads what a pipe or stream holds where it stands, waiting for it: 0 at its end.
TransferResult readSome(Handle handle, void* buffer, std::size_t count);
// How an abnormal end is said: "signal 11", "exception 0xC0000005".
std::string abnormalEndText(int code);
// The path of the running program's own file, empty when the system cannot say.
std::string executablePath();

}  // namespace aki::os
